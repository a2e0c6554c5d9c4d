/*
 * Drives the Global Settings dialog inside a running main window, using widget paths, and checks
 * three places a choice can land: the live settings, the widgets and the window outside the
 * dialog. Most tests share a fixture that swaps the Conc page for one that logs its reset calls,
 * so colour updates can be counted and ordered. A test typically sets values, presses the button
 * that opens the dialog, works the controls and ends with Apply or Cancel. Starting values must be
 * set before opening, since the dialog is built from them and its snapshot is taken then. The last
 * test uses the ordinary Concordance page instead, to see real hits repainted.
 */
#include "settings/global_settings_dialog.h"

#include <gtest/gtest.h>

#include <map>

#include "app/gui_harness.h"
#include "app/tk.h"
#include "corpus/encoding.h"
#include "settings/global_settings.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {
namespace {

// D stands first because the constants below call panel(), which reads D, and objects in one
// source file are initialised in the order they are defined.
const std::string D = kGlobalSettingsDialog;
std::string panel(int i) { return D + ".p" + std::to_string(i); }
std::string wildcard_entry(int i) { return panel(2) + ".w" + std::to_string(i) + ".entry"; }
// A negative member means the box for the whole group: class_box(1, -1) ends in ".p3.g1.whole",
// while class_box(2, 6) ends in ".p3.g2.s6".
std::string class_box(int group, int member) {
  return panel(3) + ".g" + std::to_string(group) + (member < 0 ? ".whole" : ".s" + std::to_string(member));
}
std::string font_block(int b) { return panel(5) + ".b" + std::to_string(b); }
const std::string kUserBox = panel(3) + ".user.whole";
const std::string kUserText = panel(3) + ".user.box.text";
const std::string kEncodingEntry = panel(6) + ".entry.entry";
const std::string kEncodingMenu = panel(6) + ".edit.menu";

// A tool page that records the resets it is asked for.
struct RecordingPage : ToolPage {
  // The page keeps a reference, not a copy, so the log has to outlive the page.
  explicit RecordingPage(std::vector<std::string>& log) : log(log) {}
  void reset(std::string_view what) override { log.emplace_back(what); }
  std::vector<std::string>& log;
};

class GlobalSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The factory captures this fixture, which is why TearDown has to take it out again: left
    // registered, it would write to a destroyed object when a later test builds its window.
    register_tool_page("Conc", [this](MainWindow&) { return std::make_unique<RecordingPage>(resets); });
    h.start();
  }
  void TearDown() override {
    register_tool_page("Conc", nullptr);
    // The streamed front() is evaluated only when the expectation fails, so it is not called on an
    // empty list. Script errors raised in callbacks do not stop a test by themselves; this is
    // where they make it fail.
    EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front();
  }
  tk::Tk& tk() { return h.tk(); }
  Settings& s() { return h.state.settings; }
  void open() {
    // Both records are emptied before the button is pressed, so whatever a test finds in them was
    // caused by this opening or by what followed it.
    resets.clear();
    h.dialogs.clear();
    h.invoke(kGlobalSettingsButton);
    // A fatal assertion in a helper returns from the helper alone; the calling test goes on to its
    // next line.
    ASSERT_TRUE(tk().exists(D));
  }
  void apply() { h.invoke(D + ".apply"); }
  void cancel() { h.invoke(D + ".cancel"); }
  // The category whose panel lies on top, judged by what is drawn at its middle.
  int panel_on_top() {
    // Pending geometry and stacking changes must be carried out first, or the coordinates and the
    // widget found would be those of the earlier layout.
    h.update();
    // The offsets 400 and 380 fall inside a panel of 540 by 430. Panel 0 can serve as the origin
    // whichever panel is raised, as long as they all share one place.
    long x = std::atol(tk().call({"winfo", "rootx", panel(0)}).c_str()) + 400;
    long y = std::atol(tk().call({"winfo", "rooty", panel(0)}).c_str()) + 380;
    // Tk names the innermost widget at the point, which may be a child of the panel, so the loop
    // accepts the panel's path itself or a path that continues it after a dot. With no match the
    // result is -1, which no category has.
    std::string at = tk().call({"winfo", "containing", x, y});
    for (int i = 0; i < 7; ++i)
      if (at == panel(i) || at.rfind(panel(i) + ".", 0) == 0) return i;
    return -1;
  }
  void select_category(int i) {
    std::string list = D + ".categories.list";
    // Setting a selection adds to what is already selected, so the old one is cleared first. Tk
    // sends no <<ListboxSelect>> for changes made by script, so the event is generated by hand to
    // reach the dialog's handler.
    tk().call({list, "selection", "clear", 0, "end"});
    tk().call({list, "selection", "set", i});
    tk().call({"event", "generate", list, "<<ListboxSelect>>"});
    h.update();
  }
  // Invokes the entry of menu whose label is label.
  void pick(const std::string& menu, const std::string& label) {
    long last = std::atol(tk().call({menu, "index", "end"}).c_str());
    // "index end" gives the number of the last entry, not a count, hence <=. The type is tested
    // before the label because a separator has no -label option and asking for it would be a Tcl
    // error.
    for (long i = 0; i <= last; ++i)
      if (tk().call({menu, "type", i}) != "separator" && tk().call({menu, "entrycget", i, "-label"}) == label) {
        tk().call({menu, "invoke", i});
        h.update();
        return;
      }
    // This failure is not fatal: the test carries on with the choice not made, so later
    // expectations may fail as well.
    ADD_FAILURE() << "no entry " << label << " in " << menu;
  }
  void pick_encoding(int submenu, const std::string& label) {
    pick(kEncodingMenu + ".m" + std::to_string(submenu), label);
  }
  std::string state(const std::string& widget) { return h.option(widget, "-state"); }
  // Looks up the name of the variable the widget is linked to and reads that variable, so it tells
  // what the box shows, independently of what the settings hold.
  std::string var_of(const std::string& widget) { return tk().get_var(h.option(widget, "-variable")); }

  // Declared before h so that it is destroyed after it: members go in reverse order, and the
  // recording pages refer to this log.
  std::vector<std::string> resets;
  GuiHarness h;
};

