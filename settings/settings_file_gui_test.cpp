// Export, Import and Restore Default Settings through the window's File menu.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/gui_harness.h"
#include "app/tk.h"
#include "common/file_io.h"
#include "settings/global_settings_dialog.h"
#include "settings/settings_file.h"

namespace zindrel {
namespace {

// Compared as a whole string with what the window shows, so a change of wording or of a line break
// in the program has to be made here too.
constexpr std::string_view kImportMessage =
    "User settings will now be imported.\n\nNote that not all settings can be restored.\nIf you find any problems "
    "after importing the settings,\neither reload the default settings or exit and restart Zindrel.";
constexpr std::string_view kRestoreMessage =
    "The default settings will now be restored.\nNote that not all default settings can be restored.\nIf you find "
    "any problems after inporting the default settings,\nrestart Zindrel.";

// Drives the real File menu with scripted dialog answers. Tests change the live record or the
// window, call export_to or import_from, then compare the record, the recorded dialogs and the
// widgets. An import or a restore only replaces the state; the test calls h.rebuild() itself
// before it looks at widgets that depend on the new settings.
class SettingsFileWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { h.start(); }
  // Fails a test that left an error in the interpreter even if its own checks passed. The streamed
  // text is evaluated only when the check fails, so front() is not reached on an empty list.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }
  tk::Tk& tk() { return h.tk(); }
  // A reference to the live record, not a snapshot: after an import it reads the new values. A
  // test that needs the old ones has to copy them first.
  Settings& s() { return h.state.settings; }

