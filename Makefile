# The front door: every target installs what it needs first.
PRESET ?= release
BUILD := build/$(PRESET)
WINDOWS := build/windows
WEB := build/web
# Builds are reproducible: what carries a time carries the last commit's.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
export SOURCE_DATE_EPOCH

.PHONY: all build run check windows web deb cross package package-check clean-room suite lint test bench soak fuzz matrix \
  screenshots clean

all: build

# The program and its desktop module, and nothing else: the suite is
# configured by "make test", once what it is made with is installed.
build:
	scripts/deps build
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET) --parallel

run: build
	$(BUILD)/games/merong

# The quick loop for a change: the program built with its tests, then the
# unit tests and the terminal's end-to-end tests (CTest's "quick" label),
# with only what they need installed: no browsers, Wine, X servers nor
# cross toolchains. (A build that "make test" configured keeps its whole
# suite; this runs the quick set of it.)
check:
	scripts/deps check
	cmake --preset $(PRESET) -DBUILD_TESTING=ON
	cmake --build --preset $(PRESET) --parallel
	ctest --preset $(PRESET) -L quick

# merong.exe, cross-built for 64-bit Windows (with TESTS=ON, the programs
# its tests and the benchmark run beside it under Wine, too).
windows:
	scripts/deps windows
	cmake --preset windows $(if $(TESTS),-DBUILD_TESTING=$(TESTS))
	cmake --build --preset windows --parallel

# merong.html, the program in a web page: one file.
web:
	scripts/deps web
	NODE_PATH=/usr/share/nodejs cmake --preset web
	NODE_PATH=/usr/share/nodejs cmake --build --preset web --parallel

# The Debian package, from the source package debian/ describes, built
# with dpkg-buildpackage in build/deb/ARCH (a copy of the source, where
# the source package is made too); ARCH=arm64 or armhf (or any of Debian's)
# cross-builds it with Debian's cross toolchain. Installs its Build-Depends
# for that architecture first, where they are missing.
HOST_ARCH := $(shell dpkg --print-architecture 2>/dev/null)
ARCH ?= $(HOST_ARCH)
# (Read off the changelog's first line where dpkg-dev, which "deb" installs,
# is not there yet: make expands the recipe before running it.)
VERSION = $(shell dpkg-parsechangelog -S Version 2>/dev/null || sed -n '1s/^[^(]*(\([^)]*\)).*/\1/p' debian/changelog)
deb:
	scripts/deps deb $(ARCH)
	scripts/source-tree build/deb/$(ARCH)/merong-$(VERSION)
	cd build/deb/$(ARCH)/merong-$(VERSION) && $(CROSS_OPTIONS) dpkg-buildpackage -us -uc \
	  $(if $(filter-out $(HOST_ARCH),$(ARCH)),-B -a$(ARCH))
# (A cross-build tests nothing: the programs it makes do not run here.)
CROSS_OPTIONS = $(if $(filter-out $(HOST_ARCH),$(ARCH)),DEB_BUILD_OPTIONS="nocheck $(DEB_BUILD_OPTIONS)")

# The package for a Raspberry Pi, 64-bit and 32-bit: what the suite runs
# under qemu-user.
cross:
	$(MAKE) --no-print-directory deb ARCH=arm64
	$(MAKE) --no-print-directory deb ARCH=armhf

# What users get, side by side in build/packages: the Debian package (for
# ARCH), a zip of merong.exe, and merong.html.
package: deb
	scripts/deps package
	$(MAKE) --no-print-directory windows web
	cd $(WINDOWS) && cpack
	mkdir -p build/packages
	cp build/deb/$(ARCH)/merong_*_$(ARCH).deb $(WINDOWS)/merong-*-win64.zip $(WEB)/merong.html \
	  build/packages/

# The source package as Debian would take it, in clean chroots of Debian 12
# and 13 (as root; about half an hour each, most of it downloads).
package-check:
	scripts/deps package-check
	nice scripts/package-check

