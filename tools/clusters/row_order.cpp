#include "tools/clusters/row_order.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/parallel_files.h"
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

// The comparison texts of rows [from, to) into texts: the keys where lower-casing and
// reversing change nothing, otherwise views into `side`, which holds the changed texts end
// to end. ASCII reverses byte by byte and lower-cases A-Z alone, as the full mapping does;
// only other texts go through the Unicode library.
void comparison_texts(const BigArray<TextRow>& rows, std::size_t from, std::size_t to, bool case_sensitive,
                      bool reversed, std::string_view* texts, std::string& side) {
  std::vector<std::pair<std::size_t, std::string>> unicode;  // rare: row and its text
  std::size_t bytes = 0;
  for (std::size_t i = from; i < to; ++i) {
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
  for (std::size_t i = from; i < to; ++i) {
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

// Fewer records than this are ordered on one thread.
constexpr std::size_t kAlone = std::size_t{1} << 14;

// Splits [0, n) into `parts` ranges: the start of range i.
// The digits of sort_group's passes at a depth: how many bytes of the text are left (at
// most 9, standing for more than 8), then the chunk's bytes from the lowest.
struct GroupDigit {
  std::size_t depth;
  unsigned operator()(const Rec& r, int pass) const {
    return pass == 0 ? rest_of(r, depth) : static_cast<unsigned>(r.chunk >> (8 * (pass - 1))) & 0xffu;
  }
};

// Calls run(begin, end, rest) for each run of records in [b, e) (sorted by chunk and rest)
// that share both, rest being the bytes of text they have left from depth (9: more than 8).
template <class Run>
void for_each_run(Rec* b, Rec* e, std::size_t depth, Run&& run) {
  for (Rec* r = b; r != e;) {
    Rec* end = r + 1;
    const unsigned rest = rest_of(*r, depth);
    while (end != e && end->chunk == r->chunk && rest_of(*end, depth) == rest) ++end;
    if (end - r > 1) run(r, end, rest);
    r = end;
  }
}

// Orders groups of records in place, with the room at the same place in tmp (as large as
// the records from base on) for its passes.
class Sorter {
 public:
  Sorter(const BigArray<TextRow>& rows, Rec* base, Rec* tmp) : rows_(rows), base_(base), tmp_(tmp) {}

  // Sorts records that share the value and the first `depth` bytes of their texts.
  void sort_group(Rec* b, Rec* e, std::size_t depth) {
    const std::size_t n = static_cast<std::size_t>(e - b);
    if (n < 2) return;
    for (Rec* r = b; r != e; ++r) {
      if (r + 8 < e) __builtin_prefetch(r[8].text + depth);
      r->chunk = chunk_at(std::string_view(r->text, r->size), depth);
    }
    if (n > 512) {
      radix_sort(b, tmp_ + (b - base_), n, 9, GroupDigit{depth});
    } else {
      std::sort(b, e, [depth](const Rec& x, const Rec& y) {
        return x.chunk != y.chunk ? x.chunk < y.chunk : rest_of(x, depth) < rest_of(y, depth);
      });
    }
    for_each_run(b, e, depth, [&](Rec* run, Rec* end, unsigned rest) {
      if (rest == 9)
        sort_group(run, end, depth + 8);
      else  // equal comparison texts: the keys' own bytes decide
        sort_by_key(run, end);
    });
  }

  void sort_by_key(Rec* b, Rec* e) const {
    std::sort(b, e, [&](const Rec& x, const Rec& y) { return rows_[x.idx].key < rows_[y.idx].key; });
  }

 private:
  const BigArray<TextRow>& rows_;
  Rec* base_;
  Rec* tmp_;
};

// Sorts [recs, recs + n) on one thread, tmp as large: by value, then each group of a value.
void sort_records(const BigArray<TextRow>& rows, Rec* recs, Rec* tmp, std::size_t n) {
  if (n < 2) return;
  radix_sort(recs, tmp, n, 8,
             [](const Rec& r, int pass) -> unsigned { return static_cast<unsigned>(r.chunk >> (8 * pass)) & 0xffu; });
  Sorter sorter(rows, recs, tmp);
  for (std::size_t b = 0; b < n;) {
    std::size_t e = b + 1;
    while (e < n && recs[e].chunk == recs[b].chunk) ++e;
    sorter.sort_group(recs + b, recs + e, 0);
    b = e;
  }
}

// The order itself, on whole records (their chunks holding the value): value, comparison
// text, key.
struct RecLess {
  const BigArray<TextRow>& rows;
  std::uint64_t value(const Rec& r) const { return rows[r.idx].value; }
  bool operator()(const Rec& x, const Rec& y) const {
    if (value(x) != value(y)) return value(x) < value(y);
    const int c = std::string_view(x.text, x.size).compare(std::string_view(y.text, y.size));
    if (c != 0) return c < 0;
    return rows[x.idx].key < rows[y.idx].key;
  }
};

// Sorts [recs, recs + n) on up to `jobs` threads with tmp as large: records picked at even
// steps are sorted and cut the order into buckets; each thread deals out a block of the
// records into the buckets (in tmp), and then the buckets are sorted one a thread at a time
// as sort_records does, the sorted buckets back in recs end to end.
void sort_records(const BigArray<TextRow>& rows, Rec* recs, Rec* tmp, std::size_t n, unsigned jobs) {
  if (jobs <= 1 || n < kAlone) return sort_records(rows, recs, tmp, n);
  const RecLess less{rows};
  const std::size_t buckets = std::min<std::size_t>(8 * std::size_t{jobs}, 4096);
  constexpr std::size_t kSamples = 32;  // per bucket
  std::vector<Rec> sample;
  const std::size_t picks = std::min(n, buckets * kSamples);
  for (std::size_t k = 0; k < picks; ++k) sample.push_back(recs[k * n / picks]);
  std::sort(sample.begin(), sample.end(), less);
  std::vector<Rec> cuts;  // bucket b holds the records from cuts[b - 1] (on) to cuts[b] (before)
  for (std::size_t b = 1; b < buckets; ++b) cuts.push_back(sample[b * picks / buckets]);
  auto bucket_of = [&](const Rec& r) {
    return static_cast<std::size_t>(std::upper_bound(cuts.begin(), cuts.end(), r, less) - cuts.begin());
  };
  const std::size_t blocks = jobs;
  auto start = [&](std::size_t k) { return part_start(n, blocks, k); };
  BigArray<std::uint16_t> in_bucket;
  in_bucket.resize(n);
  std::vector<std::vector<std::size_t>> count(blocks, std::vector<std::size_t>(buckets, 0));
  parallel_for(blocks, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) {
      in_bucket[i] = static_cast<std::uint16_t>(bucket_of(recs[i]));
      ++count[k][in_bucket[i]];
    }
  });
  // Bucket b's records from block k go after those of the buckets before b and after those
  // of bucket b from the blocks before k.
  std::vector<std::size_t> bounds(buckets + 1, 0);
  std::size_t sum = 0;
  for (std::size_t b = 0; b < buckets; ++b) {
    bounds[b] = sum;
    for (std::size_t k = 0; k < blocks; ++k) sum += std::exchange(count[k][b], sum);
  }
  bounds[buckets] = n;
  parallel_for(blocks, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) tmp[count[k][in_bucket[i]]++] = recs[i];
  });
  // The largest buckets first.
  std::vector<std::size_t> by_size(buckets);
  for (std::size_t b = 0; b < buckets; ++b) by_size[b] = b;
  std::sort(by_size.begin(), by_size.end(), [&](std::size_t x, std::size_t y) {
    return bounds[x + 1] - bounds[x] > bounds[y + 1] - bounds[y];
  });
  parallel_for(buckets, jobs, [&](std::size_t i) {
    const std::size_t b = by_size[i];
    const std::size_t from = bounds[b], size = bounds[b + 1] - bounds[b];
    std::copy(tmp + from, tmp + from + size, recs + from);
    sort_records(rows, recs + from, tmp + from, size);
  });
}

}  // namespace

