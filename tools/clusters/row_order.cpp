#include "tools/clusters/row_order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "corpus/text.h"

namespace zindrel {

namespace {

constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// Bytes of an ASCII word w that are capitals A-Z, as their 0x80 bits.
std::uint64_t capitals(std::uint64_t w) {
  return (w + 0x3f3f3f3f3f3f3f3full) & ~(w + 0x2525252525252525ull) & kHigh;
}

// 8 bytes of s from i, zero past the end.
std::uint64_t word_at(std::string_view s, std::size_t i) {
  std::uint64_t w = 0;
  std::memcpy(&w, s.data() + i, std::min<std::size_t>(8, s.size() - i));
  return w;
}

bool is_ascii(std::string_view s) {
  std::uint64_t any = 0;
  for (std::size_t i = 0; i < s.size(); i += 8) any |= word_at(s, i);
  return !(any & kHigh);
}

// For ASCII text only.
bool has_ascii_capital(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); i += 8)
    if (capitals(word_at(s, i))) return true;
  return false;
}

bool needs_copy(std::string_view key, bool case_sensitive, bool reversed) {
  return reversed || (!case_sensitive && has_ascii_capital(key));
}

// The comparison texts: the keys where lower-casing and reversing change nothing,
// otherwise views into `side`, which holds the changed texts end to end. ASCII reverses
// byte by byte and lower-cases A-Z alone, as the full mapping does; only other texts go
// through the Unicode library.
BigArray<std::string_view> comparison_texts(const BigArray<TextRow>& rows, bool case_sensitive, bool reversed,
                                            std::string& side) {
  BigArray<std::string_view> texts;
  texts.resize(rows.size());
  std::vector<std::pair<std::size_t, std::string>> unicode;  // rare: row and its text
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = rows[i].key;
    texts[i] = key;
    if (is_ascii(key)) {
      if (needs_copy(key, case_sensitive, reversed)) bytes += key.size();
      continue;
    }
    std::string k = reversed ? reverse_code_points(key) : std::string(key);
    if (!case_sensitive) k = lower_case(k);
    if (k == key) continue;
    bytes += k.size();
    unicode.emplace_back(i, std::move(k));
  }
  side.reserve(bytes);  // views into side stay valid: it never grows past this
  for (auto& [i, k] : unicode) {
    texts[i] = std::string_view(side.data() + side.size(), k.size());
    side += k;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = rows[i].key;
    if (texts[i].data() != key.data() || !is_ascii(key) || !needs_copy(key, case_sensitive, reversed)) continue;
    const std::size_t at = side.size();
    side.append(key);
    char* p = side.data() + at;
    if (reversed) std::reverse(p, p + key.size());
    if (!case_sensitive)
      for (std::size_t k = 0; k < key.size(); k += 8) {
        std::uint64_t w = word_at(std::string_view(p, key.size()), k);
        w |= capitals(w) >> 2;  // 0x80 >> 2 is the 0x20 between capital and small
        std::memcpy(p + k, &w, std::min<std::size_t>(8, key.size() - k));
      }
    texts[i] = std::string_view(p, key.size());
  }
  return texts;
}

// Bytes depth..depth+7 of s as a big-endian number, zero past the end, so that numbers
// order as the bytes do.
std::uint64_t chunk_at(std::string_view s, std::size_t depth) {
  std::uint64_t c = 0;
  if (depth + 8 <= s.size()) {
    std::memcpy(&c, s.data() + depth, 8);
    return __builtin_bswap64(c);
  }
  for (std::size_t i = depth; i < depth + 8; ++i)
    c = (c << 8) | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
  return c;
}

struct Rec {
  std::uint64_t chunk;  // the value, then the comparison text's bytes at the current depth
  const char* text;     // the comparison text
  std::uint32_t size;
  std::uint32_t idx;
};

// Bytes of r's text left from depth on, 9 standing for more than 8.
unsigned rest_of(const Rec& r, std::size_t depth) {
  return static_cast<unsigned>(std::min<std::size_t>(r.size - depth, 9));
}

