// The command line of zindrel-cli:
//   zindrel-cli [--settings FILE] [--set KEY=VALUE]... [-j N] TOOL [--term TERM] [--ref PATH]...
//               [--sort] [--order ORDER] [--file N] [--measures LIST] [--dispersion]
//               [--format FORMAT] [--header] [--output FILE] [PATH]...
//   zindrel-cli [TOOL] --help
// Parsing checks the shape of the line and every value that needs no settings (numbers,
// formats, orders); whether a --set key names a setting, and whether the setting can take
// its value, is decided when the settings are built.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace zindrel::cli {

enum class Tool { concordance, wordlist, keywords, clusters, ngrams, collocates, plot, fileview };

enum class Format { tsv, csv, jsonl };

// The three orders of the Word List tab's sort menu.
enum class WordListOrder { freq, word, word_end };

// --measures and --dispersion: the columns collocates, keywords and wordlist add.
struct ExtraColumns {
  // collocates: the short names of the measures (MI, T, LL, MI3, z, Dice, logDice);
  // keywords: their keyword_method values (LL, CHI, LogRatio, %DIFF, BIC, p). In the
  // order given; the first one is the statistic the tool scores, orders and cuts by.
  std::vector<std::string> measures;
  bool dispersion = false;  // wordlist: range, Juilland's D and DP
};

struct Options {
  bool help = false;          // --help: the general help, or the tool's when a tool is given
  std::optional<Tool> tool;   // always set when help is false
  std::optional<std::string> settings_file;
  std::vector<std::pair<std::string, std::string>> sets;  // in command-line order
  std::optional<std::string> term;
  std::vector<std::string> refs;
  bool sort = false;
  std::optional<WordListOrder> order;
  std::optional<long> file_number;  // fileview: the corpus file to show, from 1
  ExtraColumns extra;
  Format format = Format::tsv;
  bool header = false;
  std::optional<std::string> output;
  std::optional<unsigned> jobs;  // -j N, --jobs N: threads for the counting; every core when not given
  std::vector<std::string> paths;
};

// The options, or the text of the usage error (one line, without "zindrel-cli: ").
Result<Options> parse_arguments(const std::vector<std::string>& args);

std::optional<Tool> tool_named(std::string_view name);
std::string_view tool_name(Tool tool);
// Every tool in the order the help lists them.
const std::vector<Tool>& all_tools();

// The word-list order's name on the command line ("freq", "word", "word-end") and the
// entry of the tab's sort menu it stands for ("Sort by Freq" ...).
std::string_view word_order_menu_entry(WordListOrder order);

}  // namespace zindrel::cli
