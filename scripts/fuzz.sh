#!/usr/bin/env bash
# Runs the libFuzzer targets of the sanitizer build (build-asan), then each
# input of an earlier fault once.
#   scripts/fuzz.sh --runs       a fixed number of runs per target from its seeds
#                                (make test: the same runs every time)
#   scripts/fuzz.sh --seconds N  N seconds per target, for longer hunts (make fuzz);
#                                what it finds is kept in build-asan/fuzz-corpus
# Further options: --junit FILE (results for the test summary), --pending (also
# the inputs of faults listed in tests/fuzz/regressions/pending), and target
# names to run only those. A sanitizer report, a broken check or an input over
# its time limit fails the target; the input is kept in build-asan/fuzz-artifacts.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${TOLVIA_ASAN_BUILD:-$root/build-asan}
bin=$build/tests/fuzz
seeds=$root/tests/fuzz/corpus
regressions=$root/tests/fuzz/regressions
pending_list=$regressions/pending

# Runs per target in --runs mode, time limit per input in seconds, and the
# largest input the fuzzer makes up (0: libFuzzer's choice).
declare -A RUNS=([http_request]=20000 [lossy_utf8]=20000 [url_extract]=10000 [command_bridge]=10000
                 [video_server]=3000 [tiff_preview]=4000 [heic_preview]=3000)
declare -A TIME_LIMIT=([url_extract]=2)
declare -A MAX_LEN=([video_server]=36000)
# Memory the image targets may use: a picture within the decode limits (512 MB
# of samples, or a 4 GB RGBA from the system decoder), its PNG and its data URL,
# and the first preview kept while the second is made, is no fault.
declare -A RSS_LIMIT=([tiff_preview]=4096 [heic_preview]=4096)
# Further limits for the inputs of earlier faults: no TIFF-route input there
# needs a block over 32 MB, and a second copy of a 27 MB picture would be one.
declare -A REGRESSION_FLAGS=([tiff_preview]=-malloc_limit_mb=32)

mode="" seconds=0 junit="" with_pending=0 only=()
while [ $# -gt 0 ]; do
  case $1 in
    --runs) mode=runs ;;
    --seconds) mode=seconds; seconds=$2; shift ;;
    --junit) junit=$2; shift ;;
    --pending) with_pending=1 ;;
    -*) echo "fuzz: unknown option $1" >&2; exit 2 ;;
    *) only+=("$1") ;;
  esac
  shift
done
[ -n "$mode" ] || { echo "usage: scripts/fuzz.sh --runs | --seconds N [--junit FILE] [--pending] [target...]" >&2; exit 2; }

# Sanitizer reports with file and line, and every report fatal.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
command -v llvm-symbolizer >/dev/null && export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer)}

logs=$build/fuzz-logs
artifacts=$build/fuzz-artifacts
mkdir -p "$logs" "$artifacts"
results=$logs/results.tsv
: >"$results"

