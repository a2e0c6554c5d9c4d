#!/usr/bin/env bash
# Tool benchmarks through zindrel-cli, each beside a peer program run in the same pass:
#   bench/cli_bench.sh BUILD_DIR
# Corpora come from bench/make_corpus.sh (bench/data, or ZINDREL_BENCH_DATA). Every run
# is timed (wall seconds, and the maximum resident set size from /usr/bin/time); a figure
# is the fastest of five runs for Zindrel and of three for the peers (one for the slow
# Python references on the big corpus). Files are read once beforehand so that every
# program meets a warm page cache.
set -u

BUILD=${1:?usage: cli_bench.sh BUILD_DIR}
HERE=$(cd "$(dirname "$0")" && pwd)
DATA=${ZINDREL_BENCH_DATA:-$HERE/data}
CLI=$(cd "$BUILD" && pwd)/zindrel-cli
# The Python peers run on the system's own interpreter where there is one (Debian's python3,
# an optimized build), not through a version manager's shim, whose start-up alone takes a
# fifth of a second and whose own builds may be slower: the peers are timed at their best.
if [ -z "${PYTHON:-}" ] && [ -x /usr/bin/python3 ]; then PY=/usr/bin/python3; else PY=${PYTHON:-python3}; fi
TIME=/usr/bin/time
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

[ -x "$CLI" ] || { echo "cli_bench: no $CLI (build the zindrel-cli target first)" >&2; exit 1; }
[ -x "$TIME" ] || { echo "cli_bench: $TIME is needed for the figures" >&2; exit 1; }

BROWN=$DATA/brown
KJV=$DATA/kjv.txt
BIG=${ZINDREL_BENCH_BIG_DIR:-$DATA/en40}
ONE=$DATA/en200.txt
for need in "$BROWN" "$KJV" "$BIG" "$ONE"; do
  [ -e "$need" ] || { echo "cli_bench: missing $need (run bench/make_corpus.sh)" >&2; exit 1; }
done
mapfile -t BIG_FILES < <(find "$BIG" -type f -name '*.txt' | LC_ALL=C sort)
BIG_MB=$(du -cm "${BIG_FILES[@]}" | tail -1 | cut -f1)
mapfile -t BROWN_FILES < <(find "$BROWN" -type f -name '*.txt' | LC_ALL=C sort)

# The corpora are plain UTF-8 text. Every figure here is on one core (bench/cores_bench.sh
# has the figures on several).
Z=("$CLI" -j 1 --set font_encoding=utf8)

# measure NAME COMMAND...: runs the command REPS times (default 3; the machine is shared)
# with standard output to a file and sets SECS (the fastest wall time), PEAK_KB (the
# largest maximum resident set size) and OUT (the output file) for the caller.
measure() {
  local name=$1 reps=${REPS:-3} i s k
  shift
  OUT=$TMP/$name.out
  SECS="" PEAK_KB=0
  for ((i = 0; i < reps; i++)); do
    # The wall time comes from the shell's microsecond clock (time's own has 10 ms steps,
    # too coarse for the runs of a tenth of a second); time gives the peak memory.
    local t0=$EPOCHREALTIME
    if ! "$TIME" -f "%M" -o "$TMP/$name.time" "$@" >"$OUT" 2>"$TMP/$name.err"; then
      echo "cli_bench: $name failed:" >&2
      head -5 "$TMP/$name.err" >&2
    fi
    local t1=$EPOCHREALTIME
    s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    read -r k <"$TMP/$name.time"
    if [ -z "$SECS" ] || awk -v a="$s" -v b="$SECS" 'BEGIN { exit !(a < b) }'; then SECS=$s; fi
    [ "$k" -gt "$PEAK_KB" ] && PEAK_KB=$k
  done
}

