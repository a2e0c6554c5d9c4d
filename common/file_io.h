// Whole-file reading and safe writing. Paths are file-system bytes.
#pragma once
#include <string>
#include <string_view>

#include "common/result.h"

namespace zindrel {

// The whole file as bytes; the error is the system's error text (strerror).
Result<std::string> read_whole_file(const std::string& path);

// Writes bytes to a temporary file beside path, flushes it and renames it over path, so a
// failure (disk full, no permission) never leaves a half-written file in place of the old
// one. The error is the system's error text.
Status write_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace zindrel
