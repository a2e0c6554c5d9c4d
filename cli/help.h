// The help of zindrel-cli: the general text (every option, the tools with one line each,
// the exit status) and one text per tool (what it computes, its columns in order and the
// settings that change it).
#pragma once
#include <string>
#include <string_view>

#include "cli/options.h"

namespace zindrel::cli {

std::string_view general_help();
std::string_view tool_help(Tool tool);
// The line after a usage or settings error.
inline constexpr std::string_view kTryHelp = "Try 'zindrel-cli --help'.\n";

}  // namespace zindrel::cli
