#!/bin/bash
# Runs the benchmarks and prints their figures in a short table, with ripgrep's
# single-threaded count of the same matches beside the search figures.
#   bench/run.sh [BUILD_DIR [SECTION...]]     (default build/, every section)
# To add a section: write a function section_NAME and append NAME to SECTIONS.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
bench="$build/zindrel_bench"
if [ ! -x "$bench" ]; then
  echo "no $bench: build the zindrel_bench target first" >&2
  exit 1
fi

"$root/bench/make_corpus.sh" 2>/dev/null >/dev/null || "$root/bench/make_corpus.sh"
data="$root/bench/data"
export ZINDREL_BENCH_DATA="$data"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

row() {  # name seconds MB/s count
  printf '  %-44s %10s s %10s MB/s %12s\n' "$1" "$2" "$3" "$4"
}

# Runs the benchmarks matching a filter and prints one row for each.
run_bench() {
  "$bench" --benchmark_filter="$1" --benchmark_format=json --benchmark_out="$work/out.json" \
    --benchmark_out_format=json >/dev/null 2>"$work/err" || { cat "$work/err" >&2; return 1; }
  python3 - "$work/out.json" <<'PY'
import json, sys
scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("error_occurred"):
        print("  %-44s error: %s" % (b["name"], b.get("error_message", "")))
        continue
    seconds = b["real_time"] * scale[b.get("time_unit", "ns")]
    mbs = b.get("bytes_per_second", 0) / 1e6
    count = b.get("matches", b.get("tokens", ""))
    count = "%d" % count if count != "" else ""
    name = b["name"].replace("/real_time", "")
    print("  %-44s %10.3f s %10.1f MB/s %12s" % (name, seconds, mbs, count))
    if "heap_per_token" in b:
        print("  %-44s text %.1f MB, word sequence %.1f MB on the heap = %.2f bytes per token" %
              ("", b["text_MB"], b["sequence_MB"], b["heap_per_token"]))
PY
}

# Seconds and output of one command.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >"$work/timed.out"
  end=$(date +%s.%N)
  python3 -c "print('%.3f' % ($end - $start))"
}

section_tokenizer() {
  echo "Tokenizer, class \\p{L} (brown.txt, $(($(stat -c %s "$data/brown.txt") / 1000000)) MB; count = tokens)"
  run_bench 'BM_ForEachToken|BM_ZdlTokenizer|BM_SplitTokensAndSeparators'
  echo "Word sequence of a 200 MB file (en200.txt): views into the text, 16 bytes per token at the least"
  run_bench 'BM_WordSequenceMemory'
}

section_search() {
  local file="$data/en200.txt" mb
  mb=$(python3 -c "print('%.1f' % ($(stat -c %s "$file") / 1e6))")
  echo "Search for 'the', Words on, Case off (en200.txt, $mb MB; count = matches)"
  run_bench 'BM_FindAll/the/'
  if command -v rg >/dev/null; then
    local s
    s=$(timed rg -j1 --count-matches -w -i the "$file")
    row "ripgrep -j1 --count-matches -w -i the" "$s" "$(python3 -c "print('%.1f' % ($mb / $s))")" "$(cat "$work/timed.out")"
  else
    echo "  (ripgrep not installed)"
  fi
  echo "Other search terms (same text)"
  run_bench 'BM_FindAll/(jury|th_star|the_word_jury)/'
}

section_tools() {
  echo "Tools through zindrel-cli, each beside its peer"
  "$root/bench/cli_bench.sh" "$build"
}

# zindrel-cli on one core beside eight and every core, and the large corpora.
section_cores() {
  "$root/bench/cores_bench.sh" "$build"
}

# The real window under a private Xvfb; each section in a process of its own.
section_window() {
  local gui="$build/zindrel_gui_bench"
  if [ ! -x "$gui" ]; then
    echo "  (no $gui: the window's benchmarks were not built)"
    return
  fi
  local sections
  sections=$("$gui" 2>&1 | sed -n 's/^sections: *//p' || true)  # its usage exits 2
  for s in $sections; do
    "$root/scripts/with-xvfb.sh" "$gui" "$data" "$s"
  done
  echo "  zindrel-cli beside the window, same files:"
  local t
  t=$(timed "$build/zindrel-cli" concordance --term the "$data/en40")
  row "zindrel-cli concordance --term the, en40/" "$t" "" ""
  t=$(timed "$build/zindrel-cli" wordlist "$data/brown")
  row "zindrel-cli wordlist, brown/" "$t" "" ""
  t=$(timed "$build/zindrel-cli" wordlist "$data/en40")
  row "zindrel-cli wordlist, en40/" "$t" "" ""
  t=$(timed "$build/zindrel-cli" wordlist "$data/en200.txt")
  row "zindrel-cli wordlist, en200.txt" "$t" "" ""
  t=$(timed "$build/zindrel-cli" keywords --ref "$data/kjv.txt" "$data/brown" 2>/dev/null)
  row "zindrel-cli keywords, brown/ against kjv.txt" "$t" "" ""
  # The Clusters and Collocates tabs' runs, each the fastest of three.
  local brown=("$data"/brown/*.txt) z="$build/zindrel-cli"
  row "zindrel-cli clusters --term the, sizes 2-4, Brown" \
    "$(fastest_of3 "$z" --set min_clusters_size=2 --set max_clusters_size=4 clusters --term the "${brown[@]}")" "" ""
  row "zindrel-cli ngrams, sizes 2-4, Brown" \
    "$(fastest_of3 "$z" --set min_clusters_size=2 --set max_clusters_size=4 ngrams "${brown[@]}")" "" ""
  row "zindrel-cli collocates --term the, 5L-5R, MI, Brown" \
    "$(fastest_of3 "$z" --set min_collocates_size=-5 --set max_collocates_size=5 --set show_collocates_dist=1 \
      collocates --term the "${brown[@]}")" "" ""
}

# The fastest of three timed runs of a command, in seconds.
fastest_of3() {
  local best="" t
  for _ in 1 2 3; do
    t=$(timed "$@")
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $t < $best else 1)"; then best=$t; fi
  done
  echo "$best"
}

SECTIONS=(tokenizer search tools cores window)
[ $# -gt 0 ] && SECTIONS=("$@")
for s in "${SECTIONS[@]}"; do
  "section_$s"
  echo
done
