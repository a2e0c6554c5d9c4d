// The advanced-search condition and the term list under arbitrary texts and horizons.
#include <algorithm>
#include <set>

#include "corpus/text.h"
#include "corpus/tokenizer.h"
#include "fuzz/targets.h"
#include "search/advanced.h"

namespace zindrel::fuzz {
namespace {

// The condition as defined: first = h + 2 From and last = h + 2 To, both clamped to the
// elements; every context word equal to one of the elements first, first + 2 ... last.
bool defined_condition(const std::vector<std::string_view>& elements, std::size_t h, long from, long to,
                       const std::set<std::string>& words) {
  if (words.empty()) return true;
  if (elements.empty()) return false;
  const long h_ = static_cast<long>(h);
  const long last_index = static_cast<long>(elements.size()) - 1;
  // h + 2 v, clamped to the elements, without ever computing beyond them.
  auto bound = [&](long v) {
    if (v >= 0) return v > last_index ? last_index : std::min(h_ + 2 * v, last_index);
    if (v < -h_) return 0L;
    return std::max(h_ + 2 * v, 0L);
  };
  const long first = bound(from);
  const long last = bound(to);
  for (const std::string& word : words) {
    bool found = false;
    for (long k = first; k <= last && !found; k += 2) found = elements[static_cast<std::size_t>(k)] == word;
    if (!found) return false;
  }
  return true;
}

long horizon_of(unsigned char b) {
  // Small horizons mostly, and now and then one at the ends of the integer range.
  switch (b % 16) {
    case 14: return b & 16 ? (1L << 62) : -(1L << 62);
    case 15: return b & 16 ? 9223372036854775807L : -9223372036854775807L - 1;
    default: return static_cast<long>(b % 16) - 7;
  }
}

}  // namespace

std::optional<std::string> context_condition(std::string_view input) {
  // Horizon bytes, a count of context words, the words (one per line), then the text.
  if (input.size() < 3 || input.size() > 1 << 14) return std::nullopt;
  long from = horizon_of(static_cast<unsigned char>(input[0]));
  long to = horizon_of(static_cast<unsigned char>(input[1]));
  const std::size_t word_count = static_cast<unsigned char>(input[2]) % 4;
  input.remove_prefix(3);
  std::set<std::string> words;
  for (std::size_t i = 0; i < word_count; ++i) {
    const std::size_t nl = input.find('\n');
    words.insert(valid_utf8(input.substr(0, nl)));
    input.remove_prefix(nl == std::string_view::npos ? input.size() : nl + 1);
  }
  const std::string text = valid_utf8(input);
  auto cls = TokenClass::compile("\\p{L}");
  if (!cls) return "the default class does not compile";

  const std::vector<std::string_view> elements = split_tokens_and_separators(text, *cls);
  TokenLocator locator(elements);
  SplitWindow window(text, *cls);
  // A window keeps what the horizon reaches; one reaching further than some elements keeps all.
  const bool far = from < -64 || from > 64 || to < -64 || to > 64;
  const long keep = far ? 0 : 2 * std::max({from, -from, to, -to}) + 2;
  for (std::size_t p = 0; p <= text.size(); p += 1 + p % 3) {
    const std::size_t h = locator.index_at(p);
    const bool expected = defined_condition(elements, h, from, to, words);
    if (check_context_conditions(elements, p, from, to, words) != expected) return "the condition at an offset";
    if (context_holds_at_token(elements, h, from, to, words) != expected) return "the condition at a token";
    if (window.index_at(p) != h) return "the window locates another token";
    if (!far) window.release_before(h > static_cast<std::size_t>(keep) ? h - static_cast<std::size_t>(keep) : 0);
    if (context_holds_in(window, h, from, to, words) != expected) return "the condition over the window";
  }

  // The term list: its entries are the text's non-empty lines.
  std::string lines_again;
  for (const std::string& entry : parse_term_list(text)) {
    if (entry.empty() || entry.find('\n') != std::string::npos) return "a term list entry is empty or holds a line feed";
    lines_again += entry + "\n";
  }
  std::string non_empty;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    if (nl > start) non_empty += text.substr(start, nl - start) + "\n";
    start = nl + 1;
  }
  if (lines_again != non_empty) return "the term list loses or invents lines";
  return std::nullopt;
}

}  // namespace zindrel::fuzz