# Everything the suite runs, built, with the suite configured.
suite:
	scripts/deps test
	$(MAKE) --no-print-directory windows web TESTS=ON
	cmake --preset asan
	cmake --build --preset asan --parallel --target merong
	cmake --preset $(PRESET) -DBUILD_TESTING=ON -DMERONG_WHOLE_SUITE=ON \
	  -DMERONG_WINDOWS_DIR=$(CURDIR)/$(WINDOWS) -DMERONG_ASAN_DIR=$(CURDIR)/build/asan -DMERONG_WEB_DIR=$(CURDIR)/$(WEB)
	cmake --build --preset $(PRESET) --parallel

# clang-tidy on each file of the program as it is compiled (build/lint): a
# file is checked again once it, or anything it includes, has changed. Any
# finding fails the build. (cppcheck, quick, is one of the suite's tests.)
lint:
	scripts/deps test
	cmake --preset lint
	cmake --build --preset lint --parallel

# (CTest's log of the run, with each test's time, is kept for make matrix.)
test: suite lint deb cross
	cd $(WINDOWS) && cpack
	ctest --preset $(PRESET) --output-log $(CURDIR)/$(BUILD)/ctest.log

# The tests' helpers (tests/harness) serve the benchmark and the long runs.
HARNESS := PYTHONPATH=$(CURDIR)/tests

# The figures, written whole into docs/figures.md with the machine, the
# versions and the date they were measured on. Each benchmark's tables go to
# build/bench first: a run that fails leaves the last page as it was.
BENCH := build/bench
bench: suite
	scripts/deps bench
	mkdir -p $(BENCH)
	$(HARNESS) /usr/bin/python3 bench/bench.py $(BUILD) $(WINDOWS) >$(BENCH)/programs.md
	cd tests/web && MERONG_HTML=$(CURDIR)/$(WEB)/merong.html node ../../bench/web.mjs \
	  >$(CURDIR)/$(BENCH)/page.md
	/usr/bin/python3 bench/figures.py docs/figures.md $(BENCH)/programs.md "$(BENCH)/page.md:The page"

# Long runs: 10,000 boxes on the terminal, 1,000 windows; nothing may grow.
soak: suite
	cd tests/e2e && $(HARNESS) MERONG=$(CURDIR)/$(BUILD)/games/merong MERONG_LONG_BOXES=10000 \
	  MERONG_LONG_WINDOWS=1000 /usr/bin/python3 -m unittest -v test_long

# The fuzz targets with libFuzzer, FUZZ_SECONDS each (the suite only replays
# their corpora); what they find new goes to build/fuzz/found.
FUZZ_SECONDS ?= 120
fuzz:
	scripts/deps test
	cmake --preset fuzz
	cmake --build --preset fuzz --parallel --target fuzz_input fuzz_layout fuzz_codepage
	for target in input layout codepage; do \
	  mkdir -p build/fuzz/found/$$target && \
	  (cd build/fuzz && tests/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) \
	    found/$$target $(CURDIR)/tests/fuzz/corpus/$$target) || exit 1; \
	done

# The table of what the tests tried and what held, and the longest tests,
# in docs/tests.md, from the last "make test".
matrix:
	scripts/matrix $(BUILD)/matrix $(BUILD)/ctest.log

# The README's pictures, taken by the tests' own tooling.
screenshots: suite
	cd tests/e2e && $(HARNESS) MERONG=$(CURDIR)/$(BUILD)/games/merong MERONG_WINDOWS=$(CURDIR)/$(WINDOWS) \
	  MERONG_PAUSE_LIBRARY=$(CURDIR)/$(BUILD)/tests/libpause.so \
	  MERONG_PICTURES=$(CURDIR)/docs/pictures /usr/bin/python3 -m unittest \
	  test_xterm.Fill test_desktop.Desktop.test_greeting_shows_its_text \
	  test_wine.Sequence.test_greeting_bytes_are_the_same_under_any_code_page
	cd tests/web && MERONG_HTML=$(CURDIR)/$(WEB)/merong.html MERONG_PICTURES=$(CURDIR)/docs/pictures \
	  node --test --test-name-pattern="greets a browser in" test_page.mjs

# make run and CI's run on a minimal Debian 12 or 13 made afresh, then
# removed (as root, or through sudo).
DEBIAN ?= 13
clean-room:
	scripts/clean-room $(DEBIAN)

clean:
	rm -rf build
