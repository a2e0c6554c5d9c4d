#include "cli/run.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/checks.h"
#include "cli/console.h"
#include "cli/formats.h"
#include "cli/help.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/tools.h"
#include "common/file_io.h"
#include "common/parallel_files.h"
#include "corpus/corpus.h"
#include "corpus/encoding.h"
#include "corpus/text.h"
#include "corpus/tokenizer.h"
#include "output/save.h"
#include "search/advanced.h"
#include "search/pattern.h"
#include "search/search_term.h"
#include "settings/global_settings.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "tools/clusters/clusters.h"
#include "tools/collocates/collocates.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/lemma.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel::cli {
namespace {

// Class flags that select nothing would leave no words at all. As at the window's start-up,
// the token definition already in the settings is kept then, or the default one.
std::string empty_token_class_message(std::string_view kept) {
  return "The token class settings select no characters; the token definition " + std::string(kept) +
         " is used instead.\n";
}

// One line for a numeric setting read from a settings file whose value no tool can take,
// naming the setting.
std::string replaced_setting_message(const ReplacedSetting& r) {
  return "zindrel-cli: the setting " + r.key + " cannot take the value \"" + visible_text(r.value) + "\" (it takes " +
         range_text(*setting_range(r.key)) + "); the default " + std::to_string(r.used) + " is used instead.\n";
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

// Which of the paths name directories, as a lookup of each (following symbolic links)
// would tell. A shell's dir/*.txt gives many paths in one directory: the listing of that
// directory says of most of them, in a few reads, that they are no directory (a regular
// file, a FIFO, a device or a socket, which no lookup of that name can find to be one),
// rather than a lookup each. Every other path is looked up itself: one that is a directory
// or a symbolic link there, whose kind the listing does not give, that is not among the
// listing's first entries, or whose directory holds few of the paths.
std::vector<bool> directories_among(const std::vector<std::string>& paths) {
  constexpr std::size_t kListFrom = 16;
  std::vector<bool> no_directory(paths.size(), false);
  std::map<std::string_view, std::vector<std::size_t>> by_parent;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string_view path = paths[i];
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash + 1 == path.size()) continue;  // "" and "/"
    by_parent[slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash == 0 ? 1 : slash)]
        .push_back(i);
  }
  for (const auto& [parent, members] : by_parent) {
    if (members.size() < kListFrom) continue;
    std::map<std::string_view, std::vector<std::size_t>> wanted;
    for (std::size_t i : members) wanted[std::string_view(paths[i]).substr(paths[i].rfind('/') + 1)].push_back(i);
    DIR* dir = ::opendir(std::string(parent).c_str());
    if (dir == nullptr) continue;
    // A directory with many more entries than paths is not read to its end.
    std::size_t left = wanted.size();
    for (std::size_t budget = 4 * wanted.size() + 64; left > 0 && budget > 0; --budget) {
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      const auto found = wanted.find(entry->d_name);
      if (found == wanted.end()) continue;
      --left;
      const unsigned char type = entry->d_type;
      if (type == DT_REG || type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK)
        for (std::size_t i : found->second) no_directory[i] = true;
    }
    ::closedir(dir);
  }
  std::vector<bool> directory(paths.size(), false);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    struct stat st {};
    directory[i] = !no_directory[i] && ::stat(paths[i].c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return directory;
}

// A directory adds its files as Open Dir does; anything else is taken as a file, so a
// file that cannot be read is reported by the reader during the run and skipped.
std::vector<std::string> gather_paths(const std::vector<std::string>& given, const Settings& s, Messages& messages) {
  std::vector<std::string> paths;
  paths.reserve(given.size());
  for (std::string path : given) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    paths.push_back(std::move(path));
  }
  const std::vector<bool> directory = directories_among(paths);
  std::vector<std::string> files;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    if (directory[i]) {
      auto found = list_of_files_from_chosen_directory(path, s.get("file_menu_show_dir_type"));
      if (!found) {
        // "Directory contains no files of type ..." names no directory: say which.
        std::string text = found.error();
        const std::string_view unnamed = "Directory contains";
        if (text.compare(0, unnamed.size(), unnamed) == 0)
          text = "Directory " + shown_path(path, s.get("font_encoding")) + text.substr(9);
        messages.warning(text);
        continue;
      }
      files.insert(files.end(), found->begin(), found->end());
    } else {
      files.push_back(path);
    }
  }
  return files;
}

