// Throughput of the conversions every corpus file goes through: decoding, tag removal and
// lower-casing, on synthetic text of a few megabytes.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "corpus/corpus.h"
#include "corpus/encoding.h"
#include "corpus/text.h"

namespace zindrel {
namespace {

// 8 << 20 is 8,388,608 bytes, the least size of each UTF-8 sample before any re-encoding.
constexpr std::size_t kSize = 8 << 20;

// English-like prose with some Latin-1 letters (UTF-8), line feeds and markup.
const std::string& prose_utf8() {
  static const std::string text = [] {
    // The literal is split after \x9F because a hex escape takes every hex digit that follows, and
    // the "e" would be read as part of it.
    const std::string pieces[] = {"The quick brown fox ", "jumps over the lazy dog. ", "Caf\xC3\xA9 na\xC3\xAFve ",
                                  "<p>", "r\xC3\xA9sum\xC3\xA9 ", "</p>\n", "Stra\xC3\x9F" "e and more words, "};
    std::string out;
    // The index steps once every three rounds: i = 0, 1, 2 give piece 0, i = 3 gives (21 + 1) % 7
    // = 1, and the cycle restarts at i = 21. Whole pieces are appended, so the end never splits a
    // UTF-8 character.
    for (std::size_t i = 0; out.size() < kSize; ++i) out += pieces[(i * 7 + i / 3) % 7];
    return out;
  }();
  return text;
}

// Each encoding is converted once and kept. Map nodes do not move on later insertions, so
// references returned earlier stay valid.
const std::string& encoded_in(const char* encoding) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(encoding);
  if (it == cache.end()) it = cache.emplace(encoding, encode_string_to_whatever(prose_utf8(), encoding).value()).first;
  return it->second;
}

// The source is called before the timed loop, so building and encoding the sample is not measured.
// The rate counts encoded input bytes, so UTF-16LE gets through fewer characters than Latin-1 at
// an equal figure.
void BM_Decode(benchmark::State& state, const char* encoding, const std::string& (*source)(const char*)) {
  const std::string& bytes = source(encoding);
  for (auto _ : state) benchmark::DoNotOptimize(decode_string_to_utf(bytes, encoding));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

const std::string& japanese(const char* encoding) {
  static std::map<std::string, std::string> cache;
  auto it = cache.find(encoding);
  if (it == cache.end()) {
    std::string text;
    while (text.size() < kSize) text += "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87 abc\n";
    it = cache.emplace(encoding, encode_string_to_whatever(text, encoding).value()).first;
  }
  return it->second;
}

// The unnamed parameter only fits the signature BM_Decode expects.
const std::string& broken_utf8(const char*) {
  static const std::string text = [] {
    std::string out = prose_utf8();
    // 0xFF occurs nowhere in valid UTF-8. Where it lands inside a multi-byte character, the bytes
    // left over are invalid too.
    for (std::size_t i = 1000; i < out.size(); i += 1000) out[i] = '\xFF';
    return out;
  }();
  return text;
}

BENCHMARK_CAPTURE(BM_Decode, utf8_valid, "utf8", encoded_in);
BENCHMARK_CAPTURE(BM_Decode, utf8_broken, "utf8", broken_utf8);
BENCHMARK_CAPTURE(BM_Decode, iso_8859_1, "iso-8859-1", encoded_in);
BENCHMARK_CAPTURE(BM_Decode, ascii, "ascii", encoded_in);
BENCHMARK_CAPTURE(BM_Decode, cp1252_icu, "cp1252", encoded_in);
BENCHMARK_CAPTURE(BM_Decode, iso_8859_16_iconv, "iso-8859-16", encoded_in);
BENCHMARK_CAPTURE(BM_Decode, UTF_16LE, "UTF-16LE", encoded_in);
BENCHMARK_CAPTURE(BM_Decode, shiftjis, "shiftjis", japanese);
BENCHMARK_CAPTURE(BM_Decode, euc_jp, "euc-jp", japanese);

// Here the rate counts UTF-8 input, not the encoded output.
void BM_Encode(benchmark::State& state, const char* encoding) {
  const std::string& text = prose_utf8();
  for (auto _ : state) benchmark::DoNotOptimize(encode_string_to_whatever(text, encoding));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK_CAPTURE(BM_Encode, iso_8859_1, "iso-8859-1");
BENCHMARK_CAPTURE(BM_Encode, cp1252_icu, "cp1252");

void BM_RemoveTags(benchmark::State& state) {
  const std::string& text = prose_utf8();
  for (auto _ : state) benchmark::DoNotOptimize(remove_tags(text, "<", ">"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_RemoveTags);

void BM_LowerCase(benchmark::State& state) {
  // Argument 0 selects the pure ASCII word, 1 the word with a two-byte letter.
  const bool ascii = state.range(0) == 0;
  std::string word = ascii ? "Zindrel" : "Stra\xC3\x9F" "E";
  for (auto _ : state) benchmark::DoNotOptimize(lower_case(word));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LowerCase)->Arg(0)->Arg(1);

}  // namespace
}  // namespace zindrel
