// The shared orderings of result lists: by value (frequency, probability or keyness, held
// as numbers or decimal text) then by key, and by key alone. Keys compare by Unicode code
// point, lower-cased first unless case is treated; keys that are equal after lower-casing
// keep their byte order, so every listing is the same on every run.
#pragma once
#include <algorithm>
#include <cstddef>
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
// The comparison form of every key: lower-cased unless case is treated.
inline std::vector<std::string> comparison_keys(const std::vector<KeyValue>& items, bool case_sensitive,
                                                bool reversed) {
  std::vector<std::string> keys;
  keys.reserve(items.size());
  for (const auto& item : items) {
    std::string k = reversed ? reverse_code_points(item.key) : std::string(item.key);
    keys.push_back(case_sensitive ? std::move(k) : lower_case(k));
  }
  return keys;
}
}  // namespace ordering_detail

// Indices of items: value high to low, equal values by key ascending.
inline std::vector<std::size_t> sort_hl_by_freq_and_key_abc(const std::vector<KeyValue>& items, bool case_sensitive) {
  auto keys = ordering_detail::comparison_keys(items, case_sensitive, false);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (items[a].value != items[b].value) return items[a].value > items[b].value;
    if (int c = keys[a].compare(keys[b])) return c < 0;
    return items[a].key < items[b].key;
  });
  return order;
}

// Indices of items: value low to high, equal values by key still ascending.
inline std::vector<std::size_t> sort_lh_by_freq_and_key_abc(const std::vector<KeyValue>& items, bool case_sensitive) {
  auto keys = ordering_detail::comparison_keys(items, case_sensitive, false);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (items[a].value != items[b].value) return items[a].value < items[b].value;
    if (int c = keys[a].compare(keys[b])) return c < 0;
    return items[a].key < items[b].key;
  });
  return order;
}

// Indices of items by key (or by the key read backwards), ascending or descending.
inline std::vector<std::size_t> sort_by_key(const std::vector<KeyValue>& items, bool case_sensitive, bool reversed_key,
                                            bool descending) {
  auto keys = ordering_detail::comparison_keys(items, case_sensitive, reversed_key);
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    int c = keys[a].compare(keys[b]);
    if (c == 0) c = items[a].key.compare(items[b].key);
    return descending ? c > 0 : c < 0;
  });
  return order;
}

}  // namespace zindrel
