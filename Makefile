# Thin wrapper over CMake; `make run` and `make test` also install what is missing.
BUILD ?= build
GEN = $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test test-desktops clean picture screenshots

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/vindara

# After the normal run, the whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_BUILD ?= build-asan

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cmake -S . -B $(ASAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVINDARA_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The real program under several window managers and a nested Wayland compositor (XWayland),
# each on its own Xvfb; `make test-desktops DESKTOPS="openbox weston"` runs only those rows, and
# DESKTOP_REPEAT=20 runs each of them 20 times in a row and counts the passes.
DESKTOPS ?=
test-desktops: deps
	@scripts/install-deps desktops
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vindara vindara-desktop-check
	tests/desktops/run-desktops $(BUILD) $(DESKTOPS)

# The README's pictures of the intro window on a real X server: docs/intro-x11-openbox.png and
# docs/intro-x11-weston.png, taken by the desktop runs of those rows (the checker takes a picture
# only once the window's own pixels are on the screen, and fails otherwise).
DESKTOP_SHOTS_DIR = $(BUILD)/desktop-shots
.PHONY: desktop-screenshots
desktop-screenshots: deps
	@scripts/install-deps desktops
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vindara vindara-desktop-check
	rm -rf $(DESKTOP_SHOTS_DIR)
	DESKTOP_SHOTS=$(DESKTOP_SHOTS_DIR) DESKTOP_VARIANTS=plain tests/desktops/run-desktops $(BUILD) openbox weston
	cp $(DESKTOP_SHOTS_DIR)/openbox-plain/intro.png docs/intro-x11-openbox.png
	cp $(DESKTOP_SHOTS_DIR)/weston-plain/intro.png docs/intro-x11-weston.png

picture: configure
	cmake --build $(BUILD) --target paint-orangutan
	$(BUILD)/paint-orangutan picture/orangutan.jpg

# The six stages of a run, drawn on the headless screen: docs/intro.png ... docs/reveal.png.
screenshots: configure
	cmake --build $(BUILD) --target vindara-scenario
	$(BUILD)/vindara-scenario tests/screenshots.scn >/dev/null

clean:
	rm -rf $(BUILD)

# `make install PREFIX=... [DESTDIR=...]`; `make package` leaves the .deb in $(BUILD).
PREFIX ?= /usr/local
.PHONY: install package

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

package: build
	cd $(BUILD) && cpack -G DEB

# `make bench [BENCH_ARGS="--runs 15"]`: Release build in $(BENCH_BUILD), then every benchmark
# under its own Xvfb; the tables go to stdout and $(BENCH_BUILD)/bench-run/last-run.md.
BENCH_BUILD ?= build-release
BENCH_ARGS ?=
.PHONY: bench

bench: deps
	@scripts/install-bench-deps
	cmake -S . -B $(BENCH_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target vindara-bench
	$(BENCH_BUILD)/vindara-bench $(BENCH_ARGS)
	$(MAKE) bench-web

# `make fuzz [FUZZ_SECONDS=60]`: clang's libFuzzer on each target in turn, in an instrumented tree
# in $(FUZZ_BUILD). New inputs collect in $(FUZZ_BUILD)/fuzz-work/TARGET and findings in
# $(FUZZ_BUILD)/fuzz-artifacts; tests/fuzz/corpus is only read. `make fuzz-seeds` writes the
# corpus's seed inputs again.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = description dfm_text picture facecache
FUZZ_CFLAGS = -fsanitize=fuzzer-no-link
.PHONY: fuzz fuzz-seeds

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DVINDARA_SANITIZE=ON -DCMAKE_C_FLAGS=$(FUZZ_CFLAGS) -DCMAKE_CXX_FLAGS=$(FUZZ_CFLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target $(addprefix vindara-fuzz-,$(FUZZ_TARGETS))
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/fuzz-work/$$t $(FUZZ_BUILD)/fuzz-artifacts; \
	  echo "fuzz: $$t for $(FUZZ_SECONDS) s"; \
	  $(FUZZ_BUILD)/tests/fuzz/vindara-fuzz-$$t -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(FUZZ_BUILD)/fuzz-artifacts/$$t- \
	    $(FUZZ_BUILD)/fuzz-work/$$t tests/fuzz/corpus/$$t; \
	done

fuzz-seeds: configure
	cmake --build $(BUILD) --target vindara-fuzz-seeds
	$(BUILD)/tests/fuzz/vindara-fuzz-seeds . tests/fuzz/corpus

# `make windows`: vindara.exe and vindara-scenario.exe for 64-bit Windows in $(WIN_BUILD), cross-built
# with mingw-w64 against libraries built from Debian's sources (scripts/build-windows-deps).
# `make test-windows`: the unit and scenario suites as Windows programs under Wine. Both hold
# $(WIN_LOCK) so that two builds never share the tree at once.
WIN_BUILD ?= build-windows
WIN_LOCK = flock $(CURDIR)/.build-windows.lock
WIN_JOBS ?= 2
.PHONY: windows windows-deps test-windows

windows-deps:
	@scripts/install-windows-deps

windows: windows-deps
	$(WIN_LOCK) scripts/build-windows $(WIN_BUILD) $(WIN_JOBS)

test-windows: windows windows-package
	$(WIN_LOCK) scripts/test-windows $(WIN_BUILD) $(WIN_JOBS)

# `make windows-package`: $(WIN_BUILD)/vindara-1.0-win64.zip and vindara-1.0-setup.exe, the zip and
# the NSIS installer of packaging/windows. make test-windows makes them too, since it tests them.
.PHONY: windows-package

windows-package: windows
	$(WIN_LOCK) cmake --build $(WIN_BUILD) -j $(WIN_JOBS) --target windows-package

# `make windows-screenshots`: the README's pictures of the real program under Wine at 96 ppi,
# taken again from the wine.sequence test.
.PHONY: windows-screenshots
windows-screenshots: windows
	$(WIN_LOCK) sh -c 'cd $(WIN_BUILD) && ctest -R "^wine\.sequence$$" --output-on-failure'
	cp $(WIN_BUILD)/tests/windows/shots/sequence/intro.png docs/intro-wine.png
	cp $(WIN_BUILD)/tests/windows/shots/sequence/notice.png docs/notice-wine.png

# `make web [SITE_URL=https://...]`: the web build in $(WEB_BUILD) with Debian's Emscripten, against
# libraries built from Debian's sources (scripts/build-deps): the page in $(WEB_BUILD)/site/
# (index.html, the program's files under hashed names, the icons, the manifest, compressed copies),
# and the scenario runner and tests, run by Node. SITE_URL, the address the site is served from,
# puts the preview picture's absolute address into the link's preview tags.
# `make serve-web`: that folder on http://127.0.0.1:$(WEB_PORT)/, to try it in a browser.
# `make test-web`: the scenario suite, the screenshots of a run and the page's own tests under Node,
# then the page in chromium, firefox-esr and WebKitGTK (scripts/install-browser-deps installs them
# and their clients).
WEB_BUILD ?= build-web
WEB_LOCK = flock $(CURDIR)/.build-web.lock
WEB_JOBS ?= 2
WEB_PORT ?= 8000
.PHONY: web web-deps test-web serve-web

web-deps:
	@scripts/install-web-deps

SITE_URL ?=
web: web-deps
	$(WEB_LOCK) env SITE_URL='$(SITE_URL)' scripts/build-web $(WEB_BUILD) $(WEB_JOBS)

serve-web: web
	@echo "Vindara on http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops it)"
	/usr/bin/python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory $(WEB_BUILD)/site

test-web: web
	@scripts/install-browser-deps $(WEB_BUILD)
	cd $(WEB_BUILD) && $(WEB_LOCK) ctest --output-on-failure -j $(WEB_JOBS)

# `make web-screenshots`: the browser tests' run by keys in chromium, whose picture of each stage
# lands in $(WEB_BUILD)/screens/chromium; the intro's becomes docs/intro-web.png for the README.
.PHONY: web-screenshots
web-screenshots: web
	@scripts/install-browser-deps $(WEB_BUILD)
	cd $(WEB_BUILD) && $(WEB_LOCK) ctest --output-on-failure -R 'web\.browser\.sequence\.chromium'
	cp $(WEB_BUILD)/screens/chromium/keys-intro.png docs/intro-web.png

# `make bench-web [BENCH_WEB_ARGS="--runs 5"]`: the browser section of the benchmarks alone, the
# page of $(WEB_BUILD)/site in headless chromium; its tables go to stdout and
# $(BENCH_BUILD)/bench-run/browser.md. `make bench` runs it after the others.
BENCH_WEB_ARGS ?=
.PHONY: bench-web
bench-web: web
	@scripts/install-browser-deps $(WEB_BUILD)
	node bench/web/browser.mjs --site $(WEB_BUILD)/site --tools $(WEB_BUILD)/browser-tools \
	  --out $(BENCH_BUILD)/bench-run/browser.md $(BENCH_WEB_ARGS)
