# Glyphmesh 7 — top-level commands. See README.md.
BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
JOBS      ?= $(shell nproc)
GM_WERROR ?= ON

.PHONY: deps configure build run test package package-check asan ci-sanitize bench fuzz clean

deps:
	@bash scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DGM_WERROR=$(GM_WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@bash scripts/run-app $(BUILD_DIR)

# Every build here has warnings as errors (GM_WERROR=OFF to relax): a new
# warning fails the tests and CI.
test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# A Debian package of the installed programs (build/glyphmesh_<version>_<arch>.deb).
package: build
	@cd $(BUILD_DIR) && cpack -G DEB

# The package linted (no lintian error or warning), unpacked into a scratch
# root and its glyphmesh-cli run there on the shipped examples.
package-check: package
	@bash scripts/package-check $(BUILD_DIR)

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (any report fails its test), the fuzz targets' replays over tests/data and
# their corpora in tests/fuzz/corpus included.
asan: deps
	@cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DGM_SANITIZE=ON -DGM_WERROR=OFF >/dev/null
	@ASAN_OPTIONS=detect_leaks=0 cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# ---- CI: the sanitizer step (.ci/run, after make test) ----------------------
# The suite under the sanitizers, as make asan runs it, with the time it took.
ci-sanitize:
	@start=$$(date +%s); $(MAKE) --no-print-directory asan && \
	  echo "ci-sanitize: the suite passed under ASan and UBSan in $$(( $$(date +%s) - start )) s"

bench: build
	@bash scripts/install-bench-deps
	@for b in $(BUILD_DIR)/bin/glyphmesh-bench-*; do echo "== $$b"; QT_QPA_PLATFORM=offscreen $$b || exit 1; done

# libFuzzer targets with clang; FUZZ_SECONDS (60) per target. Not part of test.
fuzz:
	@JOBS=$(JOBS) bash scripts/fuzz

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) build-fuzz
