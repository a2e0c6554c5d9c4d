/*
 * Checks the table of setting keys, the embedded default file and the Settings record built on
 * them. A key's place in setting_keys is also its index in Settings::values, and that order is the
 * one in the default file. Reading a setting falls back in steps: a key without a value takes the
 * default record's, and number and flag also fall back when the text cannot be used. The later
 * tests cover the permitted ranges, the report of replaced numbers, and settings_values, which
 * moves a read map into a record.
 */
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/resources.h"

namespace zindrel {
namespace {

// EXPECT is used because GoogleTest's ASSERT macros need a function that returns void. If the
// resource is missing the view is empty, and the callers go on to fail on their counts.
std::string_view default_file() {
  auto bytes = resource("internal_zindrel_settings_320m.zdl");
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// Empty lines are kept, since the heading test looks at the line above a given position.
std::vector<std::string> file_lines() {
  std::vector<std::string> lines;
  std::string_view rest = default_file();
  while (!rest.empty()) {
    auto end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    // For a last line without LF the rest is removed whole; npos + 1 would be 0 and the loop would
    // not end.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  return lines;
}

TEST(SettingsKeys, ExactlyTheDocumentedKeysEachOnceAndFoundByIndex) {
  const auto& keys = setting_keys();
  // Adding or removing a key means changing this count and the line count in the export test,
  // which also expects 175 setting lines.
  EXPECT_EQ(keys.size(), 175u);
  std::set<std::string_view> unique(keys.begin(), keys.end());
  EXPECT_EQ(unique.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // This ties the two lookups together: the index found for a key must be its position in the
    // list, since the record stores values by that index.
    ASSERT_EQ(setting_index(keys[i]), i) << keys[i];
  }
  // The list words are not settings. The other names try a key one letter short, one letter long
  // and in another case, as well as an empty name and one that sorts after the real keys.
  for (std::string_view not_a_key : {"", "FILE", "REF", "WORD", "CONTEXT", "FILE_SEARCH",
                                     "font_encodin", "font_encodingx", "Font_encoding", "zzz"}) {
    EXPECT_FALSE(setting_index(not_a_key).has_value()) << not_a_key;
  }
}

TEST(SettingsKeys, OrderFollowsTheDefaultFile) {
  std::vector<std::string> file_keys;
  for (const auto& line : file_lines()) {
    // Skips the lines that the settings reader ignores: empty ones and those starting with a blank
    // or a hash sign.
    if (line.empty() || line[0] == ' ' || line[0] == '#') continue;
    // A line holding a key alone has no blank; find then gives npos and substr returns the whole
    // line.
    file_keys.push_back(line.substr(0, line.find(' ')));
  }
  const auto& keys = setting_keys();
  // Must stop the test on a mismatch, as the loop below indexes both lists with one counter.
  ASSERT_EQ(file_keys.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(file_keys[i], keys[i]) << i;
}

struct DefaultCase {
  const char* key;
  const char* value;
};

TEST(DefaultSettings, MatchDocumentedDefaults) {
  // A sample of the defaults; the loop after the table checks that the remaining keys at least
  // have a value. The position labels are "0 " with a trailing blank, which belongs to the value.
  const DefaultCase cases[] = {
      {"font_encoding", "iso-8859-1"},
      {"notebook_page", "Conc"},
      {"search_term", ""},
      {"words_flag", "1"},
      {"case_flag", "0"},
      {"arrange1_position_label", "0 "},
      {"arrange2_position_label", "0 "},
      {"arrange3_position_label", "0 "},
      {"zoom_scale", "1"},
      {"no_of_chars", "50"},
      {"highlight_color", "blue"},
      {"arrange_color", "red"},
      {"arrange2_color", "#00d500"},
      {"arrange3_color", "#c11ac1"},
      {"zero_or_more_chars_wildcard", "*"},
      {"zero_or_one_char_wildcard", "+"},
      {"one_char_wildcard", "?"},
      {"zero_or_one_word_wildcard", "@"},
      {"one_word_wildcard", "#"},
      {"or_wildcard", "|"},
      {"show_file_tags", "1"},
      {"start_file_tag", "<"},
      {"end_file_tag", ">"},
      {"file_menu_show_dir_type", ".txt"},
      {"wordlist_range_type", "All"},
      {"wordlist_lemma_list_file", ""},
      {"wordlist_range_file", ""},
      {"keyword_display_method", "Log-Likelihood"},
      {"keyword_method", "LL"},
      {"keywords_threshold_display_value", "Average Value"},
      {"keywords_threshold", "AVE"},
      {"conc_pane_kwic_frame_width", "450"},
      {"conc_pane_file_frame_width", "100"},
      {"clusters_cluster_textypes_label", "Total No. of Cluster Types"},
      {"clusters_cluster_textokens_label", "Total No. of Cluster Tokens"},
      {"show_clusters_probs", "0"},
      {"clusters_pane_cluster_frame_width", "350"},
      {"clusters_ord_type", "Sort by Freq"},
      {"no_of_cluster_words", "5"},
      {"min_clusters_size", "2"},
      {"max_clusters_size", "2"},
      {"collocates_pane_freq_frame_width", "50"},
      {"collocates_pane_freqr_frame_width", "50"},
      {"collocates_pane_dist_frame_width", "75"},
      {"collocates_pane_collocate_frame_width", "300"},
      {"min_collocates_size", "-1"},
      {"min_collocates_size_label", "1L"},
      {"max_collocates_size", "1"},
      {"max_collocates_size_label", "1R"},
      {"show_collocates_dist", "0"},
      {"show_collocates_dist_stat_type", "MI"},
      {"words_pane_word_frame_width", "150"},
      {"words_pane_lemmas_frame_width", "200"},
      {"show_keywords_dist", "1"},
      {"ref_corpus_loaded", "0"},
      {"keywords_pane_dist_frame_width", "100"},
      {"keyword_ord_type", "Sort by Keyness"},
      {"context_search_max_horizon", "0"},
      {"font_data_family", "courier"},
      {"font_search_size", "12"},
      {"font_file_weight", "normal"},
      {"font_data_slant", "roman"},
      {"font_search_underline", "0"},
      {"font_file_overstrike", "0"},
      {"font_stext", "Sample Text"},
      {"Letter", "1"},
      {"UppercaseLetter", "0"},
      {"OtherPunctuation", "0"},
      {"ParagraphSeparator", "0"},
      {"user_defined", "0"},
      {"user_defined_class", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"},
      {"token_def", "\\p{L}"},
  };
  const Settings& defaults = default_settings();
  for (const auto& c : cases) {
    // Checked apart from the value because get also returns "" for a setting that has none, so an
    // expected "" would hide a missing key.
    EXPECT_TRUE(defaults.has(c.key)) << c.key;
    EXPECT_EQ(defaults.get(c.key), c.value) << c.key;
  }
  for (std::string_view key : setting_keys()) EXPECT_TRUE(defaults.has(key)) << key;
  EXPECT_TRUE(defaults.files.empty());
  EXPECT_TRUE(defaults.ref_files.empty());
  EXPECT_TRUE(defaults.range_words.empty());
  EXPECT_TRUE(defaults.context_words.empty());
  EXPECT_TRUE(defaults.file_search.empty());
}

// Compares raw lines, since parsing hides these details: the double blanks before some values are
// skipped by the reader, and "search_term " and a bare "wordlist_range_file" both read as empty.
TEST(DefaultSettingsFile, LinesTakenExactlyAsWritten) {
  const auto lines = file_lines();
  const std::set<std::string> present(lines.begin(), lines.end());
  for (const char* line : {"search_term ", "arrange1_position_label 0 ", "arrange2_position_label 0 ",
                           "arrange3_position_label 0 ",
                           "clusters_cluster_textypes_label  Total No. of Cluster Types",
                           "clusters_cluster_textokens_label  Total No. of Cluster Tokens",
                           "collocates_pane_freq_frame_width  50",
                           "collocates_pane_freqr_frame_width  50", "one_word_wildcard #",
                           "token_def \\p{L}", "wordlist_lemma_list_file", "wordlist_range_file",
                           "font_encoding iso-8859-1"}) {
    EXPECT_TRUE(present.count(line)) << '"' << line << '"';
  }
}

TEST(DefaultSettingsFile, HeadingsGroupsAndPlainAscii) {
  const std::string_view bytes = default_file();
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), '\n');
  for (unsigned char c : bytes) {
    // Printable ASCII and LF leave no room for tabs or CRs, so LF is the sole line end and no byte
    // needs decoding.
    ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7f)) << "byte " << int(c);
  }
  const auto lines = file_lines();
  // Guards the direct access to the first three lines.
  ASSERT_GE(lines.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i].substr(0, 1), "#") << i;

