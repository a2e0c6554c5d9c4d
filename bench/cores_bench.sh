#!/usr/bin/env bash
# zindrel-cli on every core:
#   bench/cores_bench.sh BUILD_DIR
# - the 40-file bench corpus (bench/data/en40): the word list, the 2- to 4-grams and the
#   collocates of "the" (5L to 5R, MI) on 1 core and on 8 (goal: 5 x faster), and on every
#   core, each checked to write the same rows as on one core;
# - a corpus of a thousand million words in 1,000 files, each a copy of brown.txt (about
#   6 GB), made in bench/data for the benchmark and deleted after it: the word list on every
#   core (goal: under 20 s with a peak memory under 2 GB);
# - one file of 2 GB (copies of brown.txt), word-listed on every core without holding more
#   than a few hundred MB of it (goal: peak memory under 512 MB).
# Every figure is the fastest of REPS runs (default 3); peak memory is the largest maximum
# resident set size that /usr/bin/time reports.
set -u

BUILD=${1:?usage: cores_bench.sh BUILD_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=${ZINDREL_BENCH_DATA:-$HERE/data}
CLI=$(cd "$BUILD" && pwd)/zindrel-cli
TIME=/usr/bin/time
TMP=$(mktemp -d)
BIG="$DATA/cores-bench.tmp"
cleanup() { rm -rf "$TMP" "$BIG"; }
trap cleanup EXIT

[ -x "$CLI" ] || { echo "cores_bench: no $CLI (build the zindrel-cli target first)" >&2; exit 1; }
[ -x "$TIME" ] || { echo "cores_bench: $TIME is needed for the figures" >&2; exit 1; }
EN40=$DATA/en40
BROWN_TXT=$DATA/brown.txt
for need in "$EN40" "$BROWN_TXT"; do
  [ -e "$need" ] || { echo "cores_bench: missing $need (run bench/make_corpus.sh)" >&2; exit 1; }
done
mapfile -t EN40_FILES < <(find "$EN40" -type f -name '*.txt' | LC_ALL=C sort)
Z=("$CLI" --set font_encoding=utf8)

# measure NAME COMMAND...: sets SECS (fastest wall time), PEAK_KB (largest peak) and OUT.
# COMMAND may be a shell function, which is timed without a peak.
measure() {
  local name=$1 reps=${REPS:-3} i s k
  shift
  OUT=$TMP/$name.out
  SECS="" PEAK_KB=0
  for ((i = 0; i < reps; i++)); do
    local t0=$EPOCHREALTIME
    if declare -F "$1" >/dev/null; then
      # A shell function (several processes): its time alone.
      "$@" >"$OUT" 2>"$TMP/$name.err"
      echo 0 >"$TMP/$name.time"
    elif ! "$TIME" -f "%M" -o "$TMP/$name.time" "$@" >"$OUT" 2>"$TMP/$name.err"; then
      echo "cores_bench: $name failed:" >&2
      head -5 "$TMP/$name.err" >&2
    fi
    local t1=$EPOCHREALTIME
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    read -r k <"$TMP/$name.time"
    if [ -z "$SECS" ] || awk -v a="$s" -v b="$SECS" 'BEGIN { exit !(a < b) }'; then SECS=$s; fi
    [ "$k" -gt "$PEAK_KB" ] && PEAK_KB=$k
  done
}

mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

echo "== zindrel-cli on every core =="
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); load $(cut -d' ' -f1-3 /proc/loadavg)"
cat "${EN40_FILES[@]}" >/dev/null
printf '%-32s %8s %7s %8s %7s %8s %7s %8s  %6s %6s  %s\n' "task, en40 (${#EN40_FILES[@]} files)" "1 core s" "MB" \
  "8 cores" "MB" "all s" "MB" "8 x 1" "1/8" "1/8x1" "goal 5 x on 8 cores, same rows"
