// Tokenizer throughput over English text with the default class "\p{L}", in bytes per
// second. Reads bench/data/brown.txt (bench/make_corpus.sh) from the working directory or
// from $ZINDREL_BENCH_DATA; without it, a generated English-like text is used.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "corpus/tokenizer.h"

namespace zindrel {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::string bench_data(const std::string& name) {
  const char* dir = std::getenv("ZINDREL_BENCH_DATA");
  return read_file((dir ? std::string(dir) : std::string("bench/data")) + "/" + name);
}

const std::string& english_text() {
  static const std::string text = [] {
    std::string t = bench_data("brown.txt");
    if (!t.empty()) return t;
    const char* words[] = {"The ", "jury ", "said, ", "in ", "term-end ", "presentments ", "that ", "the ",
                           "City's ", "election ", "(1962) ", "was ", "conducted.\n"};
    for (unsigned i = 0; t.size() < 6'000'000; ++i) t += words[(i * 7 + i / 13) % std::size(words)];
    return t;
  }();
  return text;
}

// Russian and Greek words: every letter is outside the eagerly filled blocks.
const std::string& cyrillic_text() {
  static const std::string text = [] {
    std::string t;
    const char* words[] = {"Привет, ", "мир. ", "Съешь ", "же ", "ещё ", "этих ", "мягких ", "λόγος ", "καὶ\n"};
    for (unsigned i = 0; t.size() < 6'000'000; ++i) t += words[(i * 5 + i / 7) % std::size(words)];
    return t;
  }();
  return text;
}

const TokenClass& letters() {
  static const TokenClass cls = TokenClass::compile("\\p{L}").value();
  return cls;
}

void BM_ForEachToken(benchmark::State& state, const std::string& (*text)()) {
  const std::string& t = text();
  std::size_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for_each_token(t, letters(), [&](std::string_view token) {
      benchmark::DoNotOptimize(token.data());
      ++tokens;
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK_CAPTURE(BM_ForEachToken, english, english_text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ForEachToken, cyrillic_greek, cyrillic_text)->Unit(benchmark::kMillisecond);

void BM_ZdlTokenizer(benchmark::State& state) {
  const std::string& t = english_text();
  for (auto _ : state) {
    auto tokens = zdl_tokenizer(t, letters());
    benchmark::DoNotOptimize(tokens.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ZdlTokenizer)->Unit(benchmark::kMillisecond);

void BM_SplitTokensAndSeparators(benchmark::State& state) {
  const std::string& t = english_text();
  for (auto _ : state) {
    auto elements = split_tokens_and_separators(t, letters());
    benchmark::DoNotOptimize(elements.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_SplitTokensAndSeparators)->Unit(benchmark::kMillisecond);

void BM_CompileTokenClass(benchmark::State& state) {
  for (auto _ : state) {
    auto cls = TokenClass::compile("\\p{L}\\p{N}");
    benchmark::DoNotOptimize(cls.ok());
  }
}
BENCHMARK(BM_CompileTokenClass)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zindrel
