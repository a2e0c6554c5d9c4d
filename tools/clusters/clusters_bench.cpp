// 2- to 4-grams of the Brown corpus (bench/data/brown, put there by bench/make_corpus.sh),
// or of a generated corpus of the same size when Brown is missing. bench/ngrams.py counts
// the same with collections.Counter, for comparison.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/bench_support.h"
#include "common/messages.h"
#include "common/run_control.h"
#include "tools/clusters/clusters.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;

// The Brown files, or 500 generated files of about 2,300 words each (Zipf-like vocabulary).
std::vector<std::string> ngram_bench_corpus() {
  static const std::vector<std::string> files = [] {
    const fs::path brown = bench_support::bench_data_dir() / "brown";
    std::vector<std::string> out = bench_support::text_files_in(brown);
    if (!out.empty()) {
      std::fprintf(stderr, "corpus: %zu Brown files from %s\n", out.size(), brown.c_str());
      return out;
    }
    const fs::path dir = fs::temp_directory_path() / "zindrel_ngram_bench";
    fs::create_directories(dir);
    std::mt19937 rng(42);
    std::vector<std::string> vocab;
    for (int i = 0; i < 40000; ++i) {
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
        for (int w = 0; w < 12; ++w) os << (w ? (rng() % 10 == 0 ? ", " : " ") : "") << vocab[pick(rng)];
        os << ".\n";
      }
      out.push_back(p.string());
    }
    std::fprintf(stderr, "corpus: bench/data/brown missing, 500 generated files in %s\n", dir.c_str());
    return out;
  }();
  return files;
}

// Every benchmark here counts 2- to 4-word sequences over the bench corpus.
Settings two_to_four_settings() {
  Settings settings = default_settings();
  settings.files = ngram_bench_corpus();
  settings.set("min_clusters_size", "2");
  settings.set("max_clusters_size", "4");
  return settings;
}

// Runs the tool with these settings for every iteration and reports what it counted.
void count_runs(benchmark::State& state, const Settings& settings) {
  RecordingMessages messages;
  NullRunControl control;
  ClustersResult result;
  for (auto _ : state) {
    gen_clusters(settings, result, messages, control);
    benchmark::DoNotOptimize(result.tokens);
  }
  state.counters["types"] = static_cast<double>(result.types);
  state.counters["tokens"] = static_cast<double>(result.tokens);
}

void BM_Ngrams2To4(benchmark::State& state) {
  Settings settings = two_to_four_settings();
  settings.set("ngrams_flag", "1");
  count_runs(state, settings);
}
BENCHMARK(BM_Ngrams2To4)->Unit(benchmark::kMillisecond);

// The listing that follows every run: "Sort by Freq" over all n-gram types, into panes.
void BM_Ngrams2To4Listing(benchmark::State& state) {
  Settings settings = two_to_four_settings();
  settings.set("ngrams_flag", "1");
  RecordingMessages messages;
  NullRunControl control;
  ClustersResult result;
  gen_clusters(settings, result, messages, control);
  for (auto _ : state) {
    auto panes = sort_and_list_clusters(result, settings, messages);
    benchmark::DoNotOptimize(panes);
  }
  state.counters["rows"] = static_cast<double>(result.types);
}
BENCHMARK(BM_Ngrams2To4Listing)->Unit(benchmark::kMillisecond);

void BM_ClustersOfThe(benchmark::State& state) {
  Settings settings = two_to_four_settings();
  settings.set("search_term", "the");
  count_runs(state, settings);
}
BENCHMARK(BM_ClustersOfThe)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zindrel
