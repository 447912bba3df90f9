#!/usr/bin/env bash
# The second build tree, build-asan: the native core, its tests and the fuzz
# targets with AddressSanitizer and UndefinedBehaviorSanitizer, built by clang
# (libFuzzer is clang's). No window: the shell and the benchmarks are left out.
set -euo pipefail
cd "$(dirname "$0")/.."
CC=clang-19 CXX=clang++-19 cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTOLVIA_SANITIZE=ON -DTOLVIA_FUZZ=ON -DTOLVIA_SHELL=OFF -DTOLVIA_BENCH=OFF
cmake --build build-asan -j"$(nproc)"