std::uint64_t ordered_bits(double value) {
  if (value == 0) value = 0;  // -0.0 equals 0.0
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
  return (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
}

BigArray<std::uint32_t> order_text_rows(const BigArray<TextRow>& rows, bool case_sensitive, bool reversed,
                                        unsigned jobs) {
  const std::size_t n = rows.size();
  if (n < kAlone || jobs < 1) jobs = 1;
  const std::size_t parts = jobs;
  auto start = [&](std::size_t k) { return part_start(n, parts, k); };
  BigArray<std::string_view> texts;
  texts.resize(n);
  std::vector<std::string> sides(parts);
  BigArray<Rec> recs;
  recs.resize(n);
  parallel_for(parts, jobs, [&](std::size_t k) {
    comparison_texts(rows, start(k), start(k + 1), case_sensitive, reversed, texts.data(), sides[k]);
    for (std::size_t i = start(k); i < start(k + 1); ++i)
      recs[i] = {rows[i].value, texts[i].data(), static_cast<std::uint32_t>(texts[i].size()),
                 static_cast<std::uint32_t>(i)};
  });
  BigArray<Rec> tmp;
  tmp.resize(n);
  sort_records(rows, recs.data(), tmp.data(), n, jobs);
  BigArray<std::uint32_t> order;
  order.resize(n);
  parallel_for(parts, jobs, [&](std::size_t k) {
    for (std::size_t i = start(k); i < start(k + 1); ++i) order[i] = recs[i].idx;
  });
  return order;
}

}  // namespace zindrel
