#include "cli/options.h"

#include <array>

namespace zindrel::cli {
namespace {

constexpr std::array<std::pair<std::string_view, Tool>, 6> kTools{{
    {"concordance", Tool::concordance},
    {"wordlist", Tool::wordlist},
    {"keywords", Tool::keywords},
    {"clusters", Tool::clusters},
    {"ngrams", Tool::ngrams},
    {"collocates", Tool::collocates},
}};

Error usage_error(std::string text) { return Error{std::move(text)}; }

}  // namespace

std::optional<Tool> tool_named(std::string_view name) {
  for (const auto& [n, t] : kTools)
    if (n == name) return t;
  return std::nullopt;
}

std::string_view tool_name(Tool tool) {
  for (const auto& [n, t] : kTools)
    if (t == tool) return n;
  return "";
}

std::string_view usage_text() {
  return "Usage: zindrel-cli [--settings FILE] [--set KEY=VALUE]... TOOL [--term TERM]\n"
         "                   [--ref PATH]... [--sort] [--output FILE] [PATH]...\n"
         "\n"
         "Runs one Zindrel tool over a corpus and writes the rows that \"Save Output to\n"
         "Text File...\" writes after the same run, in the font_encoding of the settings.\n"
         "\n"
         "TOOL is one of: concordance, wordlist, keywords, clusters, ngrams, collocates\n"
         "(ngrams is clusters with ngrams_flag 1).\n"
         "\n"
         "  --settings FILE  read this settings file over the built-in defaults (its\n"
         "                   keys replace the defaults; the token definition is rebuilt\n"
         "                   from the class settings unless --set token_def is given)\n"
         "  --set KEY=VALUE  replace one setting by its settings-file key (may repeat);\n"
         "                   the list keys FILE, REF, WORD, CONTEXT and FILE_SEARCH\n"
         "                   add an entry to their list\n"
         "  --term TERM      the search term (default: the search_term setting)\n"
         "  --ref PATH       keywords: a reference corpus file or directory (may repeat;\n"
         "                   default: the REF entries of the settings file)\n"
         "  --sort           concordance: apply the KWIC sort before writing\n"
         "  --output FILE    write to FILE instead of standard output\n"
         "  --help           show this text\n"
         "\n"
         "PATHs are corpus files or directories; a directory adds its files of type\n"
         "file_menu_show_dir_type, sorted. Without PATHs the FILE entries of the settings\n"
         "file are the corpus.\n"
         "\n"
         "Exit status: 0 after a run, 1 when the run is refused, 2 on a usage error.\n";
}

Result<Options> parse_arguments(const std::vector<std::string>& args) {
  Options options;
  bool have_tool = false;
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg.size() < 2 || arg[0] != '-' || arg[1] != '-') {
      if (!options_ended && arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + arg);
      if (!have_tool) {
        auto tool = tool_named(arg);
        if (!tool) return usage_error("unknown tool \"" + arg + "\"");
        options.tool = *tool;
        have_tool = true;
      } else {
        options.paths.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    std::string name = arg;
    std::optional<std::string> inline_value;
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    auto flag = [&](bool& target) -> Status {
      if (inline_value) return usage_error(name + " takes no value");
      target = true;
      return {};
    };
    auto value = [&]() -> Result<std::string> {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) return usage_error(name + " needs a value");
      return args[++i];
    };
    if (name == "--help") {
      if (auto s = flag(options.help); !s) return Error{s.error()};
    } else if (name == "--sort") {
      if (auto s = flag(options.sort); !s) return Error{s.error()};
    } else if (name == "--settings" || name == "--term" || name == "--output" || name == "--ref" ||
               name == "--set") {
      auto v = value();
      if (!v) return Error{v.error()};
      if (name == "--settings") {
        options.settings_file = std::move(*v);
      } else if (name == "--term") {
        options.term = std::move(*v);
      } else if (name == "--output") {
        if (v->empty()) return usage_error("--output needs a file name");
        options.output = std::move(*v);
      } else if (name == "--ref") {
        options.refs.push_back(std::move(*v));
      } else {
        auto eq = v->find('=');
        if (eq == std::string::npos || eq == 0) return usage_error("--set needs KEY=VALUE, got \"" + *v + "\"");
        options.sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
      }
    } else {
      return usage_error("unknown option " + name);
    }
  }
  if (options.help) return options;
  if (!have_tool) return usage_error("no tool given");
  if (options.sort && options.tool != Tool::concordance) return usage_error("--sort applies to the concordance only");
  if (!options.refs.empty() && options.tool != Tool::keywords)
    return usage_error("--ref applies to keywords only");
  return options;
}

}  // namespace zindrel::cli
