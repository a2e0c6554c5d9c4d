// The order of the cluster and collocate listings: by a number, then by the comparison
// text (the key, read backwards for the word-end orders, lower-cased unless case is
// treated), then by the key's own bytes. This is the rule of the shared orderings
// (tools/wordlist/ordering.h), built for listings of millions of rows: comparison texts
// are copied only when lower-casing or reversing changes them (ASCII without the Unicode
// library), and the rows are radix-sorted eight text bytes at a time in small records,
// so the sort reaches into each text about once per eight bytes it has to look at.
#pragma once
#include <cstdint>
#include <string_view>

#include "tools/clusters/big_array.h"

namespace zindrel {

struct TextRow {
  std::uint64_t value;  // compared first, ascending
  std::string_view key;
};

// Indices of rows in ascending order of (value, comparison text, key), worked out on up to
// `jobs` threads. Keys must be valid UTF-8 and unique for the order to be total (the same
// on any number of threads).
BigArray<std::uint32_t> order_text_rows(const BigArray<TextRow>& rows, bool case_sensitive, bool reversed,
                                        unsigned jobs = 1);

// A double as a number that orders as the double does (-0.0 and 0.0 alike); for values
// such as the collocate statistic.
std::uint64_t ordered_bits(double value);

}  // namespace zindrel
