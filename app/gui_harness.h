// Runs and drives the real main window inside a test process. One Tk interpreter serves
// the whole process (on DISPLAY, or on a private Xvfb that the harness starts when no
// display is set); each GuiHarness builds a fresh window over fresh application state,
// with every dialog answered by ScriptedDialogs, and tears it down again.
#pragma once
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/startup.h"

namespace zindrel {

namespace tk {
class Tk;
}

// The process's interpreter (created on first use).
tk::Tk& test_tk();

// A fresh directory under the system's temporary directory, removed by the harness.
std::string make_temp_dir();
void write_file(const std::string& path, std::string_view bytes);

class GuiHarness {
 public:
  GuiHarness();
  ~GuiHarness();

  tk::Tk& tk() { return tk_; }
  AppState state;
  ScriptedDialogs dialogs;
  MainWindow window;
  StartupOutcome outcome;
  int exit_calls = 0;  // times "Yes" to the exit question would have ended the program

  // Start-up in directory (with or without a user settings file), up to the moment
  // before the first main window is built.
  void start_settings(const std::string& directory);
  // The first window build of the main loop: window, then the splash goes.
  void build();
  // start_settings in an empty directory, then build.
  void start();
  // One more turn of the main loop after the window was destroyed by a rebuild request.
  void rebuild();

  // Driving the window.
  void update();
  void menu(const std::string& label);      // invokes the File menu entry with this label
  void invoke(const std::string& button);   // a button or check box
  void set_entry(const std::string& entry, const std::string& text);
  void key(const std::string& widget, const std::string& keysym);  // focus, then the key
  // A mouse release on a line of the Corpus Files panel; modifier "", "Control" or "Shift".
  void click_file_line(long line, const std::string& modifier = "");

  // Reading it back.
  std::string label_text(const std::string& widget);
  std::string option(const std::string& widget, const std::string& name);
  std::string text_content(const std::string& text_widget);
  std::vector<std::string> file_list_lines();
  std::string page_of_tab(const std::string& page_name);  // the page frame
  bool busy(const std::string& widget);

  const PageWidgets& page(const std::string& name) { return *window.page_widgets(name); }
  // Writes a file under dir and adds it to the corpus file list (redrawn).
  std::string add_file(const std::string& name, std::string_view text);
  // Raises a page, types the term into its search box and presses its Start.
  void search(const std::string& page, const std::string& term);
  // The lines of a text widget (an empty widget has none).
  std::vector<std::string> text_lines(const std::string& text_widget);
  // The text under each range of a tag in a text widget, in order.
  std::vector<std::string> tagged(const std::string& text_widget, const std::string& tag);
  // A mouse release on line (1-based, as drawn) of a pane; modifier "", "Control" or "Shift".
  void click_text_line(const std::string& text, long line, const std::string& modifier = "", long column = 0);
  // Saves a PNG picture of a window as it stands on the display (for looking at the screen).
  void screenshot(const std::string& window, const std::string& png);
  std::string dir;  // a temporary directory for the test's files

 private:
  tk::Tk& tk_;
};

}  // namespace zindrel
