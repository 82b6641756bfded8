# The two commands a newcomer needs: `make run` and `make test`.
BUILD ?= build
# The build tool runs make again below; keep its directory chatter out of the output.
MAKEFLAGS += --no-print-directory
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ifeq ($(CI),true)
  CMAKE_FLAGS += -DLONGHAND_WERROR=ON
endif
# Ninja where it is installed (scripts/install-deps installs it): it builds a fresh tree in
# less time than make, as a library's users start compiling before the library is archived.
# A build folder configured before keeps the generator it was made with.
GENERATOR = $(if $(shell command -v ninja),Ninja,Unix Makefiles)
generator = $(if $(wildcard $(1)/CMakeCache.txt),,-G "$(GENERATOR)")

.PHONY: all run test deps configure build bench package clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) $(call generator,$(BUILD)) -DCMAKE_BUILD_TYPE=Release \
	  $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# `make test` runs every test twice: in the normal build, then in a sanitizer build (clang,
# AddressSanitizer and UndefinedBehaviorSanitizer, -O1 with assertions on, libFuzzer for the
# fuzz targets, the algorithm cut-offs lowered so every rung runs on small operands). The
# packaging tests run in the normal build only: a package of instrumented programs is no case.
# Warnings are errors in the normal build alone: clang warns where g++ does not, and the
# sanitizer build is there to run the tests, not to hold a second compiler's warnings.
ASAN_BUILD ?= build-asan
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/fuzz/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@cmake -S . -B $(ASAN_BUILD) $(call generator,$(ASAN_BUILD)) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE=-O1 -DCMAKE_CXX_COMPILER=clang++ -DLONGHAND_SANITIZE=ON \
	  -DLONGHAND_FUZZ=ON -DLONGHAND_TEST_CUTOFFS=ON -DLONGHAND_BUILD_BENCH=OFF $(CMAKE_FLAGS) \
	  -DLONGHAND_WERROR=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@$(ASAN_ENV) ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -LE packaging

run: build
	@scripts/run $(BUILD)/bin/longhand

bench: build
	@$(BUILD)/bin/operations_bench

# The Debian package: $(BUILD)/longhand_<version>_<arch>.deb
package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
