# The two commands of the README: `make play` and `make test`.
# Both install what is missing (Debian packages) when run as root, otherwise
# they print the one apt-get line to run.

BUILD       ?= build
BUILD_SAN   ?= build-sanitize
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PLAY_PKGS   := g++ cmake make
TEST_PKGS   := $(PLAY_PKGS) libgtest-dev libvterm-dev pkg-config python3 clang-14 libclang-rt-14-dev
FUZZ_SECONDS ?= 60

.PHONY: play test build deps-play deps-test clean fuzz fuzz-smoke

play: deps-play
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target gulu
	./$(BUILD)/gulu

test: deps-test
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD_SAN) -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Sanitize
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS) -LE bench
	$(MAKE) fuzz-smoke

# Each fuzz target for FUZZ_SECONDS (fuzz/Makefile), or a few seconds each in `make test`.
fuzz: deps-test
	$(MAKE) -C fuzz run FUZZ_SECONDS=$(FUZZ_SECONDS)

fuzz-smoke:
	$(MAKE) -C fuzz run FUZZ_SECONDS=3

deps-play:
	@./tools/install-packages $(PLAY_PKGS)

deps-test:
	@./tools/install-packages $(TEST_PKGS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) build-fuzz