  // The answer is set before the menu entry is invoked because the dialog is asked for during that
  // call. A file that can't be read back fails the test but does not stop it; the caller gets an
  // empty string.
  std::string export_to(const std::string& path) {
    h.dialogs.answer_save(path);
    h.menu("Export Settings To File...");
    Result<std::string> bytes = read_whole_file(path);
    EXPECT_TRUE(bytes.ok()) << path;
    return bytes ? *bytes : std::string();
  }
  void import_from(const std::string& path) {
    h.dialogs.answer_open({path});
    h.menu("Import Settings from File...");
  }
  // Results and lists that an import or a restore must not leave behind.
  void fill_tools_and_lists() {
    s().files = {"/data/old.txt"};
    s().ref_files = {"/ref/old.txt"};
    s().range_words = {"old"};
    s().context_words = {"old"};
    s().file_search = {"old"};
    // The lists above were written straight into the record, so the window has to be told to show
    // the file list; otherwise there would be no old file line on screen for an import to remove.
    h.window.show_files_list();
    h.set_entry(h.page("Conc").entry, "old term");
    // Results are planted by hand instead of running the tools. Each value differs from the
    // cleared state checked below (4 hits against 0, true against false), so a tool that was not
    // reset shows up.
    ToolResults& r = h.state.results;
    r.concordance.tot_hits = 4;
    r.wordlist.wordlist["old"] = 2;
    r.wordlist.wordlist_lemmas["old"]["olds"] = 1;
    r.lemmas.headword_of["olds"] = "old";
    r.lemmas.loaded = true;
    r.keywords.generated = true;
    r.clusters.has_totals = true;
  }
  void expect_tools_and_old_lists_gone() {
    const ToolResults& r = h.state.results;
    EXPECT_EQ(r.concordance.tot_hits, 0);
    EXPECT_TRUE(r.wordlist.wordlist.empty());
    EXPECT_TRUE(r.wordlist.wordlist_lemmas.empty());
    EXPECT_FALSE(r.lemmas.loaded);
    EXPECT_TRUE(r.lemmas.headword_of.empty());
    EXPECT_FALSE(r.keywords.generated);
    EXPECT_FALSE(r.clusters.has_totals);
    for (const auto* list : {&s().files, &s().ref_files, &s().file_search})
      EXPECT_EQ(std::find(list->begin(), list->end(), std::string(list == &s().file_search ? "old" : "/data/old.txt")),
                list->end());
    EXPECT_EQ(s().range_words.count("old"), 0u);
    EXPECT_EQ(s().context_words.count("old"), 0u);
  }
  GuiHarness h;
};

// Export, then Import of that file, then Export again: the two files are the same bytes,
// in the encodings a user would choose for such values.
TEST_F(SettingsFileWindowTest, ExportThenImportGivesBackTheSameFile) {
  struct Case {
    const char* encoding;
    const char* text;  // a value the encoding can represent
  };
  // The three take different ways through the export. For iso-8859-1 the two bytes C3 A9 become
  // the single byte E9; utf8 skips the converter; in Shift JIS the second character is stored as
  // 96 7B, whose last byte is also the ASCII code of "{".
  for (const Case& c : {Case{"iso-8859-1", "caf\xC3\xA9 na\xC3\xAFve"}, Case{"utf8", "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
                        Case{"shiftjis", "\xE6\x97\xA5\xE6\x9C\xAC"}}) {
    SCOPED_TRACE(c.encoding);
    s().set("font_encoding", c.encoding);
    s().set("highlight_color", "#123456");
    s().set("user_defined_class", c.text);
    // A lone E9 is not valid UTF-8. If this path were decoded like other values, the utf8 case
    // would turn it into U+FFFD and the second export would differ from the first.
    s().set("wordlist_lemma_list_file", "/lists/lem\xE9.txt");  // raw bytes, never converted
    // The repeated path checks that order and duplicates survive. The list is a vector, so a
    // reader that dropped repeats would return two entries instead of three.
    s().files = {"/data/a.txt", "/data/caf\xE9.txt", "/data/a.txt"};
    s().ref_files = {"/ref/r.txt"};
    s().range_words = {"alpha", c.text};
    s().context_words = {"near"};
    s().file_search = {"one", c.text, "one"};
    // The search text and the raised page are set in the window only, not in the record, so
    // finding them again after the import shows that the export collected them from the window.
    h.set_entry(h.page("Conc").entry, c.text);
    h.window.raise_page("Word");

    // Drops the requests recorded by the previous encoding's pass, so the count of 1 below covers
    // this export alone.
    h.dialogs.clear();
    std::string first = export_to(h.dir + "/first.zdl");
    // Without this, two failed exports would both be empty and pass the final comparison.
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(h.dialogs.requests.size(), 1u);
    const ScriptedDialogs::Request& save = h.dialogs.requests[0];
    EXPECT_EQ(save.kind, "save");
    EXPECT_EQ(save.text, "zindrel_settings_320.zdl");
    EXPECT_EQ(save.default_extension, ".zdl");
    EXPECT_EQ(save.initial_type, "Zindrel Files");
    ASSERT_EQ(save.types.size(), open_file_types().size());
    for (std::size_t i = 0; i < save.types.size(); ++i) EXPECT_EQ(save.types[i].label, open_file_types()[i].label);
    EXPECT_TRUE(h.dialogs.messages().empty());  // no message on success

    // Page, entry and file list are moved away from the exported state, so the matches after the
    // import can only come from the file. file_search is left filled: an import that appended to
    // the old list would give six entries, not three.
    h.window.raise_page("Conc");
    h.set_entry(h.page("Conc").entry, "changed");
    s().files.clear();
    h.dialogs.clear();
    import_from(h.dir + "/first.zdl");
    ASSERT_EQ(h.dialogs.requests.size(), 2u);
    EXPECT_EQ(h.dialogs.requests[0].kind, "open");
    EXPECT_FALSE(h.dialogs.requests[0].multiple);
    EXPECT_EQ(h.dialogs.requests[0].default_extension, ".zdl");
    EXPECT_EQ(h.dialogs.requests[0].initial_type, "Zindrel Files");
    EXPECT_EQ(h.dialogs.messages(), std::vector<std::string>{std::string(kImportMessage)});
    EXPECT_TRUE(h.state.rebuild);
    // The import has only set the rebuild flag; the page and entry checks below read the window as
    // built from the imported record.
    h.rebuild();
    ASSERT_TRUE(h.window.exists());
    EXPECT_EQ(h.window.raised_page(), "Word");
    EXPECT_EQ(tk().call({h.page("Conc").entry, "get"}), c.text);
    EXPECT_EQ(s().files, (std::vector<std::string>{"/data/a.txt", "/data/caf\xE9.txt", "/data/a.txt"}));
    EXPECT_EQ(s().file_search, (std::vector<std::string>{"one", c.text, "one"}));

    // Byte equality is a fair demand because the export order is fixed: keys are sorted, the two
    // word sets iterate in order, and the other lists keep their own order.
    std::string second = export_to(h.dir + "/second.zdl");
    EXPECT_EQ(second, first);
  }
}

// Import replaces everything: the lists are exactly the file's, every tool is empty, the
// lemma list is dropped, and the token definition is the file's own, not one rebuilt
// from its class flags.
TEST_F(SettingsFileWindowTest, ImportClearsToolsListsAndLemmasAndTakesTheFilesTokenDefinition) {
  Settings file = load_default_settings_record();
  file.set("token_def", "\\p{Lu}");  // the flags still say Letter
  file.set("wordlist_use_lemma_list", "1");
  file.files = {"/new/one.txt"};
  file.context_words = {"new"};
  // Written without the window, so the page name passed here is what lands in notebook_page; it is
  // the page expected to be raised at the end.
  ASSERT_TRUE(export_settings_file(h.dir + "/new.zdl", file, "Keyword").ok());

  fill_tools_and_lists();
  import_from(h.dir + "/new.zdl");
  // Checked before h.rebuild(), which shows that the import itself clears the tools and lists and
  // does not leave that to the new window.
  expect_tools_and_old_lists_gone();
  h.rebuild();
  EXPECT_EQ(s().get("token_def"), "\\p{Lu}");
  EXPECT_EQ(s().files, (std::vector<std::string>{"/new/one.txt"}));
  EXPECT_TRUE(s().ref_files.empty());
  EXPECT_TRUE(s().range_words.empty());
  EXPECT_EQ(s().context_words, (std::set<std::string>{"new"}));
  EXPECT_TRUE(s().file_search.empty());
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"one.txt"}));
  EXPECT_EQ(h.label_text(kFileCount), "1");
  EXPECT_EQ(tk().call({h.page("Conc").entry, "get"}), "");
  EXPECT_EQ(h.window.raised_page(), "Keyword");
  // With the lemma list gone the word pane is headed "Word" again.
  PaneGroup* words = h.window.pane_group("Word");
  ASSERT_NE(words, nullptr);
  h.window.initialize({"Words Panes"});
  EXPECT_EQ(h.label_text(words->headings()[2]), "Word");
}

