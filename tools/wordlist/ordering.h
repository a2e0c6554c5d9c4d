// The shared orderings of result lists: by value (frequency, probability or keyness, held
// as numbers or decimal text) then by key, and by key alone. Keys compare by Unicode code
// point, lower-cased first unless case is treated; keys that are equal after lower-casing
// keep their byte order, so every listing is the same on every run.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "corpus/text.h"

namespace zindrel {

struct KeyValue {
  std::string_view key;
  double value = 0;
};

namespace ordering_detail {

// What a key needs before it can be compared case-insensitively, found eight bytes at a
// time: whether it has a byte beyond ASCII, and whether it has an ASCII capital.
struct KeyShape {
  bool ascii = true;
  bool upper = false;
};
inline KeyShape shape_of(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  KeyShape shape;
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    if (w & kHigh) {
      shape.ascii = false;
      return shape;
    }
    // For bytes below 0x80: the high bit of (b + 0x80 - 'A') is set for b >= 'A', that of
    // (b + 0x80 - 'Z' - 1) for b > 'Z'.
    if (((w + (0x80 - 'A') * kOnes) & ~(w + (0x80 - 'Z' - 1) * kOnes) & kHigh) != 0) shape.upper = true;
  }
  for (; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x80) {
      shape.ascii = false;
      return shape;
    }
    if (b >= 'A' && b <= 'Z') shape.upper = true;
  }
  return shape;
}

// The first eight bytes of a key as a big-endian number, zero-padded: two keys whose
// prefixes differ are ordered by them exactly as by the whole bytes, so most comparisons
// never reach memcmp.
inline std::uint64_t prefix_of(std::string_view s) {
  unsigned char buf[8] = {};
  std::memcpy(buf, s.data(), std::min<std::size_t>(s.size(), 8));
  std::uint64_t v = 0;
  for (unsigned char b : buf) v = (v << 8) | b;
  return v;
}

// One item as the sort sees it: its value, the comparison form of its key (lower-cased
// unless case is treated, read backwards for word-end orders) and the key itself for ties.
struct SortEntry {
  double value;
  std::uint64_t prefix;
  std::string_view cmp;
  std::string_view key;
  std::size_t index;
};

// Builds the entries. A comparison form equal to the key is the key itself; only keys that
// change are written out, into one buffer, and only keys beyond ASCII go through the
// Unicode mapping.
class SortEntries {
 public:
  SortEntries(const std::vector<KeyValue>& items, bool case_sensitive, bool reversed) {
    entries.reserve(items.size());
    std::vector<std::pair<std::size_t, std::size_t>> owned;  // (entry, start in buffer_)
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::string_view key = items[i].key;
      entries.push_back({items[i].value, 0, key, key, i});
      if (!reversed && case_sensitive) continue;
      const KeyShape shape = shape_of(key);
      if (!reversed && shape.ascii && !shape.upper) continue;
      const std::size_t start = buffer_.size();
      if (shape.ascii) {
        if (reversed) {
          buffer_.append(key.rbegin(), key.rend());
        } else {
          buffer_.append(key);
        }
        if (!case_sensitive)
          for (std::size_t k = start; k < buffer_.size(); ++k)
            if (buffer_[k] >= 'A' && buffer_[k] <= 'Z') buffer_[k] = static_cast<char>(buffer_[k] + ('a' - 'A'));
      } else {
        std::string k = reversed ? reverse_code_points(key) : std::string(key);
        buffer_ += case_sensitive ? k : lower_case(k);
      }
      owned.emplace_back(i, start);
    }
    for (std::size_t j = 0; j < owned.size(); ++j) {
      const std::size_t start = owned[j].second;
      const std::size_t end = j + 1 < owned.size() ? owned[j + 1].second : buffer_.size();
      entries[owned[j].first].cmp = std::string_view(buffer_).substr(start, end - start);
    }
    for (auto& e : entries) e.prefix = prefix_of(e.cmp);
  }

  // The item indices in the order of the entries.
  std::vector<std::size_t> indices() const {
    std::vector<std::size_t> order;
    order.reserve(entries.size());
    for (const auto& e : entries) order.push_back(e.index);
    return order;
  }

  std::vector<SortEntry> entries;

 private:
  std::string buffer_;
};

// Key order: the comparison form, then the key's own bytes.
inline int compare_keys(const SortEntry& a, const SortEntry& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  if (int c = a.cmp.compare(b.cmp)) return c;
  return a.key.compare(b.key);
}

}  // namespace ordering_detail

// Indices of items: value high to low, equal values by key ascending.
inline std::vector<std::size_t> sort_hl_by_freq_and_key_abc(const std::vector<KeyValue>& items, bool case_sensitive) {
  ordering_detail::SortEntries s(items, case_sensitive, false);
  std::sort(s.entries.begin(), s.entries.end(), [](const auto& a, const auto& b) {
    if (a.value != b.value) return a.value > b.value;
    return ordering_detail::compare_keys(a, b) < 0;
  });
  return s.indices();
}

// Indices of items: value low to high, equal values by key still ascending.
inline std::vector<std::size_t> sort_lh_by_freq_and_key_abc(const std::vector<KeyValue>& items, bool case_sensitive) {
  ordering_detail::SortEntries s(items, case_sensitive, false);
  std::sort(s.entries.begin(), s.entries.end(), [](const auto& a, const auto& b) {
    if (a.value != b.value) return a.value < b.value;
    return ordering_detail::compare_keys(a, b) < 0;
  });
  return s.indices();
}

// Indices of items by key (or by the key read backwards), ascending or descending.
inline std::vector<std::size_t> sort_by_key(const std::vector<KeyValue>& items, bool case_sensitive, bool reversed_key,
                                            bool descending) {
  ordering_detail::SortEntries s(items, case_sensitive, reversed_key);
  std::sort(s.entries.begin(), s.entries.end(), [descending](const auto& a, const auto& b) {
    const int c = ordering_detail::compare_keys(a, b);
    return descending ? c > 0 : c < 0;
  });
  return s.indices();
}

}  // namespace zindrel
