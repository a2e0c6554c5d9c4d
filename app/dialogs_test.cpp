/*
 * Checks the scripted dialogs without a display of their own, then the engine's messages on top of
 * them, then the Tk dialogs in a real interpreter. The scripted cases load answers first and
 * compare both the replies and the recorded requests. The Tk cases open real file dialogs, which
 * block, so a timer set beforehand reads the screen and cancels them.
 */
#include "app/dialogs.h"

#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/tk.h"

namespace zindrel {
namespace {

TEST(ScriptedDialogs, HandsOutAnswersInOrderThenDefaults) {
  ScriptedDialogs d;
  d.answer_message("yes");
  d.answer_open({"/a", "/b"});
  d.answer_directory(std::string("/dir"));
  d.answer_colour(std::string("#ff0000"));
  EXPECT_EQ(d.message(MessageIcon::question, MessageButtons::yes_no, "q?", ".main"), "yes");
  // The single loaded reply went to the first question, so this one falls back to no_reply.
  EXPECT_EQ(d.message(MessageIcon::question, MessageButtons::yes_no, "again?", ".main"), "no");
  EXPECT_EQ(d.message(MessageIcon::warning, MessageButtons::ok, "w", ".main"), "ok");
  EXPECT_EQ(d.open_files(true, ".txt", open_file_types(), ".main"), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_TRUE(d.open_files(true, ".txt", open_file_types(), ".main").empty());
  EXPECT_EQ(d.choose_directory("Pick", ".main"), std::optional<std::string>("/dir"));
  EXPECT_EQ(d.choose_directory("Pick", ".main"), std::nullopt);
  EXPECT_EQ(d.choose_colour("Colour", "blue", ".main"), std::optional<std::string>("#ff0000"));
  // No save answer was loaded, which counts as cancel, yet the request is still recorded and
  // checked below.
  EXPECT_EQ(d.save_file("x.txt", ".txt", open_file_types(), ".main"), std::nullopt);
  EXPECT_EQ(d.messages(), (std::vector<std::string>{"q?", "again?", "w"}));
  EXPECT_EQ(d.requests.back().kind, "save");
  EXPECT_EQ(d.requests.back().text, "x.txt");
}

// Two paths are loaded but multiple is false, so the second must be dropped.
TEST(ScriptedDialogs, SingleChoiceOpenGivesOnePath) {
  ScriptedDialogs d;
  d.answer_open({"/a", "/b"});
  EXPECT_EQ(d.open_files(false, ".zdl", open_file_types(), ""), (std::vector<std::string>{"/a"}));
}

TEST(DialogMessages, EngineMessagesBecomeBoxesOverTheCurrentParent) {
  ScriptedDialogs d;
  std::vector<std::string> restored;
  DialogMessages m(d, [] { return std::string(".main.dialog"); },
                   [&](const std::string& parent) { restored.push_back(parent); });
  d.answer_message("yes");
  EXPECT_TRUE(m.ask("Sure?\n"));
  m.warning("Careful\n");
  m.info("Note\n");
  ASSERT_EQ(d.requests.size(), 3u);
  EXPECT_EQ(d.requests[0].buttons, MessageButtons::yes_no);
  EXPECT_EQ(d.requests[1].icon, MessageIcon::warning);
  EXPECT_EQ(d.requests[1].buttons, MessageButtons::ok);
  EXPECT_EQ(d.requests[2].icon, MessageIcon::info);
  for (const auto& r : d.requests) EXPECT_EQ(r.parent, ".main.dialog");
  // The callback after a box runs for questions, warnings and infos alike, once per box.
  EXPECT_EQ(restored.size(), 3u);
}

// What a dialog returns is turned into the bytes the file system uses, and back.
TEST(TkDialogs, NamesConvertWithTheSystemEncoding) {
  tk::Tk& tk = test_tk();
  std::string system = tk.call({"encoding", "system"});
  // C3 A9 is the letter é in UTF-8. In ISO 8859-1 the same letter is the single byte E9, so the
  // two branches below expect different bytes.
  std::string name = "/tmp/caf\xC3\xA9.txt";
  std::string native = native_path(tk, name);
  if (system == "utf-8") {
    EXPECT_EQ(native, name);
  } else if (system == "iso8859-1") {
    EXPECT_EQ(native, "/tmp/caf\xE9.txt");
  }
  // The round trip is checked under whatever system encoding is active, including those without a
  // branch above.
  EXPECT_EQ(path_for_tcl(tk, native), name);
}

// The toolkit's file dialogs open on the type asked for: a timer reads the type the dialog
// shows and cancels it.
TEST(TkDialogs, FileDialogsOpenOnTheInitialType) {
  tk::Tk& tk = test_tk();
  TkDialogs dialogs(tk);
  // The procedure sets itself again every 20 ms until the dialog is on the screen, so it does not
  // depend on how fast the window appears. It relies on the widget names inside Tk's own
  // script-built file dialog.
  tk.eval(
      "proc zdl_test_read_type {} {\n"
      "  set w .__tk_filedialog\n"
      "  if {![winfo exists $w] || ![winfo ismapped $w]} { after 20 zdl_test_read_type; return }\n"
      "  set ::zdl_test_shown_type [$w.contents.f2.menu cget -text]\n"
      "  $w.contents.f2.cancel invoke\n"
      "}");
  auto shown_type = [&] { return tk.get_var("::zdl_test_shown_type"); };
  // Emptied before each dialog so that a label left from the previous one cannot satisfy the
  // check.
  tk.set_var("::zdl_test_shown_type", "");
  // Has to be scheduled before the dialog opens, because open_files does not return until the
  // timer cancels it.
  tk.eval("after 20 zdl_test_read_type");
  EXPECT_TRUE(dialogs.open_files(false, ".zdl", open_file_types(), "", kSettingsFileType).empty());
  EXPECT_EQ(shown_type(), "Zindrel Files (*.zdl)");

  tk.set_var("::zdl_test_shown_type", "");
  tk.eval("after 20 zdl_test_read_type");
  EXPECT_FALSE(dialogs.save_file("zindrel_settings_320.zdl", ".zdl", open_file_types(), "", kSettingsFileType));
  EXPECT_EQ(shown_type(), "Zindrel Files (*.zdl)");

  // Without one the first type is shown.
  tk.set_var("::zdl_test_shown_type", "");
  tk.eval("after 20 zdl_test_read_type");
  EXPECT_TRUE(dialogs.open_files(true, ".txt", open_file_types(), "").empty());
  EXPECT_EQ(shown_type(), "Text Files (*.txt,*.text,*.TXT)");
  // Errors raised in timer scripts reach no caller, so the collected list is checked at the end.
  EXPECT_TRUE(tk.errors().empty()) << tk.errors().front();
}

}  // namespace
}  // namespace zindrel
