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

#include "common/parallel_files.h"
#include "corpus/text.h"
#include "tools/wordlist/table_memory.h"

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
// change are written out, into a buffer for each block of entries, and only keys beyond
// ASCII go through the Unicode mapping. The blocks are made on up to jobs threads.
class SortEntries {
 public:
  // The entries of n items, item_at(i) giving item i as a KeyValue.
  template <class ItemAt>
  SortEntries(std::size_t n, const ItemAt& item_at, bool case_sensitive, bool reversed, unsigned jobs)
      : entries_(n, jobs > 1 && n >= kBlock), size_(n), buffers_((n + kBlock - 1) / kBlock) {
    parallel_for(buffers_.size(), jobs,
                 [&](std::size_t b) { make_block(b, item_at, case_sensitive, reversed); });
  }

  SortEntry* data() { return entries_.data(); }
  const SortEntry& operator[](std::size_t i) const { return entries_[i]; }
  std::size_t size() const { return size_; }

  // The item indices in the order of the entries.
  std::vector<std::size_t> indices() const {
    std::vector<std::size_t> order;
    order.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) order.push_back(entries_[i].index);
    return order;
  }

 private:
  static constexpr std::size_t kBlock = 4096;

  template <class ItemAt>
  void make_block(std::size_t b, const ItemAt& item_at, bool case_sensitive, bool reversed) {
    const std::size_t from = b * kBlock;
    const std::size_t to = std::min(size_, from + kBlock);
    std::string& buffer = buffers_[b];
    std::vector<std::pair<std::size_t, std::size_t>> owned;  // (entry, start in buffer)
    for (std::size_t i = from; i < to; ++i) {
      const KeyValue item = item_at(i);
      const std::string_view key = item.key;
      entries_[i] = {item.value, 0, key, key, i};
      if (!reversed && case_sensitive) continue;
      const KeyShape shape = shape_of(key);
      if (!reversed && shape.ascii && !shape.upper) continue;
      const std::size_t start = buffer.size();
      if (shape.ascii) {
        if (reversed) {
          buffer.append(key.rbegin(), key.rend());
        } else {
          buffer.append(key);
        }
        if (!case_sensitive)
          for (std::size_t k = start; k < buffer.size(); ++k)
            if (buffer[k] >= 'A' && buffer[k] <= 'Z') buffer[k] = static_cast<char>(buffer[k] + ('a' - 'A'));
      } else {
        std::string k = reversed ? reverse_code_points(key) : std::string(key);
        buffer += case_sensitive ? k : lower_case(k);
      }
      owned.emplace_back(i, start);
    }
    for (std::size_t j = 0; j < owned.size(); ++j) {
      const std::size_t start = owned[j].second;
      const std::size_t end = j + 1 < owned.size() ? owned[j + 1].second : buffer.size();
      entries_[owned[j].first].cmp = std::string_view(buffer).substr(start, end - start);
    }
    for (std::size_t i = from; i < to; ++i) entries_[i].prefix = prefix_of(entries_[i].cmp);
  }

  // On several threads the entries lie in table memory (table_memory.h).
  FillArray<SortEntry> entries_;
  std::size_t size_;
  std::vector<std::string> buffers_;
};

// Key order: the comparison form, then the key's own bytes.
inline int compare_keys(const SortEntry& a, const SortEntry& b) {
  if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
  if (int c = a.cmp.compare(b.cmp)) return c;
  return a.key.compare(b.key);
}

}  // namespace ordering_detail

// Entries compared by their keys' texts are sorted on several threads from this many on.
inline constexpr std::size_t kSortAloneBelow = 8192;

// The items' sort entries in one of the orders below: sorted[r].index is the item at rank r,
// for a caller that reads the items in order straight from them, without a list of indices.
// The items are item_at(0) to item_at(n - 1), each a KeyValue. With jobs above 1 the entries
// are made and sorted on that many threads (parallel_sort), in the same order, since every
// key comes once and the order is then total.
using SortedItems = ordering_detail::SortEntries;