TEST_F(GlobalSettingsTest, OpensModalOnTheRememberedCategory) {
  s().set("general_settings_index", "4");
  open();
  EXPECT_EQ(tk().call({"wm", "title", D}), "Global Settings");
  EXPECT_EQ(tk().call({"winfo", "width", D}), "700");
  EXPECT_EQ(tk().call({"winfo", "height", D}), "500");
  EXPECT_EQ(tk().call({"wm", "resizable", D}), "0 0");
  EXPECT_EQ(tk().call({"grab", "current"}), D);
  EXPECT_EQ(tk().call_list({D + ".categories.list", "get", 0, "end"}),
            (std::vector<std::string>{"File Settings", "Tag Settings", "Wildcard Settings", "Token (Word) Definition",
                                      "Color Settings", "Font Settings", "Language Encodings"}));
  // Panel titles are not simply the list labels: "Token (Word) Definition" in the list heads the
  // panel "Token Definition Settings", and "Language Encodings" heads "Language Encoding
  // Settings".
  const std::vector<std::string> titles = {"File Settings",  "Tag Settings",  "Wildcard Settings",
                                           "Token Definition Settings", "Color Settings", "Font Settings",
                                           "Language Encoding Settings"};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(h.option(panel(i), "-text"), titles[i]);
    EXPECT_EQ(tk().call({"winfo", "width", panel(i)}), "540");
    EXPECT_EQ(tk().call({"winfo", "height", panel(i)}), "430");
  }
  EXPECT_EQ(panel_on_top(), 4);
  EXPECT_EQ(tk().call_list({D + ".categories.list", "curselection"}), (std::vector<std::string>{"4"}));
  for (const char* b : {".apply", ".cancel"}) {
    EXPECT_EQ(tk().call({"winfo", "width", D + b}), "50");
    EXPECT_EQ(tk().call({"winfo", "height", D + b}), "22");
  }

  select_category(2);
  EXPECT_EQ(panel_on_top(), 2);
  // The choice is in the settings before Apply is pressed.
  EXPECT_EQ(s().get("general_settings_index"), "2");
  apply();
  EXPECT_FALSE(tk().exists(D));
  EXPECT_EQ(tk().call({"grab", "current"}), "");
  // After Apply the last category chosen stays; a value no category has opens the first.
  open();
  EXPECT_EQ(panel_on_top(), 2);
  cancel();
  // The value is not a number, so it tests the fallback to panel 0. It is also a command that
  // would end the process if it were ever evaluated as Tcl.
  s().set("general_settings_index", "[exit 9]");
  open();
  EXPECT_EQ(panel_on_top(), 0);
  cancel();
}

