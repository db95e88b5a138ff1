# The two commands of the README: `make play` and `make test`.
# Both install what is missing (Debian packages) when run as root, otherwise
# they print the one apt-get line to run.

BUILD       ?= build
BUILD_SAN   ?= build-sanitize
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PLAY_PKGS   := g++ cmake make
TEST_PKGS   := $(PLAY_PKGS) libgtest-dev libvterm-dev pkg-config python3
# The Windows build: cross-compiled, tested under wine in a private X server.
WIN_BUILD   ?= build-windows
WIN_PKGS    := cmake make mingw-w64 g++-mingw-w64-x86-64-posix zip wine wine64 libgtest-dev python3 \
               xvfb xdotool x11-utils imagemagick fonts-wqy-microhei
WIN_NAME    := gulu-2.7.5-windows-x86_64
WIN_CMAKE   := cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release

.PHONY: play test build deps-play deps-test clean windows test-windows deps-windows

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
	$(MAKE) test-windows

# gulu.exe with the page and the scripts beside it, zipped for players.
windows: deps-windows
	$(WIN_CMAKE)
	cmake --build $(WIN_BUILD) -j $(JOBS) --target gulu
	rm -rf $(WIN_BUILD)/zip dist/$(WIN_NAME).zip
	cmake --install $(WIN_BUILD) --prefix $(WIN_BUILD)/zip/$(WIN_NAME) --strip
	cd $(WIN_BUILD)/zip && zip -qr $(CURDIR)/dist/$(WIN_NAME).zip $(WIN_NAME)
	@echo "dist/$(WIN_NAME).zip"

# The virtual-console suite under wine, then the real gulu.exe in a wine console.
test-windows: deps-windows
	$(WIN_CMAKE) -DBUILD_TESTING=ON
	cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && ctest --output-on-failure

deps-play:
	@./tools/install-packages $(PLAY_PKGS)

deps-test:
	@./tools/install-packages $(TEST_PKGS)

deps-windows:
	@./tools/install-packages $(WIN_PKGS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(WIN_BUILD)
