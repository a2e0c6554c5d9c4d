#include "tools/wordlist/ordering.h"

#include <gtest/gtest.h>

namespace zindrel {
namespace {

std::vector<std::string> keys_in(const std::vector<KeyValue>& items, const std::vector<std::size_t>& order) {
  std::vector<std::string> out;
  for (std::size_t i : order) out.emplace_back(items[i].key);
  return out;
}

enum class Sort { hl, lh, key, key_desc, end, end_desc };

TEST(Ordering, ValueThenKeyAndKeyAlone) {
  struct Case {
    const char* name;
    std::vector<KeyValue> items;
    Sort sort;
    bool case_sensitive;
    std::vector<std::string> expected;
  };
  const std::vector<KeyValue> freq = {{"the", 2}, {"of", 2}, {"a", 5}};
  const std::vector<KeyValue> numbers = {{"x", 10}, {"y", 2.5}, {"z", 100}};
  const std::vector<KeyValue> cased = {{"Zebra", 1}, {"apple", 1}, {"Apple", 1}};
  const std::vector<KeyValue> ends = {{"seen", 0}, {"walked", 0}, {"played", 0}};
  const std::vector<KeyValue> unicode = {{"\xC3\xA9t\xC3\xA9", 0}, {"zoo", 0}, {"\xC3\x89t\xC3\xA9s", 0}, {"ab", 0},
                                         {"abc", 0}};
  const std::vector<Case> cases = {
      {"high to low, ties ascending", freq, Sort::hl, false, {"a", "of", "the"}},
      {"low to high, ties still ascending", freq, Sort::lh, false, {"of", "the", "a"}},
      {"values compare as numbers", numbers, Sort::hl, false, {"z", "x", "y"}},
      {"case ignored: equal words by bytes", cased, Sort::key, false, {"Apple", "apple", "Zebra"}},
      {"case treated: capitals first", cased, Sort::key, true, {"Apple", "Zebra", "apple"}},
      {"descending", cased, Sort::key_desc, true, {"apple", "Zebra", "Apple"}},
      {"word end", ends, Sort::end, false, {"walked", "played", "seen"}},
      {"word end descending", ends, Sort::end_desc, false, {"seen", "played", "walked"}},
      {"code points, prefix first, lower-cased beyond ASCII", unicode, Sort::key, false,
       {"ab", "abc", "zoo", "\xC3\xA9t\xC3\xA9", "\xC3\x89t\xC3\xA9s"}},
      {"ties by key with case treated", cased, Sort::hl, true, {"Apple", "Zebra", "apple"}},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> order;
    switch (c.sort) {
      case Sort::hl: order = sort_hl_by_freq_and_key_abc(c.items, c.case_sensitive); break;
      case Sort::lh: order = sort_lh_by_freq_and_key_abc(c.items, c.case_sensitive); break;
      case Sort::key: order = sort_by_key(c.items, c.case_sensitive, false, false); break;
      case Sort::key_desc: order = sort_by_key(c.items, c.case_sensitive, false, true); break;
      case Sort::end: order = sort_by_key(c.items, c.case_sensitive, true, false); break;
      case Sort::end_desc: order = sort_by_key(c.items, c.case_sensitive, true, true); break;
    }
    EXPECT_EQ(keys_in(c.items, order), c.expected) << c.name;
  }
}

TEST(Ordering, LongKeysFoldCaseThroughout) {
  // Capitals and non-ASCII letters past the first eight bytes, and keys equal in their first
  // eight bytes, which the comparison must settle on the rest.
  const std::vector<KeyValue> items = {{"abcdefghZz", 1}, {"abcdefghya", 1}, {"ABCDEFGHYB", 1},
                                       {"abcdefgh\xC3\x89t\xC3\xA9", 1}, {"abcdefgh\xC3\xA9tz", 1},
                                       {"abcdefgh", 1},  {"abcdefg@", 1}};
  EXPECT_EQ(keys_in(items, sort_by_key(items, false, false, false)),
            (std::vector<std::string>{"abcdefg@", "abcdefgh", "abcdefghya", "ABCDEFGHYB", "abcdefghZz",
                                      "abcdefgh\xC3\xA9tz", "abcdefgh\xC3\x89t\xC3\xA9"}));
  EXPECT_EQ(keys_in(items, sort_hl_by_freq_and_key_abc(items, true)),
            (std::vector<std::string>{"ABCDEFGHYB", "abcdefg@", "abcdefgh", "abcdefghZz", "abcdefghya",
                                      "abcdefgh\xC3\x89t\xC3\xA9", "abcdefgh\xC3\xA9tz"}));
}

}  // namespace
}  // namespace zindrel
