# Thin wrapper around CMake. `make run` builds and starts Kiraso, `make test`
# builds and runs every test, `make web` builds the browser page
# build/web/kiraso.html; all install missing Debian packages first:
# `make run`, `make install` and `make package` only what the program needs,
# `make test` also what the tests need.
PRESET ?= release
BUILD  := build/$(PRESET)
JOBS   ?= $(shell nproc)
PREFIX ?= /usr/local
ARGS   ?=

.PHONY: all build build-all check run test bench fuzz asan install uninstall package cross-arm64 clean \
        bootstrap bootstrap-unit bootstrap-test bootstrap-web web bench-web

all: build

bootstrap:
	@scripts/bootstrap.sh

bootstrap-unit:
	@scripts/bootstrap.sh --unit

bootstrap-test:
	@scripts/bootstrap.sh --test

bootstrap-web:
	@scripts/bootstrap.sh --web

# Every goal configures the build tree for what it builds: the program alone
# (KIRASO_PROGRAM_ONLY, no test or benchmark libraries needed), or everything.
# Configuring a tree that is already there takes a second or two.
configure = cmake --preset $(PRESET) -B $(BUILD) $(CMAKE_ARGS) -DKIRASO_PROGRAM_ONLY=$(1) >/dev/null

# The program and the files it installs, nothing else.
build: bootstrap
	$(call configure,ON)
	cmake --build $(BUILD) -j $(JOBS) --target kiraso

build-all: bootstrap-test
	$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/kiraso $(ARGS)

test: build-all web node_modules/.package-lock.json
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The quick round: the unit tests alone, in-process, in seconds; no browser
# page (the tests labelled page read it), no display, no emulator.
check: bootstrap-unit
	$(call configure,OFF)
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L unit -LE page

# Every benchmark five times, in random interleaving, reported as medians with
# their spread; then the whole chart phase of the program against the plain
# program in interleaved rounds; then the raw list in tmux.
BENCH_REPETITIONS ?= 5
bench: build-all
	$(BUILD)/bench/kiraso_bench --benchmark_repetitions=$(BENCH_REPETITIONS) \
	  --benchmark_enable_random_interleaving=true
	$(BUILD)/bench/kiraso_chart_pairs $(BUILD)/kiraso $(BUILD)/bench/kiraso_trivial_curses_prompt $(BENCH_REPETITIONS)
	bench/raw_list_tmux.sh $(BUILD)/kiraso

# The browser page, one self-contained file, with Debian's emscripten (its
# tools need Debian's node modules). Every preset's tests use this one build.
WEB := build/web
$(WEB)/CMakeCache.txt:
	cmake --preset web

web: bootstrap-web $(WEB)/CMakeCache.txt
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB) -j $(JOBS)

# The browser tests' and benchmark's npm packages, as package-lock.json pins them.
node_modules/.package-lock.json: package.json package-lock.json
	npm ci --no-audit --no-fund

# ns per throw in headless Chromium against the native one-thread fast path;
# then the chart phase of the page against the program on one core.
bench-web: build-all web node_modules/.package-lock.json
	cmake --build $(BUILD) -j $(JOBS) --target kiraso_throw_speed
	node bench/web/run.mjs $(BUILD)/bench/kiraso_throw_speed $(WEB)/kiraso-bench.html
	node bench/web/chart_phase.mjs $(BUILD)/bench/kiraso_chart_pairs $(BUILD)/kiraso $(BUILD)/bench/kiraso_trivial_prompt \
	  $(WEB)/kiraso.html

# Every test, end-to-end ones included, built with AddressSanitizer and UBSan.
# libdbus keeps what SDL's D-Bus connection allocated, in the test process too.
# The allocator option keeps ASan from reading the clock while it allocates:
# with libfaketime preloaded (the end-to-end tests freeze the clock) that read
# can deadlock inside libfaketime's own start-up.
asan:
	ASAN_OPTIONS=allocator_release_to_os_interval_ms=-1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/e2e/sdl_leaks.supp $(MAKE) test PRESET=asan

# The libFuzzer targets (clang), each run for FUZZ_SECONDS, all at once.
FUZZ_SECONDS ?= 60
build/fuzz/CMakeCache.txt:
	cmake --preset fuzz

fuzz: bootstrap-test build/fuzz/CMakeCache.txt
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

# `make install PREFIX=...` puts bin/kiraso, share/man/man1/kiraso.1, the
# desktop entry and the icons there (DESTDIR is honoured); `make uninstall`
# with the same PREFIX takes them away.
ICON_SIZES := 48 128 256
INSTALLED_FILES := bin/kiraso share/man/man1/kiraso.1 share/man/de/man1/kiraso.1 share/applications/kiraso.desktop \
                   $(foreach size,$(ICON_SIZES),share/icons/hicolor/$(size)x$(size)/apps/kiraso.png)

install: build
	cmake --build $(BUILD) -j $(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

uninstall:
	rm -f $(addprefix $(DESTDIR)$(PREFIX)/,$(INSTALLED_FILES))

# The Debian package, $(BUILD)/kiraso_<version>_<arch>.deb.
package: build
	@scripts/bootstrap.sh --package
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB

# The program and its unit tests built for arm64 in build/arm64, the tests
# run under qemu-aarch64, then scripted dialogues of the arm64 program
# against the same dialogues of this machine's; the throw speed under qemu is
# shown for information. Left out of the tests under the emulator,
# which cannot give them what they measure: that the series starts threads
# only where measured speed says they pay (emulated computing is some thirty
# times slower than starting a thread), and that it keeps within an address
# space limit (qemu-user does not pass RLIMIT_AS on to the program).
CROSS_BUILD := build/arm64
CROSS_UNFIT_TESTS := (SampledSeries|StatisticsSeries)Test.(ThreadsOnlyWhereTheyPay|UnderAMemoryLimitFewerThreadsGiveTheSameRuns)
cross-arm64: build-all
	@scripts/bootstrap.sh --cross-arm64
	cmake --preset cross-arm64 $(CMAKE_ARGS) >/dev/null
	cmake --build $(CROSS_BUILD) -j $(JOBS)
	ctest --test-dir $(CROSS_BUILD) -L unit -E '$(CROSS_UNFIT_TESTS)' --no-tests=error --output-on-failure -j $(JOBS)
	@echo "cross-arm64: throw speed under qemu-aarch64, for information only (emulated, not an arm64 machine's):"
	qemu-aarch64 $(CROSS_BUILD)/bench/kiraso_throw_speed
	KIRASO_CROSS_PROGRAM=$(CURDIR)/$(CROSS_BUILD)/kiraso KIRASO_CROSS_EMULATOR=qemu-aarch64 \
	  $(BUILD)/tests/kiraso_release_tests --gtest_filter='ReleaseCross.*'

clean:
	rm -rf build