ROWS=()
SAME=()
# row TASK ZINDREL_SECS PEER PEER_SECS GOAL ZINDREL_PEAK_KB: GOAL is "ratio<=X" (zindrel
# time at most X times the peer's) or "speedup>=X" (the peer at least X times slower).
row() {
  local task=$1 zs=$2 peer=$3 ps=$4 goal=$5 zkb=${6:-0} verdict ratio zmb
  ratio=$(awk -v z="$zs" -v p="$ps" 'BEGIN { if (p > 0) printf "%.2f", z / p; else print "-" }')
  case $goal in
    ratio\<=*)
      verdict=$(awk -v z="$zs" -v p="$ps" -v x="${goal#ratio<=}" 'BEGIN { print (z <= x * p) ? "met" : "MISSED" }') ;;
    speedup\>=*)
      verdict=$(awk -v z="$zs" -v p="$ps" -v x="${goal#speedup>=}" 'BEGIN { print (p >= x * z) ? "met" : "MISSED" }') ;;
    *) verdict="(reference)" ;;
  esac
  zmb=$(awk -v k="$zkb" 'BEGIN { printf "%.1f", k / 1024 }')
  ROWS+=("$(printf '%-44s %9s %8s  %-28s %9s  %7s  %-14s %s' "$task" "$zs" "$zmb" "$peer" "$ps" "$ratio" "$goal" "$verdict")")
}

cat "${BIG_FILES[@]}" "$KJV" "$ONE" >/dev/null
cat "${BROWN_FILES[@]}" >/dev/null

echo "== zindrel-cli tool benchmarks =="
echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "corpora: $BIG (${#BIG_FILES[@]} files, $BIG_MB MB), $BROWN (${#BROWN_FILES[@]} files), $KJV"
echo

# Word list of the big corpus against wc -w over the same files.
REPS=5 measure wordlist "${Z[@]}" wordlist "${BIG_FILES[@]}"
WL_SECS=$SECS WL_PEAK=$PEAK_KB WL_OUT=$OUT
measure wc wc -w "${BIG_FILES[@]}"
row "wordlist ${BIG_MB} MB" "$WL_SECS" "wc -w" "$SECS" "ratio<=1" "$WL_PEAK"

# The same text as one file: the whole file is read at once.
REPS=5 measure wordlist1 "${Z[@]}" wordlist "$ONE"
WL1_SECS=$SECS WL1_PEAK=$PEAK_KB WL1_OUT=$OUT
measure wc1 wc -w "$ONE"
row "wordlist en200.txt (one file)" "$WL1_SECS" "wc -w" "$SECS" "ratio<=1" "$WL1_PEAK"

# A Zindrel figure beside its peer's from the same minutes (the machine's speed moves from
# minute to minute): ROUNDS rounds (default 3) of the fastest of five Zindrel runs and one
# run of the peer, each side's figure the fastest over all rounds.
# pair NAME ZINDREL_ARRAY PEER_ARRAY sets PAIR_Z, PAIR_P (seconds), PAIR_PEAK (KB) and the
# output files PAIR_ZOUT and PAIR_POUT.
pair() {
  local name=$1 r
  local -n zcmd=$2 pcmd=$3
  local bz="" bp="" peak=0
  for ((r = 0; r < ${ROUNDS:-3}; r++)); do
    REPS=5 measure "$name" "${zcmd[@]}"
    if [ -z "$bz" ] || awk -v a="$SECS" -v b="$bz" 'BEGIN { exit !(a < b) }'; then bz=$SECS; fi
    [ "$PEAK_KB" -gt "$peak" ] && peak=$PEAK_KB
    REPS=1 measure "${name}py" "${pcmd[@]}"
    if [ -z "$bp" ] || awk -v a="$SECS" -v b="$bp" 'BEGIN { exit !(a < b) }'; then bp=$SECS; fi
  done
  PAIR_Z=$bz PAIR_P=$bp PAIR_PEAK=$peak PAIR_ZOUT=$TMP/$name.out PAIR_POUT=$TMP/${name}py.out
}

# Concordance of "the" (Words on, Case off, W 50), every KWIC line written out.
REPS=5 measure conc "${Z[@]}" -j 1 --set words_flag=1 --set case_flag=0 --set no_of_chars=50 concordance --term the "${BIG_FILES[@]}"
CONC_SECS=$SECS CONC_PEAK=$PEAK_KB CONC_LINES=$(wc -l <"$OUT") CONC_SUM=$(md5sum <"$OUT")
rm -f "$OUT"
measure rg rg -j1 --count-matches -w -i the "${BIG_FILES[@]}"
RG_HITS=$(awk -F: '{ s += $NF } END { print s + 0 }' "$OUT")
row "concordance 'the' ${BIG_MB} MB, 1 core" "$CONC_SECS" "rg -j1 --count-matches -w -i" "$SECS" "ratio<=1.5" "$CONC_PEAK"