// Every control shows its setting when the dialog opens and writes it when used.
TEST_F(GlobalSettingsTest, ControlsAreBoundToTheirSettings) {
  s().set("show_full_path", "1");
  s().set("file_menu_show_dir_type", ".htm");
  s().set("one_word_wildcard", "%");
  s().set("font_data_size", "20");
  s().set("font_search_weight", "bold");
  s().set("user_defined_class", "abc");
  open();
  // The first group of checks goes from setting to control; from the first click on, the direction
  // is from control to setting.
  EXPECT_EQ(var_of(panel(0) + ".full_path"), "1");
  EXPECT_EQ(h.option(panel(0) + ".dir_type", "-text"), ".htm");
  EXPECT_EQ(tk().call({wildcard_entry(4), "get"}), "%");
  EXPECT_EQ(h.option(font_block(1) + ".size", "-text"), "20");
  EXPECT_EQ(var_of(font_block(2) + ".bold"), "bold");
  EXPECT_EQ(h.text_content(kUserText), "abc");
  EXPECT_EQ(tk().call({"font", "actual", h.option(font_block(1) + ".sample.entry", "-font"), "-size"}), "20");

  h.invoke(panel(0) + ".full_path");
  EXPECT_EQ(s().get("show_full_path"), "0");
  pick(panel(0) + ".dir_type.menu", ".xml");
  EXPECT_EQ(s().get("file_menu_show_dir_type"), ".xml");

  // The box is worded the other way round from its setting: ticking "hide" stores 0 in
  // show_file_tags. It is ticked before the tags are typed because the two entries are disabled
  // until then.
  h.invoke(panel(1) + ".hide");
  EXPECT_EQ(s().get("show_file_tags"), "0");
  h.set_entry(panel(1) + ".start.entry", "[[");
  h.set_entry(panel(1) + ".end.entry", "]]");
  EXPECT_EQ(s().get("start_file_tag"), "[[");
  EXPECT_EQ(s().get("end_file_tag"), "]]");

  const std::vector<std::string> marks = {"%", "~", "_", "^^", "=", "/"};
  // All six are typed before any is read, so an entry that also changed the setting of an earlier
  // one would be noticed. The marks are all different for the same reason.
  for (int i = 0; i < 6; ++i) h.set_entry(wildcard_entry(i), marks[i]);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s().get(wildcard_keys()[i]), marks[i]) << i;

  const std::map<std::string, std::string> boxes = {{class_box(1, -1), "Number"}, {class_box(2, 1), "DashPunctuation"},
                                                    {class_box(3, 2), "ModifierSymbol"}, {kUserBox, "user_defined"}};
  // The map is walked in path order, and ".g" sorts before ".user", so the user-defined box is
  // ticked last. Earlier it would disable the group boxes, and Tk ignores an invoke on a disabled
  // button.
  for (const auto& [box, key] : boxes) {
    h.invoke(box);
    EXPECT_EQ(s().get(key), "1") << key;
  }

  // Fonts: family, size, the three boxes and the shared sample text; the sample follows.
  std::vector<std::string> families = tk().call_list({"font", "families"});
  // front() and back() need at least one family, so a display without fonts must stop the test
  // here.
  ASSERT_FALSE(families.empty());
  std::sort(families.begin(), families.end());
  const std::string block = font_block(0);
  pick(block + ".name.menu", families.back());
  pick(block + ".size.menu", "9");
  h.invoke(block + ".bold");
  h.invoke(block + ".slant");
  h.invoke(block + ".underline");
  EXPECT_EQ(s().get("font_file_family"), families.back());
  EXPECT_EQ(s().get("font_file_size"), "9");
  EXPECT_EQ(s().get("font_file_weight"), "bold");
  // The boxes store Tk's own words for the style, "bold" and "italic", while underline is stored
  // as 1.
  EXPECT_EQ(s().get("font_file_slant"), "italic");
  EXPECT_EQ(s().get("font_file_underline"), "1");
  std::string sample_font = h.option(block + ".sample.entry", "-font");
  EXPECT_EQ(tk().call({"font", "actual", sample_font, "-size"}), "9");
  EXPECT_EQ(tk().call({"font", "actual", sample_font, "-weight"}), "bold");
  EXPECT_EQ(tk().call({"font", "actual", sample_font, "-slant"}), "italic");
  EXPECT_EQ(tk().call({"font", "actual", sample_font, "-underline"}), "1");
  // These are the UTF-8 bytes of a word with two non-ASCII letters. The literal is split before
  // the last "e" because a hex escape takes in as many hex digits as follow, and "e" is one.
  h.set_entry(font_block(2) + ".sample.entry", "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(s().get("font_stext"), "Gr\xC3\xBC\xC3\x9F" "e");
  // Typed into block 2 and read from block 0: the three samples share one text.
  EXPECT_EQ(tk().call({font_block(0) + ".sample.entry", "get"}), "Gr\xC3\xBC\xC3\x9F" "e");
  // The family menu offers each installed family once, in byte order.
  std::vector<std::string> offered;
  long last = std::atol(tk().call({block + ".name.menu", "index", "end"}).c_str());
  for (long i = 0; i <= last; ++i) offered.push_back(tk().call({block + ".name.menu", "entrycget", i, "-label"}));
  // Tk may list a family more than once. unique drops only neighbours that are equal, so it relies
  // on the sort done above.
  families.erase(std::unique(families.begin(), families.end()), families.end());
  EXPECT_EQ(offered, families);
  // The main window's fonts change only on Apply.
  EXPECT_EQ(tk().call({"font", "configure", "file_font", "-size"}), "12");
  cancel();
}

TEST_F(GlobalSettingsTest, TagEntriesAreEnabledOnlyWhileTagsAreHidden) {
  open();
  const std::vector<std::string> tag_widgets = {panel(1) + ".start.entry", panel(1) + ".end.entry",
                                                panel(1) + ".start_label", panel(1) + ".end_label"};
  for (const std::string& w : tag_widgets) EXPECT_EQ(state(w), "disabled") << w;
  h.invoke(panel(1) + ".hide");
  for (const std::string& w : tag_widgets) EXPECT_EQ(state(w), "normal") << w;
  apply();
  // Opened again, the states have to come from the stored setting, since the box has not been
  // clicked in this new dialog.
  open();
  for (const std::string& w : tag_widgets) EXPECT_EQ(state(w), "normal") << w;
  cancel();
}

