// A concordance of "the" (Words on, Case off, W 50) over a large English text, every
// hit's KWIC line built, stored and handed to a sink, then a word-mode sort of the hits.
// Uses bench/data/en200.txt when it exists; otherwise writes a generated text of the same
// size and a similar share of "the" to a temporary file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <vector>
#include <string>

#include "common/bench_support.h"
#include "corpus/corpus.h"
#include "search/pattern.h"
#include "search/search_term.h"
#include "tools/concordance/concordance.h"
#include "tools/concordance/kwic_sort.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kGeneratedBytes = 200u << 20;

// Words drawn with falling frequencies ("the" about one word in eighteen), in sentences.
std::string generated_text(std::size_t bytes) {
  static const char* words[] = {
      "the", "of", "and", "to", "in", "a", "is", "that", "for", "it", "as", "was", "with", "be", "by",
      "on", "not", "he", "this", "are", "or", "his", "from", "at", "which", "but", "have", "an", "had",
      "they", "you", "were", "their", "one", "all", "we", "can", "her", "has", "there", "been", "if",
      "more", "when", "will", "would", "who", "so", "no", "Theodore", "other", "thereby", "mother",
      "breathe", "lathe", "time", "people", "water", "house", "garden", "river", "morning", "letter"};
  constexpr int n = sizeof words / sizeof *words;
  std::mt19937 rng(20061);
  std::vector<double> weights;
  for (int i = 0; i < n; ++i) weights.push_back(1.0 / (i + 3));
  weights[0] = 0.18;
  std::discrete_distribution<int> pick(weights.begin(), weights.end());
  std::string text;
  text.reserve(bytes + 64);
  int in_sentence = 0;
  while (text.size() < bytes) {
    std::string_view w = words[pick(rng)];
    if (in_sentence == 0 && !text.empty()) text += ' ';
    if (in_sentence == 0) {
      text += static_cast<char>(w[0] >= 'a' && w[0] <= 'z' ? w[0] - 32 : w[0]);
      text.append(w.substr(1));
    } else {
      text += ' ';
      text.append(w);
    }
    if (++in_sentence > 12 + static_cast<int>(rng() % 10)) {
      text += (rng() % 7 == 0) ? ".\n" : ".";
      in_sentence = 0;
    }
  }
  return text;
}

// The corpus file: the shared benchmark data, or a generated file made once per process.
const std::string& corpus_path() {
  static const std::string path = [] {
    const fs::path shared = bench_support::bench_data_dir() / "en200.txt";
    if (fs::exists(shared)) return shared.string();
    const fs::path generated = fs::temp_directory_path() / "zindrel_concordance_bench_en2.txt";
    if (!fs::exists(generated) || fs::file_size(generated) < kGeneratedBytes) {
      std::ofstream(generated, std::ios::binary) << generated_text(kGeneratedBytes);
    }
    return generated.string();
  }();
  return path;
}

// Stands for a writer: touches every KWIC line as it comes.
class LineSink : public ConcordanceSink {
 public:
  void hit_found(const HitRecord& hit, const PlotMark&) override {
    bytes += hit.kwic_line.size();
    checksum += static_cast<unsigned char>(hit.kwic_line[hit.kwic_line.size() / 2]);
  }
  std::size_t bytes = 0;
  std::size_t checksum = 0;
};

Settings bench_settings() {
  Settings s = default_settings();
  s.set("font_encoding", "utf8");
  s.set("words_flag", "1");
  s.set("case_flag", "0");
  s.set("regex_flag", "0");
  s.set("no_of_chars", "50");
  s.files = {corpus_path()};
  return s;
}

void BM_ConcordanceThe(benchmark::State& state) {
  const Settings settings = bench_settings();
  RecordingMessages messages;
  NullRunControl control;
  std::size_t hits = 0;
  for (auto _ : state) {
    auto result = std::make_unique<ConcordanceResult>();
    LineSink sink;
    concordance::main("the", settings, *result, sink, messages, control);
    hits = result->all_hits.size();
    benchmark::DoNotOptimize(sink.checksum);
    // The results stay on show after a run; freeing them is no part of it.
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  state.counters["hits"] = static_cast<double>(hits);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(corpus_path())));
}
BENCHMARK(BM_ConcordanceThe)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor under the run: reading the file and counting the pattern's matches.
void BM_ReadAndCountMatches(benchmark::State& state) {
  const Settings settings = bench_settings();
  RecordingMessages messages;
  std::size_t count = 0;
  for (auto _ : state) {
    auto text = fileread(corpus_path(), settings, messages);
    auto pattern = Pattern::compile(*convert_to_regex3("the", settings, messages));
    Matcher matcher(*pattern, *text);
    count = 0;
    while (matcher.next()) ++count;
  }
  state.counters["hits"] = static_cast<double>(count);
}
BENCHMARK(BM_ReadAndCountMatches)->Unit(benchmark::kMillisecond)->Iterations(3);

// A word-mode sort (1R, then 1L) as the first sort after a run: the index is built each time.
// With draw_rows, also every row's draw data, as the window gets it.
void BM_KwicSortWords(benchmark::State& state) {
  const bool draw_rows = state.range(0) != 0;
  const Settings settings = bench_settings();
  RecordingMessages messages;
  NullRunControl control;
  ConcordanceResult result;
  ConcordanceSink none;
  concordance::main("the", settings, result, none, messages, control);
  SortOptions options;
  options.positions[0] = 1;
  options.positions[1] = -1;
  auto cls = TokenClass::compile("\\p{L}");
  for (auto _ : state) {
    drop_sort_index(result);
    if (draw_rows) {
      auto rows = kwic_sort(result, options, *cls);
      benchmark::DoNotOptimize(rows.ok());
      state.PauseTiming();
      rows = std::vector<KwicDrawRow>{};
      state.ResumeTiming();
    } else {
      benchmark::DoNotOptimize(sort_concordance(result, options, *cls).ok());
    }
  }
  state.counters["hits"] = static_cast<double>(result.all_hits.size());
}
BENCHMARK(BM_KwicSortWords)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zindrel