// The record is made to differ from the defaults in both possible ways, by changed values and by a
// setting without a value, and a page other than the default one is raised.
TEST_F(SettingsFileWindowTest, RestoreDefaultsEmptiesEverythingAndTakesTheDefaultFile) {
  s().set("case_flag", "1");
  s().set("token_def", "\\p{N}");
  s().unset("highlight_color");
  fill_tools_and_lists();
  h.window.raise_page("Collocates");
  h.menu("Restore Default Settings");
  EXPECT_EQ(h.dialogs.messages(), std::vector<std::string>{std::string(kRestoreMessage)});
  expect_tools_and_old_lists_gone();
  const Settings& defaults = default_settings();
  // Compares the slots, not get(): get() answers with the default for a setting without a value,
  // so it would hide a highlight_color that was still unset.
  for (std::size_t i = 0; i < kSettingCount; ++i)
    EXPECT_EQ(s().values[i], defaults.values[i]) << setting_keys()[i];
  h.rebuild();
  for (bool empty : {s().files.empty(), s().ref_files.empty(), s().range_words.empty(), s().context_words.empty(),
                     s().file_search.empty()})
    EXPECT_TRUE(empty);
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(h.label_text(kFileCount), "0");
}

// A file that cannot be read as settings changes nothing: no reset, no rebuild.
TEST_F(SettingsFileWindowTest, UnreadableFilesLeaveTheSettingsInForce) {
  std::string exported;
  {
    Result<std::string> bytes = settings_export_bytes(load_default_settings_record(), "Conc");
    ASSERT_TRUE(bytes.ok());
    exported = *bytes;
  }
  std::string binary;
  // 7919 is odd, so any 256 consecutive steps give each byte value once (13, 252, 235 and so on).
  // The data is the same on every run and includes line feeds and zero bytes.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 256);
  // A little-endian byte order mark, then a zero byte after each exported byte. To the reader the
  // key is "f", zero, "o", zero and so on, which never equals font_encoding.
  std::string utf16 = "\xFF\xFE";
  for (char c : exported) {
    utf16 += c;
    utf16 += '\0';
  }
  std::string unknown = exported;
  // 24 is the length of the searched text: 13 for the key, 1 for the blank, 10 for the name. This
  // relies on the default file naming iso-8859-1; if it did not, find would return npos and
  // replace would throw.
  unknown.replace(unknown.find("font_encoding iso-8859-1"), 24, "font_encoding iso-8859-12");
  struct Case {
    const char* name;
    std::string bytes;  // nothing: the file does not exist
    bool exists;
  };
  const std::vector<Case> cases = {
      {"binary", binary, true},
      {"truncated before its encoding", exported.substr(0, exported.find("font_encoding")), true},
      {"UTF-16 throughout", utf16, true},
      {"an encoding nothing provides", unknown, true},
      {"empty", "", true},
      {"missing", "", false},
  };
  fill_tools_and_lists();
  s().set("highlight_color", "#abcdef");
  // Has to be a copy, since s() refers to the record that the imports below might change.
  const Settings before = s();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = h.dir + "/bad.zdl";
    // The cases share one path, so the file of the case before must go or the missing-file case
    // would find it. Removing a file that isn't there is not an error.
    std::filesystem::remove(path);
    if (c.exists) write_file(path, c.bytes);
    h.dialogs.clear();
    import_from(path);
    // One message means the refusal alone: the notice that settings will be imported must not
    // appear for a file that is then rejected.
    ASSERT_EQ(h.dialogs.messages().size(), 1u);
    const std::string message = h.dialogs.messages()[0];
    EXPECT_NE(message.find("No changes will take place."), std::string::npos) << message;
    if (!c.exists) {
      // Only this text is fixed; the other refusals also carry the path and the reason, so for
      // them just the closing sentence is checked.
      EXPECT_EQ(message, "The file couldn't be opened!\nNo changes will take place.");
    }
    EXPECT_FALSE(h.state.rebuild);
    EXPECT_TRUE(h.window.exists());
    for (std::size_t i = 0; i < kSettingCount; ++i) ASSERT_EQ(s().values[i], before.values[i]) << setting_keys()[i];
    EXPECT_EQ(s().files, before.files);
    EXPECT_EQ(s().range_words, before.range_words);
    EXPECT_EQ(h.state.results.concordance.tot_hits, 4);
    EXPECT_TRUE(h.state.results.lemmas.loaded);
  }
}