TEST_F(GlobalSettingsTest, WholeCategoryAndUserDefinedBoxesDisableTheOthers) {
  open();
  // Default: Letter checked, so its members are disabled and the other groups are free.
  EXPECT_EQ(state(class_box(0, 0)), "disabled");
  EXPECT_EQ(state(class_box(1, 0)), "normal");
  h.invoke(class_box(1, -1));  // Number
  for (int m = 0; m < 3; ++m) EXPECT_EQ(state(class_box(1, m)), "disabled") << m;
  h.invoke(kUserBox);
  // The user-defined class overrides the groups entirely, so even the boxes for whole groups are
  // disabled, not just their members.
  for (int g = 0; g < 4; ++g) {
    EXPECT_EQ(state(class_box(g, -1)), "disabled") << g;
    EXPECT_EQ(state(class_box(g, 0)), "disabled") << g;
  }
  h.invoke(kUserBox);
  // Unticking must work the states out afresh from the boxes rather than enable everything: group
  // 1 gets its whole box back but its members stay disabled.
  EXPECT_EQ(state(class_box(1, -1)), "normal");
  EXPECT_EQ(state(class_box(1, 0)), "disabled");  // Number is still checked
  EXPECT_EQ(state(class_box(2, 3)), "normal");
  h.invoke(class_box(1, -1));
  EXPECT_EQ(state(class_box(1, 2)), "normal");
  cancel();

  // From here the states are set up by values alone, with no click in the dialog, so they test
  // what is worked out while the panel is built.
  s().set("Number", "1");
  s().set("Letter", "0");
  open();
  for (int m = 0; m < 3; ++m) EXPECT_EQ(state(class_box(1, m)), "disabled") << m;
  for (int m = 0; m < 4; ++m) EXPECT_EQ(state(class_box(0, m)), "normal") << m;
  cancel();
  s().set("user_defined", "1");
  open();
  EXPECT_EQ(state(class_box(1, -1)), "disabled");
  // Letter is 0 at this point, so its members would be free; user_defined alone disables this one.
  EXPECT_EQ(state(class_box(0, 1)), "disabled");
  cancel();
}

// Apply rebuilds the token definition: the word list of the same file changes with it.
TEST_F(GlobalSettingsTest, ApplyChangesHowWordsAreCut) {
  std::string file = h.dir + "/text.txt";
  write_file(file, "In 2026 don't pay $3.20 for a-z.");
  s().files = {file};
  // Runs the word list on the settings as they are at the time of each call, so one file can be
  // counted before and after Apply. The result goes into a map to make the comparison independent
  // of its order.
  auto words = [&] {
    WordlistResult result;
    RecordingMessages messages;
    NullRunControl control;
    EXPECT_TRUE(gen_wordlist(s(), LemmaList{}, result, messages, control));
    std::map<std::string, std::uint64_t> sorted(result.wordlist.begin(), result.wordlist.end());
    return sorted;
  };
  using Words = std::map<std::string, std::uint64_t>;
  // With letters alone as token characters, the apostrophe splits "don't" into "don" and "t", the
  // numbers and "$" vanish, and "a-z." gives "a" and "z".
  EXPECT_EQ(words(), (Words{{"In", 1}, {"a", 1}, {"don", 1}, {"for", 1}, {"pay", 1}, {"t", 1}, {"z", 1}}));

  open();
  h.invoke(class_box(1, -1));     // Number
  h.invoke(class_box(2, 6));      // Other punctuation: the apostrophe and the full stop
  h.invoke(class_box(3, 1));      // Currency
  // Nothing changes before Apply.
  EXPECT_EQ(s().get("token_def"), "\\p{L}");
  apply();
  EXPECT_FALSE(tk().exists(D));
  EXPECT_EQ(s().get("token_def"), "\\p{L}\\p{N}\\p{Po}\\p{Sc}");
  // Digits, currency signs and other punctuation now belong to words, so "$3.20" and "don't" stay
  // whole and the closing full stop sticks to "z". The hyphen is dash punctuation, which was not
  // ticked, so "a-z" is still cut in two.
  EXPECT_EQ(words(), (Words{{"$3.20", 1}, {"2026", 1}, {"In", 1}, {"a", 1}, {"don't", 1}, {"for", 1}, {"pay", 1},
                            {"z.", 1}}));

  // A user-defined class typed over two lines is one line, every character literal.
  open();
  h.invoke(kUserBox);
  tk().call({kUserText, "delete", "1.0", "end"});
  tk().call({kUserText, "insert", "1.0", "a-\nz"});
  apply();
  EXPECT_EQ(s().get("user_defined_class"), "a-z");
  // The groups ticked earlier no longer count. The hyphen is escaped because in a character class
  // a plain a-z would stand for the whole range of letters instead of three characters.
  EXPECT_EQ(s().get("token_def"), "a\\-z");
  EXPECT_EQ(words(), (Words{{"a", 1}, {"a-z", 1}}));  // the a of "pay", and "a-z"
}

