# Makefile -- the two everyday commands: "make demo" and "make check".  CMake does the work.
JOBS ?= $(shell nproc)

.PHONY: all build build-asan demo check bench clean

all: build

build:
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
	@cmake --build build -j $(JOBS)

build-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZAVI_SANITIZE=ON > /dev/null
	@cmake --build build-asan -j $(JOBS)

# The demo application, run with the freshly built shell.
demo: build
	./build/zavi examples/demo.tcl

# Every suite, in the plain build and again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer.
check: build build-asan
	ctest --test-dir build --output-on-failure -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

bench: build
	@for b in bench/*.sh; do [ -f "$$b" ] && bash "$$b" build; done; true

clean:
	rm -rf build build-asan
