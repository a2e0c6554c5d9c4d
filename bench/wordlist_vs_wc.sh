#!/usr/bin/env bash
# Word list of the 40-file corpus against `wc -w` on the same files, both pinned to one
# core and run in turn in the same pass, then the word list's peak memory against its
# budget: three times the largest file plus the word list itself (the rows written).
#   bench/wordlist_vs_wc.sh BUILD_DIR        (REPS=N runs each, default 5; CORE=N, default the last core)
# The corpus is bench/data/en40 (bench/make_corpus.sh builds it), or ZINDREL_BENCH_BIG_DIR.
set -euo pipefail

BUILD=${1:?usage: wordlist_vs_wc.sh BUILD_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
CLI=$(cd "$BUILD" && pwd)/zindrel-cli
REPS=${REPS:-5}
CORE=${CORE:-$(($(nproc) - 1))}
[ -x "$CLI" ] || { echo "wordlist_vs_wc: no $CLI (build the zindrel-cli target first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "wordlist_vs_wc: /usr/bin/time is needed" >&2; exit 1; }
if [ -z "${ZINDREL_BENCH_BIG_DIR:-}" ] && [ ! -d "$HERE/data/en40" ]; then "$HERE/make_corpus.sh" >/dev/null; fi
DIR=${ZINDREL_BENCH_BIG_DIR:-$HERE/data/en40}
mapfile -t FILES < <(find "$DIR" -type f -name '*.txt' | LC_ALL=C sort)
[ ${#FILES[@]} -gt 0 ] || { echo "wordlist_vs_wc: no .txt files in $DIR" >&2; exit 1; }
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Warm page cache for both programs.
cat "${FILES[@]}" >/dev/null

# run NAME COMMAND...: one pinned run; appends its wall seconds to $TMP/NAME.secs and
# leaves its maximum resident set size (KB) in $TMP/NAME.kb.
run() {
  local name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$TMP/$name.time" taskset -c "$CORE" "$@" >"$TMP/$name.out" 2>/dev/null
  read -r secs kb <"$TMP/$name.time"
  echo "$secs" >>"$TMP/$name.secs"
  echo "$kb" >"$TMP/$name.kb"
}

# Fastest and median of the runs.
summary() {
  sort -n "$TMP/$1.secs" | awk '{ v[NR] = $1 } END { printf "fastest %.2f s, median %.2f s", v[1], v[int((NR + 1) / 2)] }'
}

for ((i = 0; i < REPS; i++)); do
  run wc wc -w "${FILES[@]}"
  run zindrel "$CLI" wordlist "${FILES[@]}"
done

MB=$(du -cm "${FILES[@]}" | tail -1 | cut -f1)
echo "word list of $DIR (${#FILES[@]} files, $MB MB), $REPS runs each, pinned to core $CORE"
echo "  wc -w                  $(summary wc)"
echo "  zindrel-cli wordlist   $(summary zindrel)"
awk -v z="$(sort -n "$TMP/zindrel.secs" | head -1)" -v w="$(sort -n "$TMP/wc.secs" | head -1)" \
  'BEGIN { printf "  zindrel / wc (fastest) %.2f: %s\n", z / w, (z <= w) ? "no slower than wc -w" : "SLOWER than wc -w" }'

# Peak memory. The baseline is the same program on a one-word file (code, ICU data, heap
# set-up), which no corpus can avoid.
echo word >"$TMP/one-word.txt"
/usr/bin/time -f "%M" -o "$TMP/base.kb" "$CLI" wordlist "$TMP/one-word.txt" >/dev/null
PEAK_KB=$(cat "$TMP/zindrel.kb")
BASE_KB=$(cat "$TMP/base.kb")
LARGEST=$(stat -c %s "${FILES[@]}" | sort -n | tail -1)
LIST=$(stat -c %s "$TMP/zindrel.out")
awk -v p="$PEAK_KB" -v base="$BASE_KB" -v l="$LARGEST" -v w="$LIST" 'BEGIN {
  b = (3 * l + w) / 1024
  printf "peak memory %.1f MB (maximum resident set size); %.1f MB above the %.1f MB of a one-word run\n",
    p / 1024, (p - base) / 1024, base / 1024
  printf "  budget 3 x %.1f MB (largest file) + %.1f MB (word list) = %.1f MB: %s; above the one-word run: %s\n",
    l / 1048576, w / 1048576, b / 1024, (p <= b) ? "met" : "MISSED", (p - base <= b) ? "met" : "MISSED" }'
