// The checks made on the settings that the Global Settings dialog edits before they are
// taken into use: the wildcard marks, the tag marks, the token definition, the text
// encoding and the sizes of the three user fonts. Each check gives the message to show,
// so the window and zindrel-cli refuse the same values with the same words. Checks that
// need the toolkit (colour names, installed font families) stay with the dialog.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "common/result.h"
#include "settings/settings.h"

namespace zindrel {

inline constexpr std::string_view kEmptyWildcardMessage = "One or more of the wildcard entries is empty!\n";
inline constexpr std::string_view kSameWildcardsMessage = "Two or more of the wildcard entries are the same!\n";
inline constexpr std::string_view kNestedWildcardMessage =
    "One of the wildcard entries is part of another one!\nEach wildcard must be typed without the others.\n";
inline constexpr std::string_view kEmptyTagMessage =
    "The file tag start and end entries must not be empty while tags are hidden!\n";
inline constexpr std::string_view kNoTokenDefinitionMessage = "No token (word) definition has been created!\n";

// The six wildcard keys in the order of the settings.
const std::array<std::string_view, 6>& wildcard_keys();

// Refuses an empty mark, then two equal marks, then a mark that holds another one: the
// term compiler cuts marks out of the typed term one kind after another, so a mark inside
// another would split it (or give a term two readings).
Status check_wildcards(const Settings& settings);

// While tags are hidden (show_file_tags 0) both tag marks must hold something: with an
// empty one no tag could ever be found.
Status check_tag_marks(const Settings& settings);

// The token definition that the class settings build (build_token_def), or why it
// cannot be used: it selects nothing, or it is not a valid character class.
Result<std::string> checked_token_def(const Settings& settings);

// Refuses an encoding name that no converter provides, with the converter's message.
Status check_encoding(std::string_view encoding);

// The three fonts of the dialog, in its order.
struct UserFont {
  std::string_view prefix;       // settings key prefix, e.g. "font_data_"
  std::string_view named_font;   // e.g. "data_font"
  std::string_view description;  // e.g. "results data"
};
const std::array<UserFont, 3>& user_fonts();

// Every user font has a size its menu offers (setting_range: whole points from 1 to 32);
// a size without a value reads as the default and passes.
Status check_font_sizes(const Settings& settings);

}  // namespace zindrel