// The tools that search for a term; fileview takes one but shows the file without.
bool uses_term(Tool tool) {
  return tool == Tool::concordance || tool == Tool::plot || tool == Tool::clusters || tool == Tool::collocates;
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

// True when at least one of the files is a regular file that opens for reading.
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
constexpr std::string_view kNoReferenceReadableMessage =
    "zindrel-cli: none of the reference corpus files could be read; nothing is written.\n";
constexpr std::string_view kOutOfMemoryMessage =
    "zindrel-cli: the run was stopped: there is not enough memory for it.\n";
constexpr std::string_view kNoCorpusMessage = "no corpus files: give PATHs or FILE lines in the settings file";
constexpr std::string_view kNoTermMessage = "no search term: give --term TERM or set search_term";

// A message as one line: its line breaks become spaces.
std::string one_line(std::string_view text) {
  std::string s(text);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

// The line for a run that wrote no row.
std::string nothing_found_message(Tool tool, const Settings& settings, const std::string& file) {
  const std::string term = visible_text(list_term(settings, settings.get("search_term")));
  switch (tool) {
    case Tool::concordance:
    case Tool::plot: return "zindrel-cli: no hits of the search term \"" + term + "\".\n";
    case Tool::fileview: return "zindrel-cli: the file " + file + " holds no text.\n";
    case Tool::clusters: return "zindrel-cli: no clusters of the search term \"" + term + "\".\n";
    case Tool::ngrams: return "zindrel-cli: no n-grams found.\n";
    case Tool::collocates: return "zindrel-cli: no collocates of the search term \"" + term + "\".\n";
    case Tool::wordlist: return "zindrel-cli: the word list is empty: no word was found.\n";
    case Tool::keywords: return "zindrel-cli: no keywords found.\n";
  }
  return "zindrel-cli: nothing found.\n";
}

struct Invocation {
  ConsoleMessages& messages;
  std::FILE* err;

  // A usage or settings error: one line, and where to read more.
  int usage_error(std::string_view text) {
    const std::string line = "zindrel-cli: " + one_line(text) + "\n" + std::string(kTryHelp);
    std::fputs(line.c_str(), err);
    return kExitUsage;
  }
  // A settings error the engine words (an unknown encoding, an unusable token class).
  int settings_error(std::string_view text) {
    messages.warning(text);
    std::fputs(std::string(kTryHelp).c_str(), err);
    return kExitUsage;
  }
  int nothing(std::string_view text) {
    messages.warning(text);
    return kExitNothing;
  }
};

// Why the term of a run compiles to no pattern (the engine's message), or nothing when it
// compiles.
std::optional<std::string> term_problem(std::string_view term, const Settings& settings) {
  RecordingMessages said;
  std::optional<std::string> source = convert_to_regex3(list_term(settings, term), settings, said);
  if (source && !source->empty()) {
    Result<Pattern> pattern = Pattern::compile(*source);
    if (!pattern) said.warning(pattern.error());
  }
  if (said.entries.empty()) return std::nullopt;
  return said.entries.front().text;
}

int run_parsed(const Options& options, std::FILE* out, Console& console, ConsoleMessages& messages,
               Invocation& inv);

}  // namespace

int run_cli(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, bool err_is_terminal,
            bool out_is_terminal) {
  auto parsed = parse_arguments(args);
  const bool to_file = parsed && parsed->output.has_value();
  Console console(err, err_is_terminal && (to_file || !out_is_terminal));
  ConsoleMessages messages(console);
  Invocation inv{messages, err};
  if (!parsed) return inv.usage_error(parsed.error());
  const Options& options = *parsed;
  if (options.help) {
    const std::string_view help = options.tool ? tool_help(*options.tool) : general_help();
    if (std::fwrite(help.data(), 1, help.size(), out) == help.size() && std::fflush(out) == 0) return kExitRows;
    messages.warning(stdout_failed().error());
    return kExitNothing;
  }
  try {
    return run_parsed(options, out, console, messages, inv);
  } catch (const std::bad_alloc&) {
    // Whatever the run held is given back as the stack unwinds; an --output file that was
    // being written is removed with its writer, so the old one stays.
    console.finish();
    messages.warning(kOutOfMemoryMessage);
    return kExitNothing;
  }
}

namespace {

// The run after the command line is parsed: settings, corpus, the tool, the rows out.
int run_parsed(const Options& options, std::FILE* out, Console& console, ConsoleMessages& messages, Invocation& inv) {
  const Tool tool = *options.tool;
  set_default_jobs(options.jobs.value_or(0));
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
    } else if (!setting_index(key)) {
      return inv.usage_error("unknown setting key \"" + visible_text(key) + "\" in --set " + visible_text(key) + "=" +
                             visible_text(value));
    } else if (auto problem = set_value_problem(key, value)) {
      return inv.usage_error("--set " + key + "=" + visible_text(value) + ": " + *problem);
    } else {
      settings.set(key, value);
      token_def_set = token_def_set || key == "token_def";
    }
  }
  if (options.term) settings.set("search_term", *options.term);
  // --measures: the first measure is the tool's statistic, whose column is shown.
  if (!options.extra.measures.empty() && tool == Tool::collocates) {
    settings.set("show_collocates_dist", "1");
    settings.set("show_collocates_dist_stat_type",
                 std::string(collocate_measure_setting(*collocate_measure_named(options.extra.measures.front()))));
  }
  if (!options.extra.measures.empty() && tool == Tool::keywords) {
    const KeynessMeasure first = *keyness_measure_named(options.extra.measures.front());
    settings.set("show_keywords_dist", "1");
    settings.set("keyword_method", std::string(keyness_method(first)));
    settings.set("keyword_display_method", std::string(keyness_method_label(first)));
  }
  if (tool == Tool::clusters) settings.set("ngrams_flag", "0");
  if (tool == Tool::ngrams) settings.set("ngrams_flag", "1");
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
  if (!encoding_available(encoding)) return inv.settings_error(unknown_encoding_message(encoding));
  if (auto cls = token_class_for(settings); !cls) return inv.settings_error(cls.error());
  // Wildcard and tag marks that the window's Apply would refuse give a term two readings
  // or find no tag: refused here with the same words.
  if (Status marks = check_wildcards(settings); !marks) return inv.settings_error(marks.error());
  if (Status tags = check_tag_marks(settings); !tags) return inv.settings_error(tags.error());

  // The corpus, and what the tool needs besides.
  if (!options.paths.empty()) settings.files = gather_paths(options.paths, settings, messages);
  if (!options.refs.empty()) settings.ref_files = gather_paths(options.refs, settings, messages);
  if (options.paths.empty() && settings.files.empty()) return inv.usage_error(kNoCorpusMessage);
  if (settings.files.empty()) return inv.nothing(kNothingReadableMessage);
  if (tool == Tool::keywords && settings.ref_files.empty()) {
    if (!options.refs.empty()) return inv.nothing(kNoReferenceReadableMessage);
    return inv.usage_error(command_wording(kNoReferenceFilesMessage, messages.context));
  }
  const std::string& term = settings.get("search_term");
  messages.context.term = list_term(settings, term);
  if (uses_term(tool) && list_term(settings, term).empty()) return inv.usage_error(kNoTermMessage);
  if (uses_term(tool) || (tool == Tool::fileview && !term.empty())) {
    if (auto problem = term_problem(term, settings)) return inv.usage_error(command_wording(*problem, messages.context));
  }
  if (tool == Tool::clusters || tool == Tool::ngrams) {
    if (settings.get("clusters_ord_type") == "Sort by Prob" && !settings.flag("show_clusters_probs"))
      return inv.usage_error(command_wording(kSortByProbRefusal, messages.context));
  }
  if (tool == Tool::collocates && settings.get("collocates_ord_type") == "Sort by Stat" &&
      !settings.flag("show_collocates_dist"))
    return inv.usage_error(command_wording(kSortByStatRefusal, messages.context));
  const bool lemmas = settings.flag("wordlist_use_lemma_list") && !settings.get("wordlist_lemma_list_file").empty();
  messages.context.lemma_file = shown_path(settings.get("wordlist_lemma_list_file"), encoding);

  ToolRun run;
  run.tool = tool;
  run.sort = options.sort;
  run.order = options.order.value_or(WordListOrder::freq);
  run.extra = options.extra;
  std::vector<std::string> read_files = settings.files;
  if (tool == Tool::fileview) {
    const auto n = static_cast<std::size_t>(options.file_number.value_or(1));
    if (n > settings.files.size())
      return inv.usage_error("--file " + std::to_string(n) + ": the corpus has " + std::to_string(settings.files.size()) +
                             (settings.files.size() == 1 ? " file" : " files"));
    run.file = settings.files[n - 1];
    read_files = {run.file};
  }

  std::vector<std::size_t> phases{tool == Tool::fileview ? 1 : settings.files.size()};
  if (tool == Tool::keywords) phases.push_back(settings.ref_files.size());
  if (tool == Tool::collocates && settings.flag("show_collocates_dist")) phases.push_back(settings.files.size());
  console.set_phases(std::move(phases));
  ConsoleRunControl control(console);

  // With no file to read, the run only reports each file; nothing is written and an
  // --output file is left as it is.
  if (!any_file_readable(read_files)) {
    StringRowSink unused;
    TableWriter discard(table_layout(tool, settings, options.extra), options.format, false, unused);
    run_tool(run, settings, messages, control, discard);
    console.finish();
    return inv.nothing(kNothingReadableMessage);
  }
  std::optional<FileWriter> file;
  if (options.output) {
    auto opened = FileWriter::open(*options.output);
    if (!opened)
      return inv.nothing("zindrel-cli: couldn't open the file " + shown_path(*options.output, encoding) +
                         " for writing: " + opened.error() + "; nothing is written.\n");
    file.emplace(std::move(*opened));
    remove_on_interrupt(file->temporary());
  }
  // JSON is UTF-8 whatever the corpus encoding; the other formats are written as saved rows are.
  const std::string out_encoding = options.format == Format::jsonl ? std::string("utf8") : encoding;
  OutputSink sink(out, file ? &*file : nullptr, options.output.value_or(""), out_encoding);
  TableWriter table(table_layout(tool, settings, options.extra), options.format, options.header, sink);
  if (console.shows_progress()) table.on_rows([&console](std::uint64_t rows) { console.rows(rows); });
  const bool ran = run_tool(run, settings, messages, control, table);
  table.finish();
  console.finish();
  if (lemmas && messages.shown_any_of({kLemmaFileUnusableMessage, kNoLemmaFileMessage})) {
    std::fputs(std::string(kTryHelp).c_str(), inv.err);
    return kExitUsage;
  }
  if (!ran || messages.shown_any_of(refusal_messages())) return kExitNothing;
  if (!table.any_rows()) return inv.nothing(nothing_found_message(tool, settings, shown_path(run.file, encoding)));

  if (file) block_interrupts();
  Status written = sink.finish();
  if (!written) {
    messages.warning(written.error());
    return kExitNothing;
  }
  return kExitRows;
}

}  // namespace

}  // namespace zindrel::cli