  // Gives the index of the first line equal to the text. When there is none it records a failure
  // and returns the line count, which lets the remaining headings still be checked.
  auto position = [&](std::string_view line) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == line) return i;
    ADD_FAILURE() << "missing line " << line;
    return lines.size();
  };
  // Compares the text before the first blank, so a key is found whatever its value is.
  auto key_position = [&](std::string_view key) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].substr(0, lines[i].find(' ')) == key) return i;
    ADD_FAILURE() << "missing key " << key;
    return lines.size();
  };
  // Each heading comment stands directly above the first key of its group, after an
  // empty line.
  const std::pair<const char*, const char*> headed[] = {
      {"#main settings", "font_encoding"},
      {"#wildcard marks", "zero_or_more_chars_wildcard"},
      {"#conc_preferences", "show_conc_line_nos"},
      {"#clusters_preferences", "clusters_cluster_textypes_label"},
      {"#collocates_preferences", "collocates_pane_rank_frame_width"},
      {"#word_preferences", "show_words_rank"},
      {"#keyword_preferences", "show_keywords_rank"},
      {"#advanced_search_preferences", "use_file_search"},
      {"#token_definitions using unicode classes", "Letter"},
  };
  for (const auto& [comment, key] : headed) {
    std::size_t at = position(comment);
    EXPECT_EQ(key_position(key), at + 1) << comment;
  }
  // Two headings stand on consecutive lines here, so the empty line comes before the first of
  // them. That is why "#conc_preferences" is not in the list of headings checked for an empty line
  // below.
  EXPECT_EQ(position("#Token Definition variables") + 1, position("#conc_preferences"));
  EXPECT_EQ(lines[position("#Token Definition variables") - 1], "");
  for (const char* comment : {"#main settings", "#wildcard marks", "#clusters_preferences",
                              "#token_definitions using unicode classes"}) {
    EXPECT_EQ(lines[position(comment) - 1], "") << comment;
  }
  // Groups without a heading start after an empty line too.
  for (const char* key : {"show_full_path", "wordlist_range_type", "keyword_display_method",
                          "font_data_family"}) {
    EXPECT_EQ(lines[key_position(key) - 1], "") << key;
  }
  for (const auto& line : lines) {
    std::string key = line.substr(0, line.find(' '));
    // A list line in the default file would add its entry to the record loaded from it, whose
    // lists are expected to start empty.
    EXPECT_FALSE(key == "FILE" || key == "REF" || key == "WORD" || key == "CONTEXT" ||
                 key == "FILE_SEARCH")
        << line;
  }
}