// Each refusal names what is wrong over the dialog, raises the panel to mend it and keeps
// the dialog open and usable; what is in force stays until a good Apply.
TEST_F(GlobalSettingsTest, ApplyRefusesBadValuesWithItsMessages) {
  struct Case {
    std::string name;
    std::function<void()> before_open;  // settings from a file
    std::function<void()> edit;         // what the user does
    std::string message;
    int panel;
  };
  const std::vector<Case> cases = {
      {"empty OR mark", {}, [&] { h.set_entry(wildcard_entry(5), ""); }, std::string(kEmptyWildcardMessage), 2},
      {"equal marks", {}, [&] { h.set_entry(wildcard_entry(4), "*"); }, std::string(kSameWildcardsMessage), 2},
      {"nested marks", {}, [&] { h.set_entry(wildcard_entry(4), "**"); }, std::string(kNestedWildcardMessage), 2},
      {"empty tag", {},
       [&] {
         // The tags are shown by default, so the entry must first be enabled before it can be
         // emptied.
         h.invoke(panel(1) + ".hide");
         h.set_entry(panel(1) + ".end.entry", "");
       },
       std::string(kEmptyTagMessage), 1},
      {"no class", {}, [&] { h.invoke(class_box(0, -1)); }, std::string(kNoTokenDefinitionMessage), 3},
      {"empty user class", {},
       [&] {
         // Line breaks are dropped when the text is joined, so two of them leave an empty class.
         // Letter is still ticked, but it does not count while the user-defined box is on, so the
         // refusal is the same as with no class at all.
         h.invoke(kUserBox);
         tk().call({kUserText, "delete", "1.0", "end"});
         tk().call({kUserText, "insert", "1.0", "\n\n"});
       },
       std::string(kNoTokenDefinitionMessage), 3},
      {"unknown colour", [&] { s().set("arrange2_color", "not a colour [exit 1]"); }, {},
       "The Level 2 sort color \"not a colour [exit 1]\" is not a color name or #RRGGBB value!\n", 4},
      {"font size 0", [&] { s().set("font_file_size", "0"); }, {},
       "The size \"0\" of the font for file data is not a whole number from 1 to 32!\n", 5},
      {"font size 10000", [&] { s().set("font_search_size", "10000"); }, {},
       "The size \"10000\" of the font for entry data is not a whole number from 1 to 32!\n", 5},
      {"unavailable encoding", {}, [&] { pick_encoding(1, "Indics (iso-8859-12)"); },
       unknown_encoding_message("iso-8859-12"), 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cancel goes back to the values at opening, which already include whatever before_open set.
    // This copy is taken earlier, so it can clear that away for the next case.
    Settings before = s();
    if (c.before_open) c.before_open();
    std::string data_size = tk().call({"font", "configure", "data_font", "-size"});
    open();
    // No case expects panel 0, so starting there shows that Apply itself raised the panel.
    select_category(0);
    if (c.edit) c.edit();
    apply();
    ASSERT_TRUE(tk().exists(D));
    // Exactly one message is expected: Apply stops at a refusal and does not go on to report more.
    // A fatal assertion is used so that the later back() cannot meet an empty list.
    ASSERT_EQ(h.dialogs.messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(h.dialogs.requests.back().parent, D);
    EXPECT_EQ(h.dialogs.requests.back().icon, MessageIcon::warning);
    EXPECT_EQ(panel_on_top(), c.panel);
    EXPECT_EQ(tk().call({"grab", "current"}), D);
    EXPECT_EQ(s().get("token_def"), "\\p{L}");
    EXPECT_EQ(s().get("font_encoding"), "iso-8859-1");
    EXPECT_EQ(tk().call({"font", "configure", "data_font", "-size"}), data_size);
    // Checked before Cancel, because Cancel asks the pages for colour resets of its own.
    EXPECT_TRUE(std::find(resets.begin(), resets.end(), "Level 2 Sort Color") == resets.end());
    cancel();
    EXPECT_FALSE(tk().exists(D));
    s() = before;
  }
  // The refused encoding is not kept: a second Apply goes through with the one in force.
  open();
  pick_encoding(1, "Indics (iso-8859-12)");
  // The entry shows the refused item until Apply, although font_encoding still holds the earlier
  // name; the refusal then sets the entry back, and the second Apply finds nothing to refuse.
  EXPECT_EQ(tk().call({kEncodingEntry, "get"}), "Indics (iso-8859-12)");
  apply();
  EXPECT_EQ(tk().call({kEncodingEntry, "get"}), "Western Europe \"Latin1\" (iso-8859-1)");
  apply();
  EXPECT_FALSE(tk().exists(D));
  EXPECT_EQ(s().get("font_encoding"), "iso-8859-1");
}

TEST_F(GlobalSettingsTest, ColoursTakeEffectAtOnceAndCancelPutsThemBack) {
  open();
  // The answer is queued before the click because the chooser is asked for during it.
  h.dialogs.answer_colour("#123456");
  h.invoke(panel(4) + ".edit0");
  ASSERT_EQ(h.dialogs.requests.size(), 1u);
  EXPECT_EQ(h.dialogs.requests[0].kind, "colour");
  EXPECT_EQ(h.dialogs.requests[0].text, "Choose a Highlight Color");
  EXPECT_EQ(h.dialogs.requests[0].default_extension, "blue");  // a colour request keeps its start colour there
  EXPECT_EQ(h.dialogs.requests[0].parent, D);
  EXPECT_EQ(s().get("highlight_color"), "#123456");
  EXPECT_EQ(h.option(panel(4) + ".swatch0", "-background"), "#123456");
  EXPECT_EQ(resets, (std::vector<std::string>{"Highlight Color"}));
  EXPECT_EQ(tk().call({"grab", "current"}), D);
  // A cancelled chooser changes nothing.
  h.invoke(panel(4) + ".edit3");
  EXPECT_EQ(s().get("arrange3_color"), "#c11ac1");
  EXPECT_EQ(resets.size(), 1u);

  cancel();
  EXPECT_EQ(s().get("highlight_color"), "blue");
  // The first entry is from the choice made above; the other four are from Cancel, which refreshes
  // each colour whether or not it was changed.
  EXPECT_EQ(resets, (std::vector<std::string>{"Highlight Color", "Highlight Color", "Level 1 Sort Color",
                                              "Level 2 Sort Color", "Level 3 Sort Color"}));

  open();
  h.dialogs.answer_colour("#00ff00");
  h.invoke(panel(4) + ".edit1");
  // Emptied after the choice, so that what follows is from Apply alone.
  resets.clear();
  apply();
  EXPECT_EQ(s().get("arrange_color"), "#00ff00");
  EXPECT_EQ(resets, (std::vector<std::string>{"Highlight Color", "Level 1 Sort Color", "Level 2 Sort Color",
                                              "Level 3 Sort Color"}));
}

// A colour from a settings file that the toolkit cannot show leaves the swatch blank and
// starts the chooser from the default colour; choosing one mends it.
TEST_F(GlobalSettingsTest, UnknownColourFromAFileCanBeMended) {
  s().set("highlight_color", "[exit 1]");
  open();
  // The swatch keeps some valid colour of its own: the text from the file must not reach the
  // widget.
  EXPECT_NE(h.option(panel(4) + ".swatch0", "-background"), "[exit 1]");
  h.dialogs.answer_colour("#0000ff");
  h.invoke(panel(4) + ".edit0");
  // The chooser starts from "blue", the default for this colour, because the stored text is no
  // colour it could start from.
  EXPECT_EQ(h.dialogs.requests.back().default_extension, "blue");
  apply();
  EXPECT_FALSE(tk().exists(D));
  EXPECT_EQ(s().get("highlight_color"), "#0000ff");
}

TEST_F(GlobalSettingsTest, ApplyReconfiguresTheThreeFonts) {
  std::vector<std::string> families = tk().call_list({"font", "families"});
  ASSERT_FALSE(families.empty());
  std::sort(families.begin(), families.end());
  open();
  pick(font_block(1) + ".name.menu", families.front());
  pick(font_block(1) + ".size.menu", "21");
  h.invoke(font_block(1) + ".bold");
  pick(font_block(2) + ".size.menu", "15");
  h.invoke(font_block(0) + ".slant");
  apply();
  EXPECT_EQ(tk().call({"font", "configure", "data_font", "-family"}), families.front());
  EXPECT_EQ(tk().call({"font", "configure", "data_font", "-size"}), "21");
  EXPECT_EQ(tk().call({"font", "configure", "data_font", "-weight"}), "bold");
  EXPECT_EQ(tk().call({"font", "configure", "search_font", "-size"}), "15");
  EXPECT_EQ(tk().call({"font", "configure", "file_font", "-slant"}), "italic");
  // Widgets drawn in them follow at once: the result panes and the search entries.
  PaneGroup* conc = h.window.pane_group("Conc");
  ASSERT_NE(conc, nullptr);
  ASSERT_FALSE(conc->texts().empty());
  // Widgets refer to these fonts by name, so reconfiguring the named font is enough to redraw
  // them; "font actual" on the widget's own font confirms it.
  EXPECT_EQ(tk().call({"font", "actual", h.option(conc->texts()[0], "-font"), "-size"}), "21");
  EXPECT_EQ(tk().call({"font", "actual", h.option(h.page("Word").entry, "-font"), "-size"}), "15");
  // The header labels use a font that is not one of the three the user can set, so it keeps its
  // size.
  EXPECT_EQ(tk().call({"font", "configure", "header_label_font", "-size"}), "12");
}

TEST_F(GlobalSettingsTest, CancelPutsBackEverySnapshotValue) {
  // A file name in Latin-1 bytes, and one setting without a value (a short settings file).
  s().files = {"/corpus/caf\xE9.txt"};
  h.window.show_files_list();
  s().unset("arrange3_color");
  Settings before = s();
  open();
  // The remembered category is part of what Cancel puts back, unlike after Apply, where the last
  // one chosen stays.
  select_category(5);
  h.invoke(panel(0) + ".full_path");
  pick(panel(0) + ".dir_type.menu", "ALL");
  h.invoke(panel(1) + ".hide");
  h.set_entry(panel(1) + ".start.entry", "{");
  for (int i = 0; i < 6; ++i) h.set_entry(wildcard_entry(i), "m" + std::to_string(i));
  // Letter is unticked first, since its members are disabled while it is on and the next click
  // would do nothing. The user-defined box comes after the group boxes for the same reason.
  h.invoke(class_box(0, -1));
  h.invoke(class_box(0, 2));
  h.invoke(class_box(2, -1));
  h.invoke(kUserBox);
  tk().call({kUserText, "insert", "end", "0123"});
  // Two answers are queued and used up in order: the first by edit0, the second by edit3.
  h.dialogs.answer_colour("#010203");
  h.dialogs.answer_colour("#040506");
  h.invoke(panel(4) + ".edit0");
  h.invoke(panel(4) + ".edit3");
  for (int b = 0; b < 3; ++b) {
    pick(font_block(b) + ".size.menu", "30");
    h.invoke(font_block(b) + ".bold");
    h.invoke(font_block(b) + ".slant");
    h.invoke(font_block(b) + ".underline");
  }
  h.set_entry(font_block(0) + ".sample.entry", "edited sample");
  pick_encoding(0, "Unicode (utf8)");
  EXPECT_EQ(s().get("font_encoding"), "utf8");
  // The file list follows an encoding choice at once.
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"/corpus/caf\xEF\xBF\xBD.txt"}));

  cancel();
  EXPECT_FALSE(tk().exists(D));
  for (std::size_t i = 0; i < kSettingCount; ++i) {
    if (setting_keys()[i] == "font_stext") continue;
    // The values are compared as optionals, so a setting that had no value must again have none;
    // an empty string or a default in its place would fail.
    EXPECT_EQ(s().values[i], before.values[i]) << setting_keys()[i];
  }
  EXPECT_FALSE(s().has("arrange3_color"));
  // The sample text is not part of the snapshot.
  EXPECT_EQ(s().get("font_stext"), "edited sample");
  // Both effects are undone: the name is read as Latin-1 again and given here in UTF-8, and the
  // directory is gone.
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"caf\xC3\xA9.txt"}));
  EXPECT_EQ(tk().call({"font", "configure", "data_font", "-size"}), "12");
  EXPECT_EQ(tk().call({"grab", "current"}), "");

  // Closing the window through the window manager is a Cancel too.
  open();
  h.invoke(panel(0) + ".full_path");
  // "wm protocol" with no command returns the script that is registered, and running it does what
  // the window manager's close button would.
  tk().eval(tk().call({"wm", "protocol", D, "WM_DELETE_WINDOW"}));
  h.update();
  EXPECT_FALSE(tk().exists(D));
  EXPECT_EQ(s().get("show_full_path"), "0");
}