# Pending lines name a target (its fuzz run) or target/file (one input), each
# with the reason after the first space; blank lines and # comments are skipped.
pending_reason() {
  [ "$with_pending" = 1 ] || [ ! -f "$pending_list" ] && return 1
  local key=$1 name reason
  while read -r name reason; do
    [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
    [ "$name" = "$key" ] && { echo "${reason:-pending}"; return 0; }
  done <"$pending_list"
  return 1
}

# One result line: status, name, message (its line breaks kept as \n).
record() { printf '%s\t%s\t%s\n' "$1" "$2" "$(printf '%s' "$3" | tr '\t' ' ' | sed -z 's/\n/\\n/g')" >>"$results"; }

# What made a run fail: the reports' first lines, from the end of its log.
failure_text() {
  grep -E 'ERROR:|SUMMARY:|runtime error|broken:|#[0-9]+ 0x.* in (tolvia|LLVMFuzzer)' "$1" | head -12
}

targets=()
for exe in "$bin"/fuzz_*; do
  [ -x "$exe" ] || continue
  name=${exe##*/fuzz_}
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets in $bin (build with -DTOLVIA_FUZZ=ON)" >&2; exit 2; }

# The fixed runs go on one processor: the decoders then work on one thread, so
# the inputs each run makes up follow from its seed, not from which of several
# threads got on first, and the same runs are made on every machine. Longer
# hunts keep every processor and with them the decoders' parallel paths.
pin=()
if [ "$mode" = runs ]; then
  cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
  pin=(taskset -c "$cpu")
fi

status=0
for name in "${targets[@]}"; do
  exe=$bin/fuzz_$name
  limit=${TIME_LIMIT[$name]:-25}
  flags=(-timeout="$limit" -artifact_prefix="$artifacts/$name-" -print_final_stats=1)
  [ -n "${MAX_LEN[$name]:-}" ] && flags+=(-max_len="${MAX_LEN[$name]}")
  [ -n "${RSS_LIMIT[$name]:-}" ] && flags+=(-rss_limit_mb="${RSS_LIMIT[$name]}")
  log=$logs/$name.log
  if [ "$mode" = runs ]; then
    runs=${RUNS[$name]:-2000}
    label="$name: $runs runs"
    work=$(mktemp -d)
    flags+=(-runs="$runs" -seed=1)
  else
    label="$name: ${seconds}s"
    work=$build/fuzz-corpus/$name
    mkdir -p "$work"
    flags+=(-max_total_time="$seconds")
  fi
  if reason=$(pending_reason "$name"); then
    echo "== fuzz $label skipped ($reason)"
    record skipped "$label" "$reason"
  else
    start=$SECONDS
    # New inputs go into the first folder, so the seeds in the repository stay as they are.
    if "${pin[@]}" "$exe" "${flags[@]}" "$work" "$seeds/$name" >"$log" 2>&1; then
      execs=$(grep -oE 'stat::number_of_executed_units: *[0-9]+' "$log" | grep -oE '[0-9]+$')
      echo "== fuzz $label passed (${execs:-?} executions, $((SECONDS - start)) s)"
      record passed "$label" ""
    else
      echo "== fuzz $label FAILED, see $log"
      failure_text "$log" | sed 's/^/   /'
      record failed "$label" "$(failure_text "$log")"
      status=1
    fi
  fi
  [ "$mode" = runs ] && rm -rf "$work"

  # Each input of an earlier fault, once, in a process of its own.
  for input in "$regressions/$name"/*; do
    [ -f "$input" ] || continue
    case="$name/${input##*/}"
    if reason=$(pending_reason "$case"); then
      echo "== regression $case skipped ($reason)"
      record skipped "regression $case" "$reason"
      continue
    fi
    rlog=$logs/regression-$name-${input##*/}.log
    if "$exe" -timeout="$limit" ${REGRESSION_FLAGS[$name]:-} -artifact_prefix="$artifacts/$name-" "$input" \
         >"$rlog" 2>&1; then
      record passed "regression $case" ""
    else
      echo "== regression $case FAILED, see $rlog"
      failure_text "$rlog" | sed 's/^/   /'
      record failed "regression $case" "$(failure_text "$rlog")"
      status=1
    fi
  done
done

if [ -n "$junit" ]; then
  python3 - "$results" "$junit" <<'PY'
import sys
import xml.etree.ElementTree as ET
suite = ET.Element("testsuite", name="fuzz")
for line in open(sys.argv[1], encoding="utf-8", errors="replace"):
    status, name, message = (line.rstrip("\n").split("\t") + ["", ""])[:3]
    case = ET.SubElement(suite, "testcase", name=name, classname="fuzz")
    if status == "failed":
        ET.SubElement(case, "failure", message=name).text = message.replace("\\n", "\n")
    elif status == "skipped":
        ET.SubElement(case, "skipped", message=message)
ET.ElementTree(suite).write(sys.argv[2], encoding="utf-8", xml_declaration=True)
PY
fi
exit $status
