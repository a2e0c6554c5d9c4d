// The settings record: the 175 named settings, keyed by their settings-file names, and
// the five lists (corpus files, reference files, range words, context words, search-term
// list). Every value is held as the text that was read and interpreted where it is used.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zindrel {

inline constexpr std::size_t kSettingCount = 175;

// The keys in the order and grouping of the default settings file.
const std::array<std::string_view, kSettingCount>& setting_keys();
// Position of a key in setting_keys(), or nothing for a key that names no setting.
std::optional<std::size_t> setting_index(std::string_view key);

// Key to value, filled while a settings file is read (later lines overwrite earlier ones).
using ReadSettings = std::map<std::string, std::string, std::less<>>;

struct Settings {
  // One slot per key of setting_keys(); an empty optional is a setting without a value.
  std::array<std::optional<std::string>, kSettingCount> values;

  std::vector<std::string> files;        // FILE: corpus file paths, file-system bytes
  std::vector<std::string> ref_files;    // REF: reference corpus file paths, bytes
  std::set<std::string> range_words;     // WORD: word-list range words (UTF-8)
  std::set<std::string> context_words;   // CONTEXT: context words (UTF-8)
  std::vector<std::string> file_search;  // FILE_SEARCH: search-term list entries (UTF-8)

  // Looking up a key that names no setting is a programming error (asserts).
  bool has(std::string_view key) const;
  // The value. A setting without a value (a key the file read did not hold) reads as its
  // value in the default settings file, so a short settings file never stops a tool; an
  // export still writes it as a key without value.
  const std::string& get(std::string_view key) const;
  void set(std::string_view key, std::string value);
  void unset(std::string_view key);

  // Interpretations. A missing or malformed value falls back to the value in the default
  // settings file, so a bad settings file never stops a tool.
  bool flag(std::string_view key) const;    // the value is numerically 1
  // Integer value. For a key with a range (setting_range) a value outside it counts as
  // malformed too, so no tool ever computes with a size or position its control cannot
  // offer.
  long number(std::string_view key) const;
};

// The values a numeric setting can take: the range its control offers (a spin box, the
// zoom buttons), or for positions and spans a bound that no real use reaches. Values off
// the step (a window size of 52) are taken; the step is what a spin box moves by.
struct SettingRange {
  long min = 0;
  long max = 0;
  long step = 1;
  bool powers_of_two = false;  // zoom_scale: 1, 2, 4 ...

  bool contains(long value) const;
};

// The range of a numeric setting, or nothing for a key that is not one (text, flags,
// no_of_cluster_words which no tool reads).
std::optional<SettingRange> setting_range(std::string_view key);

// A numeric setting whose value cannot be taken (not a whole number, or outside its
// range) and the value used in its place.
struct ReplacedSetting {
  std::string key;
  std::string value;  // as held
  long used = 0;      // the default settings file's value
};
// Every ranged setting of the record that holds such a value, in key-table order.
std::vector<ReplacedSetting> replaced_numeric_settings(const Settings& settings);

// Copies all 175 keys from the read map into the record; a key missing from the map
// leaves its setting without a value. The five lists are not touched.
void settings_values(const ReadSettings& read, Settings& settings);

// The record filled from the default settings file carried inside the program.
const Settings& default_settings();

}  // namespace zindrel
