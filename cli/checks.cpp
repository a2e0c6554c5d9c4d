/*
 * Decides whether a value may be given to a setting and, if not, words the reason. A key is tried
 * as a ranged number, then as the keyword threshold, then as a menu, and last as a switch; the
 * first kind that fits settles the answer. A key of no kind, such as font_encoding, passes with
 * whatever value it has, so its value has to be checked elsewhere. The menu table is built on
 * first use and shared by later calls.
 */
#include "cli/checks.h"

#include <array>
#include <charconv>
#include <vector>

#include "tools/collocates/measures.h"
#include "tools/keywords/keyness_measures.h"

namespace zindrel::cli {
namespace {

// Holds views, not copies: the text behind them must live as long as the static table, as string
// literals do.
struct MenuSetting {
  std::string_view key;
  std::vector<std::string_view> entries;
};

// The entries of the two measure menus, the original ones first.
std::vector<std::string_view> keyness_methods() {
  std::vector<std::string_view> v;
  for (KeynessMeasure m : all_keyness_measures()) v.push_back(keyness_method(m));
  return v;
}

std::vector<std::string_view> collocate_measure_settings() {
  std::vector<std::string_view> v;
  for (CollocateMeasure m : all_collocate_measures()) v.push_back(collocate_measure_setting(m));
  return v;
}

const std::vector<MenuSetting>& menu_settings() {
  static const std::vector<MenuSetting> menus = {
      {"wordlist_range_type", {"All", "Specific", "Stoplist"}},
      {"keyword_method", keyness_methods()},
      {"show_collocates_dist_stat_type", collocate_measure_settings()},
      {"clusters_ord_type", {"Sort by Freq", "Sort by Prob", "Sort by Word", "Sort by Word End"}},
      {"collocates_ord_type",
       {"Sort by Freq", "Sort by Freq(L)", "Sort by Freq(R)", "Sort by Stat", "Sort by Word", "Sort by Word End"}},
      {"keyword_ord_type", {"Sort by Freq", "Sort by Keyness", "Sort by Keyword", "Sort by Keyword End"}},
  };
  return menus;
}

// Three entries give "A", "B" or "C", two give "A" or "B", and one stands alone.
std::string quoted_list(const std::vector<std::string_view>& entries) {
  std::string s;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i) s += i + 1 == entries.size() ? " or " : ", ";
    s += "\"" + std::string(entries[i]) + "\"";
  }
  return s;
}

std::optional<long> whole_number(std::string_view text) {
  long n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be used up: "12a" parses as 12 but end stops at the a. A number too large
  // for long sets ec and is refused too.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// A switch: no range, 0 or 1 in the default file, and not the text label of a position.
bool is_switch(std::string_view key) {
  if (setting_range(key)) return false;
  // The length test comes first because substr would throw on a key shorter than six characters.
  if (key.size() > 6 && key.substr(key.size() - 6) == "_label") return false;
  const std::string& value = default_settings().get(key);
  return value == "0" || value == "1";
}

}  // namespace

std::string range_text(const SettingRange& range) {
  return range.powers_of_two ? "1, 2, 4 ... " + std::to_string(range.max)
                             : std::to_string(range.min) + " to " + std::to_string(range.max);
}

std::optional<std::string> set_value_problem(std::string_view key, std::string_view value) {
  const std::string name(key);
  if (auto range = setting_range(key)) {
    auto n = whole_number(value);
    // n is tested before it is read. With powers of two, 3 is a whole number but still refused.
    if (!n || !range->contains(*n))
      return name + " takes " + (range->powers_of_two ? "one of " : "a whole number from ") + range_text(*range);
    return std::nullopt;
  }
  if (key == "keywords_threshold") {
    auto n = whole_number(value);
    // "AVE" and "ALL" are no numbers and pass by their text; "0" parses but fails the lower bound.
    if (value == "AVE" || value == "ALL" || (n && *n >= 1)) return std::nullopt;
    return name + " takes AVE, ALL or a number of keywords (1 or more)";
  }
  for (const MenuSetting& menu : menu_settings()) {
    if (menu.key != key) continue;
    for (std::string_view entry : menu.entries)
      if (entry == value) return std::nullopt;
    return name + " takes " + quoted_list(menu.entries);
  }
  if (is_switch(key) && value != "0" && value != "1") return name + " takes 0 or 1";
  return std::nullopt;
}

}  // namespace zindrel::cli
