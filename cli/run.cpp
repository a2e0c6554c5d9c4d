#include "cli/run.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/tools.h"
#include "corpus/corpus.h"
#include "corpus/encoding.h"
#include "corpus/text.h"
#include "corpus/tokenizer.h"
#include "output/save.h"
#include "search/advanced.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel::cli {
namespace {

// Class flags that select nothing would leave no words at all. As at the window's start-up,
// the token definition already in the settings is kept then, or the default one.
std::string empty_token_class_message(std::string_view kept) {
  return "The token class settings select no characters; the token definition " + std::string(kept) +
         " is used instead.\n";
}

// One line for a numeric setting whose value no tool can take, naming the setting.
std::string replaced_setting_message(const ReplacedSetting& r) {
  const SettingRange range = *setting_range(r.key);
  const std::string takes = range.powers_of_two
                                ? "1, 2, 4 ... " + std::to_string(range.max)
                                : std::to_string(range.min) + " to " + std::to_string(range.max);
  return "zindrel-cli: the setting " + r.key + " cannot take the value \"" + visible_text(r.value) + "\" (it takes " +
         takes + "); the default " + std::to_string(r.used) + " is used instead.\n";
}

bool is_list_key(std::string_view key) {
  return key == "FILE" || key == "REF" || key == "WORD" || key == "CONTEXT" || key == "FILE_SEARCH";
}

void add_list_entry(Settings& s, std::string_view key, std::string value) {
  if (key == "FILE") s.files.push_back(std::move(value));
  else if (key == "REF") s.ref_files.push_back(std::move(value));
  else if (key == "WORD") s.range_words.insert(std::move(value));
  else if (key == "CONTEXT") s.context_words.insert(std::move(value));
  else s.file_search.push_back(std::move(value));
}

// A directory adds its files as Open Dir does; anything else is taken as a file, so a
// file that cannot be read is reported by the reader during the run and skipped.
std::vector<std::string> gather_paths(const std::vector<std::string>& paths, const Settings& s, Messages& messages) {
  std::vector<std::string> files;
  for (std::string path : paths) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
      auto found = list_of_files_from_chosen_directory(path, s.get("file_menu_show_dir_type"));
      if (!found) {
        messages.warning(found.error());
        continue;
      }
      files.insert(files.end(), found->begin(), found->end());
    } else {
      files.push_back(std::move(path));
    }
  }
  return files;
}

bool uses_term(Tool tool) {
  return tool == Tool::concordance || tool == Tool::clusters || tool == Tool::collocates;
}

// Stateless encodings can be converted row block by row block, which keeps a large
// concordance from being held a second time as one encoded text.
bool can_encode_in_pieces(std::string_view encoding) {
  auto whole = encode_string_to_whatever("a\nb\n", encoding);
  auto first = encode_string_to_whatever("a\n", encoding);
  auto second = encode_string_to_whatever("b\n", encoding);
  if (!whole || !first || !second) return false;
  if (encoding.size() >= 8 && (encoding.substr(0, 8) == "iso-2022" || encoding.substr(0, 8) == "ISO-2022"))
    return false;
  return *whole == *first + *second;
}

Status stdout_failed() { return Error{std::string("writing to standard output failed: ") + std::strerror(errno)}; }

// One piece of rows to standard output in encoding: as it is when the encoding leaves it
// unchanged, converted otherwise.
Status put_encoded(std::FILE* out, std::string_view piece, std::string_view encoding) {
  std::optional<std::string> converted;
  if (!encodes_as_itself(piece, encoding)) {
    auto bytes = encode_string_to_whatever(piece, encoding);
    if (!bytes) return Error{bytes.error()};
    converted = std::move(bytes).value();
    piece = *converted;
  }
  if (!piece.empty() && std::fwrite(piece.data(), 1, piece.size(), out) != piece.size()) return stdout_failed();
  return {};
}

Status write_stdout(std::FILE* out, std::string_view text, std::string_view encoding) {
  // Where the encoding allows it, the text is converted in blocks of whole lines, so that
  // a large output is never held twice. Blocks stay under the allocator's mapping
  // threshold, so each one reuses the last one's memory.
  const std::size_t block = can_encode_in_pieces(encoding) ? (1u << 18) : text.size();
  std::size_t start = 0;
  do {
    std::size_t end = std::min(text.size(), start + block);
    if (end < text.size()) {
      std::size_t lf = text.find('\n', end);
      end = lf == std::string_view::npos ? text.size() : lf + 1;
    }
    if (auto s = put_encoded(out, text.substr(start, end - start), encoding); !s) return s;
    start = end;
  } while (start < text.size());
  if (std::fflush(out) != 0) return stdout_failed();
  return {};
}

// The rows as the tool hands them over: to standard output at once when they may be
// (the cluster listings, in an encoding that converts piece by piece), otherwise kept
// whole and written after the run, so that nothing is written for a refused run and a
// file is replaced in one go.
class OutputSink : public RowSink {
 public:
  OutputSink(std::FILE* out, std::string_view encoding, bool stream) : out_(out), encoding_(encoding), stream_(stream) {}

