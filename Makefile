# The two commands of the README: `make play` and `make test`.
# Both install what is missing (Debian packages) when run as root, otherwise
# they print the one apt-get line to run.

BUILD       ?= build
BUILD_SAN   ?= build-sanitize
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PLAY_PKGS   := g++ cmake make libtinfo-dev
TEST_PKGS   := $(PLAY_PKGS) libgtest-dev libvterm-dev pkg-config python3 xvfb xterm xdotool x11-xserver-utils kitty \
               clang-14 libclang-rt-14-dev
WEB_BUILD   ?= build-web
WEB_PKGS    := cmake make emscripten chromium fonts-noto-cjk
WEB_NODE    := console/web/node_modules/.package-lock.json
FUZZ_SECONDS ?= 60

.PHONY: play test build deps-play deps-test clean web test-web deps-web fuzz fuzz-smoke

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
	$(MAKE) test-web

# Each fuzz target for FUZZ_SECONDS (fuzz/Makefile), or a few seconds each in `make test`.
fuzz: deps-test
	$(MAKE) -C fuzz run FUZZ_SECONDS=$(FUZZ_SECONDS)

fuzz-smoke:
	$(MAKE) -C fuzz run FUZZ_SECONDS=3

# The browser build in dist/web/ (Emscripten; the page's packages from npm).
web: deps-web $(WEB_NODE)
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)
	node console/web/assemble.js $(WEB_BUILD) dist/web

$(WEB_NODE): console/web/package-lock.json
	cd console/web && npm ci --ignore-scripts --no-audit --no-fund

test-web: web
	node --test console/web/test/input.test.js
	node console/web/test/browser.js dist/web $(WEB_BUILD)/screenshots

deps-play:
	@./tools/install-packages $(PLAY_PKGS)

deps-test:
	@./tools/install-packages $(TEST_PKGS)

deps-web:
	@./tools/install-packages $(WEB_PKGS)

clean:
	rm -rf $(BUILD) $(BUILD_SAN) $(WEB_BUILD) build-fuzz dist/web