// What a settings file holds is data: values that are Tcl are kept and shown as they are
// and never run; bytes that do not fit the encoding the file names become U+FFFD; a font
// size that would make the window unusable gives way to the default.
TEST_F(SettingsFileWindowTest, ImportedValuesAreDataNeverScript) {
  // Each embedded script sets ::zdl_ran to its own number, so a leak can be traced to its setting,
  // and [exit 7] would end the process. The lone "{" and backslash would upset a command put
  // together as text. Keys not listed here stay without a value and read as their defaults.
  std::string file =
      "font_encoding utf8\n"
      "search_term [set ::zdl_ran 1]\n"
      "highlight_color [set ::zdl_ran 2]\n"
      "font_data_family {[set ::zdl_ran 3]\n"
      "font_data_size 10000\n"
      "font_file_size 0\n"
      "one_word_wildcard $::env(HOME)\n"
      "notebook_page [set ::zdl_ran 4]\n"
      "general_settings_index [set ::zdl_ran 5]\n"
      "start_file_tag caf\xE9\n"
      "user_defined_class \\\n"
      "token_def z-a [set ::zdl_ran 7]\n"
      "FILE /data/[set ::zdl_ran 6].txt\n"
      "FILE_SEARCH [exit 7]\n"
      "WORD {\n";
  write_file(h.dir + "/script.zdl", file);
  import_from(h.dir + "/script.zdl");
  h.rebuild();
  ASSERT_TRUE(h.window.exists());
  EXPECT_EQ(tk().call({"info", "exists", "::zdl_ran"}), "0");
  // A token definition that is no character class and a colour that cannot be shown are
  // replaced, and the import says so.
  ASSERT_EQ(h.dialogs.messages().size(), 3u);
  EXPECT_EQ(h.dialogs.messages()[0], kImportMessage);
  EXPECT_NE(h.dialogs.messages()[1].find("\"z-a [set ::zdl_ran 7]\""), std::string::npos) << h.dialogs.messages()[1];
  EXPECT_EQ(s().get("token_def"), "\\p{L}");
  EXPECT_EQ(h.dialogs.messages()[2],
            "The highlight_color setting \"[set ::zdl_ran 2]\" is not a color; blue is used instead.\n");
  EXPECT_EQ(s().get("highlight_color"), "blue");
  EXPECT_EQ(tk().call({h.page("Word").entry, "get"}), "[set ::zdl_ran 1]");
  EXPECT_EQ(s().get("one_word_wildcard"), "$::env(HOME)");
  // E9 opens a three-byte UTF-8 sequence, but the value ends there, so it is replaced by one
  // U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(s().get("start_file_tag"), "caf\xEF\xBF\xBD");
  EXPECT_EQ(s().file_search, (std::vector<std::string>{"[exit 7]"}));
  EXPECT_EQ(s().range_words, (std::set<std::string>{"{"}));
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"[set ::zdl_ran 6].txt"}));
  // The stored notebook_page names no page, so the window comes up on Conc.
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(tk().call({"font", "configure", "data_font", "-family"}), "{[set ::zdl_ran 3]");
  // 10000 is too large and 0 too small for the range of a font size, so both count as malformed
  // and give the default of 12.
  EXPECT_EQ(tk().call({"font", "configure", "data_font", "-size"}), "12");
  EXPECT_EQ(tk().call({"font", "configure", "file_font", "-size"}), "12");

  // The Global Settings dialog shows them as they are and stays usable.
  h.invoke(kGlobalSettingsButton);
  ASSERT_TRUE(tk().exists(kGlobalSettingsDialog));
  EXPECT_EQ(tk().call({std::string(kGlobalSettingsDialog) + ".p2.w4.entry", "get"}), "$::env(HOME)");
  h.invoke(std::string(kGlobalSettingsDialog) + ".cancel");
  EXPECT_FALSE(tk().exists(kGlobalSettingsDialog));
  // Asked again because the dialog has since built its own widgets from the same values.
  EXPECT_EQ(tk().call({"info", "exists", "::zdl_ran"}), "0");
}

}  // namespace
}  // namespace zindrel
