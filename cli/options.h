// The command line of zindrel-cli:
//   zindrel-cli [--settings FILE] [--set KEY=VALUE]... TOOL [--term TERM] [--ref PATH]...
//               [--sort] [--output FILE] [PATH]...
// Parsing only checks the shape of the line; whether a key names a setting is decided
// when the settings are built, because that needs the settings record.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace zindrel::cli {

enum class Tool { concordance, wordlist, keywords, clusters, ngrams, collocates };

struct Options {
  bool help = false;
  std::optional<std::string> settings_file;
  std::vector<std::pair<std::string, std::string>> sets;  // in command-line order
  Tool tool = Tool::concordance;
  std::optional<std::string> term;
  std::vector<std::string> refs;
  bool sort = false;
  std::optional<std::string> output;
  std::vector<std::string> paths;
};

// The options, or the text of the usage error (without the usage text itself).
Result<Options> parse_arguments(const std::vector<std::string>& args);

std::optional<Tool> tool_named(std::string_view name);
std::string_view tool_name(Tool tool);

// The text printed for --help and after a usage error.
std::string_view usage_text();

}  // namespace zindrel::cli
