# Makefile -- the two everyday commands: "make demo" and "make check".  CMake does the work.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: all deps deps-test build build-asan build-tsan build-bench build-bench-stages demo check fuzz bench bench-scaling bench-quality-deps bench-quality clean

all: build

# Debian packages the build (or the tests) need, installed when missing (as root).
deps:
	@bash .ci/deps build

deps-test:
	@bash .ci/deps test

# Without GoogleTest a tree still builds the deliverables and the tcltest suites; for "make
# check" every test program is required, so there a missing GoogleTest stops the configuration.
REQUIRE_GTEST = OFF
check: REQUIRE_GTEST = ON
CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVI_REQUIRE_GTEST=$(REQUIRE_GTEST)

build: deps
	@$(CONFIGURE) -B build > /dev/null
	@cmake --build build -j $(JOBS)

build-asan: deps
	@$(CONFIGURE) -B build-asan -DZAVI_SANITIZE=ON > /dev/null
	@cmake --build build-asan -j $(JOBS)

# Only what the threaded suite runs is built under ThreadSanitizer.
build-tsan: deps
	@$(CONFIGURE) -B build-tsan -DZAVI_TSAN=ON > /dev/null
	@cmake --build build-tsan -j $(JOBS) --target zavi graphnode bexil with-logger

# The demo application, run with the freshly built shell; it needs the deliverables only.
demo: deps
	@$(CONFIGURE) -B build > /dev/null
	@cmake --build build -j $(JOBS) --target zavi graphnode bexil
	./build/zavi examples/demo.tcl build/graph30.svg

# Every suite, in the plain build and again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer, and the threaded suite under ThreadSanitizer.
check: deps-test build build-asan build-tsan fuzz
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -L threads

# Fuzzing: every libFuzzer target of tests/fuzz, built with clang in a tree of its own and run
# for FUZZ_SECONDS each (60 when CI is "true", else 5), starting from its committed corpus.
# Any finding fails; the crash input is left under build-fuzz/tests/fuzz/artifacts/.
FUZZ_SECONDS ?= $(if $(filter true,$(CI)),60,5)
export FUZZ_SECONDS

fuzz:
	@$(CONFIGURE) -B build-fuzz -DZAVI_FUZZ=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ > /dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzz-targets
	ctest --test-dir build-fuzz -L fuzz --output-on-failure
	@cat build-fuzz/tests/fuzz/*.stats

# The benchmarks, in a Release tree of their own (-O3), which is what their figures name.
build-bench: deps
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DZAVI_BENCH=ON > /dev/null
	@cmake --build build-bench -j $(JOBS)

# The same with every graphnode call's time per stage on standard error, for bench/scaling.tcl's
# -stages table; never what ships.
build-bench-stages: deps
	@cmake -S . -B build-bench-stages -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	    -DGRAPHNODE_STAGE_TIMES=ON > /dev/null
	@cmake --build build-bench-stages -j $(JOBS) --target zavi graphnode

bench: build-bench
	./build-bench/zavi bench/crypt.tcl build-bench
	./build-bench/zavi bench/layout_dispatch.tcl
	tclsh8.6 bench/layout.tcl build-bench
	./build-bench/zavi bench/weak_rounds.tcl

# The layout's scaling benchmark: an hour or so, most of it the peers'.
bench-scaling: build-bench
	tclsh8.6 bench/scaling.tcl build-bench -memory 1

# The layout quality benchmark's peers (dot, igraph, and elkjs and dagre from npm into
# build-bench/quality-npm), and the benchmark: graphnode's drawings of the real and random
# graphs of bench/quality-corpus.txt against theirs, counted alike; 40 minutes or so.
bench-quality-deps:
	@bash bench/quality-deps build-bench/quality-npm

bench-quality: build-bench bench-quality-deps
	tclsh8.6 bench/quality.tcl build-bench

clean:
	rm -rf build build-asan build-tsan build-fuzz build-bench build-bench-stages
