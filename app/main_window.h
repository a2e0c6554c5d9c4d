// The main window: menu bar, Corpus Files panel, the notebook of seven tool pages with
// what they share, the About box, the message box that every part of the window uses,
// the resets of tool state and the rules that enable or tint controls from the settings.
// One MainWindow lives for the whole process; create_main_window builds its widgets again
// after each rebuild, from the application state that outlives them.
#pragma once
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/pane_group.h"
#include "app/progress.h"
#include "app/tool_page.h"

namespace zindrel {

namespace tk {
class Tk;
}
class SnapshotWindows;

inline constexpr std::string_view kProgramTitle = "Zindrel 3.2.0m (Macintosh OSX) 2006";

// Widget paths that tests and tool tabs rely on.
inline constexpr const char* kMainWindow = ".main";
inline constexpr const char* kMenuBar = ".main.menubar";
inline constexpr const char* kFileMenuButton = ".main.menubar.file";
inline constexpr const char* kFileMenu = ".main.menubar.file.menu";
inline constexpr const char* kGlobalSettingsButton = ".main.menubar.global";
inline constexpr const char* kToolPreferencesButton = ".main.menubar.tool";
inline constexpr const char* kAboutButton = ".main.menubar.about";
inline constexpr const char* kFilesHeading = ".main.files_heading";
inline constexpr const char* kFileList = ".main.files.list";
inline constexpr const char* kFileCount = ".main.files_count";
inline constexpr const char* kNotebook = ".main.nb";
inline constexpr const char* kAboutBox = ".main.about";

// Tcl variables that mirror shared settings (search_term, words_flag, ...).
std::string setting_variable(std::string_view key);

struct PageInfo {
  const char* name;   // page name
  const char* label;  // tab label
  const char* path;   // last component of the page's widget paths
};
// The seven pages in notebook order.
const std::array<PageInfo, 7>& pages();

// The ten named fonts of a window build, from the settings (falling back to the default
// settings file's value where a value is missing or unusable).
void create_named_fonts(tk::Tk& tk, const Settings& settings);
void delete_named_fonts(tk::Tk& tk);
const std::array<const char*, 10>& named_fonts();

class MainWindow {
 public:
  MainWindow(tk::Tk& tk, AppState& state, Dialogs& dialogs);
  ~MainWindow();

  tk::Tk& tk() { return tk_; }
  AppState& state() { return state_; }
  Settings& settings() { return state_.settings; }
  Dialogs& dialogs() { return dialogs_; }
  // The engine's Messages, shown over the main window.
  Messages& messages() { return messages_; }

  // Start-up and the rebuild loop.
  void create_main_window();
  void restore_main_window();
  bool exists();
  void check_exit();
  // What "Yes" to the exit question does; the program ends at once by default.
  std::function<void()> exit_program;
  void attach_icon(const std::string& window);
  void apply_font(const std::string& widget, const std::string& family, const std::string& size,
                  const std::string& weight, const std::string& slant, bool underline, bool overstrike);

  // Messages: a modal box over parent, then input goes back to parent.
  std::string show_messageBox(MessageIcon icon, MessageButtons buttons, std::string_view message,
                              const std::string& parent = kMainWindow);
  void warning(std::string_view message, const std::string& parent = kMainWindow) {
    show_messageBox(MessageIcon::warning, MessageButtons::ok, message, parent);
  }

  // The File menu and the About box.
  void file_menuitems();
  void about_pref_menuitems();
  void show_chosen_files();
  void show_files_from_chosen_dir();
  void close_file();
  void save_output();
  void import_settings(bool defaults);
  void export_settings();
  // Commands of the Global Settings and Tool Preferences buttons and of every page's
  // "Advanced" button (with the page name); empty until those dialogs exist.
  std::function<void()> open_global_settings;
  std::function<void()> open_tool_preferences;
  std::function<void(const std::string&)> open_advanced_search;