# The same in the one 200 MB file against ripgrep's count there, both on one thread.
C1_Z=("${Z[@]}" -j 1 --set words_flag=1 --set case_flag=0 --set no_of_chars=50 concordance --term the "$ONE")
C1_P=(rg -j1 --count-matches -w -i the "$ONE")
pair conc1 C1_Z C1_P
CONC1_LINES=$(wc -l <"$PAIR_ZOUT") RG1_HITS=$(cat "$PAIR_POUT")
rm -f "$PAIR_ZOUT"
row "concordance 'the' en200.txt, 1 core" "$PAIR_Z" "rg -j1 --count-matches -w -i" "$PAIR_P" "ratio<=1" "$PAIR_PEAK"

# Keywords, collocates and n-grams of Brown on one core, each against its Python script.
if [ -f "$HERE/keywords.py" ]; then
  KW_Z=("${Z[@]}" -j 1 keywords --ref "$KJV" "${BROWN_FILES[@]}")
  KW_P=("$PY" "$HERE/keywords.py" "$BROWN" "$KJV")
  pair kw KW_Z KW_P
  SAME+=("keywords rows equal keywords.py's: $(cmp -s "$PAIR_ZOUT" "$PAIR_POUT" && echo yes || echo no)")
  row "keywords Brown vs KJV, 1 core" "$PAIR_Z" "keywords.py" "$PAIR_P" "speedup>=20" "$PAIR_PEAK"
fi
if [ -f "$HERE/collocates.py" ]; then
  CO_Z=("${Z[@]}" -j 1 --set min_collocates_size=-1 --set max_collocates_size=1 --set show_collocates_dist=1
        --set show_collocates_dist_stat_type=MI collocates --term the "${BROWN_FILES[@]}")
  CO_P=("$PY" "$HERE/collocates.py" --term the --from -1 --to 1 "${BROWN_FILES[@]}")
  pair coll CO_Z CO_P
  SAME+=("collocates rows equal collocates.py's: $(cmp -s "$PAIR_ZOUT" "$PAIR_POUT" && echo yes || echo no)")
  row "collocates 'the' 1L-1R MI, Brown, 1 core" "$PAIR_Z" "collocates.py" "$PAIR_P" "speedup>=20" "$PAIR_PEAK"
fi
if [ -f "$HERE/ngrams.py" ]; then
  NG_Z=("${Z[@]}" -j 1 --set min_clusters_size=2 --set max_clusters_size=3 ngrams "${BROWN_FILES[@]}")
  NG_P=("$PY" "$HERE/ngrams.py" --min 2 --max 3 "${BROWN_FILES[@]}")
  pair ngrams NG_Z NG_P
  SAME+=("n-gram rows equal ngrams.py's: $(cmp -s "$PAIR_ZOUT" "$PAIR_POUT" && echo yes || echo no)")
  row "2- and 3-grams, Brown, 1 core" "$PAIR_Z" "ngrams.py" "$PAIR_P" "speedup>=20" "$PAIR_PEAK"
fi

# Python references on the big corpus.
if [ -f "$HERE/wordlist.py" ]; then
  REPS=1 measure wlpy "$PY" "$HERE/wordlist.py" "${BIG_FILES[@]}"
  SAME+=("wordlist rows equal wordlist.py's: $(cmp -s "$WL_OUT" "$OUT" && echo yes || echo no)")
  row "wordlist ${BIG_MB} MB" "$WL_SECS" "wordlist.py (Counter)" "$SECS" "-" "$WL_PEAK"
fi
REPS=1 measure kwicpy "$PY" "$HERE/kwic.py" --term the --width 50 "${BIG_FILES[@]}"
KWIC_LINES=$(wc -l <"$OUT")
SAME+=("concordance rows equal kwic.py's: $([ "$(md5sum <"$OUT")" = "$CONC_SUM" ] && echo yes || echo no)")
rm -f "$OUT"
row "concordance 'the' ${BIG_MB} MB" "$CONC_SECS" "kwic.py (re)" "$SECS" "-" "$CONC_PEAK"

