# Developer entry points. See README.md.
SHELL := /bin/bash
.ONESHELL:
.SHELLFLAGS := -eo pipefail -c

export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_MAXSIZE := 5G
# Nothing started from here sends outside loopback or looks for a UPnP gateway.
export ORVEX_NET_LOOPBACK_ONLY := 1
export ORVEX_UPNP := off

NPROC := $(shell nproc)
FUZZ_TARGETS ?=
FUZZ_SECONDS ?= 600
# make fuzz's build jobs: CMAKE_BUILD_PARALLEL_LEVEL when set, else one a
# core (Ninja's own default is the core count plus two).
FUZZ_JOBS ?= $(or $(CMAKE_BUILD_PARALLEL_LEVEL),$(NPROC))
comma := ,

CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: help deps test run versus tools bench fuzz clean asan tsan release format check-format
.DEFAULT_GOAL := help

# `make` alone lists the targets.
help:
	@echo "Targets (see README.md):"
	echo "  make run      build the program and the sample data (release tree) and start it"
	echo "  make versus   build as make run does, then start the local service and two programs for a versus"
	echo "  make tools    build the tools README.md names (release tree; its examples need them)"
	echo "  make test     check formatting, build with ASan+UBSan and run every test, then the TSan threads tests"
	echo "  make bench    build the release tree and run every benchmark (ratio = time ours / time anchor)"
	echo "  make fuzz     libFuzzer runs: [FUZZ_TARGETS=a,b] [FUZZ_SECONDS=600] [FUZZ_JOBS=n]"
	echo "  make format   reformat every tracked C++ file with clang-format"
	echo "  make check-format  fail if a tracked C++ file is not formatted (make test runs it)"
	echo "  make asan | tsan | release  configure and build one tree under build/"
	echo "  make deps     install the Debian packages the build needs"
	echo "  make clean    remove build/"

deps:
	@tools/deps/install.sh tools/deps/debian-packages.txt

# The tracked C++ files, formatted as .clang-format says.
CPP_FILES = git ls-files -z -- '*.cpp' '*.h'

check-format: deps
	@if ! $(CPP_FILES) | xargs -0 clang-format --dry-run -Werror; then
	  echo "make: some C++ files are not formatted; fix them with: make format" >&2
	  echo "      (or clang-format -i FILE... for the files named above)" >&2
	  exit 1
	fi

format: deps
	@$(CPP_FILES) | xargs -0 clang-format -i

build/asan/build.ninja:
	cmake -S . -B build/asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=address,undefined

# The TSan tree's sample is written by the ASan tree's mkdata (the same
# bytes in a quarter of the time): `make tsan` builds that program first.
build/tsan/build.ninja:
	cmake -S . -B build/tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=thread \
	  -DORVEX_MKDATA=$(CURDIR)/build/asan/tools/mkdata/mkdata

build/release/build.ninja:
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo

asan: deps build/asan/build.ninja
	cmake --build build/asan

tsan: deps build/asan/build.ninja build/tsan/build.ninja
	cmake --build build/asan --target mkdata
	cmake --build build/tsan --target threads_tests

release: deps build/release/build.ninja
	cmake --build build/release

# Every label ending in _slow (real time, long sweeps) stays out. After each
# run, which tests skipped and why (tools/test/skip-summary.sh), failed or not.
test: check-format asan
	status=0
	ctest --test-dir build/asan --output-on-failure -j$(NPROC) -LE _slow || status=$$?
	tools/test/skip-summary.sh build/asan
	[ $$status -eq 0 ] || exit $$status
	$(MAKE) --no-print-directory tsan
	ctest --test-dir build/tsan -L threads -LE _slow --output-on-failure -j$(NPROC) || status=$$?
	tools/test/skip-summary.sh build/tsan
	exit $$status

# Builds only the program and the sample data (with the tools that make it),
# then runs the program against the sample tree with the local game service
# beside it (tools/run/run.sh, shared with the smoke runs). Closing the
# window is the normal way to quit and ends with exit 1: that is not an
# error here. The recipe is not echoed: the build's lines and the program's
# own are what shows.
run: deps build/release/build.ninja
	@cmake --build build/release --target orvex sample_data
	status=0
	tools/run/run.sh build/release build/release/sample || status=$$?
	[ $$status -le 1 ] || exit $$status

# Two programs and the local game service on this machine, for a versus
# battle between the sample's two accounts (tools/run/versus.sh).
versus: deps build/release/build.ninja
	@cmake --build build/release --target orvex sample_data
	tools/run/versus.sh build/release

# The tools README.md names, into the release tree beside make run's.
README_TOOLS := mkdata mkfont mkmovie orvex-showcase msgc datafile battle_headless fielddump audio_tone sndtool sndplay \
  orvex-viewdemo orvex-widget-demo orvex-scenes orvex-battle-demo orvex-movie-window p2p_peer lossy_relay helpgen
tools: deps build/release/build.ninja
	@cmake --build build/release --target $(README_TOOLS)

# The codec benchmarks' screenshot corpus is the smoke run's window shot:
# one smoke run first when the release tree has none (needs Xvfb).
bench: release
	@if [ ! -f build/release/smoke/windowed.png ] && command -v Xvfb >/dev/null 2>&1; then \
	  echo "make bench: one smoke run first, for the screenshot corpus (build/release/smoke.log)"; \
	  tools/smoke/shell_xvfb.sh build/release >build/release/smoke.log 2>&1 || \
	    echo "make bench: the smoke run failed (build/release/smoke.log); the screenshot rows are skipped"; \
	fi
	tools/bench/run-benchmarks.sh build/release/bench

# The fuzz tree's build type keeps the assertions (no NDEBUG) and adds only
# -g; ORVEX_FUZZ compiles every library and target at -O1 -g with ASan,
# UBSan and the fuzzer's coverage (cmake/Orvex.cmake), the optimisation
# libFuzzer's documentation builds its targets with.
fuzz:
	@tools/deps/install.sh tools/deps/debian-packages-fuzz.txt
	[ -f build/fuzz/build.ninja ] || cmake -S . -B build/fuzz $(CMAKE_COMMON) \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DORVEX_FUZZ=ON
	# FUZZ_TARGETS names the targets to build as well as to run; the
	# sample_data step writes the sample tree and their seed folders.
	cmake --build build/fuzz -j$(FUZZ_JOBS) --target \
	  $(if $(strip $(FUZZ_TARGETS)),sample_data $(subst $(comma), ,$(FUZZ_TARGETS)),fuzz_targets)
	tools/fuzz/run-fuzzers.sh build/fuzz "$(FUZZ_TARGETS)" "$(FUZZ_SECONDS)"

clean:
	rm -rf build
