// The settings record: the key table, the fast key lookup, the accessors with their
// fallback to the default settings file, and the copy from the read map.
#include "settings/settings.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/resources.h"
#include "settings/settings_file.h"

namespace zindrel {
namespace {

// Order and grouping of the default settings file.
constexpr std::array<std::string_view, kSettingCount> kKeys = {
    "font_encoding", "notebook_page", "search_term", "sort2_active", "sort3_active",
    "regex_flag", "words_flag", "case_flag", "ngrams_flag", "general_settings_index",
    "tool_settings_index", "arrange1_position_label", "arrange1_position",
    "arrange2_position_label", "arrange2_position", "arrange3_position_label",
    "arrange3_position", "zoom_scale", "no_of_chars", "highlight_color", "arrange_color",
    "arrange2_color", "arrange3_color", "zero_or_more_chars_wildcard",
    "zero_or_one_char_wildcard", "one_char_wildcard", "zero_or_one_word_wildcard",
    "one_word_wildcard", "or_wildcard", "show_full_path", "show_file_tags",
    "start_file_tag", "end_file_tag", "file_menu_show_dir_type", "wordlist_range_type",
    "wordlist_lemma_list_file", "wordlist_use_lemma_list", "wordlist_range_file",
    "keyword_display_method", "keyword_method", "keywords_threshold_display_value",
    "keywords_threshold", "show_conc_line_nos", "show_conc_kwic", "show_conc_file",
    "show_conc_case", "show_conc_arrange_chars", "show_conc_hide_kwic",
    "conc_pane_linenos_frame_width", "conc_pane_kwic_frame_width",
    "conc_pane_file_frame_width", "clusters_cluster_textypes_label",
    "clusters_cluster_textokens_label", "show_clusters_rank", "show_clusters_freq",
    "show_clusters_probs", "show_clusters_cluster", "show_clusters_convert_case",
    "show_clusters_case", "clusters_pane_rank_frame_width",
    "clusters_pane_freq_frame_width", "clusters_pane_probs_frame_width",
    "clusters_pane_cluster_frame_width", "clusters_ord_type", "clusters_display_invert",
    "clusters_display_term_on_left", "clusters_display_term_on_right",
    "no_of_cluster_words", "clusters_min_freq", "min_clusters_size", "max_clusters_size",
    "collocates_pane_rank_frame_width", "collocates_pane_freq_frame_width",
    "collocates_pane_freql_frame_width", "collocates_pane_freqr_frame_width",
    "collocates_pane_dist_frame_width", "collocates_pane_collocate_frame_width",
    "collocates_ord_type", "collocates_display_invert", "min_collocates_size",
    "min_collocates_size_label", "max_collocates_size", "max_collocates_size_label",
    "collocates_min_freq", "collocates_same_size", "show_collocates_rank",
    "show_collocates_freq", "show_collocates_freql", "show_collocates_freqr",
    "show_collocates_dist", "show_collocates_dist_stat_type", "show_collocates_collocate",
    "show_collocates_convert_case", "show_collocates_case", "show_words_rank",
    "show_words_freq", "show_words_word", "show_words_lemmas", "show_words_convert_case",
    "show_words_case", "show_words_invert", "words_pane_rank_frame_width",
    "words_pane_freq_frame_width", "words_pane_word_frame_width",
    "words_pane_lemmas_frame_width", "show_keywords_rank", "show_keywords_freq",
    "show_keywords_dist", "show_keywords_keyword", "show_keywords_convert_case",
    "show_keywords_case", "show_neg_keywords_type", "ref_corpus_loaded",
    "keywords_pane_rank_frame_width", "keywords_pane_freq_frame_width",
    "keywords_pane_dist_frame_width", "keywords_pane_keyword_frame_width",
    "keyword_ord_type", "keyword_display_invert", "use_file_search", "use_context_search",
    "context_search_min_horizon", "context_search_max_horizon", "font_data_family",
    "font_data_size", "font_data_weight", "font_data_slant", "font_data_underline",
    "font_data_overstrike", "font_search_family", "font_search_size", "font_search_weight",
    "font_search_slant", "font_search_underline", "font_search_overstrike",
    "font_file_family", "font_file_size", "font_file_weight", "font_file_slant",
    "font_file_underline", "font_file_overstrike", "font_stext", "Letter",
    "UppercaseLetter", "LowercaseLetter", "ModifierLetter", "OtherLetter", "Number",
    "DecimalNumber", "LetterNumber", "OtherNumber", "Punctuation", "ConnectorPunctuation",
    "DashPunctuation", "OpenPunctuation", "ClosePunctuation", "InitialPunctuation",
    "FinalPunctuation", "OtherPunctuation", "Symbol", "MathSymbol", "CurrencySymbol",
    "ModifierSymbol", "OtherSymbol", "Mark", "NonSpacingMark", "SpacingMark",
    "EnclosingMark", "Separator", "SpaceSeparator", "LineSeparator", "ParagraphSeparator",
    "user_defined", "user_defined_class", "token_def",
};

// (key, index) pairs sorted by key, for a binary-search lookup without allocation.
using IndexEntry = std::pair<std::string_view, std::size_t>;

// The table is built by the lambda on the first call and reused afterwards; the language makes
// that initialization run once even with several threads. The keys are views into the string
// literals of kKeys, so nothing is copied and they stay valid for the whole run. Pairs compare by
// key first, so sorting orders them for setting_index while each still carries its position in
// kKeys.
const std::array<IndexEntry, kSettingCount>& sorted_index() {
  static const std::array<IndexEntry, kSettingCount> index = [] {
    std::array<IndexEntry, kSettingCount> entries;
    for (std::size_t i = 0; i < kSettingCount; ++i) entries[i] = {kKeys[i], i};
    std::sort(entries.begin(), entries.end());
    return entries;
  }();
  return index;
}

// For callers that name a setting in code, where an unknown key is a programming error. The assert
// disappears when NDEBUG is defined, so the explicit abort is what then keeps an empty optional
// from being dereferenced and used as an array index. Text that may not be a key goes through
// setting_index instead.
std::size_t index_of(std::string_view key) {
  auto index = setting_index(key);
  assert(index && "not a settings key");
  if (!index) std::abort();
  return *index;
}

// Values are compared the way a script language compares numbers: blanks around the
// number are allowed, anything else makes the value unusable.
std::string_view trim_blanks(std::string_view text) {
  // Only spaces and tabs count as blanks. A line break stays in the text, so "12\n" later fails to
  // parse as a number.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<long> parse_integer(std::string_view text) {
  text = trim_blanks(text);
  // std::from_chars takes a leading minus but no leading plus, so the plus is dropped by hand. A
  // lone "+" becomes empty and is turned down by the next check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Requiring the parse to reach the end rejects trailing text: "12.5" stops at the point and
  // "12pt" at the p, so neither is read as 12. A number too large for a long sets ec and is
  // rejected too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> parse_real(std::string_view text) {
  text = trim_blanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // std::from_chars also reads "inf" and "nan" as doubles; the isfinite test makes those unusable
  // like any other non-number.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Settings::get returns a reference, so its last resort has to be an object that outlives the call
// rather than a temporary.
const std::string kEmpty;

// Positions, spans and horizons count words from the hit; no line or window comes near a
// thousand of them, and with this bound every sum of two of them stays far inside a long.
constexpr long kPositionBound = 1000;
constexpr long kPaneWidthMax = 10000;  // pixels
constexpr long kZoomMax = 1024;

struct RangeEntry {
  std::string_view key;
  SettingRange range;
};

constexpr SettingRange kPosition{-kPositionBound, kPositionBound};
constexpr SettingRange kPaneWidth{0, kPaneWidthMax};
constexpr SettingRange kFontSize{1, 32};
constexpr SettingRange kOneToHundred{1, 100};

// Sorted by key for a binary search.
constexpr RangeEntry kRanges[] = {
    {"arrange1_position", kPosition},
    {"arrange2_position", kPosition},
    {"arrange3_position", kPosition},
    {"clusters_min_freq", kOneToHundred},
    {"clusters_pane_cluster_frame_width", kPaneWidth},
    {"clusters_pane_freq_frame_width", kPaneWidth},
    {"clusters_pane_probs_frame_width", kPaneWidth},
    {"clusters_pane_rank_frame_width", kPaneWidth},
    {"collocates_min_freq", kOneToHundred},
    {"collocates_pane_collocate_frame_width", kPaneWidth},
    {"collocates_pane_dist_frame_width", kPaneWidth},
    {"collocates_pane_freq_frame_width", kPaneWidth},
    {"collocates_pane_freql_frame_width", kPaneWidth},
    {"collocates_pane_freqr_frame_width", kPaneWidth},
    {"collocates_pane_rank_frame_width", kPaneWidth},
    {"conc_pane_file_frame_width", kPaneWidth},
    {"conc_pane_kwic_frame_width", kPaneWidth},
    {"conc_pane_linenos_frame_width", kPaneWidth},
    {"context_search_max_horizon", kPosition},
    {"context_search_min_horizon", kPosition},
    {"font_data_size", kFontSize},
    {"font_file_size", kFontSize},
    {"font_search_size", kFontSize},
    {"general_settings_index", {0, 6}},
    {"keywords_pane_dist_frame_width", kPaneWidth},
    {"keywords_pane_freq_frame_width", kPaneWidth},
    {"keywords_pane_keyword_frame_width", kPaneWidth},
    {"keywords_pane_rank_frame_width", kPaneWidth},
    {"max_clusters_size", kOneToHundred},
    {"max_collocates_size", kPosition},
    {"min_clusters_size", kOneToHundred},
    {"min_collocates_size", kPosition},
    {"no_of_chars", {0, 1000, 5}},
    {"tool_settings_index", {0, 4}},
    {"words_pane_freq_frame_width", kPaneWidth},
    {"words_pane_lemmas_frame_width", kPaneWidth},
    {"words_pane_rank_frame_width", kPaneWidth},
    {"words_pane_word_frame_width", kPaneWidth},
    {"zoom_scale", {1, kZoomMax, 1, true}},
};

// setting_range searches this table by halves, so a row out of order could be missed and its
// setting would silently lose its limits. Checking the order at compile time stops the build
// instead.
static_assert(std::is_sorted(std::begin(kRanges), std::end(kRanges),
                             [](const RangeEntry& a, const RangeEntry& b) { return a.key < b.key; }));

// The value as the setting takes it, or nothing when it cannot.
std::optional<long> usable_number(std::string_view key, const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto integer = parse_integer(*value);
  if (!integer) return std::nullopt;
  // A key without a row in kRanges has no limits here: any whole number that fits a long is
  // accepted.
  if (auto range = setting_range(key); range && !range->contains(*integer)) return std::nullopt;
  return integer;
}

}  // namespace

// Both ends belong to the range, so a font size of 1 or 32 passes and 0 or 33 does not. Only min,
// max and powers_of_two are consulted here.
bool SettingRange::contains(long value) const {
  if (value < min || value > max) return false;
  // A power of two has a single bit set, so clearing its lowest set bit leaves zero: 64 & 63 is 0,
  // while 96 & 95 is 64 and is refused. The value > 0 test comes first because 0 would otherwise
  // pass, and because subtracting 1 from the smallest long would overflow.
  return !powers_of_two || (value > 0 && (value & (value - 1)) == 0);
}

// An empty result means that no limits are recorded for the key. Unlike index_of, this does not
// abort on a key that is not a setting; it gives the same empty result.
std::optional<SettingRange> setting_range(std::string_view key) {
  auto it = std::lower_bound(std::begin(kRanges), std::end(kRanges), key,
                             [](const RangeEntry& e, std::string_view k) { return e.key < k; });
  if (it == std::end(kRanges) || it->key != key) return std::nullopt;
  return it->range;
}

// Reports, in kKeys order, the stored values that number() passes over, each with the number used
// in its place. The record itself is not changed, so get() still returns the unusable text.
std::vector<ReplacedSetting> replaced_numeric_settings(const Settings& settings) {
  std::vector<ReplacedSetting> replaced;
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    const auto& value = settings.values[i];
    // Three kinds are skipped: absent values, which have no text to report; keys without a range,
    // which may hold text by design; and values that are usable as they stand.
    if (!value || !setting_range(kKeys[i]) || usable_number(kKeys[i], value)) continue;
    replaced.push_back({std::string(kKeys[i]), *value, default_settings().number(kKeys[i])});
  }
  return replaced;
}

const std::array<std::string_view, kSettingCount>& setting_keys() { return kKeys; }

std::optional<std::size_t> setting_index(std::string_view key) {
  const auto& index = sorted_index();
  auto it = std::lower_bound(index.begin(), index.end(), key,
                             [](const IndexEntry& e, std::string_view k) { return e.first < k; });
  // lower_bound gives the first key not less than the one sought, which may be a different key or
  // the end, so equality still has to be tested.
  if (it == index.end() || it->first != key) return std::nullopt;
  return it->second;
}

// Tells whether this record holds its own value, without looking at the defaults. A stored empty
// string counts as present.
bool Settings::has(std::string_view key) const { return values[index_of(key)].has_value(); }

// The reference points into this record, into the defaults or at kEmpty. A later set() or unset()
// of the same key can invalidate it, so copy the text if it must survive a change. Only an absent
// value falls back; a stored empty string is returned as it is.
const std::string& Settings::get(std::string_view key) const {
  const auto& value = values[index_of(key)];
  if (value) return *value;
  const Settings& defaults = default_settings();
  // Comparing addresses ends the recursion: the default record cannot fall back on itself. A copy
  // of the defaults has another address, so a key unset in the copy still finds its default.
  return this == &defaults ? kEmpty : defaults.get(key);
}

// Stores the text without checking it; limits are applied on reading. With "10000" set for
// font_file_size, get() returns "10000" while number() falls back to the default.
void Settings::set(std::string_view key, std::string value) {
  values[index_of(key)] = std::move(value);
}

void Settings::unset(std::string_view key) { values[index_of(key)].reset(); }

// True only for a number equal to 1, so "1", " 1 " and "1.0" are true, and "0" and "2" are false.
// Text that is no number, such as "yes", or an absent value takes the answer from the defaults,
// and false if they have none either.
bool Settings::flag(std::string_view key) const {
  const auto& value = values[index_of(key)];
  if (value) {
    if (auto real = parse_real(*value)) return *real == 1.0;
  }
  const Settings& defaults = default_settings();
  return this == &defaults ? false : defaults.flag(key);
}

// Absent, malformed and out-of-range values are treated alike: each falls back to the default
// record, whose own value passes the same test. Only when that fails too is the result 0.
long Settings::number(std::string_view key) const {
  if (auto integer = usable_number(key, values[index_of(key)])) return *integer;
  const Settings& defaults = default_settings();
  return this == &defaults ? 0 : defaults.number(key);
}

void settings_values(const ReadSettings& read, Settings& settings) {
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    auto it = read.find(kKeys[i]);
    if (it == read.end()) {
      // Clearing the slot matters when the record is reused: a key missing from the read map then
      // falls back to its default rather than keeping the previous value. Entries of the map that
      // are not in kKeys are never looked at.
      settings.values[i].reset();
    } else {
      settings.values[i] = it->second;
    }
  }
}

const Settings& default_settings() {
  // Built on first use and then shared. Nothing run inside this lambda may call
  // default_settings(), directly or through an accessor that falls back, because re-entering the
  // initialization of a static is undefined behaviour. settings_values is usable here because it
  // writes the slots directly.
  static const Settings defaults = [] {
    Settings settings;
    auto bytes = resource(kDefaultSettingsFileName);
    ReadSettings read;
    // A missing resource and a failed read are folded into one Status, so both end in the same
    // message and abort below.
    Status status = bytes ? read_in_settings_bytes(*bytes, read, settings)
                          : Status(Error{"missing resource"});
    if (!status) {
      // The file is compiled into the program, so this is a broken build.
      std::fprintf(stderr, "%s: %s\n", std::string(kDefaultSettingsFileName).c_str(),
                   status.error().c_str());
      std::abort();
    }
    settings_values(read, settings);
    return settings;
  }();
  return defaults;
}

}  // namespace zindrel
