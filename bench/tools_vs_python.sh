#!/usr/bin/env bash
# The n-gram and collocate engines against their collections.Counter peers, side by side:
#   bench/tools_vs_python.sh BUILD_DIR [RUNS]
# Both programs read the same Brown files (bench/data/brown, from bench/make_corpus.sh, or
# ZINDREL_BENCH_DATA) and write the same rows: every n-gram of sizes 2 to 4 (counted,
# sorted and listed), and the collocates of "the" in 5L to 5R with MI, including the word
# list the statistic needs. Each command is run RUNS times (default 5) after one warm-up
# run; the figures are the median wall seconds (and the median user+system CPU seconds).
# The rows of the two programs are compared byte for byte.
set -u

BUILD=${1:?usage: tools_vs_python.sh BUILD_DIR [RUNS]}
RUNS=${2:-5}
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=${ZINDREL_BENCH_DATA:-$HERE/data}
CLI=$(cd "$BUILD" && pwd)/zindrel-cli
PY=${PYTHON:-python3}
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

[ -x "$CLI" ] || { echo "tools_vs_python: no $CLI (build the zindrel-cli target first)" >&2; exit 1; }
[ -d "$DATA/brown" ] || { echo "tools_vs_python: missing $DATA/brown (run bench/make_corpus.sh)" >&2; exit 1; }
mapfile -t FILES < <(find "$DATA/brown" -type f -name '*.txt' | LC_ALL=C sort)
cat "${FILES[@]}" >/dev/null

# timed NAME COMMAND...: runs the command RUNS+1 times with its rows to $TMP/NAME.out and
# sets WALL and CPU to the medians of the timed runs.
timed() {
  local name=$1 i
  shift
  "$@" >"$TMP/$name.out" 2>/dev/null || echo "tools_vs_python: $name failed" >&2
  : >"$TMP/$name.times"
  for ((i = 0; i < RUNS; i++)); do
    local t0 t1
    t0=$(date +%s.%N)
    # bash's times gives the children's CPU; take the difference around each run.
    local before after
    before=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    "$@" >"$TMP/$name.out" 2>/dev/null
    after=$(awk '{ print $14 + $15 + $16 + $17 }' /proc/$$/stat)
    t1=$(date +%s.%N)
    echo "$t0 $t1 $before $after" >>"$TMP/$name.times"
  done
  local tick
  tick=$(getconf CLK_TCK)
  WALL=$(awk '{ print $2 - $1 }' "$TMP/$name.times" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", v[int((NR + 1) / 2)] }')
  CPU=$(awk -v t="$tick" '{ print ($4 - $3) / t }' "$TMP/$name.times" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.2f", v[int((NR + 1) / 2)] }')
}

ROWS=()
row() {
  local task=$1 zw=$2 zc=$3 pw=$4 pc=$5 same=$6 lines=$7
  local ratio verdict
  ratio=$(awk -v z="$zw" -v p="$pw" 'BEGIN { printf "%.1f", (z > 0) ? p / z : 0 }')
  verdict=$(awk -v z="$zw" -v p="$pw" 'BEGIN { print (p >= 20 * z) ? "met" : "MISSED" }')
  ROWS+=("$(printf '%-34s %9s %7s  %9s %7s  %8s  %-7s %-5s %s' "$task" "$zw" "$zc" "$pw" "$pc" "${ratio}x" "$verdict" "$same" "$lines")")
}

Z=("$CLI" --set font_encoding=utf8)

timed ngrams "${Z[@]}" --set min_clusters_size=2 --set max_clusters_size=4 ngrams "${FILES[@]}"
NZW=$WALL NZC=$CPU
timed ngrams_py "$PY" "$HERE/ngrams.py" --min 2 --max 4 "${FILES[@]}"
NSAME=$(cmp -s "$TMP/ngrams.out" "$TMP/ngrams_py.out" && echo yes || echo NO)
row "2- to 4-grams of Brown" "$NZW" "$NZC" "$WALL" "$CPU" "$NSAME" "$(wc -l <"$TMP/ngrams.out")"

timed coll "${Z[@]}" --set min_collocates_size=-5 --set max_collocates_size=5 --set show_collocates_dist=1 \
  --set show_collocates_dist_stat_type=MI collocates --term the "${FILES[@]}"
CZW=$WALL CZC=$CPU
timed coll_py "$PY" "$HERE/collocates.py" --term the --from -5 --to 5 "${FILES[@]}"
CSAME=$(cmp -s "$TMP/coll.out" "$TMP/coll_py.out" && echo yes || echo NO)
row "collocates of 'the', 5L-5R, MI" "$CZW" "$CZC" "$WALL" "$CPU" "$CSAME" "$(wc -l <"$TMP/coll.out")"

echo "== zindrel-cli against the Python Counter scripts (median of $RUNS runs) =="
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "corpus: $DATA/brown (${#FILES[@]} files, $(cat "${FILES[@]}" | wc -c) bytes)"
printf '%-34s %9s %7s  %9s %7s  %8s  %-7s %-5s %s\n' "task" "zindrel s" "cpu s" "python s" "cpu s" "speedup" "20x" "same" "rows"
printf '%s\n' "${ROWS[@]}"
