// Collocates of "the" with the span 5L to 5R and MI over the Brown corpus (bench/data/brown,
// put there by bench/make_corpus.sh), or over a generated corpus of the same size when Brown
// is missing. Each run starts without a word list and so counts one in its own pass over the
// files, as a first run does. bench/collocates.py does the same with collections.Counter, for
// comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/bench_support.h"
#include "common/messages.h"
#include "common/parallel_files.h"
#include "common/run_control.h"
#include "tools/collocates/collocates.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> collocate_bench_corpus() {
  static const std::vector<std::string> files = [] {
    std::vector<std::string> out = bench_support::text_files_in(bench_support::bench_data_dir() / "brown");
    if (!out.empty()) return out;
    // About 1.15 million words in 500 files; "the" is the most frequent word, as in English.
    const fs::path dir = fs::temp_directory_path() / "zindrel_collocate_bench";
    fs::create_directories(dir);
    std::mt19937 rng(7);
    std::vector<std::string> vocab{"the"};
    for (int i = 1; i < 40000; ++i) {
      std::string w;
      for (int n = 2 + static_cast<int>(rng() % 7); n > 0; --n) w += static_cast<char>('a' + rng() % 26);
      vocab.push_back(w);
    }
    std::vector<double> weights;
    for (int i = 0; i < 40000; ++i) weights.push_back(1.0 / (i + 1));
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    for (int f = 0; f < 500; ++f) {
      const fs::path p = dir / ("f" + std::to_string(f) + ".txt");
      std::ofstream os(p, std::ios::binary);
      for (int line = 0; line < 190; ++line) {
        for (int w = 0; w < 12; ++w) os << (w ? " " : "") << (w == 0 && rng() % 3 == 0 ? "The" : vocab[pick(rng)]);
        os << ".\n";
      }
      out.push_back(p.string());
    }
    return out;
  }();
  return files;
}

Settings bench_settings() {
  Settings settings = default_settings();
  settings.files = collocate_bench_corpus();
  settings.set("font_encoding", "utf8");
  settings.set("search_term", "the");
  settings.set("min_collocates_size", "-5");
  settings.set("max_collocates_size", "5");
  settings.set("show_collocates_dist", "1");
  settings.set("show_collocates_dist_stat_type", "MI");
  return settings;
}

// Times the whole run: the word list made in the same pass, counting, scoring, sorting
// and listing; gives the last run's result.
CollocatesResult run_whole(benchmark::State& state, const Settings& settings) {
  RecordingMessages messages;
  NullRunControl control;
  LemmaList lemmas;
  CollocatesResult result;
  WordlistResult wordlist;
  for (auto _ : state) {
    wordlist.clear();
    gen_collocates(settings, result, wordlist, lemmas, messages, control);
    auto panes = sort_and_list_collocates(result, settings, messages);
    benchmark::DoNotOptimize(panes);
  }
  state.counters["types"] = static_cast<double>(result.types);
  return result;
}

// The whole run as `zindrel-cli collocates` does it: the word list made in the same pass,
// counting, scoring, sorting and listing.
void BM_CollocatesOfThe5L5RMI(benchmark::State& state) {
  const Settings settings = bench_settings();
  const CollocatesResult result = run_whole(state, settings);
  state.counters["tokens"] = static_cast<double>(result.tokens);
}
BENCHMARK(BM_CollocatesOfThe5L5RMI)->Unit(benchmark::kMillisecond);

// The command-line comparison with bench/collocates.py: one word on either side and MI,
// with the word list counted in the same pass, on one core.
void BM_CollocatesOfThe1L1RMIOneCore(benchmark::State& state) {
  ScopedDefaultJobs one_core(1);
  Settings settings = bench_settings();
  settings.set("min_collocates_size", "-1");
  settings.set("max_collocates_size", "1");
  run_whole(state, settings);
}
BENCHMARK(BM_CollocatesOfThe1L1RMIOneCore)->Unit(benchmark::kMillisecond);

// Counting alone: the word list exists already (so only span words are looked up) and
// nothing is scored or listed. Arg 1 puts a context condition without words in use, which
// every hit passes, and which takes the general path over the token-and-separator split.
void BM_CollocatesCountOnly(benchmark::State& state) {
  Settings settings = bench_settings();
  settings.set("show_collocates_dist", "0");
  if (state.range(0)) {
    settings.set("use_context_search", "1");
  }
  RecordingMessages messages;
  NullRunControl control;
  LemmaList lemmas;
  CollocatesResult result;
  WordlistResult wordlist;
  for (auto _ : state) {
    gen_collocates(settings, result, wordlist, lemmas, messages, control);
    benchmark::DoNotOptimize(result);
  }
  state.counters["types"] = static_cast<double>(result.types);
}
BENCHMARK(BM_CollocatesCountOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Sorting and listing a finished result.
void BM_CollocatesSortAndList(benchmark::State& state) {
  const Settings settings = bench_settings();
  RecordingMessages messages;
  NullRunControl control;
  LemmaList lemmas;
  CollocatesResult result;
  WordlistResult wordlist;
  gen_collocates(settings, result, wordlist, lemmas, messages, control);
  for (auto _ : state) {
    auto panes = sort_and_list_collocates(result, settings, messages);
    benchmark::DoNotOptimize(panes);
  }
}
BENCHMARK(BM_CollocatesSortAndList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zindrel