// An empty string counts as a value: has is false for a new record, true after setting "", and
// false again after unset, while get returns "" in the first two states.
TEST(SettingsRecord, SetGetUnset) {
  Settings s;
  EXPECT_FALSE(s.has("search_term"));
  EXPECT_EQ(s.get("search_term"), "");
  s.set("search_term", "");
  EXPECT_TRUE(s.has("search_term"));
  s.set("search_term", "dog");
  EXPECT_EQ(s.get("search_term"), "dog");
  EXPECT_EQ(s.values[*setting_index("search_term")], "dog");
  s.unset("search_term");
  EXPECT_FALSE(s.has("search_term"));
}

// A key the file read did not hold reads as its default, while an explicitly empty value
// stays empty; so a short settings file never leaves a tool without, say, a range type.
TEST(SettingsRecord, SettingWithoutValueReadsAsItsDefault) {
  Settings s;
  EXPECT_EQ(s.get("wordlist_range_type"), "All");
  EXPECT_EQ(s.get("token_def"), "\\p{L}");
  // From here the setting has a value, though an empty one, and the default no longer shows
  // through.
  s.set("wordlist_range_type", "");
  EXPECT_EQ(s.get("wordlist_range_type"), "");
}

// One text is stored in two settings and read once as a number and once as a flag, so a row shows
// where the two readings differ.
struct InterpretCase {
  const char* value;  // nullptr: the setting has no value
  long number;
  bool flag;
};