  // Links the Tcl variable of a setting (setting_variable) to the record, both ways: the
  // variable takes the setting's value now, and every write to it sets the setting.
  std::string bind_setting(std::string_view key);
  // Sets a setting and, when a control shows it, that control's variable.
  void set_setting(std::string_view key, const std::string& value);
  // Puts back a setting as a snapshot held it (a value, or none at all).
  void restore_setting(std::string_view key, const std::optional<std::string>& value);

  // The corpus file panel.
  void show_files_list();
  std::vector<std::string> chosen_os_file_s(bool multiple, std::string_view template_name,
                                            std::string_view default_extension, std::string_view default_filter);
  // The save dialog over the main window: a path, or nothing when cancelled. initial_type
  // names the file type shown first (the first one when empty).
  std::optional<std::string> chosen_os_save_file(std::string_view initial_file, std::string_view default_extension,
                                                 std::string_view initial_type = {});
  std::optional<std::string> name_of_chosen_directory();
  void create_list_t_selection_bindings();
  void text_t_selection();
  // File numbers (1-based) marked in the panel, ascending.
  const std::vector<long>& selected_files() const { return selected_files_; }
  // Marks exactly the panel's line of one file and makes it the selection.
  void select_file_line(long file_number);

  // Resets and enabling rules.
  void initialize(const std::vector<std::string>& names);
  void clear_tool(const std::string& page_name, bool quiet);
  void clear_all_tools();
  void checkbutton_disable();
  void widget_disable_for_tag_options(const std::string& start_label, const std::string& end_label,
                                      const std::string& start_entry, const std::string& end_entry,
                                      const std::string& show_file_tags);
  void file_search_entry_disable(const std::string& extra_entry = "");
  void context_search_button_highlight();
  // Extra "Words"/"Case" pairs (the Advanced Search dialog's) that follow the Regex rule.
  std::vector<std::pair<std::string, std::string>> extra_word_case_boxes;

  // The notebook.
  std::string raised_page();
  void raise_page(const std::string& page_name);
  const PageWidgets* page_widgets(std::string_view page_name) const;
  ToolPage* tool_page(std::string_view page_name);
  PaneGroup* pane_group(std::string_view page_name);
  ProgressBar* progress_bar(std::string_view page_name);

  // The busy state of a run on page_name: generating runs leave Stop working, sorts do
  // not. For a concordance run both concordance pages stay enabled.
  void begin_busy(const std::string& page_name, bool generating);
  void end_busy();
  bool busy() const { return !busy_page_.empty(); }
  // Starting a run: the search term goes into the history.
  void note_search_started();
  void stop();

  // The snapshot windows that Save Window opens; they outlive rebuilds of the window.
  SnapshotWindows& snapshots() { return *snapshots_; }

 private:
  std::vector<std::string> bound_vars_;  // Tcl variables whose traces call this window
  void build_menu_bar();
  void build_file_panel();
  void build_notebook();
  void build_page(const PageInfo& info);
  void bind_keys();
  void link_shared_variables();
  void page_raised();
  void set_page_busy(const PageWidgets& p, bool on, bool include_stop);
  void history_step(bool earlier);
  void file_list_click(const std::string& kind, const std::string& x, const std::string& y);
  long line_at(const std::string& x, const std::string& y);
  void mark_lines(long from, long to);
  void page_command(const std::string& page, const std::string& what);
  std::string button(const std::string& path, const std::string& text, const std::string& command,
                     const char* background = "#f4f4ff");

  tk::Tk& tk_;
  AppState& state_;
  Dialogs& dialogs_;
  DialogMessages messages_;
  std::map<std::string, PageWidgets, std::less<>> page_widgets_;
  std::map<std::string, std::unique_ptr<ToolPage>, std::less<>> tool_pages_;
  std::map<std::string, std::unique_ptr<PaneGroup>, std::less<>> pane_groups_;
  std::map<std::string, std::unique_ptr<ProgressBar>, std::less<>> progress_bars_;
  std::vector<long> selected_files_;
  std::optional<long> anchor_line_;
  std::string busy_page_;
  std::string shown_controls_;
  bool building_ = false;
  std::unique_ptr<SnapshotWindows> snapshots_;
};

}  // namespace zindrel