TEST_F(GlobalSettingsTest, EncodingItemsShareOneChoice) {
  open();
  EXPECT_EQ(tk().call({kEncodingEntry, "get"}), "Western Europe \"Latin1\" (iso-8859-1)");
  EXPECT_EQ(state(kEncodingEntry), "disabled");
  const auto& menus = encoding_menus();
  // The last index plus one is the number of entries, here and for each submenu below.
  ASSERT_EQ(std::atol(tk().call({kEncodingMenu, "index", "end"}).c_str()) + 1, static_cast<long>(menus.size()));
  for (std::size_t m = 0; m < menus.size(); ++m) {
    EXPECT_EQ(tk().call({kEncodingMenu, "entrycget", static_cast<long>(m), "-label"}), menus[m].title);
    std::string sub = kEncodingMenu + ".m" + std::to_string(m);
    EXPECT_EQ(std::atol(tk().call({sub, "index", "end"}).c_str()) + 1, static_cast<long>(menus[m].items.size()));
  }
  pick_encoding(0, "Unicode (utf8)");
  EXPECT_EQ(s().get("font_encoding"), "utf8");
  EXPECT_EQ(tk().call({kEncodingEntry, "get"}), "Unicode (utf8)");
  // The Unicode submenu's utf8 item shows as chosen too: both are bound to one value.
  std::string unicode = kEncodingMenu + ".m5";
  // A Tk radio item shows as chosen when its variable equals its value, so comparing the two tests
  // the mark without drawing the menu.
  EXPECT_EQ(tk().get_var(tk().call({unicode, "entrycget", 0, "-variable"})),
            tk().call({unicode, "entrycget", 0, "-value"}));
  pick_encoding(7, "Chinese (gb18030)");
  apply();
  EXPECT_EQ(s().get("font_encoding"), "gb18030");
  // Reopened, the entry shows the last item in menu order that stores the name.
  s().set("font_encoding", "cp936");
  open();
  EXPECT_EQ(tk().call({kEncodingEntry, "get"}), "Chinese (cp936)");
  cancel();
}