namespace ordering_detail {
// By value (high to low, or low to high), equal values by key ascending.
template <class ItemAt>
SortedItems sorted_by_value(std::size_t n, const ItemAt& item_at, bool case_sensitive, bool high_first,
                            unsigned jobs) {
  SortEntries s(n, item_at, case_sensitive, false, jobs);
  parallel_sort(s.data(), s.size(), [high_first](const auto& a, const auto& b) {
    if (a.value != b.value) return high_first ? a.value > b.value : a.value < b.value;
    return compare_keys(a, b) < 0;
  }, jobs, kSortAloneBelow);
  return s;
}
}  // namespace ordering_detail

// Items by value high to low, equal values by key ascending.
template <class ItemAt>
SortedItems sorted_hl_by_freq_and_key_abc(std::size_t n, const ItemAt& item_at, bool case_sensitive, unsigned jobs) {
  return ordering_detail::sorted_by_value(n, item_at, case_sensitive, true, jobs);
}
template <class ItemAt>
std::vector<std::size_t> sort_hl_by_freq_and_key_abc(std::size_t n, const ItemAt& item_at, bool case_sensitive,
                                                     unsigned jobs) {
  return sorted_hl_by_freq_and_key_abc(n, item_at, case_sensitive, jobs).indices();
}
inline std::vector<std::size_t> sort_hl_by_freq_and_key_abc(const std::vector<KeyValue>& items, bool case_sensitive) {
  return sort_hl_by_freq_and_key_abc(items.size(), [&](std::size_t i) { return items[i]; }, case_sensitive, 1);
}

// Items by value low to high, equal values by key still ascending.
template <class ItemAt>
SortedItems sorted_lh_by_freq_and_key_abc(std::size_t n, const ItemAt& item_at, bool case_sensitive, unsigned jobs) {
  return ordering_detail::sorted_by_value(n, item_at, case_sensitive, false, jobs);
}
template <class ItemAt>
std::vector<std::size_t> sort_lh_by_freq_and_key_abc(std::size_t n, const ItemAt& item_at, bool case_sensitive,
                                                     unsigned jobs) {
  return sorted_lh_by_freq_and_key_abc(n, item_at, case_sensitive, jobs).indices();
}
inline std::vector<std::size_t> sort_lh_by_freq_and_key_abc(const std::vector<KeyValue>& items, bool case_sensitive) {
  return sort_lh_by_freq_and_key_abc(items.size(), [&](std::size_t i) { return items[i]; }, case_sensitive, 1);
}

// Indices of items by key (or by the key read backwards), ascending or descending.
template <class ItemAt>
SortedItems sorted_by_key(std::size_t n, const ItemAt& item_at, bool case_sensitive, bool reversed_key, bool descending,
                          unsigned jobs) {
  ordering_detail::SortEntries s(n, item_at, case_sensitive, reversed_key, jobs);
  parallel_sort(s.data(), s.size(), [descending](const auto& a, const auto& b) {
    const int c = ordering_detail::compare_keys(a, b);
    return descending ? c > 0 : c < 0;
  }, jobs, kSortAloneBelow);
  return s;
}
template <class ItemAt>
std::vector<std::size_t> sort_by_key(std::size_t n, const ItemAt& item_at, bool case_sensitive, bool reversed_key,
                                     bool descending, unsigned jobs) {
  return sorted_by_key(n, item_at, case_sensitive, reversed_key, descending, jobs).indices();
}
inline std::vector<std::size_t> sort_by_key(const std::vector<KeyValue>& items, bool case_sensitive, bool reversed_key,
                                            bool descending) {
  return sort_by_key(items.size(), [&](std::size_t i) { return items[i]; }, case_sensitive, reversed_key, descending,
                     1);
}

}  // namespace zindrel
