// Save Output to Text File... beside zindrel-cli --output on Brown: the concordance of
// 'the', the word list and the keywords against the King James Bible, run in the window
// with the default settings and saved through the File menu in the default encoding; the
// zindrel-cli built beside this program runs the same tool over the same files with the
// window's exported settings, and again from its built-in defaults with the corpus
// directory and the term on its command line; each file is compared byte for byte with
// the window's.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

#include "bench/gui_bench.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "tools/concordance/concordance_tab.h"

extern char** environ;

using namespace zindrel;
using namespace zindrel::gui_bench;

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The zindrel-cli of this build: the one beside this program.
std::string cli_path() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path() / "zindrel-cli").string();
}

// Runs the program with args, its standard error to err; the exit status.
int run(const std::string& program, const std::vector<std::string>& args, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string bytes(std::size_t n) { return std::to_string(n) + " bytes"; }

// Where two texts part: the line number (from 1) and each one's line there.
std::string first_difference(const std::string& a, const std::string& b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  const std::size_t start = at == 0 ? 0 : a.rfind('\n', at - 1) + 1;  // npos + 1 is 0
  const long line = 1 + std::count(a.begin(), a.begin() + static_cast<long>(start), '\n');
  auto line_of = [start](const std::string& s) {
    if (start >= s.size()) return std::string("(end of file)");
    std::string l = s.substr(start, s.find('\n', start) - start);
    return l.size() > 120 ? l.substr(0, 120) + "..." : l;
  };
  return "line " + std::to_string(line) + ":\n      window:      " + line_of(a) + "\n      zindrel-cli: " + line_of(b);
}

struct Check {
  std::string label;  // what the row says was compared
  std::string page;   // the window's tab
  std::string tool;   // zindrel-cli's tool
  std::string term;
  std::vector<std::string> args;  // zindrel-cli's arguments after the tool, without settings
};

}  // namespace

ZINDREL_GUI_BENCH(savecheck_brown) {
  (void)shots;
  Bench b;
  ConcordanceTab::flash_ms = 1;
  // The default settings throughout, the encoding too.
  b.h.window.set_setting("font_encoding", default_settings().get("font_encoding"));
  b.corpus(files_of(data + "/brown"));
  b.h.state.settings.ref_files = {data + "/kjv.txt"};
  b.h.window.set_setting("ref_corpus_loaded", "1");
  const std::string cli = cli_path();
  std::printf("Save Output to Text File... beside zindrel-cli --output, Brown (%zu files), encoding %s\n",
              b.h.state.settings.files.size(), b.h.state.settings.get("font_encoding").c_str());
  const std::vector<Check> checks = {
      {"concordance of 'the'", "Conc", "concordance", "the", {"--term", "the", data + "/brown"}},
      {"word list", "Word", "wordlist", "", {data + "/brown"}},
      {"keywords against kjv.txt", "Keyword", "keywords", "", {"--ref", data + "/kjv.txt", data + "/brown"}},
  };
  int differing = 0;
  for (const Check& c : checks) {
    b.search(c.page, c.term);
    b.h.invoke(b.h.page(c.page).start);
    const std::size_t rows = b.h.window.pane_group(c.page)->model()->row_count();

    const std::string saved = b.h.dir + "/" + c.tool + "_window.txt";
    b.h.dialogs.clear();
    b.h.dialogs.answer_save(saved);
    double save = b.timed([&] { b.h.menu("Save Output to Text File..."); });
    for (const std::string& m : b.h.dialogs.messages()) std::printf("  the window said: %s", m.c_str());

    const std::string settings = b.h.dir + "/" + c.tool + ".zdl", out = b.h.dir + "/" + c.tool + "_cli.txt",
                      err = b.h.dir + "/" + c.tool + "_cli_err.txt";
    if (Status s = export_settings_file(settings, b.h.state.settings, b.h.window.raised_page()); !s) {
      std::printf("  the settings could not be exported: %s\n", s.error().c_str());
      ++differing;
      continue;
    }
    Clock::time_point t = Clock::now();
    const int status = run(cli, {"--settings", settings, c.tool, "--output", out}, err);
    const double cli_time = seconds_since(t);
    if (status != 0) std::printf("  zindrel-cli %s exited %d: %s", c.tool.c_str(), status, slurp(err).c_str());
    const std::string window_bytes = slurp(saved), cli_bytes = slurp(out);
    const bool same = status == 0 && window_bytes == cli_bytes;
    differing += !same;
    row("Save equals zindrel-cli, " + c.label + " (" + std::to_string(rows) + " rows):", same ? "yes" : "NO");
    row("  sizes: window, zindrel-cli", bytes(window_bytes.size()) + ", " + bytes(cli_bytes.size()));
    row("  times: Save, zindrel-cli run", secs(save) + ", " + secs(cli_time));
    if (!same && status == 0) std::printf("    first difference at %s\n", first_difference(window_bytes, cli_bytes).c_str());

    // The built-in defaults of zindrel-cli are the window's.
    std::vector<std::string> args = {c.tool};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"--output", out});
    const int plain_status = run(cli, args, err);
    if (plain_status != 0) std::printf("  zindrel-cli %s exited %d: %s", c.tool.c_str(), plain_status, slurp(err).c_str());
    const std::string plain_bytes = slurp(out);
    const bool plain_same = plain_status == 0 && window_bytes == plain_bytes;
    differing += !plain_same;
    row("  the same from zindrel-cli's defaults and command line:", plain_same ? "yes" : "NO");
    if (!plain_same && plain_status == 0)
      std::printf("    first difference at %s\n", first_difference(window_bytes, plain_bytes).c_str());
  }
  row("files that differ from the window's", std::to_string(differing));
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}
