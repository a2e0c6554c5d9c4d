/*
 * Validates settings values and hands back either success or the message to show. The checks
 * change nothing and stop at the first problem found, so a user sees one message at a time. The
 * two tables give the keys and fonts that the loops here and the dialog both walk.
 */
#include "settings/global_settings.h"

#include "corpus/encoding.h"
#include "corpus/tokenizer.h"

namespace zindrel {

const std::array<std::string_view, 6>& wildcard_keys() {
  static constexpr std::array<std::string_view, 6> keys = {
      "zero_or_more_chars_wildcard", "zero_or_one_char_wildcard", "one_char_wildcard",
      "zero_or_one_word_wildcard",   "one_word_wildcard",         "or_wildcard"};
  return keys;
}

Status check_wildcards(const Settings& settings) {
  std::array<std::string_view, 6> marks;
  for (std::size_t i = 0; i < marks.size(); ++i) marks[i] = settings.get(wildcard_keys()[i]);
  // Empty marks must go first: find() of an empty string succeeds at 0, so the nesting test would
  // blame the wrong thing.
  for (std::string_view mark : marks)
    if (mark.empty()) return Error{std::string(kEmptyWildcardMessage)};
  for (std::size_t i = 0; i < marks.size(); ++i)
    for (std::size_t j = i + 1; j < marks.size(); ++j)
      if (marks[i] == marks[j]) return Error{std::string(kSameWildcardsMessage)};
  // Both orders of a pair are tried because holding is one-way: with "*" and "**" only the second
  // contains the first.
  for (std::size_t i = 0; i < marks.size(); ++i)
    for (std::size_t j = 0; j < marks.size(); ++j)
      if (i != j && marks[i].find(marks[j]) != std::string_view::npos)
        return Error{std::string(kNestedWildcardMessage)};
  return {};
}

Status check_tag_marks(const Settings& settings) {
  if (settings.number("show_file_tags") != 0) return {};
  if (settings.get("start_file_tag").empty() || settings.get("end_file_tag").empty())
    return Error{std::string(kEmptyTagMessage)};
  return {};
}

Result<std::string> checked_token_def(const Settings& settings) {
  std::string definition = build_token_def(settings);
  if (definition.empty()) return Error{std::string(kNoTokenDefinitionMessage)};
  // Compiled just to learn whether the class is valid; the caller gets the text, not the compiled
  // class.
  Result<TokenClass> compiled = TokenClass::compile(definition);
  if (!compiled) return Error{compiled.error()};
  return definition;
}

Status check_encoding(std::string_view encoding) {
  if (!encoding_available(encoding)) return Error{unknown_encoding_message(encoding)};
  return {};
}

const std::array<UserFont, 3>& user_fonts() {
  static constexpr std::array<UserFont, 3> fonts = {{
      {"font_file_", "file_font", "file data"},
      {"font_data_", "data_font", "results data"},
      {"font_search_", "search_font", "entry data"},
  }};
  return fonts;
}

Status check_font_sizes(const Settings& settings) {
  for (const ReplacedSetting& bad : replaced_numeric_settings(settings))
    for (const UserFont& font : user_fonts())
      if (bad.key == std::string(font.prefix) + "size") {
        // The key is one of the three size keys here, and each must have a range for this
        // dereference.
        SettingRange range = *setting_range(bad.key);
        return Error{"The size \"" + bad.value + "\" of the font for " + std::string(font.description) +
                     " is not a whole number from " + std::to_string(range.min) + " to " + std::to_string(range.max) +
                     "!\n"};
      }
  return {};
}

}  // namespace zindrel
