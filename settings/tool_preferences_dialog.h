// The Tool Preferences dialog: a category list on the left and one panel per tool on the
// right (Concordance, Clusters, Collocates, Word List, Keyword List). The dialog edits the
// live settings; it keeps a snapshot of the values its panels edit and copies of the
// lists they change at once (range words, reference files, corpus files), which Cancel
// (and a close through the window manager) puts back. Apply lays the result panes out
// again. Each tool's tab supplies its panel's contents through a registered builder.
#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zindrel {

class MainWindow;
namespace tk {
class Tk;
}

inline constexpr const char* kToolPreferencesWindow = ".main.toolprefs";

class ToolPreferencesDialog;
// Fills the panel frame of one category (0 Concordance ... 4 Keyword List).
using ToolPreferencesPanel = std::function<void(ToolPreferencesDialog& dialog, const std::string& frame)>;
void register_tool_preferences_panel(int index, ToolPreferencesPanel panel);

class ToolPreferencesDialog {
 public:
  explicit ToolPreferencesDialog(MainWindow& window);
  ~ToolPreferencesDialog();
  ToolPreferencesDialog(const ToolPreferencesDialog&) = delete;
  ToolPreferencesDialog& operator=(const ToolPreferencesDialog&) = delete;

  // tool_pref_menuitems1: takes the snapshot and the list copies, builds the window.
  void open();
  void choose(int index);
  void apply();
  void cancel();

  MainWindow& window() { return window_; }
  // The five panel frames, in category order.
  std::string panel(int index) const;
  static const std::vector<std::string>& categories();
  static const std::vector<std::string>& snapshot_keys();

  // Controls for the panels, bound to live settings.
  std::string heading(const std::string& path, const std::string& text);
  std::string check(const std::string& path, const std::string& text, const std::string& key);
  // An option menu of labels that stores the chosen label in label_key and its value in
  // value_key (value_key may equal label_key when the two are the same).
  std::string option_menu(const std::string& path, const std::vector<std::pair<std::string, std::string>>& choices,
                          const std::string& label_key, const std::string& value_key);
  std::string button(const std::string& path, const std::string& text, std::function<void()> action);
  // Called when Cancel has put everything back, so that panels can redraw their lists.
  std::vector<std::function<void()>> on_cancel;

 private:
  MainWindow& window_;
  tk::Tk& tk_;  // outlives the window, so a dialog left from a closed window can still be asked
  std::vector<std::optional<std::string>> snapshot_;
  std::set<std::string> range_words_;
  std::vector<std::string> ref_files_;
  std::vector<std::string> corpus_files_;
  void close();
  friend ToolPreferencesDialog* open_tool_preferences_dialog();
};

// Opens the dialog over the main window (the "Tool Preferences" button).
void tool_pref_menuitems1(MainWindow& window);
// The dialog now open, or null.
ToolPreferencesDialog* open_tool_preferences_dialog();

}  // namespace zindrel
