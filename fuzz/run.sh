#!/usr/bin/env bash
# Builds the fuzz targets (preset fuzz, clang) and runs each of them for the
# given number of seconds (default 20), all at once, one core each. Fails when
# any target finds a crash, a hang, a leak or a broken check; the input that
# did it is kept in build/fuzz/findings/ and the log in build/fuzz/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
targets=(fuzz_free_input fuzz_scan_real fuzz_edit_output fuzz_free_output)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_all

mkdir -p build/fuzz/findings build/fuzz/logs
pids=()
for t in "${targets[@]}"; do
  # New inputs go to the work corpus, which later runs start from; the
  # committed seeds are only read.
  mkdir -p "build/fuzz/work/$t"
  build/fuzz/fuzz/$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build/fuzz/findings/$t-" \
    "build/fuzz/work/$t" "fuzz/corpus/$t" >"build/fuzz/logs/$t.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "build/fuzz/logs/$t.log")
    cov=$(grep -o 'cov: [0-9]*' "build/fuzz/logs/$t.log" | tail -1)
    echo "$t: ${runs:-?} runs in ${seconds} s, ${cov:-cov: ?}, no finding"
  else
    failed=1
    echo "$t: FINDING (log build/fuzz/logs/$t.log)"
    grep -E '^(==[0-9]+==ERROR|SUMMARY|.*check failed|artifact_prefix)' "build/fuzz/logs/$t.log" || true
  fi
done
exit $failed
