# The two commands of the README: `make play` and `make test`; `make deb`,
# `make windows` and `make web` build the Debian package, the Windows zip and
# the browser build. They install what is missing (Debian packages) when run
# as root, otherwise they print the one apt-get line to run.
# Builds go through ccache when it is installed (see CMakeLists.txt).

BUILD       ?= build
# In a folder with a space and Chinese in its name, so that every test runs
# from such a path in each `make test`.
BUILD_SAN   ?= build-sanitize 检查
BUILD_DEB   ?= build-deb
WIN_BUILD   ?= build-windows
WEB_BUILD   ?= build-web
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# Warnings are errors in the builds of `make test` (CI); a developer's own
# builds only show them.
WERROR      ?= OFF

PLAY_PKGS   := g++ cmake make libtinfo-dev
DEB_PKGS    := $(PLAY_PKGS) dpkg-dev
# The Windows build: cross-compiled, tested under wine in a private X server.
WIN_PKGS    := cmake make mingw-w64 g++-mingw-w64-x86-64-posix zip wine wine64 libgtest-dev python3 locales \
               xvfb xdotool x11-utils imagemagick fonts-wqy-microhei
WEB_PKGS    := cmake make emscripten chromium fonts-noto-cjk firefox-esr webkit2gtk-driver xvfb
# The benchmarks: the test build, and ncurses for their reference program.
BENCH_PKGS  := $(PLAY_PKGS) libncurses-dev libgtest-dev libvterm-dev pkg-config
# Everything `make test` needs, installed in one go.
TEST_PKGS   := $(DEB_PKGS) ccache libgtest-dev libvterm-dev libncurses-dev pkg-config python3 chromium \
               lintian devscripts appstream desktop-file-utils groff man-db \
               xvfb xterm xdotool x11-xserver-utils kitty tmux clang-14 libclang-rt-14-dev \
               clang-format clang-tidy \
               $(WIN_PKGS) $(WEB_PKGS)

VERSION     := $(shell sed -n 's/^project.gulu VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
DEB         := dist/gulu_$(VERSION)-1_$(shell dpkg --print-architecture 2>/dev/null || echo amd64).deb
WIN_NAME    := gulu-$(VERSION)-windows-x86_64
WIN_CMAKE   := cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=Release
WEB_TEST_NODE := tests/web/node_modules/.package-lock.json

.PHONY: play test check lint format test-stress bench test-native test-package test-sanitize fuzz fuzz-smoke deb windows test-windows web test-web lighthouse \
        deps-play deps-test deps-bench deps-deb deps-windows deps-web clean

play: deps-play
	cmake -S . -B $(BUILD) -DBUILD_TESTING=OFF
	cmake --build $(BUILD) -j $(JOBS) --target gulu
	./$(BUILD)/gulu

# Every test pass in turn (each is also a target of its own), then how long
# each one took.
TEST_PASSES := lint test-native test-package test-sanitize fuzz-smoke test-windows test-web
test: deps-test
	@mkdir -p $(BUILD); rm -f $(BUILD)/test-times.txt; set -e; for pass in $(TEST_PASSES); do \
	  start=$$(date +%s); $(MAKE) $$pass WERROR=ON; \
	  echo "$$pass: $$(( $$(date +%s) - start )) s" >> $(BUILD)/test-times.txt; \
	done; echo "make test, each pass:"; cat $(BUILD)/test-times.txt

# The developer's loop: the test binary only, and the suites that run in
# virtual time (no pseudo-terminals, X windows or benchmarks).
check:
	@start=$$(date +%s); set -e; \
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON > /dev/null; \
	cmake --build $(BUILD) -j $(JOBS) --target gulu_tests; \
	cd $(BUILD) && ctest -j $(JOBS) -LE 'host|window|bench' --output-on-failure; \
	echo "make check: $$(( $$(date +%s) - start )) s"

# Style and static checks (tools/lint: clang-format, clang-tidy in parallel
# over the native build's compile database); `make format` rewrites the layout.
lint:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON > /dev/null
	./tools/lint $(BUILD) $(JOBS)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# The host and window suites (real time) with a busy loop on every core,
# STRESS_RUNS times, then their failures: not part of `make test`.
STRESS_RUNS ?= 3
test-stress:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)
	./tests/stress.sh $(BUILD) $(STRESS_RUNS)

