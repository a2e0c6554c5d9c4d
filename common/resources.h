// The files of resources/ (default settings file, window icon, splash image), compiled
// into the program so that it runs from any working directory.
#pragma once
#include <optional>
#include <string_view>

namespace zindrel {

// The bytes of the resource file with this name, or nothing when there is none.
std::optional<std::string_view> resource(std::string_view name);

}  // namespace zindrel
