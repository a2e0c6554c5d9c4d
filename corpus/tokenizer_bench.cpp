// Tokenizer throughput over English text with the default class "\p{L}", in bytes per
// second. Reads brown.txt of the bench data (bench/make_corpus.sh; bench/data of the source
// tree or $ZINDREL_BENCH_DATA); without it, a generated English-like text is used.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/bench_support.h"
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
  return read_file((bench_support::bench_data_dir() / name).string());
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

// The same with each way of classifying ASCII: 0 byte tables alone, 1 SSSE3, 2 AVX2.
void BM_ForEachTokenPath(benchmark::State& state) {
  set_token_vectors(static_cast<TokenVectors>(state.range(0)));
  const TokenClass cls = TokenClass::compile("\\p{L}").value();
  set_token_vectors(TokenVectors::avx2);
  const std::string& t = english_text();
  std::size_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for_each_token(t, cls, [&](std::string_view token) {
      benchmark::DoNotOptimize(token.data());
      ++tokens;
    });
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ForEachTokenPath)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Skipping runs one at a time, as the token-and-separator split of a window does.
void BM_SkipRuns(benchmark::State& state) {
  const std::string& t = english_text();
  std::size_t tokens = 0;
  for (auto _ : state) {
    tokens = 0;
    for (std::size_t i = letters().skip_separators(t, 0); i < t.size(); ++tokens)
      i = letters().skip_separators(t, letters().skip_token(t, i));
    benchmark::DoNotOptimize(tokens);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_SkipRuns)->Unit(benchmark::kMillisecond);

// What the word sequence of a 200 MB file costs on the heap, beside the decoded text:
// heap_per_token is the heap the sequence takes per token (its views are offsets into the
// text, so 16 bytes is the floor), peak_over_text the peak heap of text plus sequence
// relative to the text alone.
void BM_WordSequenceMemory(benchmark::State& state) {
  std::string text = bench_data("en200.txt");
  if (text.empty()) {
    const std::string& unit = english_text();
    while (text.size() < 200'000'000) text += unit;
  }
  auto heap = [] {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;  // small blocks plus the large ones malloc maps directly
  };
  const std::size_t before = heap();
  std::size_t tokens = 0;
  std::size_t sequence_heap = 0;
  for (auto _ : state) {
    std::vector<std::string_view> words = zdl_tokenizer(text, letters());
    sequence_heap = heap() - before;
    tokens = words.size();
    benchmark::DoNotOptimize(words.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["sequence_MB"] = static_cast<double>(sequence_heap) / 1e6;
  state.counters["heap_per_token"] = tokens ? static_cast<double>(sequence_heap) / static_cast<double>(tokens) : 0;
}
BENCHMARK(BM_WordSequenceMemory)->Unit(benchmark::kMillisecond)->Iterations(1);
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
