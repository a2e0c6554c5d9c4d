#include "tools/clusters/row_order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "corpus/text.h"

namespace zindrel {

namespace {

bool is_ascii(std::string_view s) {
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < s.size(); ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
  return true;
}

bool has_ascii_capital(std::string_view s) {
  for (unsigned char c : s)
    if (static_cast<unsigned>(c - 'A') < 26u) return true;
  return false;
}

// The comparison texts: views of the keys where lower-casing and reversing change
// nothing, otherwise views into `side`, which holds the changed texts end to end.
std::vector<std::string_view> comparison_texts(const std::vector<TextRow>& rows, bool case_sensitive, bool reversed,
                                               std::string& side) {
  constexpr std::size_t kRaw = ~std::size_t{0};
  std::vector<std::pair<std::size_t, std::size_t>> spans(rows.size(), {kRaw, 0});
  // ASCII reverses byte by byte and lower-cases A-Z alone, as the full mapping does; only
  // other texts go through the Unicode library. The first pass sizes `side`.
  enum : unsigned char { kAsIs, kAsciiCopy, kUnicode };
  std::vector<unsigned char> kind(rows.size(), kAsIs);
  std::size_t ascii_bytes = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = rows[i].key;
    if (!is_ascii(key)) {
      kind[i] = kUnicode;
    } else if (reversed || (!case_sensitive && has_ascii_capital(key))) {
      kind[i] = kAsciiCopy;
      ascii_bytes += key.size();
    }
  }
  side.reserve(ascii_bytes);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = rows[i].key;
    if (kind[i] == kAsciiCopy) {
      const std::size_t at = side.size();
      side.append(key);
      char* p = side.data() + at;
      if (reversed) std::reverse(p, p + key.size());
      if (!case_sensitive)
        for (std::size_t k = 0; k < key.size(); ++k)
          if (static_cast<unsigned>(static_cast<unsigned char>(p[k]) - 'A') < 26u) p[k] = static_cast<char>(p[k] + 32);
      spans[i] = {at, key.size()};
    } else if (kind[i] == kUnicode) {
      std::string k = reversed ? reverse_code_points(key) : std::string(key);
      if (!case_sensitive) k = lower_case(k);
      if (k == key) continue;
      spans[i] = {side.size(), k.size()};
      side += k;
    }
  }
  std::vector<std::string_view> texts(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    texts[i] = spans[i].first == kRaw ? rows[i].key : std::string_view(side).substr(spans[i].first, spans[i].second);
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
  std::uint32_t idx;
  std::uint32_t rest;  // bytes left from the depth on, 9 standing for more than 8
};

// Stable least-significant-digit radix sort of [a, a + n) by digits(rec, pass) for
// passes 0..passes-1 (pass 0 least significant); a pass whose digit is the same for
// every record is skipped.
template <class Digit>
void radix_sort(Rec* a, Rec* tmp, std::size_t n, int passes, Digit digit) {
  Rec* from = a;
  Rec* to = tmp;
  for (int pass = 0; pass < passes; ++pass) {
    std::size_t count[256] = {};
    for (std::size_t i = 0; i < n; ++i) ++count[digit(from[i], pass)];
    if (count[digit(from[0], pass)] == n) continue;
    std::size_t sum = 0;
    for (std::size_t& c : count) sum += std::exchange(c, sum);
    for (std::size_t i = 0; i < n; ++i) to[count[digit(from[i], pass)]++] = from[i];
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

class Sorter {
 public:
  Sorter(const std::vector<TextRow>& rows, const std::vector<std::string_view>& texts) : rows_(rows), texts_(texts) {}

  // Sorts records that share the value and the first `depth` bytes of their texts.
  void sort_group(Rec* b, Rec* e, std::size_t depth) {
    const std::size_t n = static_cast<std::size_t>(e - b);
    if (n < 2) return;
    for (Rec* r = b; r != e; ++r) {
      if (r + 8 < e) __builtin_prefetch(texts_[r[8].idx].data() + depth);
      const std::string_view t = texts_[r->idx];
      r->chunk = chunk_at(t, depth);
      r->rest = static_cast<std::uint32_t>(std::min<std::size_t>(t.size() - depth, 9));
    }
    if (n > 512) {
      if (tmp_.size() < n) tmp_.resize(n);
      radix_sort(b, tmp_.data(), n, 9, [](const Rec& r, int pass) -> unsigned {
        return pass == 0 ? r.rest : static_cast<unsigned>(r.chunk >> (8 * (pass - 1))) & 0xffu;
      });
    } else {
      std::sort(b, e, [](const Rec& x, const Rec& y) { return x.chunk != y.chunk ? x.chunk < y.chunk : x.rest < y.rest; });
    }
    for (Rec* run = b; run != e;) {
      Rec* end = run + 1;
      while (end != e && end->chunk == run->chunk && end->rest == run->rest) ++end;
      if (end - run > 1) {
        if (run->rest == 9) {
          sort_group(run, end, depth + 8);
        } else {  // equal comparison texts: the keys' own bytes decide
          std::sort(run, end, [&](const Rec& x, const Rec& y) { return rows_[x.idx].key < rows_[y.idx].key; });
        }
      }
      run = end;
    }
  }

 private:
  const std::vector<TextRow>& rows_;
  const std::vector<std::string_view>& texts_;
  std::vector<Rec> tmp_;
};

}  // namespace

std::uint64_t ordered_bits(double value) {
  if (value == 0) value = 0;  // -0.0 equals 0.0
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

std::vector<std::uint32_t> order_text_rows(const std::vector<TextRow>& rows, bool case_sensitive, bool reversed) {
  const std::size_t n = rows.size();
  std::string side;
  const std::vector<std::string_view> texts = comparison_texts(rows, case_sensitive, reversed, side);
  std::vector<Rec> recs(n);
  for (std::size_t i = 0; i < n; ++i) recs[i] = {rows[i].value, static_cast<std::uint32_t>(i), 0};
  Sorter sorter(rows, texts);
  if (n > 1) {
    std::vector<Rec> tmp(n);
    radix_sort(recs.data(), tmp.data(), n, 8,
               [](const Rec& r, int pass) -> unsigned { return static_cast<unsigned>(r.chunk >> (8 * pass)) & 0xffu; });
  }
  for (std::size_t b = 0; b < n;) {
    std::size_t e = b + 1;
    while (e < n && recs[e].chunk == recs[b].chunk) ++e;
    sorter.sort_group(recs.data() + b, recs.data() + e, 0);
    b = e;
  }
  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = recs[i].idx;
  return order;
}

}  // namespace zindrel
