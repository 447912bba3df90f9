# The two commands that do all the set-up on a fresh machine.
.PHONY: run test build bench clean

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

clean:
	rm -rf build ui/dist