// no_of_chars defaults to 50 (flag false); words_flag to 1 (flag true).
TEST(SettingsRecord, NumberAndFlagFallBackToTheDefaultFile) {
  // number takes whole numbers, with blanks around them or a plus sign, and otherwise gives 50; -3
  // is whole but outside the range. flag is true for 1 and false for other numbers, including
  // fractions: 5.5 gives 50 and false. Text that is no number, such as "12px", leaves the flag at
  // its default, true.
  const InterpretCase cases[] = {
      {"12", 12, false},      {"-3", 50, false},     {" 7 ", 7, false},    {"+4", 4, false},
      {"1", 1, true},         {"0", 0, false},       {"1.0", 50, true},    {"abc", 50, true},
      {"", 50, true},         {nullptr, 50, true},   {"12px", 50, true},   {"5.5", 50, false},
      {"99999999999999999999", 50, false},           {"nan", 50, true},    {"2", 2, false},
  };
  for (const auto& c : cases) {
    // A new record for each row, so the null case really reads two settings without a value.
    Settings s;
    if (c.value) {
      s.set("no_of_chars", c.value);
      s.set("words_flag", c.value);
    }
    const char* shown = c.value ? c.value : "(no value)";
    EXPECT_EQ(s.number("no_of_chars"), c.number) << shown;
    EXPECT_EQ(s.flag("words_flag"), c.flag) << shown;
  }
}