// Values that look like Tcl are shown and stored as typed, and never run.
TEST_F(GlobalSettingsTest, ValuesAreDataNeverScript) {
  // The brackets would run a command if substituted, the lone brace would upset a list quoted by
  // hand, and the backslash at the end would escape whatever came after it. Reading the unset
  // variable would be a script error, which TearDown reports.
  s().set("one_word_wildcard", "[set ::zdl_ran 1]");
  s().set("font_data_family", "{[set ::zdl_ran 2]");
  s().set("start_file_tag", "$::zdl_ran");
  s().set("user_defined_class", "[set ::zdl_ran 3]\\");
  open();
  EXPECT_EQ(tk().call({wildcard_entry(4), "get"}), "[set ::zdl_ran 1]");
  EXPECT_EQ(tk().call({panel(1) + ".start.entry", "get"}), "$::zdl_ran");
  EXPECT_EQ(h.option(font_block(1) + ".name", "-text"), "{[set ::zdl_ran 2]");
  h.invoke(kUserBox);
  apply();
  EXPECT_FALSE(tk().exists(D));
  EXPECT_EQ(tk().call({"info", "exists", "::zdl_ran"}), "0");
  // The brackets, spaces, colons and the final backslash are each escaped, while letters, digits
  // and the underscore are left as they are.
  EXPECT_EQ(s().get("token_def"), "\\[set\\ \\:\\:zdl_ran\\ 3\\]\\\\");
  EXPECT_EQ(tk().call({"font", "configure", "data_font", "-family"}), "{[set ::zdl_ran 2]");
}

