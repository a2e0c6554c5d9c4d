#include "cli/run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/console.h"
#include "cli/options.h"
#include "cli/tools.h"
#include "common/file_io.h"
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

Status stdout_failed() { return Error{std::string("writing to standard output failed: ") + std::strerror(errno)}; }

// The rows as the tool hands them over, to standard output or to the --output file (a
// FileWriter: through symbolic links, directly into a FIFO or device, otherwise a
// temporary file put in place only when the run has succeeded). In an encoding that
// converts piece by piece they are converted and written as they come, in blocks of whole
// lines, so a large listing is never held whole; otherwise (a byte-order mark, shift
// states) they are kept and converted as one text at the end.
class OutputSink : public RowSink {
 public:
  OutputSink(std::FILE* out, FileWriter* file, std::string path, std::string_view encoding)
      : out_(out), file_(file), path_(std::move(path)), encoding_(encoding), pieces_(encodes_in_pieces(encoding)) {}

  void write(std::string_view rows) override {
    if (!pieces_) {
      text_ += rows;
      return;
    }
    put_blocks(rows);
  }

  Status finish() {
    if (!pieces_) {
      auto bytes = encode_string_to_whatever(text_, encoding_);
      if (!bytes) return Error{bytes.error()};
      std::string().swap(text_);
      put(*bytes);
    }
    if (!status_) return status_;
    if (file_) {
      if (Status s = file_->commit(); !s) return Error{cannot_write_message(path_, encoding_, s.error())};
      return {};
    }
    if (std::fflush(out_) != 0) return stdout_failed();
    return {};
  }

 private:
  // Blocks stay under the allocator's mapping threshold, so each one reuses the last
  // one's memory.
  void put_blocks(std::string_view text) {
    constexpr std::size_t kBlock = 1u << 18;
    std::size_t start = 0;
    while (start < text.size() && status_) {
      std::size_t end = std::min(text.size(), start + kBlock);
      if (end < text.size()) {
        std::size_t lf = text.find('\n', end);
        end = lf == std::string_view::npos ? text.size() : lf + 1;
      }
      std::string_view piece = text.substr(start, end - start);
      if (encodes_as_itself(piece, encoding_)) {
        put(piece);
      } else if (auto bytes = encode_string_to_whatever(piece, encoding_)) {
        put(*bytes);
      } else {
        status_ = Error{bytes.error()};
      }
      start = end;
    }
  }

  void put(std::string_view bytes) {
    if (!status_ || bytes.empty()) return;
    if (file_) {
      if (Status s = file_->write(bytes); !s) status_ = Error{cannot_write_message(path_, encoding_, s.error())};
    } else if (std::fwrite(bytes.data(), 1, bytes.size(), out_) != bytes.size()) {
      status_ = stdout_failed();
    }
  }

  std::FILE* out_;
  FileWriter* file_;
  std::string path_;
  std::string encoding_;
  bool pieces_;
  std::string text_;
  Status status_;
};

// True when at least one of the corpus files is a regular file that opens for reading.
bool any_file_readable(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (regular) return true;
  }
  return false;
}

constexpr std::string_view kNothingReadableMessage =
    "zindrel-cli: none of the corpus files could be read; nothing is written.\n";
constexpr std::string_view kOutOfMemoryMessage =
    "zindrel-cli: the run was stopped: there is not enough memory for it.\n";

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

int run_parsed(const Options& options, std::FILE* out, Console& console, ConsoleMessages& messages,
               Invocation& inv);

}  // namespace

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool err_is_terminal) {
  Console console(err, err_is_terminal);
  ConsoleMessages messages(console);
  Invocation inv{messages, err};

  auto parsed = parse_arguments(args);
  if (!parsed) return inv.usage_error(parsed.error());
  const Options& options = *parsed;
  if (options.help) {
    const std::string_view usage = usage_text();
    if (std::fwrite(usage.data(), 1, usage.size(), out) == usage.size() && std::fflush(out) == 0) return kExitRun;
    messages.warning(stdout_failed().error());
    return kExitRefused;
  }
  try {
    return run_parsed(options, out, console, messages, inv);
  } catch (const std::bad_alloc&) {
    // Whatever the run held is given back as the stack unwinds; an --output file that was
    // being written is removed with its writer, so the old one stays.
    console.finish();
    messages.warning(kOutOfMemoryMessage);
    return kExitRefused;
  }
}

namespace {

// The run after the command line is parsed: settings, corpus, the tool, the rows out.
int run_parsed(const Options& options, std::FILE* out, Console& console, ConsoleMessages& messages, Invocation& inv) {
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

  // With no corpus file to read, the run only reports each file; nothing is written and
  // an --output file is left as it is.
  const bool readable = any_file_readable(settings.files);
  std::optional<FileWriter> file;
  if (options.output && readable) {
    auto opened = FileWriter::open(*options.output);
    if (!opened) return inv.refuse(kCannotOpenForWritingMessage);
    file.emplace(std::move(*opened));
  }
  OutputSink sink(out, file ? &*file : nullptr, options.output.value_or(""), encoding);
  StringRowSink unused;
  const bool ran = run_tool(options.tool, settings, options.sort, messages, control,
                            readable ? static_cast<RowSink&>(sink) : unused);
  console.finish();
  if (!readable) return inv.refuse(kNothingReadableMessage);
  if (!ran || messages.shown_any_of(refusal_messages())) return kExitRefused;

  Status written = sink.finish();
  if (!written) {
    messages.warning(written.error());
    return kExitRefused;
  }
  return kExitRun;
}

}  // namespace

}  // namespace zindrel::cli