# fastest_of NAME COMMAND...: keeps the fastest time of NAME over the rounds in BEST[NAME].
declare -A BEST PEAK
fastest_of() {
  local name=$1
  shift
  measure "$name" "$@"
  if [ -z "${BEST[$name]:-}" ] || awk -v a="$SECS" -v b="${BEST[$name]}" 'BEGIN { exit !(a < b) }'; then
    BEST[$name]=$SECS
  fi
  [ "$PEAK_KB" -gt "${PEAK[$name]:-0}" ] && PEAK[$name]=$PEAK_KB
  return 0
}
# What this machine gives 8 cores at all: 8 one-core processes started together, each on an
# eighth of the files (their rows are not joined; only the time counts).
eight_alone() {
  local k pids=()
  for ((k = 0; k < 8; k++)); do
    "${Z[@]}" -j 1 "$@" "${EN40_FILES[@]:$((k * ${#EN40_FILES[@]} / 8)):$(( (k + 1) * ${#EN40_FILES[@]} / 8 - k * ${#EN40_FILES[@]} / 8 ))}" >/dev/null &
    pids+=($!)
  done
  wait "${pids[@]}"
}
# speedup NAME GOAL ARGS...: the run over the 40 files on 1, 8 and every core, and the 8
# one-core processes beside them, in ROUNDS rounds (default 3) of REPS runs each, so that
# every figure meets the machine's same minutes; GOAL is the speed-up wanted on 8 cores, or
# - for none.
speedup() {
  local name=$1 goal=$2 r
  shift 2
  BEST=() PEAK=()
  for ((r = 0; r < ${ROUNDS:-3}; r++)); do
    fastest_of one "${Z[@]}" -j 1 "$@" "${EN40_FILES[@]}"
    local o1=$OUT
    fastest_of eight "${Z[@]}" -j 8 "$@" "${EN40_FILES[@]}"
    local o8=$OUT
    fastest_of all "${Z[@]}" "$@" "${EN40_FILES[@]}"
    local oa=$OUT
    fastest_of alone eight_alone "$@"
  done
  local same=yes
  cmp -s "$o1" "$o8" && cmp -s "$o1" "$oa" || same=NO
  awk -v n="$name" -v s1="${BEST[one]}" -v k1="${PEAK[one]}" -v s8="${BEST[eight]}" -v k8="${PEAK[eight]}" \
    -v sa="${BEST[all]}" -v ka="${PEAK[all]}" -v sx="${BEST[alone]}" -v same="$same" -v goal="$goal" 'BEGIN {
    r = s1 / s8
    verdict = goal == "-" ? "(no goal)" : (r >= goal) ? "met" : "MISSED"
    printf "%-32s %8.3f %7.1f %8.3f %7.1f %8.3f %7.1f %8.3f  %5.2fx %5.2fx  %s, rows the same: %s\n", n, s1, k1 / 1024,
      s8, k8 / 1024, sa, ka / 1024, sx, r, s1 / sx, verdict, same }'
  rm -f "$o1" "$o8" "$oa"
}
speedup "wordlist" 5 wordlist
speedup "2- to 4-grams" 5 --set min_clusters_size=2 --set max_clusters_size=4 ngrams
speedup "collocates of the, 5L-5R, MI" 5 --set min_collocates_size=-5 --set max_collocates_size=5 \
  --set show_collocates_dist=1 --set show_collocates_dist_stat_type=MI collocates --term the
speedup "concordance of the, W 50" - --set words_flag=1 --set case_flag=0 --set no_of_chars=50 \
  concordance --term the
echo "8 x 1: 8 one-core processes started together, each on an eighth of the files (the most this"
echo "machine gives 8 cores at the time); 1/8x1: the speed-up they reach, beside the run's own 1/8."
echo

# The large corpora are made on the disk only for as long as they are timed.
brown_bytes=$(stat -c %s "$BROWN_TXT")
need_kb=$(( (1000 * brown_bytes + 2 * 1024 * 1024 * 1024) / 1024 + 1024 * 1024 ))
avail_kb=$(df -Pk "$DATA" | awk 'NR == 2 { print $4 }')
if [ "$avail_kb" -lt "$need_kb" ]; then
  echo "skipping the large corpora: $(mb $((avail_kb / 1024))) GB free on $DATA, $(mb $((need_kb / 1024))) GB needed"
  exit 0
fi
mkdir -p "$BIG/corpus"
t0=$EPOCHREALTIME
for i in $(seq -w 1 1000); do cp "$BROWN_TXT" "$BIG/corpus/brown$i.txt"; done
made=$(awk -v a="$t0" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')
words=$("${Z[@]}" -j 1 wordlist "$BROWN_TXT" | awk -F'\t' '{ s += $2 } END { print s }')
echo "1,000 files of brown.txt ($(du -sh "$BIG/corpus" | cut -f1), $((1000 * words)) words), made in ${made} s"
REPS=3 measure big "${Z[@]}" wordlist "$BIG/corpus"
awk -v s="$SECS" -v k="$PEAK_KB" 'BEGIN {
  printf "  word list on every core: %.2f s, peak memory %.1f MB (goal under 20 s and 2 GB: %s)\n", s, k / 1024,
    (s < 20 && k < 2 * 1024 * 1024) ? "met" : "MISSED" }'
big_out=$OUT
# The same counts as one copy's, times a thousand.
"${Z[@]}" -j 1 wordlist "$BROWN_TXT" | awk -F'\t' -v OFS='\t' '{ $2 = $2 * 1000; print }' >"$TMP/expected"
cmp -s "$TMP/expected" "$big_out" && echo "  rows: those of one copy with every frequency times 1,000" ||
  echo "  rows: NOT those of one copy times 1,000"
rm -rf "$BIG/corpus" "$TMP/expected" "$big_out"

# One file of 2 GB.
: >"$BIG/one.txt"
while [ "$(stat -c %s "$BIG/one.txt")" -lt $((2 * 1024 * 1024 * 1024)) ]; do cat "$BROWN_TXT" >>"$BIG/one.txt"; done
copies=$(( $(stat -c %s "$BIG/one.txt") / brown_bytes ))
echo "one file of $(du -sh "$BIG/one.txt" | cut -f1) ($copies copies of brown.txt)"
REPS=3 measure one "${Z[@]}" wordlist "$BIG/one.txt"
awk -v s="$SECS" -v k="$PEAK_KB" 'BEGIN {
  printf "  word list on every core: %.2f s, peak memory %.1f MB (goal: a few hundred MB of the file held at once, under 512 MB: %s)\n",
    s, k / 1024, (k < 512 * 1024) ? "met" : "MISSED" }'
REPS=1 measure one1 "${Z[@]}" -j 1 wordlist "$BIG/one.txt"
awk -v s="$SECS" -v k="$PEAK_KB" 'BEGIN { printf "  the same on one core: %.2f s, peak memory %.1f MB\n", s, k / 1024 }'
cmp -s "$OUT" "$TMP/one.out" && echo "  rows the same on one core and on every core" || echo "  rows NOT the same"
rm -rf "$BIG"
