# Thin wrapper over CMake; `make run` and `make test` also install what is missing.
BUILD ?= build
GEN = $(shell command -v ninja >/dev/null 2>&1 && echo -G Ninja)
JOBS ?= $(shell nproc)

.PHONY: deps configure build run test clean picture screenshots

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps build
	$(BUILD)/vindara

test: deps build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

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
