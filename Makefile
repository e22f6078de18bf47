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

CMAKE_COMMON := -G Ninja -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache

.PHONY: deps test run bench fuzz clean asan tsan release

deps:
	@tools/deps/install.sh tools/deps/debian-packages.txt

build/asan/build.ninja:
	cmake -S . -B build/asan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=address,undefined

build/tsan/build.ninja:
	cmake -S . -B build/tsan $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=thread

build/release/build.ninja:
	cmake -S . -B build/release $(CMAKE_COMMON) -DCMAKE_BUILD_TYPE=RelWithDebInfo

asan: deps build/asan/build.ninja
	cmake --build build/asan

tsan: deps build/tsan/build.ninja
	cmake --build build/tsan --target threads_tests

release: deps build/release/build.ninja
	cmake --build build/release

test: asan
	ctest --test-dir build/asan --output-on-failure -j$(NPROC) -LE 'net_slow|blit_slow'
	$(MAKE) --no-print-directory tsan
	ctest --test-dir build/tsan -L threads --output-on-failure -j$(NPROC)

run: release
	sample="$(CURDIR)/build/release/sample"
	mkdir -p -m 700 "$$sample/runtime"
	# The local game service beside the program (docs/online-protocol.md),
	# stopped by its pid when the program ends.
	port="$${ORVEX_SERVICE_PORT:-48580}"
	build/release/tools/mkdata/mkdata --out "$$sample" --preset-only --service-port "$$port"
	ready="$$sample/runtime/service.ready"
	rm -f "$$ready"
	python3 tools/service/orvexsvc.py --data "$$sample" --state "$$sample/service-state" \
	  --http "127.0.0.1:$$port" --match 127.0.0.1:3594 --control >"$$ready" 2>"$$sample/runtime/service.log" &
	svc=$$!
	trap 'kill -TERM $$svc 2>/dev/null && wait $$svc || true' EXIT
	for i in $$(seq 100); do [ -s "$$ready" ] && break; kill -0 $$svc 2>/dev/null || break; sleep 0.1; done
	if [ ! -s "$$ready" ]; then
	  cat "$$sample/runtime/service.log" >&2
	  grep -q ":$$port is in use" "$$sample/runtime/service.log" && \
	    echo "make run: ORVEX_SERVICE_PORT picks another HTTP port for the service" >&2
	  grep -q ":3594 is in use" "$$sample/runtime/service.log" && \
	    echo "make run: the match server needs 127.0.0.1:3594 (no override)" >&2
	  echo "make run: the local game service did not start" >&2
	  exit 1
	fi
	ORVEX_P2P_BIND=127.0.0.2 ORVEX_INSTALL_DIR="$$sample/install" ORVEX_DOCUMENTS_DIR="$$sample/documents" \
	XDG_CONFIG_HOME="$$sample/config" XDG_RUNTIME_DIR="$$sample/runtime" build/release/app/orvex

bench: release
	tools/bench/run-benchmarks.sh build/release/bench

fuzz:
	@tools/deps/install.sh tools/deps/debian-packages-fuzz.txt
	[ -f build/fuzz/build.ninja ] || cmake -S . -B build/fuzz $(CMAKE_COMMON) \
	  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DORVEX_FUZZ=ON
	cmake --build build/fuzz --target fuzz_targets
	tools/fuzz/run-fuzzers.sh build/fuzz "$(FUZZ_TARGETS)" "$(FUZZ_SECONDS)"

clean:
	rm -rf build