# The benchmarks alone, measured longer: the game beside its references.
bench: deps-bench
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS) --target side_by_side terminal_frame screen_output answer_line
	cd $(BUILD) && ctest --verbose -L bench -E side_by_side | grep -v '^[0-9]*: \[\(RUN\|       OK\) '
	./$(BUILD)/bench/side_by_side --long

# The figures (hold lengths in real windows, benchmarks) are printed: those run verbose.
test-native:
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON -DGULU_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE 'window|bench'
	cd $(BUILD) && ctest --output-on-failure --verbose -L 'window|bench' | grep -v '^[0-9]*: \[\(RUN\|       OK\) '

# The package installed into a scratch root and run from there.
test-package: deb
	./tests/package_test.sh $(DEB)

# Once more under ASan and UBSan, a process per test suite; the benchmarks and
# the page drawn in a browser have run in the first pass already.
test-sanitize:
	cmake -S . -B "$(BUILD_SAN)" -DBUILD_TESTING=ON -DCMAKE_BUILD_TYPE=Sanitize -DGULU_WERROR=$(WERROR) \
		-DGULU_BENCHMARKS=OFF -DGULU_TEST_PER_SUITE=ON -DGULU_SKIP_SUITES=OfficialPage
	cmake --build "$(BUILD_SAN)" -j $(JOBS)
	cd "$(BUILD_SAN)" && ctest --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (fuzz/Makefile), or a few seconds each in `make test`.
fuzz: deps-test
	$(MAKE) -C fuzz run FUZZ_SECONDS=$(FUZZ_SECONDS)

fuzz-smoke:
	$(MAKE) -C fuzz run FUZZ_SECONDS=3

deb: deps-deb
	./tools/make-deb $(BUILD_DEB)

# gulu.exe with the page and the scripts beside it, zipped for players.
windows: deps-windows
	$(WIN_CMAKE)
	cmake --build $(WIN_BUILD) -j $(JOBS) --target gulu
	rm -rf $(WIN_BUILD)/zip dist/$(WIN_NAME).zip
	cmake --install $(WIN_BUILD) --prefix $(WIN_BUILD)/zip/$(WIN_NAME) --strip
	cd $(WIN_BUILD)/zip && zip -qr "$(CURDIR)/dist/$(WIN_NAME).zip" $(WIN_NAME)
	@echo "dist/$(WIN_NAME).zip"

# The virtual-console suite under wine, then the real gulu.exe in a wine console.
test-windows: deps-windows
	$(WIN_CMAKE) -DBUILD_TESTING=ON -DGULU_WERROR=$(WERROR)
	cmake --build $(WIN_BUILD) -j $(JOBS)
	cd $(WIN_BUILD) && ctest --output-on-failure

# The browser build in dist/web/ (Emscripten; the page ships no npm package).
web: deps-web
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
		-DGULU_WERROR=$(WERROR)
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)
	node console/web/assemble.js $(WEB_BUILD) dist/web

# The browser tests' own packages (drivers, Lighthouse): never shipped with the page.
$(WEB_TEST_NODE): tests/web/package-lock.json
	cd tests/web && npm ci --ignore-scripts --no-audit --no-fund

test-web: web $(WEB_TEST_NODE)
	node --test tests/web/input.test.js
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS) --target gulu_hold_probe
	node tests/web/browser.js dist/web $(WEB_BUILD)/screenshots $(WEB_BUILD)/hold-probe
	node tests/web/every_engine.js dist/web $(WEB_BUILD)/hold-probe
	node tests/web/offline.js dist/web
	node tests/web/page_faults.js dist/web
	node tests/web/backdrop.js dist/web $(WEB_BUILD)/screenshots
	node tests/web/lighthouse.js dist/web $(WEB_BUILD)/lighthouse.json

# Only the phone figures (Lighthouse), on the browser build as it is.
lighthouse: web $(WEB_TEST_NODE)
	node tests/web/lighthouse.js dist/web $(WEB_BUILD)/lighthouse.json

deps-play:
	@./tools/install-packages $(PLAY_PKGS)

deps-test:
	@./tools/install-packages $(TEST_PKGS)

deps-bench:
	@./tools/install-packages $(BENCH_PKGS)

deps-deb:
	@./tools/install-packages $(DEB_PKGS)

deps-windows:
	@./tools/install-packages $(WIN_PKGS)

deps-web:
	@./tools/install-packages $(WEB_PKGS)

clean:
	rm -rf $(BUILD) "$(BUILD_SAN)" $(BUILD_DEB) $(WIN_BUILD) $(WEB_BUILD) build-fuzz dist/*.deb dist/*.zip dist/web
