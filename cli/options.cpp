/*
 * Turns the argument list into an Options value, or into the text of one usage error. Small name
 * tables serve both the lookups and the wording of the errors. The parser walks the arguments once
 * from left to right, stopping at the first bad one, and stores what each gives. Checks that
 * depend on the tool wait until the walk is over, because options may stand before the tool's
 * name. Nothing here opens a file or looks at a setting.
 */
#include "cli/options.h"

#include <array>
#include <charconv>

#include "tools/collocates/measures.h"
#include "tools/keywords/keyness_measures.h"

namespace zindrel::cli {
namespace {

// The order of the rows is the order all_tools() returns. tool_named() and tool_name() read the
// same table in opposite directions, so a new Tool needs a row here, or it can't be chosen and its
// name comes back empty.
constexpr std::array<std::pair<std::string_view, Tool>, 8> kTools{{
    {"concordance", Tool::concordance},
    {"plot", Tool::plot},
    {"fileview", Tool::fileview},
    {"clusters", Tool::clusters},
    {"ngrams", Tool::ngrams},
    {"collocates", Tool::collocates},
    {"wordlist", Tool::wordlist},
    {"keywords", Tool::keywords},
}};

constexpr std::array<std::pair<std::string_view, Format>, 3> kFormats{{
    {"tsv", Format::tsv},
    {"csv", Format::csv},
    {"jsonl", Format::jsonl},
}};

constexpr std::array<std::pair<std::string_view, WordListOrder>, 3> kOrders{{
    {"freq", WordListOrder::freq},
    {"word", WordListOrder::word},
    {"word-end", WordListOrder::word_end},
}};

Error usage_error(std::string text) { return Error{std::move(text)}; }

// Joins the names for an error text, with "or" before the last: kFormats gives "tsv, csv or
// jsonl".
template <class T, std::size_t N>
std::string names_of(const std::array<std::pair<std::string_view, T>, N>& table) {
  std::string s;
  for (std::size_t i = 0; i < N; ++i) {
    if (i) s += i + 1 == N ? " or " : ", ";
    s += table[i].first;
  }
  return s;
}

// The match is exact, so case counts and abbreviations are not found.
template <class T, std::size_t N>
std::optional<T> find_named(const std::array<std::pair<std::string_view, T>, N>& table, std::string_view name) {
  for (const auto& [n, t] : table)
    if (n == name) return t;
  return std::nullopt;
}

// The measures of --measures for the tool, each by its canonical name, or the usage error.
Result<std::vector<std::string>> measures_for(Tool tool, std::string_view list) {
  std::vector<std::string> names;
  // Each pass cuts out one name between commas. With "MI,LL" the first comma is at 2, so the name
  // is "MI" and the next search starts at 3; no comma follows, so "LL" runs to the end and the
  // loop stops. An empty piece, as after a trailing comma, is looked up like any other name.
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    const std::string_view name = list.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
    if (tool == Tool::collocates) {
      auto m = collocate_measure_named(name);
      if (!m)
        return usage_error("--measures: \"" + std::string(name) +
                           "\" is no collocation measure (MI, T, LL, MI3, z, Dice or logDice)");
      // The canonical name is kept, not the user's spelling. run_parsed looks the first one up
      // again and uses the result unchecked, so what is stored must be a name that lookup knows.
      names.emplace_back(collocate_measure_short_name(*m));
    } else {
      // parse_arguments lets only collocates and keywords through, so this branch is keywords.
      auto m = keyness_measure_named(name);
      if (!m)
        return usage_error("--measures: \"" + std::string(name) +
                           "\" is no keyness measure (LL, CHI, LogRatio, %DIFF, BIC or p)");
      names.emplace_back(keyness_method(*m));
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  return names;
}

// A whole decimal number of 1 or more, nothing else (no sign, no spaces).
std::optional<long> positive_number(std::string_view text) {
  long n = 0;
  // from_chars would accept a leading minus, so the first character must be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Refuses a number too large for long, trailing characters as in "12x", and zero. Leading zeros
  // pass: "007" is 7.
  if (ec != std::errc() || end != text.data() + text.size() || n < 1) return std::nullopt;
  return n;
}

// More threads than this would only cost memory.
constexpr long kMostJobs = 1024;

std::string jobs_error(std::string_view option, std::string_view value) {
  return std::string(option) + " takes a number of jobs from 1 to " + std::to_string(kMostJobs) + ", not \"" +
         std::string(value) + "\"";
}

}  // namespace

std::optional<Tool> tool_named(std::string_view name) { return find_named(kTools, name); }

std::string_view tool_name(Tool tool) {
  for (const auto& [n, t] : kTools)
    if (t == tool) return n;
  return "";
}

const std::vector<Tool>& all_tools() {
  // Built on the first call and kept for the whole process, so the returned reference stays valid.
  static const std::vector<Tool> tools = [] {
    std::vector<Tool> v;
    for (const auto& entry : kTools) v.push_back(entry.second);
    return v;
  }();
  return tools;
}

std::string_view word_order_menu_entry(WordListOrder order) {
  switch (order) {
    case WordListOrder::freq: return "Sort by Freq";
    case WordListOrder::word: return "Sort by Word";
    case WordListOrder::word_end: return "Sort by Word End";
  }
  return "Sort by Freq";
}

Result<Options> parse_arguments(const std::vector<std::string>& args) {
  Options options;
  bool options_ended = false;
  std::optional<std::string> measures_text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // -j N and -jN, as make has them.
    if (!options_ended && arg.size() >= 2 && arg[0] == '-' && arg[1] == 'j') {
      // Everything after "-j" is the number: "-j8" gives "8", and a bare "-j" leaves it empty and
      // takes the next argument.
      std::string n = arg.substr(2);
      if (n.empty()) {
        if (i + 1 >= args.size()) return usage_error("-j needs a number of jobs");
        n = args[++i];
      }
      auto jobs = positive_number(n);
      if (!jobs || *jobs > kMostJobs) return usage_error(jobs_error("-j", n));
      options.jobs = static_cast<unsigned>(*jobs);
      continue;
    }
    if (options_ended || arg.size() < 2 || arg[0] != '-' || arg[1] != '-') {
      // A lone "-" is no option; it falls through and counts as a tool name or a path.
      if (!options_ended && arg.size() > 1 && arg[0] == '-') return usage_error("unknown option " + arg);
      // The first plain argument is the tool and the later ones are paths. This holds after "--"
      // too, which ends the options but does not choose a tool.
      if (!options.tool) {
        auto tool = tool_named(arg);
        if (!tool) return usage_error("unknown tool \"" + arg + "\"");
        options.tool = *tool;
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
    // Splits at the first "=" only, so "--set=KEY=VALUE" gives the name "--set" and the value
    // "KEY=VALUE". "--term=" gives an empty value, which differs from no value.
    if (auto eq = arg.find('='); eq != std::string::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
    auto flag = [&](bool& target) -> Status {
      if (inline_value) return usage_error(name + " takes no value");
      target = true;
      return {};
    };
    // Without an inline value the next argument is taken whatever it looks like, so "--term
    // --sort" searches for "--sort". Advancing i keeps the main loop from reading it again.
    auto value = [&]() -> Result<std::string> {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) return usage_error(name + " needs a value");
      return args[++i];
    };
    if (name == "--help" || name == "--sort" || name == "--header" || name == "--dispersion") {
      bool& target = name == "--help"         ? options.help
                     : name == "--sort"       ? options.sort
                     : name == "--dispersion" ? options.extra.dispersion
                                              : options.header;
      if (auto s = flag(target); !s) return Error{s.error()};
      continue;
    }
    // Names are checked before a value is fetched, so a misspelt option is reported as unknown
    // rather than as lacking its value.
    if (name != "--settings" && name != "--term" && name != "--output" && name != "--ref" && name != "--set" &&
        name != "--format" && name != "--order" && name != "--file" && name != "--measures" && name != "--jobs")
      return usage_error("unknown option " + name);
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
      // Repeated --ref and --set options add up; for the other options with a value, the last one
      // given wins.
      options.refs.push_back(std::move(*v));
    } else if (name == "--format") {
      auto format = find_named(kFormats, *v);
      if (!format) return usage_error("--format takes " + names_of(kFormats) + ", not \"" + *v + "\"");
      options.format = *format;
    } else if (name == "--order") {
      auto order = find_named(kOrders, *v);
      if (!order) return usage_error("--order takes " + names_of(kOrders) + ", not \"" + *v + "\"");
      options.order = *order;
    } else if (name == "--jobs") {
      auto jobs = positive_number(*v);
      if (!jobs || *jobs > kMostJobs) return usage_error(jobs_error("--jobs", *v));
      options.jobs = static_cast<unsigned>(*jobs);
    } else if (name == "--file") {
      auto n = positive_number(*v);
      if (!n) return usage_error("--file takes a file number (1 for the first corpus file), not \"" + *v + "\"");
      options.file_number = *n;
    } else if (name == "--measures") {
      // Checked against the tool's measures once the tool is known.
      measures_text = std::move(*v);
      // An empty list would otherwise reach measures_for as a single empty name.
      if (measures_text->empty()) return usage_error("--measures needs a list of measures, such as MI,LL");
    } else {
      auto eq = v->find('=');
      // The key must not be empty but the value may be: "KEY=" passes. Later equals signs belong
      // to the value, so "a=b=c" sets a to "b=c".
      if (eq == std::string::npos || eq == 0) return usage_error("--set needs KEY=VALUE, not \"" + *v + "\"");
      options.sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    }
  }
  // Help needs no tool and skips the checks below, though an error met during the walk has already
  // been returned.
  if (options.help) return options;
  if (!options.tool) return usage_error("no tool given");
  const Tool tool = *options.tool;
  auto only = [&](bool given, Tool allowed, std::string_view option) -> Status {
    if (given && tool != allowed)
      return usage_error(std::string(option) + " applies to the " + std::string(tool_name(allowed)) + " tool only");
    return {};
  };
  // When several options don't fit the tool, the first in this list is reported, not the first on
  // the command line.
  for (Status s : {only(options.sort, Tool::concordance, "--sort"), only(!options.refs.empty(), Tool::keywords, "--ref"),
                   only(options.order.has_value(), Tool::wordlist, "--order"),
                   only(options.file_number.has_value(), Tool::fileview, "--file"),
                   only(options.extra.dispersion, Tool::wordlist, "--dispersion")})
    if (!s) return Error{s.error()};
  if (measures_text) {
    if (tool != Tool::collocates && tool != Tool::keywords)
      return usage_error("--measures applies to the collocates and keywords tools only");
    auto names = measures_for(tool, *measures_text);
    if (!names) return Error{names.error()};
    options.extra.measures = std::move(*names);
  }
  if (options.header && options.format == Format::jsonl)
    return usage_error("--header does not go with --format jsonl, whose fields are named in every row");
  return options;
}

}  // namespace zindrel::cli
