# The two set-up commands of the README: `make run` and `make test`.
# Each installs what is missing, builds, then runs the viewer or the tests.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test test-asan bench fuzz package clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@if [ -x $(BUILD)/app/tallivor ]; then $(BUILD)/app/tallivor; \
	 else echo "The viewer is not built yet: nothing to run."; fi

# The whole suite, then the container tests again under ASan + UBSan.
test: build test-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALLIVOR_SANITIZE=ON -DTALLIVOR_CORE_ONLY=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package, tallivor_<version>_amd64.deb in $(BUILD).
package: build
	cmake --build $(BUILD) --target package

bench: build
	@scripts/install-deps --bench
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done; true
	@echo "== bench/peer/compare_snapshot.sh" && bench/peer/compare_snapshot.sh $(BUILD)

# libFuzzer targets, built with clang under ASan + UBSan, each run for
# FUZZ_SECONDS seconds on its committed seed corpus (the scene-text target
# with the dictionary of Inventor words).
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTALLIVOR_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@for f in $(FUZZ_BUILD)/tests/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; name=$$(basename $$f); \
	  mkdir -p fuzz-out/$$name; \
	  echo "== $$name for $(FUZZ_SECONDS) s"; \
	  dict=; [ $$name = fuzz_scene_text ] && dict=-dict=tests/fuzz/inventor.dict; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=4096 $$dict fuzz-out/$$name tests/fuzz/corpus/$$name || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) fuzz-out