printf '%-44s %9s %8s  %-28s %9s  %7s  %-14s %s\n' "task" "zindrel s" "peak MB" "peer" "peer s" "z/peer" "goal" "verdict"
printf '%s\n' "${ROWS[@]}"
echo
echo "concordance lines written: $CONC_LINES; rg counted $RG_HITS matches; kwic.py wrote $KWIC_LINES lines"
echo "concordance lines written in en200.txt: $CONC1_LINES; rg counted $RG1_HITS matches"
[ ${#SAME[@]} -gt 0 ] && printf '%s\n' "${SAME[@]}"

# Peak memory of the word list against three times the largest file plus the word list,
# also counted above what the program takes for a one-word file (code, ICU data, heap).
echo word >"$TMP/one-word.txt"
measure baseline "${Z[@]}" wordlist "$TMP/one-word.txt"
BASE_KB=$PEAK_KB
memory() {
  local what=$1 peak=$2 out=$3
  shift 3
  local largest wl_bytes
  largest=$(stat -c %s "$@" | sort -n | tail -1)
  wl_bytes=$(stat -c %s "$out")
  awk -v what="$what" -v p="$peak" -v base="$BASE_KB" -v l="$largest" -v w="$wl_bytes" 'BEGIN {
    b = (3 * l + w) / 1024
    printf "wordlist peak memory, %s: %.1f MB maximum resident set size, %.1f MB above the %.1f MB baseline;\n",
      what, p / 1024, (p - base) / 1024, base / 1024
    printf "  budget 3 x %.1f MB (largest file) + %.1f MB (word list) = %.1f MB: %s with the baseline, %s above it\n",
      l / 1048576, w / 1048576, b / 1024, (p <= b) ? "met" : "MISSED", (p - base <= b) ? "met" : "MISSED" }'
}
memory "$BIG ${#BIG_FILES[@]} files" "$WL_PEAK" "$WL_OUT" "${BIG_FILES[@]}"
memory "en200.txt" "$WL1_PEAK" "$WL1_OUT" "$ONE"

# Peak memory of the other runs against their budgets: a streamed concordance (to standard
# output and to a file) under 3 x the largest file + 64 MB, the sorted one under 250 bytes
# a hit beside its texts, and every tool of one very long line (en200.txt joined into one
# line) and of the one 200 MB file under 3 x the file.
budget() {
  local what=$1 peak=$2 limit_kb=$3
  awk -v what="$what" -v p="$peak" -v l="$limit_kb" 'BEGIN {
    printf "%-52s %8.1f MB  budget %8.1f MB: %s\n", what, p / 1024, l / 1024, (p <= l) ? "met" : "MISSED" }'
}
LARGEST_KB=$(( $(stat -c %s "${BIG_FILES[@]}" | sort -n | tail -1) / 1024 ))
echo
echo "peak memory of zindrel-cli runs:"
budget "concordance 'the' ${BIG_MB} MB to standard output" "$CONC_PEAK" $((3 * LARGEST_KB + 65536))
measure conc_file "${Z[@]}" concordance --term the --output "$TMP/conc.txt" "${BIG_FILES[@]}"
rm -f "$TMP/conc.txt"
budget "concordance 'the' ${BIG_MB} MB --output" "$PEAK_KB" $((3 * LARGEST_KB + 65536))
REPS=1 measure conc_sort "${Z[@]}" concordance --sort --term the "${BIG_FILES[@]}"
SORT_HITS=$(wc -l <"$OUT")
rm -f "$OUT"
awk -v p="$PEAK_KB" -v b="$BASE_KB" -v n="$SORT_HITS" -v l="$LARGEST_KB" 'BEGIN {
  printf "%-52s %8.1f MB  %.0f bytes a hit beside the texts (budget 250): %s\n", "concordance --sort '\''the'\'' " n " hits",
    p / 1024, (p - b - l) * 1024 / n, ((p - b - l) * 1024 / n <= 250) ? "met" : "MISSED" }'
ONE_KB=$(( $(stat -c %s "$ONE") / 1024 ))
tr '\n' ' ' <"$ONE" >"$TMP/line.txt"
for tool in "ngrams" "clusters --term the" "collocates --term the"; do
  # shellcheck disable=SC2086
  REPS=1 measure long "${Z[@]}" $tool "$TMP/line.txt"
  budget "$tool, en200.txt as one line" "$PEAK_KB" $((3 * ONE_KB))
  # shellcheck disable=SC2086
  REPS=1 measure one "${Z[@]}" $tool "$ONE"
  budget "$tool, en200.txt" "$PEAK_KB" $((3 * ONE_KB))
done
rm -f "$TMP/line.txt"