  void write(std::string_view rows) override {
    if (!stream_) {
      text_ += rows;
      return;
    }
    if (status_) status_ = put_encoded(out_, rows, encoding_);
  }

  Status finish(const std::optional<std::string>& path) {
    if (!stream_) return path ? write_text(*path, text_, encoding_) : write_stdout(out_, text_, encoding_);
    if (status_ && std::fflush(out_) != 0) status_ = stdout_failed();
    return status_;
  }

 private:
  std::FILE* out_;
  std::string encoding_;
  bool stream_;
  std::string text_;
  Status status_;
};

struct Invocation {
  ConsoleMessages& messages;
  std::FILE* err;

  int usage_error(const std::string& text) {
    std::string line = "zindrel-cli: " + text + "\n";
    std::fputs(line.c_str(), err);
    std::fputs(std::string(usage_text()).c_str(), err);
    return kExitUsage;
  }

  int refuse(std::string_view text) {
    messages.warning(text);
    return kExitRefused;
  }
};

}  // namespace

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool err_is_terminal) {
  Console console(err, err_is_terminal);
  ConsoleMessages messages(console);
  Invocation inv{messages, err};

  auto parsed = parse_arguments(args);
  if (!parsed) return inv.usage_error(parsed.error());
  const Options& options = *parsed;
  if (options.help) {
    std::fputs(std::string(usage_text()).c_str(), out);
    return std::fflush(out) == 0 ? kExitRun : kExitRefused;
  }

  // The defaults, with every setting and list entry that the named file holds. A key the
  // file lacks keeps its default instead of going empty, so a short file of a few keys
  // works (an empty wordlist_range_type, say, would count no word at all).
  Settings settings = load_default_settings_record();
  if (options.settings_file) {
    ReadSettings read;
    if (auto s = read_in_settings(*options.settings_file, read, settings); !s)
      return inv.usage_error("cannot use the settings file: " + s.error());
    for (const auto& [key, value] : read)
      if (setting_index(key)) settings.set(key, value);
  }
  bool token_def_set = false;
  for (const auto& [key, value] : options.sets) {
    if (is_list_key(key)) {
      add_list_entry(settings, key, value);
    } else if (setting_index(key)) {
      settings.set(key, value);
      token_def_set = token_def_set || key == "token_def";
    } else {
      return inv.usage_error("unknown setting key \"" + key + "\"");
    }
  }
  if (options.term) settings.set("search_term", *options.term);
  if (options.tool == Tool::clusters) settings.set("ngrams_flag", "0");
  if (options.tool == Tool::ngrams) settings.set("ngrams_flag", "1");
  if (!token_def_set) {
    std::string def = build_token_def(settings);
    if (def.empty()) {
      // The definition kept is one read from a file; one given with --set is checked with
      // the class below and refuses the run.
      if (auto refused = refuse_unusable_token_def(settings)) messages.warning(*refused);
      def = settings.get("token_def");
      if (def.empty()) def = default_settings().get("token_def");
      messages.warning(empty_token_class_message(def));
    }
    settings.set("token_def", std::move(def));
  }
  for (const ReplacedSetting& r : replaced_numeric_settings(settings)) messages.warning(replaced_setting_message(r));

  const std::string& encoding = settings.get("font_encoding");
  if (!encoding_available(encoding)) return inv.refuse(unknown_encoding_message(encoding));
  if (auto cls = token_class_for(settings); !cls) return inv.refuse(cls.error());

  if (!options.paths.empty()) settings.files = gather_paths(options.paths, settings, messages);
  if (!options.refs.empty()) settings.ref_files = gather_paths(options.refs, settings, messages);
  if (settings.files.empty()) return inv.refuse(kNoFilesMessage);
  if (options.tool == Tool::keywords && settings.ref_files.empty()) return inv.refuse(kNoReferenceFilesMessage);
  if (uses_term(options.tool) && list_term(settings, settings.get("search_term")).empty())
    return inv.refuse("zindrel-cli: no search term: give --term TERM or set search_term.\n");

  std::vector<std::size_t> phases{settings.files.size()};
  if (options.tool == Tool::keywords) phases.push_back(settings.ref_files.size());
  if (options.tool == Tool::collocates && settings.flag("show_collocates_dist")) phases.push_back(settings.files.size());
  console.set_phases(std::move(phases));
  ConsoleRunControl control(console);

  const bool stream = (options.tool == Tool::clusters || options.tool == Tool::ngrams) && !options.output &&
                      can_encode_in_pieces(encoding);
  OutputSink sink(out, encoding, stream);
  const bool ran = run_tool(options.tool, settings, options.sort, messages, control, sink);
  console.finish();
  if (!ran || messages.shown_any_of(refusal_messages())) return kExitRefused;

  Status written = sink.finish(options.output);
  if (!written) {
    messages.warning(written.error());
    return kExitRefused;
  }
  return kExitRun;
}

}  // namespace zindrel::cli
