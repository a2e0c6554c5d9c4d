// The values zindrel-cli takes for a setting given on the command line (--set): a number
// within the range its control offers, 0 or 1 for a switch, one of the entries of a menu.
// The window offers no other values; a settings file that holds one is read as the window
// reads it (the default is used and named).
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"

namespace zindrel::cli {

// Why the setting cannot take the value (e.g. "no_of_chars takes a whole number from 0
// to 1000"), or nothing when it can. key names a setting.
std::optional<std::string> set_value_problem(std::string_view key, std::string_view value);

// What a ranged numeric setting takes: "0 to 1000", or "1, 2, 4 ... 1024".
std::string range_text(const SettingRange& range);

}  // namespace zindrel::cli
