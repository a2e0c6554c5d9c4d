// Search throughput: every match of a compiled search term over about 200 MB of English
// (en200.txt of the bench data from bench/make_corpus.sh: bench/data of the source tree or
// $ZINDREL_BENCH_DATA; a generated text of the same size stands in when it is missing).
// bench/run.sh prints these figures beside ripgrep's count of the same matches.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/bench_support.h"
#include "search/pattern.h"
#include "search/search_term.h"

namespace zindrel {
namespace {

const std::string& large_english_text() {
  static const std::string text = [] {
    std::ifstream in(bench_support::bench_data_dir() / "en200.txt", std::ios::binary);
    std::string t;
    if (in) {
      std::ostringstream out;
      out << in.rdbuf();
      t = out.str();
    }
    if (!t.empty()) return t;
    const char* words[] = {"The ", "jury ", "said ", "in ", "the ", "other ", "then ", "theatre, ", "that ",
                           "election ", "was ", "THE ", "end.\n", "there "};
    for (unsigned i = 0; t.size() < 200'000'000; ++i) t += words[(i * 7 + i / 13) % std::size(words)];
    return t;
  }();
  return text;
}

// The term compiled with the default flags and class (Words on, Case off, Regex off).
void BM_FindAll(benchmark::State& state, const char* term) {
  const std::string& text = large_english_text();
  const std::string source = compile_search_term(term, Wildcards{}, SearchFlags{}, "\\p{L}").pattern;
  auto pattern = Pattern::compile(source);
  if (!pattern.ok()) {
    state.SkipWithError("pattern does not compile");
    return;
  }
  std::size_t matches = 0;
  for (auto _ : state) {
    matches = 0;
    Matcher matcher(*pattern, text);
    while (matcher.next()) ++matches;
    if (matcher.error()) state.SkipWithError(matcher.error()->c_str());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.SetLabel(source);
}
BENCHMARK_CAPTURE(BM_FindAll, the, "the")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FindAll, jury, "jury")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FindAll, th_star, "th*")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FindAll, the_word_jury, "the#jury")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zindrel
