# The two commands that do all the set-up on a fresh machine.
.PHONY: run test build bench fuzz clean

build:
	@bash scripts/setup.sh
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build build -j$$(nproc)

run:
	@bash scripts/run.sh

test:
	@bash scripts/test.sh

bench: build
	@bash bench/run.sh

# Longer hunts: each fuzz target for FUZZ_SECONDS (FUZZ_TARGETS names a few);
# what they find stays in build-asan/fuzz-corpus for the next hunt.
FUZZ_SECONDS ?= 60
fuzz:
	@bash scripts/build_asan.sh >/dev/null
	@bash scripts/fuzz.sh --seconds $(FUZZ_SECONDS) $(FUZZ_TARGETS)

clean:
	rm -rf build build-asan ui/dist
