// Keywords of the Brown corpus against the King James Bible (bench/data/brown and
// bench/data/kjv.txt, made by bench/make_corpus.sh; ZINDREL_BENCH_DATA names another data
// directory). Without them a generated corpus and reference stand in. The whole run is
// timed: the word list, the reference count, the statistic and the cut, as zindrel-cli
// keywords does it; bench/keywords.py does the same in Python.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/bench_support.h"
#include "tools/keywords/keywords.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;

using bench_support::bench_data_dir;
using bench_support::text_files_in;

// Files of Zipf-distributed made-up words; the reference draws from a shifted vocabulary
// so that the two sides differ.
std::vector<std::string> generated(const std::string& name, int files, std::size_t bytes, unsigned seed,
                                   int shift) {
  const fs::path dir = fs::temp_directory_path() / "zindrel_keywords_bench" / name;
  fs::create_directories(dir);
  std::mt19937_64 rng(seed);
  std::vector<std::string> vocab;
  std::mt19937_64 vrng(1);
  for (int i = 0; i < 60000; ++i) {
    std::string w;
    const int len = 1 + static_cast<int>(vrng() % 9);
    for (int k = 0; k < len; ++k) w += static_cast<char>('a' + vrng() % 26);
    vocab.push_back(w);
  }
  std::vector<double> cumulative(vocab.size());
  double sum = 0;
  for (std::size_t i = 0; i < vocab.size(); ++i) cumulative[i] = sum += 1.0 / static_cast<double>(i + 1);
  std::uniform_real_distribution<double> u(0, sum);
  std::vector<std::string> paths;
  for (int f = 0; f < files; ++f) {
    const fs::path p = dir / ("g" + std::to_string(f) + ".txt");
    paths.push_back(p.string());
    if (fs::exists(p) && fs::file_size(p) >= bytes) continue;
    std::string text;
    while (text.size() < bytes) {
      const auto idx = std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin();
      text += vocab[(static_cast<std::size_t>(idx) + static_cast<std::size_t>(shift)) % vocab.size()];
      text += ' ';
    }
    std::ofstream(p, std::ios::binary) << text;
  }
  return paths;
}

void BM_GenKeywordlist(benchmark::State& state) {
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  settings.files = text_files_in(bench_data_dir() / "brown");
  settings.ref_files = {(bench_data_dir() / "kjv.txt").string()};
  if (settings.files.empty() || !fs::exists(settings.ref_files[0])) {
    settings.files = generated("corpus", 500, 12000, 2, 0);
    settings.ref_files = generated("reference", 1, 4500000, 3, 7);
  }
  RecordingMessages messages;
  NullRunControl control;
  LemmaList lemmas;
  KeywordsResult result;
  std::size_t rows = 0;
  for (auto _ : state) {
    WordlistResult wordlist;  // empty, so the run builds it as the command does
    gen_keywordlist(settings, lemmas, wordlist, result, messages, control);
    rows = keywords_sort(result, wordlist.wordlist, settings).size();
  }
  state.counters["keywords"] = static_cast<double>(rows);
  state.counters["before_cut"] = static_cast<double>(result.types_before_cut);
}
BENCHMARK(BM_GenKeywordlist)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LLCalc(benchmark::State& state) {
  FrequencyMap corpus, reference;
  std::mt19937_64 rng(5);
  for (int i = 0; i < state.range(0); ++i) {
    corpus["w" + std::to_string(i)] = 1 + rng() % 500;
    if (i % 2) reference["w" + std::to_string(i)] = 1 + rng() % 5000;
  }
  for (auto _ : state) benchmark::DoNotOptimize(ll_calc(corpus, reference).positive.size());
}
BENCHMARK(BM_LLCalc)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zindrel
// main() comes from the shared benchmark binary.
