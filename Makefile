# The two commands of the README: `make play` and `make test`; `make deb`
# builds the Debian package. They install what is missing (Debian packages)
# when run as root, otherwise they print the one apt-get line to run.
# Builds go through ccache when it is installed (see CMakeLists.txt).

BUILD       ?= build
BUILD_SAN   ?= build-sanitize
BUILD_DEB   ?= build-deb
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PLAY_PKGS   := g++ cmake make
DEB_PKGS    := $(PLAY_PKGS) dpkg-dev
TEST_PKGS   := $(DEB_PKGS) ccache libgtest-dev libvterm-dev pkg-config python3 chromium \
               lintian desktop-file-utils groff man-db
VERSION     := $(shell sed -n 's/^project.gulu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEB         := dist/gulu_$(VERSION)-1_$(shell dpkg --print-architecture 2>/dev/null || echo amd64).deb

.PHONY: play test test-native test-package test-sanitize deb build deps-play deps-test deps-deb clean

play: deps-play
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target gulu
	./$(BUILD)/gulu

# Every test pass in turn; each is also a target of its own.
test: deps-test
	$(MAKE) test-native
	$(MAKE) test-package
	$(MAKE) test-sanitize

test-native:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The package installed into a scratch root and run from there.
test-package: deb
	./tests/package_test.sh $(DEB)

# Once more under ASan and UBSan, a process per test suite; the benchmarks and
# the page drawn in a browser have run in the first pass already.
test-sanitize:
	cmake -S . -B $(BUILD_SAN) -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Sanitize \
		-DGULU_BENCHMARKS=OFF -DGULU_TEST_PER_SUITE=ON -DGULU_SKIP_SUITES=OfficialPage
	cmake --build $(BUILD_SAN) -j $(JOBS)
	cd $(BUILD_SAN) && ctest --output-on-failure -j $(JOBS)

deb: deps-deb
	./tools/make-deb $(BUILD_DEB)

deps-play:
	@./tools/install-packages $(PLAY_PKGS)

deps-deb:
	@./tools/install-packages $(DEB_PKGS)

deps-test:
	@./tools/install-packages $(TEST_PKGS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(BUILD_DEB) dist/*.deb