// Stable least-significant-digit radix sort of [a, a + n) by digits(rec, pass) for
// passes 0..passes-1 (pass 0 least significant); a pass whose digit is the same for
// every record is skipped.
template <class Digit>
void radix_sort(Rec* a, Rec* tmp, std::size_t n, int passes, Digit digit) {
  constexpr int kMaxPasses = 9;
  std::size_t count[kMaxPasses][256] = {};
  for (std::size_t i = 0; i < n; ++i)
    for (int pass = 0; pass < passes; ++pass) ++count[pass][digit(a[i], pass)];
  Rec* from = a;
  Rec* to = tmp;
  for (int pass = 0; pass < passes; ++pass) {
    std::size_t* c = count[pass];
    if (c[digit(from[0], pass)] == n) continue;
    std::size_t sum = 0;
    for (int d = 0; d < 256; ++d) sum += std::exchange(c[d], sum);
    for (std::size_t i = 0; i < n; ++i) to[c[digit(from[i], pass)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

class Sorter {
 public:
  explicit Sorter(const BigArray<TextRow>& rows) : rows_(rows) {}

  // Sorts records that share the value and the first `depth` bytes of their texts.
  void sort_group(Rec* b, Rec* e, std::size_t depth) {
    const std::size_t n = static_cast<std::size_t>(e - b);
    if (n < 2) return;
    for (Rec* r = b; r != e; ++r) {
      if (r + 8 < e) __builtin_prefetch(r[8].text + depth);
      r->chunk = chunk_at(std::string_view(r->text, r->size), depth);
    }
    if (n > 512) {
      if (tmp_.size() < n) tmp_.resize(n);
      radix_sort(b, tmp_.data(), n, 9, [depth](const Rec& r, int pass) -> unsigned {
        return pass == 0 ? rest_of(r, depth) : static_cast<unsigned>(r.chunk >> (8 * (pass - 1))) & 0xffu;
      });
    } else {
      std::sort(b, e, [depth](const Rec& x, const Rec& y) {
        return x.chunk != y.chunk ? x.chunk < y.chunk : rest_of(x, depth) < rest_of(y, depth);
      });
    }
    for (Rec* run = b; run != e;) {
      Rec* end = run + 1;
      const unsigned rest = rest_of(*run, depth);
      while (end != e && end->chunk == run->chunk && rest_of(*end, depth) == rest) ++end;
      if (end - run > 1) {
        if (rest == 9) {
          sort_group(run, end, depth + 8);
        } else {  // equal comparison texts: the keys' own bytes decide
          std::sort(run, end, [&](const Rec& x, const Rec& y) { return rows_[x.idx].key < rows_[y.idx].key; });
        }
      }
      run = end;
    }
  }

 private:
  const BigArray<TextRow>& rows_;
  BigArray<Rec> tmp_;
};

}  // namespace

std::uint64_t ordered_bits(double value) {
  if (value == 0) value = 0;  // -0.0 equals 0.0
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

BigArray<std::uint32_t> order_text_rows(const BigArray<TextRow>& rows, bool case_sensitive, bool reversed) {
  const std::size_t n = rows.size();
  std::string side;
  const BigArray<std::string_view> texts = comparison_texts(rows, case_sensitive, reversed, side);
  BigArray<Rec> recs;
  recs.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    recs[i] = {rows[i].value, texts[i].data(), static_cast<std::uint32_t>(texts[i].size()), static_cast<std::uint32_t>(i)};
  Sorter sorter(rows);
  if (n > 1) {
    BigArray<Rec> tmp;
    tmp.resize(n);
    radix_sort(recs.data(), tmp.data(), n, 8,
               [](const Rec& r, int pass) -> unsigned { return static_cast<unsigned>(r.chunk >> (8 * pass)) & 0xffu; });
  }
  for (std::size_t b = 0; b < n;) {
    std::size_t e = b + 1;
    while (e < n && recs[e].chunk == recs[b].chunk) ++e;
    sorter.sort_group(recs.data() + b, recs.data() + e, 0);
    b = e;
  }
  BigArray<std::uint32_t> order;
  order.resize(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = recs[i].idx;
  return order;
}

}  // namespace zindrel
