#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for FUZZ_SECONDS each (one after the other,
# or FUZZ_JOBS at a time). Each target starts from its seeds in fuzz/corpus/<target> and
# grows a working corpus in the build directory, so the tree keeps only the seeds. An input
# that fails is copied to fuzz/regressions/<target>/, which `make test` replays.
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS]
set -uo pipefail
build=${1:?build directory}
seconds=${2:-${FUZZ_SECONDS:-60}}
jobs=${FUZZ_JOBS:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
failed=0

run_one() {
  local target=$1
  local work="$build/fuzz-corpus/$target" artifacts="$build/fuzz-artifacts/$target"
  mkdir -p "$work" "$artifacts"
  local log="$build/fuzz-$target.log"
  "$build/${target}_fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=4096 \
    -artifact_prefix="$artifacts/" "$work" "$root/fuzz/corpus/$target" >"$log" 2>&1
  local rc=$?
  local stats
  stats=$(grep -E '^(#[0-9]+.*(DONE|pulse)|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" | tail -3 | tr '\n' ' ')
  if ((rc != 0)); then
    mkdir -p "$root/fuzz/regressions/$target"
    for crash in "$artifacts"/*; do
      [[ -f $crash ]] && cp "$crash" "$root/fuzz/regressions/$target/" && echo "kept $crash in fuzz/regressions/$target/"
    done
    echo "$target: FAILED (see $log) $stats"
    return 1
  fi
  echo "$target: clean for ${seconds}s $stats"
}

targets=()
for f in "$root"/fuzz/*_fuzzer.cpp; do
  name=$(basename "$f" _fuzzer.cpp)
  targets+=("$name")
done
pids=()
for t in "${targets[@]}"; do
  run_one "$t" &
  pids+=($!)
  while (( $(jobs -rp | wc -l) >= jobs )); do wait -n || failed=1; done
done
for p in "${pids[@]}"; do wait "$p" 2>/dev/null || failed=1; done
exit $failed
