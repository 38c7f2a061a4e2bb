#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build, each for a bounded time, from its
# seeds in corpus/ and the units it found before (kept in the build folder).
#   tests/fuzz/run.sh BUILD SECONDS [TARGET...]
# A crash, a leak or a hang ends the target; its input is saved in
# BUILD/fuzz-crashes/ and the script exits non-zero.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?build folder}" && pwd)"
seconds="${2:?seconds per target}"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for seeds in "$here"/corpus/fuzz_*; do targets+=("$(basename "$seeds")"); done
fi

# Inputs longer than the default 4 KB where the input is a whole file.
max_len() {
  case "$1" in
    fuzz_pager) echo 24000 ;;
    fuzz_screen_file) echo 8192 ;;
    *) echo 4096 ;;
  esac
}

passed=0
failed=0
mkdir -p "$build/fuzz-crashes"
for t in "${targets[@]}"; do
  exe="$build/tests/fuzz/$t"
  if [ ! -x "$exe" ]; then
    echo "fuzz: $t not built in $build" >&2
    failed=$((failed + 1))
    continue
  fi
  work="$build/fuzz-corpus/$t"
  mkdir -p "$work"
  log="$build/fuzz-crashes/$t.log"
  # The whole run is bounded even if libFuzzer's own limit is not reached.
  timeout --signal=KILL $((seconds + 60)) "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len="$(max_len "$t")" -len_control=0 -print_final_stats=1 -artifact_prefix="$build/fuzz-crashes/$t-" \
    "$work" "$here/corpus/$t" >"$log" 2>&1 </dev/null
  rc=$?
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $rc -eq 0 ]; then
    echo "fuzz: $t: ${runs:-?} runs in ${seconds} s, no fault"
    passed=$((passed + 1))
  else
    echo "fuzz: $t FAILED (exit $rc); the log:"
    grep -v '^#[0-9]' "$log" | tail -60
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ $failed -eq 0 ]