// With the real Concordance tab: a colour chosen in the dialog repaints the hits already
// shown, Cancel paints them back, and the hits themselves stay as they were.
TEST(GlobalSettingsWithResults, ColoursRepaintTheShownConcordance) {
  // This test does without the fixture, which would put the recording page in place of the
  // Concordance tab.
  GuiHarness h;
  h.start();
  std::string file = h.dir + "/a.txt";
  write_file(file, "the cat sat on the cat mat");
  h.state.settings.files = {file};
  h.window.show_files_list();
  h.set_entry(h.page("Conc").entry, "cat");
  h.invoke(h.page("Conc").start);
  // The search may still be under way when the click returns, so events are handled until hits
  // appear, for at most 100 rounds; the assertion below then catches a search that never finished.
  for (int i = 0; i < 100 && h.state.results.concordance.tot_hits == 0; ++i) h.update();
  ASSERT_EQ(h.state.results.concordance.tot_hits, 2);
  PaneGroup* conc = h.window.pane_group("Conc");
  ASSERT_NE(conc, nullptr);
  const std::string kwic = conc->texts()[1];
  auto colour = [&] { return h.tk().call({kwic, "tag", "cget", "highlight", "-foreground"}); };
  auto highlighted = [&] {
    std::vector<std::string> out;
    // Tk returns a flat list of start and end positions, so the loop steps by two and reads the
    // text between each pair.
    std::vector<std::string> r = h.tk().call_list({kwic, "tag", "ranges", "highlight"});
    for (std::size_t i = 0; i + 1 < r.size(); i += 2) out.push_back(h.tk().call({kwic, "get", r[i], r[i + 1]}));
    return out;
  };
  EXPECT_EQ(colour(), "blue");
  // Kept for comparison after the repainting, which must change the tag's colour but not the
  // stretches it covers.
  const std::vector<std::string> hits = highlighted();
  EXPECT_EQ(hits, (std::vector<std::string>{"cat", "cat"}));

  h.invoke(kGlobalSettingsButton);
  h.dialogs.answer_colour("#ff00ff");
  h.invoke(panel(4) + ".edit0");
  // The shown hits change as soon as the colour is chosen, before Apply.
  EXPECT_EQ(colour(), "#ff00ff");
  h.invoke(D + ".cancel");
  EXPECT_EQ(colour(), "blue");

  h.invoke(kGlobalSettingsButton);
  h.dialogs.answer_colour("#00aa00");
  h.invoke(panel(4) + ".edit0");
  h.invoke(D + ".apply");
  EXPECT_FALSE(h.tk().exists(D));
  EXPECT_EQ(colour(), "#00aa00");
  EXPECT_EQ(highlighted(), hits);
  EXPECT_EQ(h.state.results.concordance.tot_hits, 2);
  EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front();
}

}  // namespace
}  // namespace zindrel
