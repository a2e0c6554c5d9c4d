#!/usr/bin/env bash
# Keywords of Brown against the King James Bible: zindrel-cli against bench/keywords.py
# (collections.Counter), both pinned to one core and run in turn in the same pass, and
# whether both print the same rows.
#   bench/keywords_vs_python.sh BUILD_DIR   (REPS=N runs each, default 5; CORE=N, default the last core)
set -euo pipefail

BUILD=${1:?usage: keywords_vs_python.sh BUILD_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
CLI=$(cd "$BUILD" && pwd)/zindrel-cli
PY=${PYTHON:-python3}
REPS=${REPS:-5}
CORE=${CORE:-$(($(nproc) - 1))}
[ -x "$CLI" ] || { echo "keywords_vs_python: no $CLI (build the zindrel-cli target first)" >&2; exit 1; }
DATA=${ZINDREL_BENCH_DATA:-$HERE/data}
if [ ! -d "$DATA/brown" ] || [ ! -f "$DATA/kjv.txt" ]; then "$HERE/make_corpus.sh" >/dev/null; fi
BROWN=$DATA/brown
KJV=$DATA/kjv.txt
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
cat "$BROWN"/* "$KJV" >/dev/null

now() { date +%s.%N; }
# run NAME COMMAND...: one pinned run, its wall seconds appended to $TMP/NAME.secs.
run() {
  local name=$1 start end
  shift
  start=$(now)
  taskset -c "$CORE" "$@" >"$TMP/$name.out" 2>/dev/null
  end=$(now)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }' >>"$TMP/$name.secs"
}
fastest() { sort -n "$TMP/$1.secs" | head -1; }
median() { sort -n "$TMP/$1.secs" | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# The corpora are plain UTF-8 text, which is what the script reads.
for ((i = 0; i < REPS; i++)); do
  run py "$PY" "$HERE/keywords.py" "$BROWN" "$KJV"
  run zindrel "$CLI" --set font_encoding=utf8 keywords --ref "$KJV" "$BROWN"
done

echo "keywords of $BROWN ($(find "$BROWN" -type f | wc -l) files) against $KJV, $REPS runs each, pinned to core $CORE"
printf '  keywords.py            fastest %.3f s, median %.3f s\n' "$(fastest py)" "$(median py)"
printf '  zindrel-cli keywords   fastest %.3f s, median %.3f s\n' "$(fastest zindrel)" "$(median zindrel)"
awk -v z="$(fastest zindrel)" -v p="$(fastest py)" -v zm="$(median zindrel)" -v pm="$(median py)" 'BEGIN {
  printf "  speed-up %.1fx fastest, %.1fx median: %s\n", p / z, pm / zm, (p >= 20 * z) ? "at least 20x" : "BELOW 20x" }'
echo "  same rows as keywords.py: $(cmp -s "$TMP/zindrel.out" "$TMP/py.out" && echo yes || echo no) ($(wc -l <"$TMP/zindrel.out") rows)"
