// Word list generation over a large corpus. The corpus is bench/data/en40 (made by
// bench/make_corpus.sh; another directory through ZINDREL_BENCH_BIG_DIR); without it a
// generated corpus of Zipf-distributed words stands in. Compare the time with `wc -w` on
// the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/bench_support.h"
#include "corpus/corpus.h"
#include "tools/wordlist/token_counts.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;

using bench_support::text_files_in;

// A corpus of `files` files of about `mb` megabytes each: words drawn from a Zipf law over
// a vocabulary of made-up letter strings, with punctuation and line breaks between them.
std::vector<std::string> generated_corpus(int files, int mb) {
  const fs::path dir = fs::temp_directory_path() / "zindrel_wordlist_bench";
  fs::create_directories(dir);
  std::mt19937_64 rng(42);
  std::vector<std::string> vocab;
  const int types = 200000;
  for (int i = 0; i < types; ++i) {
    std::string w;
    int len = 1 + static_cast<int>(rng() % 9);
    for (int k = 0; k < len; ++k) w += static_cast<char>('a' + rng() % 26);
    if (rng() % 10 == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    vocab.push_back(w);
  }
  std::vector<double> cumulative(types);
  double sum = 0;
  for (int i = 0; i < types; ++i) cumulative[i] = sum += 1.0 / (i + 1);
  std::uniform_real_distribution<double> u(0, sum);
  std::vector<std::string> paths;
  for (int f = 0; f < files; ++f) {
    const fs::path p = dir / ("gen" + std::to_string(f) + ".txt");
    paths.push_back(p.string());
    if (fs::exists(p) && fs::file_size(p) >= static_cast<std::uintmax_t>(mb) << 20) continue;
    std::string text;
    text.reserve((static_cast<std::size_t>(mb) << 20) + 64);
    int n = 0;
    while (text.size() < static_cast<std::size_t>(mb) << 20) {
      const auto idx = std::lower_bound(cumulative.begin(), cumulative.end(), u(rng)) - cumulative.begin();
      text += vocab[std::min<std::size_t>(idx, types - 1)];
      text += (++n % 12 == 0) ? ".\n" : (n % 7 == 0 ? ", " : " ");
    }
    std::ofstream(p, std::ios::binary) << text;
  }
  return paths;
}

std::vector<std::string> corpus_files() {
  fs::path dir;
  if (const char* env = std::getenv("ZINDREL_BENCH_BIG_DIR")) {
    dir = env;
  } else {
    dir = bench_support::bench_data_dir() / "en40";
  }
  auto files = text_files_in(dir);
  if (!files.empty()) return files;
  return generated_corpus(40, 5);
}

void BM_GenWordlist(benchmark::State& state) {
  static const std::vector<std::string> files = corpus_files();
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  settings.set("show_words_convert_case", state.range(0) ? "1" : "0");
  settings.files = files;
  std::uintmax_t bytes = 0;
  for (const auto& f : files) bytes += fs::file_size(f);
  RecordingMessages messages;
  NullRunControl control;
  LemmaList lemmas;
  WordlistResult result;
  for (auto _ : state) {
    gen_wordlist(settings, lemmas, result, messages, control);
    benchmark::DoNotOptimize(result.wordlist.size());
  }
  state.counters["MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["types"] = static_cast<double>(result.wordlist.size());
  state.counters["tokens"] = static_cast<double>(result.total_tokens);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_GenWordlist)->Arg(0)->Arg(1)->ArgName("lower")->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// The parts of a word list run one at a time, to show where its time goes: reading and
// decoding the files (fileread, in the default iso-8859-1 or in utf8), and counting texts
// that are already in memory.
void BM_Fileread(benchmark::State& state) {
  static const std::vector<std::string> files = corpus_files();
  Settings settings = default_settings();
  settings.set("font_encoding", state.range(0) ? "utf8" : "iso-8859-1");
  RecordingMessages messages;
  std::uintmax_t bytes = 0;
  for (const auto& f : files) bytes += fs::file_size(f);
  for (auto _ : state)
    for (const auto& f : files) benchmark::DoNotOptimize(fileread(f, settings, messages)->size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_Fileread)->Arg(0)->Arg(1)->ArgName("utf8")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountTokens(benchmark::State& state) {
  static const std::vector<std::string> files = corpus_files();
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  RecordingMessages messages;
  std::vector<std::string> texts;
  std::size_t bytes = 0;
  for (const auto& f : files) {
    texts.push_back(fileread(f, settings, messages).value_or(""));
    bytes += texts.back().size();
  }
  const TokenClass cls = token_class_for(settings).value();
  const TokenScanner scanner(cls);
  NullRunControl control;
  std::uint64_t kept = 0;
  for (auto _ : state) {
    TokenCounts counts;
    std::uint64_t seen = 0;
    kept = 0;
    for (const auto& t : texts) kept += count_tokens(t, scanner, counts, RangeType::all, {}, control, seen).kept;
    benchmark::DoNotOptimize(counts.size());
  }
  state.counters["tokens"] = static_cast<double>(kept);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}
BENCHMARK(BM_CountTokens)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WordsSort(benchmark::State& state) {
  WordlistResult result;
  std::mt19937_64 rng(7);
  for (int i = 0; i < state.range(0); ++i) result.wordlist["w" + std::to_string(rng())] = 1 + rng() % 1000;
  for (auto _ : state) benchmark::DoNotOptimize(words_sort(result, WordOrder::freq, false, false).size());
}
BENCHMARK(BM_WordsSort)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zindrel
// main() comes from the shared benchmark binary.

