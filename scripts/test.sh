#!/usr/bin/env bash
# Every test suite: native, page, browser and the real program. Each suite runs
# even when an earlier one failed; one summary line over all of them ends the run.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/test-results
rm -rf "$out"
mkdir -p "$out"
jobs=$(nproc)

passed=0 failed=0 skipped=0
suite_failed=()

failure_reports=()

# Adds up one suite's counts from its result file (of the given kind).
count() {
  local name=$1 kind=$2 file=$3 p f s
  read -r p f s <<<"$(python3 scripts/count_results.py "$kind" "$file")"
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0})); skipped=$((skipped + ${s:-0}))
  echo "== $name: ${p:-0} passed, ${f:-0} failed, ${s:-0} skipped"
  if [ "${f:-0}" -ne 0 ]; then
    suite_failed+=("$name")
    failure_reports+=("$name $kind $file")
  fi
}
# A suite that could not run at all counts as one failure.
broken() { failed=$((failed + 1)); suite_failed+=("$1"); echo "== $1: could not run ($2)"; }

if ! bash scripts/setup.sh; then broken setup "set-up failed"; fi

# Every include in src/ points down the layer order; one that does not fails
# the run before anything is built.
echo "== layers"
if python3 scripts/check_layers.py >"$out/layers.log" 2>&1; then
  tail -1 "$out/layers.log"
  passed=$((passed + 1))
else
  cat "$out/layers.log"; broken layers "an include runs up or sideways"
fi

echo "== building"
if cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$out/cmake.log" 2>&1 \
   && cmake --build build -j"$jobs" >"$out/build.log" 2>&1; then
  built=1
else
  built=0; tail -40 "$out/cmake.log" "$out/build.log"; broken build "see build/test-results/build.log"
fi

# Native suites (GoogleTest through CTest).
if [ "$built" = 1 ]; then
  echo "== native tests"
  ctest --test-dir build -j"$jobs" --timeout 300 --output-on-failure --output-junit "$out/native.xml" \
    >"$out/native.log" 2>&1
  grep -E 'tests passed|\*\*\*|Failed|FAILED' "$out/native.log" | tail -30
  if [ -f "$out/native.xml" ]; then
    count native junit "$out/native.xml"
  else
    tail -30 "$out/native.log"; broken native "no results"
  fi
fi

# The native core and its tests once more with AddressSanitizer and
# UndefinedBehaviorSanitizer (clang, no window), then every fuzz target for a
# fixed number of runs from its seeds and each input of an earlier fault. Any
# sanitizer report fails its test. The one scan test that needs each frame read
# within the scan's wait is left out: under the sanitizers OCR takes longer.
echo "== sanitizer build"
if bash scripts/build_asan.sh >"$out/asan-build.log" 2>&1; then
  command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
  echo "== native tests under sanitizers"
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan -j"$jobs" --timeout 600 -LE ocr_in_time --output-on-failure \
    --output-junit "$out/native-asan.xml" >"$out/native-asan.log" 2>&1
  grep -E 'tests passed|\*\*\*|Failed|FAILED' "$out/native-asan.log" | tail -30
  if [ -f "$out/native-asan.xml" ]; then
    count native-asan junit "$out/native-asan.xml"
  else
    tail -30 "$out/native-asan.log"; broken native-asan "no results"
  fi
  echo "== fuzz targets"
  bash scripts/fuzz.sh --runs --junit "$out/fuzz.xml" >"$out/fuzz.log" 2>&1
  grep -E '^(==|   )' "$out/fuzz.log" | tail -60
  if [ -f "$out/fuzz.xml" ]; then
    count fuzz junit "$out/fuzz.xml"
  else
    tail -30 "$out/fuzz.log"; broken fuzz "no results"
  fi
else
  tail -40 "$out/asan-build.log"; broken native-asan "see build/test-results/asan-build.log"
fi

# Page unit tests (Vitest) and browser tests (node's runner with playwright-core).
if [ -f ui/package.json ]; then
  echo "== page unit tests"
  (cd ui && npx vitest run --reporter=default --reporter=json --outputFile="$out/ui-unit.json") \
    >"$out/ui-unit.log" 2>&1
  grep -E '✓|×|FAIL|Test Files|Tests ' "$out/ui-unit.log" | grep -vE '^\s*✓' | tail -30
  if [ -f "$out/ui-unit.json" ]; then
    count page-unit vitest "$out/ui-unit.json"
  else
    tail -30 "$out/ui-unit.log"; broken page-unit "no results"
  fi
fi

# node:test suites: the page in Chromium, and the real program under Xvfb.
run_node_suite() {
  local name=$1 dir=$2
  compgen -G "$dir/*.test.mjs" >/dev/null || return 0
  echo "== $name"
  node --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$out/$name.tap" "$dir"/*.test.mjs \
    >"$out/$name.log" 2>&1
  grep -E '✖|failing|# (pass|fail)' "$out/$name.log" | tail -30
  if [ -f "$out/$name.tap" ]; then
    count "$name" tap "$out/$name.tap"
  else
    tail -30 "$out/$name.log"; broken "$name" "no results"
  fi
}
# The native build already rebuilds the page it embeds whenever its sources
# change; build it here only when that build did not run.
if { [ "$built" = 1 ] && [ -x build/tolvia ]; } || (cd ui && npm run build >"$out/ui-build.log" 2>&1); then
  run_node_suite browser ui/tests/browser
else
  tail -30 "$out/ui-build.log"; broken browser "page build failed"
fi
[ "$built" = 1 ] && run_node_suite program tests/e2e

# What failed and why, last, where a short tail of the output still shows it.
for report in "${failure_reports[@]}"; do
  read -r name kind file <<<"$report"
  echo "== $name failures:"
  python3 scripts/count_results.py --failures "$kind" "$file" | head -60
done
[ ${#suite_failed[@]} -eq 0 ] || echo "failing suites: ${suite_failed[*]}"
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