// A value outside the range of its control is taken like a non-number: the default
// file's value, and the record lists it as replaced.
TEST(SettingsRecord, NumbersOutsideTheirRangeFallBackToTheDefaultFile) {
  struct Case {
    const char* key;
    const char* value;
    long number;
  };
  // Rows on both sides of a limit pin it down: context_search_max_horizon keeps 1000 and replaces
  // 1001. A range can be more than two limits: zoom_scale keeps 1024 but replaces 3, which lies
  // between its default 1 and 1024. The largest values fit a 64-bit long, so they are refused by
  // the range and not by the conversion.
  const Case cases[] = {
      {"no_of_chars", "4611686018427387904", 50},   {"no_of_chars", "1000", 1000},
      {"no_of_chars", "1005", 50},                  {"no_of_chars", "52", 52},
      {"max_clusters_size", "100000", 2},           {"max_clusters_size", "100", 100},
      {"min_clusters_size", "0", 2},                {"clusters_min_freq", "101", 1},
      {"collocates_min_freq", "0", 1},              {"min_collocates_size", "-2147483648", -1},
      {"max_collocates_size", "1000000000", 1},     {"min_collocates_size", "-1000", -1000},
      {"context_search_min_horizon", "-4611686018427387904", 0},
      {"context_search_max_horizon", "1001", 0},    {"context_search_max_horizon", "1000", 1000},
      {"arrange1_position", "9223372036854775807", 0},
      {"zoom_scale", "3", 1},                       {"zoom_scale", "1024", 1024},
      {"zoom_scale", "2048", 1},                    {"font_data_size", "33", 12},
      {"font_file_size", "32", 32},                 {"tool_settings_index", "5", 0},
      {"conc_pane_kwic_frame_width", "-1", 450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    // Starts from the defaults, which lie within their ranges, so the changed setting is the one
    // entry that can be reported.
    Settings s = default_settings();
    s.set(c.key, c.value);
    EXPECT_EQ(s.number(c.key), c.number);
    auto replaced = replaced_numeric_settings(s);
    // Works because no refused value in the table equals its own fallback: 1005 against 50 means
    // replaced, 1000 against 1000 means kept. A new row must keep to this.
    const bool in_range = c.number == std::stol(c.value);
    // Also guards the access to replaced[0] below.
    ASSERT_EQ(replaced.size(), in_range ? 0u : 1u);
    if (!in_range) {
      EXPECT_EQ(replaced[0].key, c.key);
      EXPECT_EQ(replaced[0].value, c.value);
      EXPECT_EQ(replaced[0].used, c.number);
    }
  }
  // Non-numbers are listed too; settings without a range never are.
  Settings s = default_settings();
  s.set("font_search_size", "big");
  // This key has no range, so even a huge number goes unreported, just like the number stored as a
  // colour.
  s.set("no_of_cluster_words", "999999999");
  s.set("highlight_color", "12");
  auto replaced = replaced_numeric_settings(s);
  ASSERT_EQ(replaced.size(), 1u);
  EXPECT_EQ(replaced[0].key, "font_search_size");
  EXPECT_EQ(replaced[0].used, 12);
}

// A fallback that lay outside its own range would be no valid replacement, so the default of each
// ranged setting is tested against it.
TEST(SettingsRecord, EveryRangeBelongsToASettingAndHoldsItsDefault) {
  std::size_t ranged = 0;
  for (std::string_view key : setting_keys()) {
    auto range = setting_range(key);
    if (!range) continue;
    ++ranged;
    // std::stol throws when there is no number to convert, so a ranged setting with a non-numeric
    // default fails here too.
    EXPECT_TRUE(range->contains(std::stol(default_settings().get(key)))) << key;
  }
  // The loop goes through the known keys, so a range entered under a misspelt key would not be
  // reached and the count would fall short.
  EXPECT_EQ(ranged, 39u);
  EXPECT_FALSE(setting_range("no_such_key"));
  EXPECT_FALSE(setting_range("words_flag"));
  EXPECT_TRUE(replaced_numeric_settings(default_settings()).empty());
}

// The end of the fallback chain: the default itself is no number ("" and "blue"), so the result is
// 0 or false. The new record takes one step more, from no value to the default "blue" and then to
// 0.
TEST(SettingsRecord, DefaultRecordWithoutNumericValueGivesZero) {
  EXPECT_EQ(default_settings().number("search_term"), 0);
  EXPECT_FALSE(default_settings().flag("highlight_color"));
  Settings s;
  EXPECT_EQ(s.number("highlight_color"), 0);
}

TEST(SettingsValues, CopiesKnownKeysClearsMissingAndLeavesLists) {
  Settings s;
  s.set("case_flag", "1");
  s.set("regex_flag", "1");
  s.files = {"a.txt"};
  s.range_words = {"w"};
  // Holds two known keys, one of them with an empty value, and two names that are not settings.
  // FILE can get into a read map when it stands alone on a line.
  ReadSettings read = {{"case_flag", "0"}, {"search_term", ""}, {"no_such_key", "x"}, {"FILE", ""}};
  // Unlike the reader, which merges into its map, this call makes the record's values mirror the
  // map: regex_flag is absent from it and loses its value. The lists are left as they were.
  settings_values(read, s);
  EXPECT_EQ(s.get("case_flag"), "0");
  EXPECT_TRUE(s.has("search_term"));
  EXPECT_FALSE(s.has("regex_flag"));
  EXPECT_EQ(s.files, std::vector<std::string>{"a.txt"});
  EXPECT_EQ(s.range_words, std::set<std::string>{"w"});
  // Counting over the whole record shows that the two unknown names did not land in some other
  // setting; case_flag and search_term make up the 2.
  std::size_t with_value = 0;
  for (const auto& v : s.values) with_value += v.has_value();
  EXPECT_EQ(with_value, 2u);
}

}  // namespace
}  // namespace zindrel
