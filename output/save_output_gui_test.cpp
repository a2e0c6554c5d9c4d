// "Save Output to Text File..." in the real window: what each tab writes, in which
// encoding, and that it is byte for byte what zindrel-cli writes for the same corpus,
// settings and tool; and that a save that fails says so and leaves the old file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "app/gui_harness.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "common/file_io.h"
#include "common/test_support.h"
#include "corpus/encoding.h"
#include "output/save_output_window.h"
#include "settings/settings_file.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/fileview/fileview_tab.h"
#include "tools/wordlist/lemma.h"

extern char** environ;

namespace zindrel {
namespace {

using test_support::slurp;

const std::string kCli = ZINDREL_BINARY_DIR "/zindrel-cli";

// Runs zindrel-cli with args; its rows go to out. The exit status.
int run_cli(const std::vector<std::string>& args, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(kCli.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, kCli.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class SaveOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ConcordanceTab::flash_ms = 1;
    h.start();
    set("font_encoding", "utf8");
  }
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }

  void set(const std::string& key, const std::string& value) { h.window.set_setting(key, value); }
  // A corpus file whose text is given in UTF-8 and stored in the current font_encoding.
  std::string add_file(const std::string& name, const std::string& text) {
    auto bytes = encode_string_to_whatever(text, h.state.settings.get("font_encoding"));
    EXPECT_TRUE(bytes.ok());
    const std::string path = h.dir + "/" + name;
    write_file(path, *bytes);
    h.state.settings.files.push_back(path);
    h.window.show_files_list();
    return path;
  }
  void run(const std::string& page, const std::string& term) {
    h.window.raise_page(page);
    h.set_entry(h.page(page).entry, term);
    h.invoke(h.page(page).start);
  }
  // Saves the raised tab through the File menu to path; the messages shown.
  std::vector<std::string> save_to(const std::string& path) {
    h.dialogs.clear();
    h.dialogs.answer_save(path);
    h.menu("Save Output to Text File...");
    return h.dialogs.messages();
  }
  // What zindrel-cli writes for tool with the window's settings (and its corpus).
  std::string cli_rows(const std::string& tool, const std::vector<std::string>& extra = {}) {
    const std::string settings = h.dir + "/cli_settings.zdl", out = h.dir + "/cli_out.txt";
    EXPECT_TRUE(export_settings_file(settings, h.state.settings, h.window.raised_page()).ok());
    std::vector<std::string> args = {"--settings", settings, tool, "--output", out};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(run_cli(args, h.dir + "/cli_err.txt"), 0) << slurp(h.dir + "/cli_err.txt");
    return slurp(out);
  }
  PaneGroup& panes(const std::string& page) { return *h.window.pane_group(page); }
  GuiHarness h;
};

TEST_F(SaveOutputTest, DialogIsOwnedByTheWindowWithTheResultsNameAndFileTypes) {
  h.dialogs.answer_save(std::nullopt);
  h.menu("Save Output to Text File...");
  ASSERT_EQ(h.dialogs.requests.size(), 1u);
  const auto& req = h.dialogs.requests.front();
  EXPECT_EQ(req.kind, "save");
  EXPECT_EQ(req.text, "zindrel_results.txt");
  EXPECT_EQ(req.default_extension, ".txt");
  EXPECT_EQ(req.parent, kMainWindow);
  std::vector<std::pair<std::string, std::vector<std::string>>> types;
  for (const FileType& t : req.types) types.emplace_back(t.label, t.patterns);
  EXPECT_EQ(types, (std::vector<std::pair<std::string, std::vector<std::string>>>{{"Text Files", {".txt", ".text"}},
                                                                                  {"HTML Files", {".html", ".htm"}},
                                                                                  {"XML Files", {".xml"}},
                                                                                  {"Zindrel Files", {".zdl"}},
                                                                                  {"All Files", {"*"}}}));
  // Cancelled: nothing is written and nothing is said.
  EXPECT_TRUE(h.dialogs.messages().empty());
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/zindrel_results.txt"));
}

TEST_F(SaveOutputTest, PlotCannotBeSavedAndAsksForNoFile) {
  add_file("a.txt", "the cat");
  run("Plot", "the");
  h.dialogs.clear();
  h.key(h.page("Plot").entry, "Control-s");
  ASSERT_EQ(h.dialogs.requests.size(), 1u);
  EXPECT_EQ(h.dialogs.requests[0].kind, "message");
  EXPECT_EQ(h.dialogs.requests[0].icon, MessageIcon::info);
  EXPECT_EQ(h.dialogs.requests[0].text, "The plot display cannot be saved in the current version of Zindrel");
}

// The concordance rows with every pane layout and in three encodings (one a byte-order
// free UTF-16, one Shift JIS), unsorted and sorted: the window writes what zindrel-cli
// writes, byte for byte.
TEST_F(SaveOutputTest, ConcordanceRowsAreTheBatchCommandsInEveryLayoutAndEncoding) {
  struct Case {
    std::string encoding;
    std::string shown;  // show_conc_line_nos, show_conc_kwic, show_conc_file
    bool sort;
  };
  const std::vector<Case> cases = {
      {"utf8", "111", false}, {"utf8", "011", false},     {"utf8", "101", true},     {"utf8", "100", false},
      {"utf8", "000", false}, {"UTF-16LE", "111", false}, {"UTF-16LE", "110", true}, {"shiftjis", "111", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.encoding + " " + c.shown + (c.sort ? " sorted" : ""));
    h.state.settings.files.clear();
    set("font_encoding", c.encoding);
    set("no_of_chars", "12");
    add_file("a.txt", "The caf\xC3\xA9 sat on the mat.\n\xE6\x97\xA5\xE6\x9C\xAC the end\n");
    add_file("b.txt", "nothing here");
    add_file("c.txt", "Under the tree, the dog\tslept.");
    set("show_conc_line_nos", c.shown.substr(0, 1));
    set("show_conc_kwic", c.shown.substr(1, 1));
    set("show_conc_file", c.shown.substr(2, 1));
    h.window.initialize({"Conc Panes"});
    run("Conc", "the");
    ASSERT_EQ(h.state.results.concordance.rows.size(), 5u);
    if (c.sort) {
      auto& tab = *dynamic_cast<ConcordanceTab*>(h.window.tool_page("Conc"));
      h.tk().call({tab.level_box(1), "invoke", "buttonup"});
      h.invoke(h.page("Conc").sort);
    }
    const std::string saved = h.dir + "/saved.txt";
    EXPECT_TRUE(save_to(saved).empty());
    const std::string bytes = slurp(saved);
    EXPECT_EQ(bytes, cli_rows("concordance", c.sort ? std::vector<std::string>{"--sort"} : std::vector<std::string>{}));
    auto text = decode_string_to_utf(bytes, c.encoding);
    ASSERT_TRUE(text.ok());
    // One row per hit; tabs between shown cells only.
    const std::size_t cells = static_cast<std::size_t>(std::count(c.shown.begin(), c.shown.end(), '1'));
    std::size_t rows = 0, tabs = 0;
    for (char ch : *text) {
      rows += ch == '\n';
      tabs += ch == '\t';
    }
    EXPECT_EQ(rows, 5u);
    // The c.txt line of "the tree" holds a tab of its own when the KWIC pane is shown.
    const std::size_t inside = c.shown[1] == '1' ? 1 : 0;
    EXPECT_EQ(tabs, 5 * (cells > 0 ? cells - 1 : 0) + inside);
  }
  set("show_conc_line_nos", "1");
  set("show_conc_kwic", "1");
  set("show_conc_file", "1");
}

// Every tool's rows, with panes shown and hidden, in UTF-8 and in Shift JIS: the window
// writes what zindrel-cli writes for the same corpus and settings, byte for byte.
TEST_F(SaveOutputTest, EveryToolSavesTheRowsOfTheBatchCommand) {
  struct Case {
    std::string page, tool, term;
    std::vector<std::pair<std::string, std::string>> settings;
    std::string panes;  // the pane layout to apply after the settings
  };
  const std::vector<Case> cases = {
      {"Conc", "concordance", "the", {{"no_of_chars", "20"}}, ""},
      {"Clusters", "clusters", "the", {}, ""},
      {"Clusters", "clusters", "the",
       {{"show_clusters_probs", "1"}, {"show_clusters_rank", "0"}, {"clusters_ord_type", "Sort by Word"}},
       "Clusters Panes"},
      {"Clusters", "ngrams", "", {{"ngrams_flag", "1"}, {"min_clusters_size", "2"}, {"max_clusters_size", "3"}}, ""},
      {"Collocates", "collocates", "the", {}, ""},
      {"Collocates", "collocates", "the",
       {{"show_collocates_dist", "1"}, {"show_collocates_freql", "0"}, {"collocates_ord_type", "Sort by Stat"}},
       "Collocates Panes"},
      {"Collocates", "collocates", "the",
       {{"show_collocates_dist", "1"}, {"show_collocates_dist_stat_type", "T-Score"}, {"collocates_display_invert", "1"}},
       "Collocates Panes"},
      {"Word", "wordlist", "", {}, ""},
      {"Word", "wordlist", "", {{"show_words_freq", "0"}, {"show_words_invert", "1"}}, "Words Panes"},
      {"Word", "wordlist", "", {{"wordlist_use_lemma_list", "1"}, {"show_words_rank", "0"}}, "Words Panes"},
      {"Keyword", "keywords", "", {{"keywords_threshold", "ALL"}, {"show_neg_keywords_type", "1"}}, ""},
      {"Keyword", "keywords", "",
       {{"keyword_method", "CHI"}, {"show_keywords_rank", "0"}, {"keyword_ord_type", "Sort by Keyword End"}},
       "Keywords Panes"},
  };
  const std::string lemmas = h.dir + "/lemmas.txt", reference = h.dir + "/ref.txt";
  write_file(lemmas, "sit -> sat sits\ncat -> cats\n");
  h.window.set_setting("wordlist_lemma_list_file", lemmas);
  for (const std::string encoding : {"utf8", "shiftjis"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(encoding + " " + c.tool + " " + c.panes);
      ASSERT_NE(h.window.tool_page(c.page), nullptr);
      h.window.clear_all_tools();
      h.state.settings.files.clear();
      set("font_encoding", encoding);
      add_file("a.txt", "The cat sat on the mat. The caf\xC3\xA9 by the sea, the cat and the dog.\n");
      add_file("b.txt", "On the mat the dog sat; \xE6\x97\xA5\xE6\x9C\xAC the cat sat on the mat.\n");
      std::vector<std::pair<std::string, std::string>> before;
      for (const auto& [key, value] : c.settings) {
        before.emplace_back(key, h.state.settings.get(key));
        set(key, value);
      }
      h.state.settings.ref_files.clear();
      if (c.page == "Keyword") {
        write_file(reference, *encode_string_to_whatever("the sea and the dog; a cup of tea, the end. On the way.\n", encoding));
        h.state.settings.ref_files = {reference};
      }
      clear_lemma_list(h.state.results.lemmas);
      if (h.state.settings.flag("wordlist_use_lemma_list")) {
        ASSERT_TRUE(load_lemma_list(h.state.settings, h.state.results.lemmas, h.window.messages()));
      }
      if (!c.panes.empty()) h.window.initialize({c.panes});
      run(c.page, c.term);
      ASSERT_GT(h.window.pane_group(c.page)->model()->row_count(), 2u);
      const std::string saved = h.dir + "/saved.txt";
      EXPECT_TRUE(save_to(saved).empty());
      EXPECT_EQ(slurp(saved), cli_rows(c.tool));
      for (const auto& [key, value] : before) set(key, value);
      clear_lemma_list(h.state.results.lemmas);
      if (!c.panes.empty()) h.window.initialize({c.panes});
    }
  }
}

TEST_F(SaveOutputTest, ConcordanceRowsAsShownWithTheirTabs) {
  set("no_of_chars", "4");
  add_file("a.txt", "a cat and the caf\xC3\xA9 cat.");
  run("Conc", "cat");
  const std::string saved = h.dir + "/rows.txt";
  EXPECT_TRUE(save_to(saved).empty());
  EXPECT_EQ(slurp(saved), "1\t  a cat and\ta.txt\n2\taf\xC3\xA9 cat.   \ta.txt\n");
  // After deleting a row the file holds the rows left, with their old numbers.
  h.click_text_line(panes("Conc").texts()[0], 1, "Control");
  h.key(panes("Conc").texts()[0], "Delete");
  EXPECT_TRUE(save_to(saved).empty());
  EXPECT_EQ(slurp(saved), "2\taf\xC3\xA9 cat.   \ta.txt\n");
}

TEST_F(SaveOutputTest, FileViewWritesItsLinesAndDropsTrailingEmptyOnes) {
  set("font_encoding", "iso-8859-1");
  const std::string path = add_file("v.txt", "first caf\xC3\xA9\n\nthird\r\n\n\n");
  h.window.raise_page("ViewFile");
  dynamic_cast<FileViewTab*>(h.window.tool_page("ViewFile"))->view("third", path);
  const std::string saved = h.dir + "/view.txt";
  EXPECT_TRUE(save_to(saved).empty());
  EXPECT_EQ(slurp(saved), "first caf\xE9\n\nthird\r\n");
  // An empty view writes an empty file.
  h.window.clear_tool("ViewFile", true);
  EXPECT_TRUE(save_to(saved).empty());
  EXPECT_EQ(slurp(saved), "");
}

// Failures never report success and never touch an earlier file: a target under a
// "directory" that is a file, or in a directory the system will not write into, cannot be
// created, and the message names the file and the reason on a line of its own; a disk
// that fills up while the rows are written is named with the file (the failures are
// injected, since permissions do not stop root).
TEST_F(SaveOutputTest, FailedSaveSaysSoAndKeepsTheOldFile) {
  add_file("a.txt", "the cat and the dog");
  run("Conc", "the");
  const std::string plain = h.dir + "/plain.txt";
  write_file(plain, "a file, not a directory\n");
  EXPECT_EQ(save_to(plain + "/out.txt"),
            (std::vector<std::string>{"Couldn't open the file for writing!\n" + plain + "/out.txt: Not a directory\n"}));
  EXPECT_EQ(slurp(plain), "a file, not a directory\n");
  {
    auto denied = ScopedWriteFault::at_open(EACCES);
    EXPECT_EQ(save_to(h.dir + "/new.txt"),
              (std::vector<std::string>{"Couldn't open the file for writing!\n" + h.dir + "/new.txt: Permission denied\n"}));
  }
  EXPECT_FALSE(std::filesystem::exists(h.dir + "/new.txt"));

  const std::string old = h.dir + "/old.txt";
  write_file(old, "earlier results\n");
  std::vector<std::string> shown;
  {
    auto full = ScopedWriteFault::after_bytes(10, ENOSPC);
    shown = save_to(old);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"Couldn't write the file " + old + ": No space left on device.\n"}));
  EXPECT_EQ(slurp(old), "earlier results\n");
  for (const auto& e : std::filesystem::directory_iterator(h.dir))
    EXPECT_EQ(e.path().filename().string().find(".zindrel-tmp"), std::string::npos) << e.path();
  EXPECT_FALSE(h.busy(kMainWindow));
  // And the same save goes through once the disk has room.
  EXPECT_TRUE(save_to(old).empty());
  EXPECT_EQ(slurp(old).substr(0, 2), "1\t");
}

// While the rows are written the window keeps drawing but takes no input: the busy
// cursor covers it and keys go nowhere; afterwards input comes back where it was.
TEST_F(SaveOutputTest, InputIsHeldWhileWritingAndGivenBack) {
  add_file("a.txt", "the cat and the dog");
  run("Conc", "the");
  const std::string kwic = panes("Conc").texts()[1];
  h.tk().call({"focus", "-force", kwic});
  h.update();
  bool held = false, keys_ignored = false;
  h.dialogs.answer_save(h.dir + "/x.txt");
  // The first slice of rows lets the window handle events: look then.
  h.tk().command("zdl::test_peek", [&](const std::vector<std::string>&) {
    held = h.busy(kMainWindow);
    std::string focus = h.tk().call({"focus"});
    keys_ignored = focus != kwic && h.tk().call({"bindtags", focus}) == focus;
    return std::string();
  });
  h.tk().call({"after", "idle", "zdl::test_peek"});
  h.window.save_output();
  EXPECT_TRUE(held);
  EXPECT_TRUE(keys_ignored);
  EXPECT_FALSE(h.busy(kMainWindow));
  EXPECT_EQ(h.tk().call({"focus"}), kwic);
}

}  // namespace
}  // namespace zindrel
