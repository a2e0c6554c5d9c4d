/*
 * Builds the main window and routes what the user does in it. Widgets run Tcl commands named
 * zdl::..., which the constructor registers and which lead to methods here; those act on the
 * shared AppState or hand over to the page's tool. create_main_window builds everything from the
 * settings, so a new settings record takes effect by destroying the window and building it again.
 * Search settings are tied to Tcl variables that the pages share. During a run begin_busy blocks
 * the controls, and end_busy gives them back.
 */
#include "app/main_window.h"

#include <algorithm>

#include <cstdio>
#include <cstdlib>

#include "app/images.h"
#include "app/tk.h"
#include "common/resources.h"
#include "corpus/corpus.h"
#include "output/save_output_window.h"
#include "output/snapshot_window.h"
#include "settings/global_settings_dialog.h"
#include "settings/settings_file.h"
#include "search/advanced_search_dialog.h"
#include "settings/tool_preferences_dialog.h"

namespace zindrel {
namespace {

constexpr const char* kButtonColour = "#f4f4ff";
constexpr const char* kButtonActiveColour = "#e0e0e0";
constexpr const char* kStartColour = "#cfd6fe";
constexpr const char* kStopColour = "#d7fccd";
constexpr const char* kSortColour = "#fbfac4";
constexpr const char* kMenuActiveColour = "#0000e1";
constexpr const char* kPageColour = "grey85";

// Pages whose results can be re-sorted, and the one without Save Window.
bool has_sort(std::string_view page) { return page != "Plot" && page != "ViewFile"; }
// The two pages are treated as a pair during a run: one may be raised while the other's
// concordance is being generated.
bool is_concordance(std::string_view page) { return page == "Conc" || page == "Plot"; }

// An empty value counts as unset and is replaced by the default record's value for the same key.
std::string setting_or_default(const Settings& s, std::string_view key) {
  const std::string& v = s.get(key);
  return v.empty() ? default_settings().get(key) : v;
}

}  // namespace

// Names an element of one global Tcl array: "case_flag" gives ::zdl_setting(case_flag). The
// leading colons make it the same variable from inside any Tcl procedure.
std::string setting_variable(std::string_view key) { return "::zdl_setting(" + std::string(key) + ")"; }

// The order here is the order of the tabs and of the keys F1 to F7. The first string is the key
// for the page maps and the notebook_page setting, the second is the tab's text, and the third is
// a widget path part, in lower case because Tk refuses window names that begin with a capital.
const std::array<PageInfo, 7>& pages() {
  static const std::array<PageInfo, 7> p = {{
      {"Conc", "Concordance", "conc"},
      {"Plot", "Concordance Plot", "plot"},
      {"ViewFile", "File View", "viewfile"},
      {"Clusters", "Clusters", "clusters"},
      {"Collocates", "Collocates", "collocates"},
      {"Word", "Word List", "word"},
      {"Keyword", "Keyword List", "keyword"},
  }};
  return p;
}

// Has to name each font that create_named_fonts makes, seven fixed and three from the settings,
// because delete_named_fonts removes only what is listed here.
const std::array<const char*, 10>& named_fonts() {
  static const std::array<const char*, 10> f = {
      "header_label_font",   "checkbutton_label_font", "normal_button_label_font", "option_menu_label_font",
      "pane_header_label_font", "sub_header_label_font", "entry_label_font",     "data_font",
      "search_font",         "file_font"};
  return f;
}

// Widgets refer to these fonts by name, so the fonts have to exist before the widgets are built,
// and configuring one later changes the widgets that use it. May be called again while the fonts
// exist.
void create_named_fonts(tk::Tk& tk, const Settings& settings) {
  struct Fixed {
    const char* name;
    int size;
    const char* weight;
  };
  static const Fixed fixed[] = {
      {"header_label_font", 12, "bold"},      {"checkbutton_label_font", 10, "normal"},
      {"normal_button_label_font", 11, "normal"}, {"option_menu_label_font", 12, "normal"},
      {"pane_header_label_font", 12, "normal"}, {"sub_header_label_font", 11, "normal"},
      {"entry_label_font", 12, "normal"},
  };
  // Creates the font, or configures it when the name is taken, since "font create" fails on an
  // existing name. The result is false when Tk refuses an attribute, which the caller uses to fall
  // back.
  auto make = [&](const std::string& name, const tk::Args& attrs) {
    bool there = !tk.call_list({"font", "names"}).empty() && [&] {
      for (const std::string& n : tk.call_list({"font", "names"}))
        if (n == name) return true;
      return false;
    }();
    tk::Args args = {"font", there ? "configure" : "create", name};
    args.insert(args.end(), attrs.begin(), attrs.end());
    return tk.try_call(args).ok();
  };
  for (const Fixed& f : fixed) make(f.name, {"-family", "helvetica", "-size", f.size, "-weight", f.weight});
  for (std::string prefix : {"font_data_", "font_search_", "font_file_"}) {
    std::string name = prefix == "font_data_" ? "data_font" : prefix == "font_search_" ? "search_font" : "file_font";
    // Weight and slant are reduced to words Tk accepts: anything but "bold" becomes normal, and
    // anything but "italic" becomes roman. Taking the record as a parameter lets the same code run
    // on the user's settings and then on the defaults.
    auto attrs = [&](const Settings& s) {
      std::string weight = setting_or_default(s, prefix + "weight");
      std::string slant = setting_or_default(s, prefix + "slant");
      return tk::Args{"-family",     setting_or_default(s, prefix + "family"),
                      "-size",       s.number(prefix + "size"),
                      "-weight",     weight == "bold" ? "bold" : "normal",
                      "-slant",      slant == "italic" ? "italic" : "roman",
                      "-underline",  s.flag(prefix + "underline") ? 1 : 0,
                      "-overstrike", s.flag(prefix + "overstrike") ? 1 : 0};
    };
    // A value the toolkit refuses falls back to the default settings file's font.
    if (!make(name, attrs(settings))) make(name, attrs(default_settings()));
  }
}

// Deletes only the program's own fonts, leaving Tk's built-in ones. The names are compared with
// those that exist because deleting an unknown font is a Tcl error, so a second call does nothing.
void delete_named_fonts(tk::Tk& tk) {
  std::vector<std::string> existing = tk.call_list({"font", "names"});
  for (const char* f : named_fonts())
    for (const std::string& n : existing)
      if (n == f) tk.call({"font", "delete", f});
}

// Registers the Tcl commands and the hooks but creates no window; create_main_window does that.
// The two functions given to messages_ run when a message is shown, so they see whether the window
// exists at that moment.
MainWindow::MainWindow(tk::Tk& tk, AppState& state, Dialogs& dialogs)
    : tk_(tk),
      state_(state),
      dialogs_(dialogs),
      messages_(
          dialogs, [this] { return std::string(exists() ? kMainWindow : ""); },
          [this](const std::string& parent) {
            if (!parent.empty() && tk_.exists(parent)) {
              tk_.call({"raise", parent});
              // The focus goes back to the widget that last had it inside the parent, so that
              // typing continues where the message interrupted it.
              std::string last = tk_.call({"focus", "-lastfor", parent});
              tk_.call({"focus", last.empty() ? parent : last});
            }
          }) {
  // The process ends at once, even while a run's worker thread is counting: nothing is
  // saved at exit, so nothing is lost.
  exit_program = [] {
    // _Exit runs no destructors or exit handlers and may leave stdio buffers unwritten, so they
    // are flushed first.
    std::fflush(nullptr);
    std::_Exit(0);
  };
  snapshots_ = std::make_unique<SnapshotWindows>(*this);
  // These members are hooks that can be replaced. Their callers test them before the call, so an
  // empty one is allowed.
  open_tool_preferences = [this] { tool_pref_menuitems1(*this); };
  open_advanced_search = [this](const std::string& page) { advanced_search_menu(*this, page); };
  install_global_settings_dialog(*this);
  // Takes a page name and a word for the action. The spin box sends three arguments: "Conc history
  // up" becomes the action "history up" for page Conc. Other argument counts are ignored.
  tk_.command("zdl::page", [this](const std::vector<std::string>& a) {
    if (a.size() == 2) page_command(a[0], a[1]);
    else if (a.size() == 3 && a[1] == "history") page_command(a[0], a[1] + " " + a[2]);
    return std::string();
  });
  // One entry point for the File menu, the flat buttons beside it, the keyboard shortcuts and the
  // window's close button. A word that is not known does nothing.
  tk_.command("zdl::menu", [this](const std::vector<std::string>& a) {
    if (a.empty()) return std::string();
    const std::string& c = a[0];
    if (c == "open_files") show_chosen_files();
    else if (c == "open_dir") show_files_from_chosen_dir();
    else if (c == "close_file") close_file();
    else if (c == "close_all") initialize({"File_list"});
    else if (c == "clear_tool") {
      // Clears the raised page alone, while "clear_all" clears the tools of all pages; both empty
      // the search term.
      clear_tool(raised_page(), false);
      initialize({"Search_term"});
    } else if (c == "clear_all") {
      clear_all_tools();
      initialize({"Search_term"});
    } else if (c == "clear_all_files") {
      initialize({"File_list", "Search_term"});
      clear_all_tools();
    } else if (c == "save") save_output();
    else if (c == "import") import_settings(false);
    else if (c == "export") export_settings();
    else if (c == "restore") import_settings(true);
    else if (c == "exit") check_exit();
    else if (c == "global") { if (open_global_settings) open_global_settings(); }
    else if (c == "tool") { if (open_tool_preferences) open_tool_preferences(); }
    else if (c == "about") about_pref_menuitems();
    return std::string();
  });
  tk_.command("zdl::raise", [this](const std::vector<std::string>& a) {
    if (!a.empty()) raise_page(a[0]);
    return std::string();
  });
  tk_.command("zdl::page_raised", [this](const std::vector<std::string>&) {
    page_raised();
    return std::string();
  });
  tk_.command("zdl::checkbutton_disable", [this](const std::vector<std::string>&) {
    checkbutton_disable();
    return std::string();
  });
  tk_.command("zdl::files_click", [this](const std::vector<std::string>& a) {
    if (a.size() == 3) file_list_click(a[0], a[1], a[2]);
    return std::string();
  });
  tk_.command("zdl::autoscroll", [this](const std::vector<std::string>& a) {
    // Scroll bars of the file list show only while the text does not fit.
    if (a.size() != 4) return std::string();
    // The arguments are the scroll bar, its axis, and the first and last visible fractions. The
    // bar is updated even while hidden, so it is right when it comes back.
    tk_.call({a[0], "set", a[2], a[3]});
    // Fractions of 0.0 and 1.0 mean that the whole text fits and no bar is needed; 0.0 and 0.5
    // mean that half of it is visible, so the bar is shown. The text comparison settles the usual
    // case before any number is parsed.
    bool needed = !(a[2] == "0.0" && a[3] == "1.0") && !(std::stod(a[2]) <= 0.0 && std::stod(a[3]) >= 1.0);
    // A bar that is gridded but not yet mapped, as while the window is still withdrawn, counts as
    // shown. This keeps repeated calls from gridding it again.
    bool shown = tk_.call({"winfo", "ismapped", a[0]}) == "1" || !tk_.call({"grid", "info", a[0]}).empty();
    if (needed && !shown)
      tk_.call({"grid", a[0], "-row", a[1] == "y" ? 0 : 1, "-column", a[1] == "y" ? 1 : 0, "-sticky",
                a[1] == "y" ? "ns" : "ew"});
    else if (!needed && shown)
      tk_.call({"grid", "remove", a[0]});
    return std::string();
  });
}

MainWindow::~MainWindow() {
  // The interpreter may outlive this window (tests build many windows on one): its traces
  // must not call back into a window that is gone.
  for (const std::string& var : bound_vars_) tk_.link_var(var, nullptr);
}

bool MainWindow::exists() { return tk_.exists(kMainWindow); }

// Ties a setting to a Tcl variable in both directions: the link writes a changed variable into the
// settings, and the variable starts with the setting's value. The callback holds its own copy of
// the key because the string_view may not live as long. Returns the variable's name for use in a
// widget option.
std::string MainWindow::bind_setting(std::string_view key) {
  std::string var = setting_variable(key);
  std::string k(key);
  tk_.link_var(var, [this, k](const std::string& value) {
    // An equal value is not stored again, so writing the variable from the setting does not write
    // the setting back.
    if (state_.settings.get(k) != value) state_.settings.set(k, value);
  });
  // A rebuilt window binds the same keys again; the name is still listed once, for the destructor
  // to unlink.
  if (std::find(bound_vars_.begin(), bound_vars_.end(), var) == bound_vars_.end()) bound_vars_.push_back(var);
  tk_.set_var(var, state_.settings.get(k));
  return var;
}

// Changes a setting from code. The record comes first, so the variable's link finds the value
// already there; a setting that no widget is bound to has no variable to update.
void MainWindow::set_setting(std::string_view key, const std::string& value) {
  state_.settings.set(key, value);
  std::string var = setting_variable(key);
  if (std::find(bound_vars_.begin(), bound_vars_.end(), var) != bound_vars_.end()) tk_.set_var(var, value);
}

// Puts back an earlier state of a setting, including "no value", which set_setting cannot express
// because it takes a string. The variable then shows whatever get returns for the key. An unknown
// key is ignored.
void MainWindow::restore_setting(std::string_view key, const std::optional<std::string>& value) {
  std::optional<std::size_t> index = setting_index(key);
  if (!index) return;
  state_.settings.values[*index] = value;
  std::string var = setting_variable(key);
  if (std::find(bound_vars_.begin(), bound_vars_.end(), var) != bound_vars_.end())
    tk_.set_var(var, state_.settings.get(key));
}

// Makes the button with the common look only. The caller has to configure its -command and pack or
// place it.
std::string MainWindow::button(const std::string& path, const std::string& text, const std::string& command,
                               const char* background) {
  (void)command;
  tk_.call({"button", path, "-text", text, "-font", "normal_button_label_font", "-background", background,
            "-activebackground", kButtonActiveColour, "-relief", "ridge", "-borderwidth", 2, "-padx", 4, "-pady",
            1, "-highlightthickness", 0});
  return path;
}

// ---- Building

void MainWindow::create_main_window() {
  // While this is set, page_raised does not force a redraw of the half-built window.
  building_ = true;
  // What follows belongs to the previous window, whose widgets are gone after a rebuild, so it is
  // dropped before new widgets take the same paths.
  page_widgets_.clear();
  tool_pages_.clear();
  pane_groups_.clear();
  progress_bars_.clear();
  selected_files_.clear();
  anchor_line_.reset();
  busy_page_.clear();
  // With no page noted as shown, page_raised cannot return early and places the first page's
  // controls.
  shown_controls_.clear();
  snapshots_->reset_counters();

  tk_.call({"toplevel", kMainWindow, "-background", kPageColour});
  // Hidden until everything is in place, so that the building does not show on the screen.
  tk_.call({"wm", "withdraw", kMainWindow});
  tk_.call({"wm", "geometry", kMainWindow, "800x600+100+0"});
  tk_.call({"wm", "title", kMainWindow, kProgramTitle});

  // The window's layout is given in pixels for fonts whose point is one pixel: at that
  // scaling the seven tabs, the search row and the About text fit the 800 by 600 window.
  tk_.call({"tk", "scaling", 1.0});
  // Fonts come after the scaling, which turns their point sizes into pixels, and before the
  // widgets, which name them.
  create_named_fonts(tk_, state_.settings);
  attach_icon(kMainWindow);

  // The variables get their values before the entries and check boxes that use them are made; a
  // widget given a missing variable would create it with a value of its own.
  link_shared_variables();
  build_menu_bar();
  bind_keys();
  build_file_panel();
  build_notebook();

  const PageWidgets* conc = page_widgets("Conc");
  if (conc) tk_.call({"focus", conc->entry});

  std::string page = state_.settings.get("notebook_page");
  // The saved name may belong to no page, for example when it is empty; the window then opens on
  // Conc.
  if (!page_widgets(page)) page = "Conc";
  raise_page(page);
  // raise_page has as a rule placed the controls already, and this call then returns at once.
  page_raised();

  tk_.call({"wm", "deiconify", kMainWindow});
  tk_.call({"raise", kMainWindow});

  // Index i gets key i + 1, so F1 raises Conc and F7 raises Keyword.
  for (std::size_t i = 0; i < pages().size(); ++i)
    tk_.call({"bind", kMainWindow, "<F" + std::to_string(i + 1) + ">", tk::Obj::list({"zdl::raise", pages()[i].name})});
  // Closing the window through the window manager asks the same question as the Exit entry instead
  // of destroying it.
  tk_.call({"wm", "protocol", kMainWindow, "WM_DELETE_WINDOW", tk::Obj::list({"zdl::menu", "exit"})});

  file_search_entry_disable();
  context_search_button_highlight();
  building_ = false;
}

// Each page's search row uses these same four variables, so a term typed or a box ticked on one
// page shows on the others. The values survive a rebuild because the settings hold them.
void MainWindow::link_shared_variables() {
  for (const char* key : {"search_term", "words_flag", "case_flag", "regex_flag"}) bind_setting(key);
}

void MainWindow::build_menu_bar() {
  tk_.call({"frame", kMenuBar, "-relief", "ridge", "-borderwidth", 2, "-background", kPageColour});
  tk_.call({"place", kMenuBar, "-x", 0, "-y", 0, "-relwidth", 1.0});
  auto flat = [&](const std::string& path, const std::string& text, const std::string& cmd) {
    tk_.call({"button", path, "-text", text, "-relief", "flat", "-borderwidth", 0, "-font", "normal_button_label_font",
              "-background", kPageColour, "-activebackground", kMenuActiveColour, "-activeforeground", "white",
              "-highlightthickness", 0, "-padx", 8, "-command", tk::Obj::list({"zdl::menu", cmd})});
    tk_.call({"pack", path, "-side", "left"});
  };
  // -menu holds only the path here; file_menuitems creates the menu after its button.
  tk_.call({"menubutton", kFileMenuButton, "-text", "File", "-menu", kFileMenu, "-relief", "flat", "-font",
            "normal_button_label_font", "-background", kPageColour, "-activebackground", kMenuActiveColour,
            "-activeforeground", "white", "-padx", 8});
  tk_.call({"pack", kFileMenuButton, "-side", "left"});
  flat(kGlobalSettingsButton, "Global Settings", "global");
  flat(kToolPreferencesButton, "Tool Preferences", "tool");
  flat(kAboutButton, "About", "about");
  file_menuitems();
}

void MainWindow::file_menuitems() {
  // Without -tearoff 0, Tk would put a tear-off line at index 0 and shift the entries.
  tk_.call({"menu", kFileMenu, "-tearoff", 0, "-font", "normal_button_label_font", "-activebackground",
            kMenuActiveColour, "-activeforeground", "white"});
  struct Item {
    const char* label;
    const char* command;  // nullptr: separator
    // Index of the underlined letter, or -1 for none: in "Open File(s)..." index 5 is the F.
    int underline;
    // Only the text shown at the right of the entry; the key works because bind_keys binds it.
    const char* accelerator;
  };
  static const Item items[] = {
      {"Open File(s)...", "open_files", 5, "Ctrl+F"},
      {"Open Dir...", "open_dir", 5, "Ctrl+D"},
      {nullptr, nullptr, -1, nullptr},
      {"Close File", "close_file", -1, nullptr},
      {"Close All Files", "close_all", -1, nullptr},
      {nullptr, nullptr, -1, nullptr},
      {"Clear Tool", "clear_tool", -1, nullptr},
      {"Clear All Tools", "clear_all", -1, nullptr},
      {"Clear All Tools and Files", "clear_all_files", -1, nullptr},
      {nullptr, nullptr, -1, nullptr},
      {"Save Output to Text File...", "save", -1, "Ctrl+S"},
      {nullptr, nullptr, -1, nullptr},
      {"Import Settings from File...", "import", -1, nullptr},
      {"Export Settings To File...", "export", -1, nullptr},
      {nullptr, nullptr, -1, nullptr},
      {"Restore Default Settings", "restore", -1, nullptr},
      {nullptr, nullptr, -1, nullptr},
      {"Exit", "exit", -1, nullptr},
  };
  for (const Item& it : items) {
    if (!it.label) {
      tk_.call({kFileMenu, "add", "separator"});
      continue;
    }
    // Obj::list makes the command a proper Tcl list, so its words reach zdl::menu as they are.
    tk::Args args = {kFileMenu, "add", "command", "-label", it.label, "-command",
                     tk::Obj::list({"zdl::menu", it.command})};
    if (it.underline >= 0) {
      args.push_back("-underline");
      args.push_back(it.underline);
    }
    if (it.accelerator) {
      args.push_back("-accelerator");
      args.push_back(it.accelerator);
    }
    tk_.call(args);
  }
}

// A binding on the toplevel also fires for the widgets inside it, so the shortcuts work wherever
// the focus is in the window. They send the same words as the menu entries.
void MainWindow::bind_keys() {
  tk_.call({"bind", kMainWindow, "<Control-f>", tk::Obj::list({"zdl::menu", "open_files"})});
  tk_.call({"bind", kMainWindow, "<Control-d>", tk::Obj::list({"zdl::menu", "open_dir"})});
  tk_.call({"bind", kMainWindow, "<Control-s>", tk::Obj::list({"zdl::menu", "save"})});
}

void MainWindow::build_notebook() {
  tk_.call({"ttk::style", "configure", "Zdl.TNotebook", "-background", "grey70", "-tabmargins",
            tk::Obj::list({2, 2, 2, 0})});
  tk_.call({"ttk::style", "configure", "Zdl.TNotebook.Tab", "-font", "header_label_font", "-padding",
            tk::Obj::list({5, 2})});
  // ttk takes the first state that matches. "disabled" has to come before "!selected", because a
  // disabled tab is usually unselected as well and would otherwise get the ordinary colour.
  tk_.call({"ttk::style", "map", "Zdl.TNotebook.Tab", "-background",
            tk::Obj::list({"selected", kPageColour, "disabled", "grey60", "!selected", "grey78"})});
  tk_.call({"ttk::notebook", kNotebook, "-style", "Zdl.TNotebook", "-takefocus", 0});
  tk_.call({"place", kNotebook, "-x", 150, "-y", 50, "-relwidth", 0.8, "-relheight", 0.66});
  for (const PageInfo& info : pages()) build_page(info);
  // A click on a tab changes the page without going through raise_page; this event lets
  // page_raised follow it.
  tk_.call({"bind", kNotebook, "<<NotebookTabChanged>>", "zdl::page_raised"});
}

// Builds one page in two places: the frame with the result panes goes into the notebook, while the
// control bar and progress area are children of the main window, which page_raised places for the
// raised page. For Conc their names end in .ctl_conc and .prog_conc. Parts that a page lacks keep
// an empty path, which other methods test for.
void MainWindow::build_page(const PageInfo& info) {
  PageWidgets p;
  const std::string id = info.path;
  p.name = info.name;
  p.page = std::string(kNotebook) + "." + id;
  p.panes = p.page + ".panes";
  p.control = std::string(kMainWindow) + ".ctl_" + id;
  p.search_row = p.control + ".search";
  p.options = p.control + ".options";
  p.progress = std::string(kMainWindow) + ".prog_" + id;

  tk_.call({"frame", p.page, "-background", kPageColour});
  tk_.call({kNotebook, "add", p.page, "-text", info.label});
  tk_.call({"frame", p.panes, "-background", kPageColour});
  tk_.call({"pack", p.panes, "-fill", "both", "-expand", 1, "-padx", 4, "-pady", 4});

  // Control bar: the search row, the tool's options, then Save Window and Exit.
  tk_.call({"frame", p.control, "-background", kPageColour});
  tk_.call({"frame", p.search_row, "-background", kPageColour});
  tk_.call({"pack", p.search_row, "-side", "top", "-fill", "x"});
  tk_.call({"label", p.search_row + ".label", "-text", "Search Term", "-font", "header_label_font", "-background",
            kPageColour});
  tk_.call({"pack", p.search_row + ".label", "-side", "left"});
  auto check = [&](const std::string& path, const char* text, const char* key, bool regex) {
    tk::Args args = {"checkbutton", path, "-text", text, "-font", "checkbutton_label_font", "-variable",
                     setting_variable(key), "-onvalue", "1", "-offvalue", "0", "-background", kPageColour,
                     "-activebackground", kPageColour, "-highlightthickness", 0, "-padx", 1};
    // Regex has a command because its state affects the other boxes; Words and Case only change
    // their variables.
    if (regex) {
      args.push_back("-command");
      args.push_back("zdl::checkbutton_disable");
    }
    tk_.call(args);
    tk_.call({"pack", path, "-side", "left"});
    return path;
  };
  p.words = check(p.search_row + ".words", "Words", "words_flag", false);
  p.case_box = check(p.search_row + ".case", "Case", "case_flag", false);
  p.regex = check(p.search_row + ".regex", "Regex", "regex_flag", true);
  p.entry = p.search_row + ".entry";
  // A spin box whose arrows (and the Up and Down keys) walk the search history; with no
  // range of its own, an arrow leaves the text to the history.
  tk_.call({"spinbox", p.entry, "-textvariable", setting_variable("search_term"), "-font", "search_font", "-width",
            12, "-background", "white", "-disabledbackground", "grey90", "-highlightthickness", 1, "-from", 0, "-to",
            0, "-command", tk::Obj::list({"zdl::page", p.name, "history", "%d"})});
  tk_.call({"pack", p.entry, "-side", "left", "-fill", "x", "-expand", 1, "-padx", 2});
  tk_.call({"bind", p.entry, "<Return>", tk::Obj::list({"zdl::page", p.name, "start"})});
  // "break" stops the spin box's own handling of the arrow keys, so a key press makes one step in
  // the history.
  tk_.eval("bind " + p.entry + " <Up> {zdl::page " + p.name + " earlier; break}\nbind " + p.entry +
           " <Down> {zdl::page " + p.name + " later; break}\n");
  auto row_button = [&](const std::string& path, const char* text, const char* what, const char* colour) {
    button(path, text, what, colour);
    tk_.call({path, "configure", "-command", tk::Obj::list({"zdl::page", p.name, what})});
    tk_.call({"pack", path, "-side", "left", "-padx", 1});
    return path;
  };
  p.advanced = row_button(p.search_row + ".advanced", "Advanced", "advanced", kButtonColour);
  p.start = row_button(p.search_row + ".start", "Start", "start", kStartColour);
  p.stop = row_button(p.search_row + ".stop", "Stop", "stop", kStopColour);
  // The path stays empty on Plot and ViewFile, and set_page_busy then leaves it out.
  if (has_sort(p.name)) p.sort = row_button(p.search_row + ".sort", "Sort", "sort", kSortColour);

  tk_.call({"frame", p.control + ".buttons", "-background", kPageColour});
  // Packed before the options frame: the packer serves widgets in order, so the buttons keep their
  // strip at the bottom and the options take what remains.
  tk_.call({"pack", p.control + ".buttons", "-side", "bottom", "-fill", "x"});
  p.exit = p.control + ".buttons.exit";
  button(p.exit, "Exit", "exit");
  tk_.call({p.exit, "configure", "-underline", 1, "-command", tk::Obj::list({"zdl::menu", "exit"})});
  tk_.call({"pack", p.exit, "-side", "right", "-padx", 2, "-pady", 2});
  if (p.name != "Plot") {
    p.save_window = p.control + ".buttons.save";
    button(p.save_window, "Save Window", "save_window");
    tk_.call({p.save_window, "configure", "-command", tk::Obj::list({"zdl::page", p.name, "save_window"})});
    tk_.call({"pack", p.save_window, "-side", "right", "-padx", 2, "-pady", 2});
  }
  tk_.call({"frame", p.options, "-background", kPageColour});
  tk_.call({"pack", p.options, "-side", "top", "-fill", "both", "-expand", 1});

  // Progress area: heading, bar, Reset.
  tk_.call({"frame", p.progress, "-background", kPageColour});
  p.progress_label = p.progress + ".label";
  tk_.call({"label", p.progress_label, "-text", "Files Processed", "-font", "header_label_font", "-background",
            kPageColour, "-anchor", "w"});
  tk_.call({"pack", p.progress_label, "-side", "top", "-anchor", "w"});
  p.progress_bar = p.progress + ".bar";
  progress_bars_[p.name] = std::make_unique<ProgressBar>(tk_, p.progress_bar, 112, 14);
  tk_.call({"pack", p.progress_bar, "-side", "top", "-anchor", "w", "-pady", 1});
  p.reset = p.progress + ".reset";
  button(p.reset, "Reset", "reset");
  tk_.call({p.reset, "configure", "-command", tk::Obj::list({"zdl::page", p.name, "reset"})});
  tk_.call({"pack", p.reset, "-side", "top", "-anchor", "w", "-pady", 1});

  // Stored before the panes and the tool are made, so that page_widgets already finds this page
  // while the tool is being built. The tool is given the stored copy, not the local one.
  page_widgets_[p.name] = p;

  // A page without pane specifications gets no group, and pane_group returns null for it.
  const std::vector<PaneSpec>& specs = pane_specs(p.name);
  if (!specs.empty()) {
    auto group = std::make_unique<PaneGroup>();
    group->create(tk_, p.panes, specs);
    group->layout(tk_, state_.settings);
    pane_groups_[p.name] = std::move(group);
  }
  // A page with no registered factory, or one whose factory returns null, still has its widgets;
  // page_command then finds no tool to run. The panes come first, so a tool can rely on them in
  // build.
  if (const ToolPageFactory* factory = tool_page_factory(p.name)) {
    tool_pages_[p.name] = (*factory)(*this);
    if (tool_pages_[p.name]) tool_pages_[p.name]->build(page_widgets_[p.name]);
  }
}

// ---- Pages

const PageWidgets* MainWindow::page_widgets(std::string_view page_name) const {
  // The pointer is into the map and stays good until create_main_window clears it. An unknown name
  // gives null.
  auto it = page_widgets_.find(page_name);
  return it == page_widgets_.end() ? nullptr : &it->second;
}

ToolPage* MainWindow::tool_page(std::string_view page_name) {
  // Null both for a name without an entry and for a page whose factory made no tool. The map keeps
  // ownership.
  auto it = tool_pages_.find(page_name);
  return it == tool_pages_.end() ? nullptr : it->second.get();
}

PaneGroup* MainWindow::pane_group(std::string_view page_name) {
  auto it = pane_groups_.find(page_name);
  return it == pane_groups_.end() ? nullptr : it->second.get();
}

ProgressBar* MainWindow::progress_bar(std::string_view page_name) {
  auto it = progress_bars_.find(page_name);
  return it == progress_bars_.end() ? nullptr : it->second.get();
}

// Asks the notebook, which gives the path of the selected frame, and turns it back into a page
// name. With no window there is nothing to ask, so the saved setting answers.
std::string MainWindow::raised_page() {
  if (!exists()) return state_.settings.get("notebook_page");
  std::string selected = tk_.call({kNotebook, "select"});
  for (const auto& [name, p] : page_widgets_)
    if (p.page == selected) return name;
  return "Conc";
}

void MainWindow::raise_page(const std::string& page_name) {
  const PageWidgets* p = page_widgets(page_name);
  if (!p) return;
  // A disabled tab (another tool is running) cannot be raised.
  if (tk_.call({kNotebook, "tab", p->page, "-state"}) == "disabled") return;
  tk_.call({kNotebook, "select", p->page});
  // Called directly because the notebook's own event arrives only later; when it does, page_raised
  // finds nothing left to do.
  page_raised();
}

// Swaps the control bar and progress area to match the raised tab. It is reached from raise_page,
// from the notebook's event and from the build, so repeated calls for the same page have to be
// harmless.
void MainWindow::page_raised() {
  std::string raised = raised_page();
  if (raised == shown_controls_) return;
  for (const auto& [name, p] : page_widgets_) {
    if (name == raised) continue;
    tk_.call({"place", "forget", p.control});
    tk_.call({"place", "forget", p.progress});
  }
  const PageWidgets* p = page_widgets(raised);
  if (!p) return;
  tk_.call({"place", p->control, "-x", 150, "-rely", 0.76, "-relwidth", 0.8, "-height", 120});
  tk_.call({"place", p->progress, "-x", 15, "-rely", 0.88, "-width", 120, "-height", 100});
  shown_controls_ = raised;
  // The other concordance page of a running concordance shows its controls busy too.
  if (!busy_page_.empty() && is_concordance(busy_page_) && is_concordance(raised) && raised != busy_page_) {
    // Say a run started on Conc and Plot is raised: Conc's controls are released, Plot's are held,
    // and Stop stays usable there. busy_page_ follows, so a return to Conc moves the state back in
    // the same way.
    set_page_busy(*page_widgets(busy_page_), false, false);
    set_page_busy(*p, true, false);
    busy_page_ = raised;
  }
  if (!building_) tk_.call({"update", "idletasks"});
}

// Carries out a page's button, key or arrow. Actions for the tool are dropped when the page has
// none, and unknown words do nothing.
void MainWindow::page_command(const std::string& page, const std::string& what) {
  ToolPage* tool = tool_page(page);
  if (what == "start") {
    // The term goes into the history before the tool starts, so it is remembered even when the run
    // fails or is stopped.
    note_search_started();
    if (tool) tool->start();
  } else if (what == "stop") {
    stop();
  } else if (what == "sort") {
    if (tool) tool->sort();
  } else if (what == "advanced") {
    // The hook is preferred, and the tool's own method is used only when no hook is set.
    if (open_advanced_search) open_advanced_search(page);
    else if (tool) tool->advanced();
  } else if (what == "save_window") {
    if (!busy()) snapshots_->open(page);
  } else if (what == "reset") {
    // The Keyword List's progress area holds the word list the keywords are built on.
    if (page == "Keyword") initialize({"Wordlist"});
    else clear_tool(page, false);
  } else if (what == "earlier" || what == "later") {
    history_step(what == "earlier");
  } else if (what == "history up" || what == "history down") {
    history_step(what == "history up");
  }
}

void MainWindow::note_search_started() { state_.history.add(state_.settings.get("search_term")); }

// At an end of the history there is no term, and the entry keeps its text. Setting the variable
// updates the entries of all pages and, through its link, the setting.
void MainWindow::history_step(bool earlier) {
  const std::string* term = earlier ? state_.history.earlier() : state_.history.later();
  if (term) tk_.set_var(setting_variable("search_term"), *term);
}

// Only leaves a request in the state. The running work has to notice it and finish; this neither
// waits for that nor ends the busy state.
void MainWindow::stop() { state_.stop_requested = true; }

// ---- Busy state

void MainWindow::set_page_busy(const PageWidgets& p, bool on, bool include_stop) {
  // A held widget is covered by Tk with an invisible window that takes the mouse events, so it
  // cannot be clicked but looks the same. Stop is separate because it has to work during a run
  // that can be stopped.
  std::vector<std::string> widgets = {p.progress, p.options, p.panes, p.exit, p.search_row + ".label", p.words,
                                      p.case_box, p.regex, p.entry, p.advanced, p.start};
  if (!p.sort.empty()) widgets.push_back(p.sort);
  if (!p.save_window.empty()) widgets.push_back(p.save_window);
  if (include_stop) widgets.push_back(p.stop);
  for (const std::string& w : widgets) {
    // A tool may not have made, or may have removed, some of these widgets.
    if (!tk_.exists(w)) continue;
    if (on) tk_.call({"tk", "busy", "hold", w});
    else if (tk_.call({"tk", "busy", "status", w}) == "1") tk_.call({"tk", "busy", "forget", w});
  }
  // Stop is released whatever include_stop says, because begin_busy may have held it.
  if (!on && tk_.call({"tk", "busy", "status", p.stop}) == "1") tk_.call({"tk", "busy", "forget", p.stop});
  if (ToolPage* tool = tool_page(p.name)) tool->busy(on);
}

// With generating true, Stop stays usable and the other concordance page can still be raised; with
// false, Stop is held too and all other tabs are disabled. Does nothing for an unknown page or
// without a window. end_busy has to follow.
void MainWindow::begin_busy(const std::string& page_name, bool generating) {
  const PageWidgets* p = page_widgets(page_name);
  if (!p || !exists()) return;
  busy_page_ = page_name;
  tk_.call({"tk", "busy", "hold", kMenuBar});
  set_page_busy(*p, true, !generating);
  for (const auto& [name, other] : page_widgets_) {
    // A run on Conc with generating true keeps Conc and Plot and disables the other five tabs; a
    // run on Word keeps Word alone.
    bool keep = name == page_name || (generating && is_concordance(page_name) && is_concordance(name));
    if (!keep) tk_.call({kNotebook, "tab", other.page, "-state", "disabled"});
  }
  // Draws the new state now, since the work that follows may keep Tk from doing so.
  tk_.call({"update", "idletasks"});
}

void MainWindow::end_busy() {
  // Nothing was held, or the window went away during the run and took its busy state with it; only
  // the note of the page is cleared.
  if (busy_page_.empty() || !exists()) {
    busy_page_.clear();
    return;
  }
  if (tk_.call({"tk", "busy", "status", kMenuBar}) == "1") tk_.call({"tk", "busy", "forget", kMenuBar});
  // All pages are released, not just the one that started, because page_raised may have moved the
  // busy state to the other concordance page.
  for (const auto& [name, p] : page_widgets_) {
    set_page_busy(p, false, true);
    tk_.call({kNotebook, "tab", p.page, "-state", "normal"});
  }
  busy_page_.clear();
}

// ---- Messages, exit, icon, fonts

std::string MainWindow::show_messageBox(MessageIcon icon, MessageButtons buttons, std::string_view message,
                                        const std::string& parent) {
  std::string reply = dialogs_.message(icon, buttons, message, parent);
  // The parent is looked up again after the dialog, because it may have been closed in the
  // meantime.
  if (!parent.empty() && tk_.exists(parent)) {
    tk_.call({"raise", parent});
    // A dialog that showed the message keeps its grab; the main window never takes one,
    // so that snapshot windows stay usable.
    if (parent != kMainWindow) tk_.call({"grab", "set", parent});
    std::string last = tk_.call({"focus", "-lastfor", parent});
    tk_.call({"focus", last.empty() ? parent : last});
  }
  return reply;
}

void MainWindow::check_exit() {
  std::string reply = show_messageBox(MessageIcon::question, MessageButtons::yes_no, "Are you sure you want to exit?\n",
                                      exists() ? kMainWindow : "");
  // Any reply but "yes" leaves the program running. What leaving means is up to the hook, which
  // need not end the process.
  if (reply == "yes" && exit_program) exit_program();
}

// Only removes the window and leaves the request in state_.rebuild; whoever runs the main loop
// builds the new one with create_main_window. The request is set first, so it is there by the time
// the window is found missing.
void MainWindow::restore_main_window() {
  state_.rebuild = true;
  delete_named_fonts(tk_);
  if (exists()) tk_.call({"destroy", kMainWindow});
}

// The image is made once per interpreter under a fixed name and shared by the windows that use it,
// so a rebuilt window or an About box does not decode it again.
void MainWindow::attach_icon(const std::string& window) {
  static const char* kIconImage = "zdl_icon";
  bool have = false;
  for (const std::string& n : tk_.call_list({"image", "names"}))
    if (n == kIconImage) have = true;
  if (!have) {
    // Handing the image over as data keeps it independent of where the program runs.
    tk_.call({"image", "create", "photo", kIconImage, "-format", "gif", "-data", icon_gif_base64()});
  }
  tk_.call({"wm", "iconphoto", window, kIconImage});
}

// Gives one widget a font of its own instead of a named font. The description is a Tcl list, so a
// family with spaces stays one element: "DejaVu Sans", 12, bold, roman, then "underline" if
// wanted. A missing widget is ignored.
void MainWindow::apply_font(const std::string& widget, const std::string& family, const std::string& size,
                            const std::string& weight, const std::string& slant, bool underline, bool overstrike) {
  if (!tk_.exists(widget)) return;
  std::vector<tk::Obj> font = {family, size, weight, slant};
  if (underline) font.emplace_back("underline");
  if (overstrike) font.emplace_back("overstrike");
  tk_.call({widget, "configure", "-font", tk::Obj::list(font)});
}

// ---- About box

void MainWindow::about_pref_menuitems() {
  // A box left open is replaced, since its path can be used only once.
  if (tk_.exists(kAboutBox)) tk_.call({"destroy", kAboutBox});
  tk_.call({"toplevel", kAboutBox, "-background", "white"});
  tk_.call({"wm", "geometry", kAboutBox, "500x200+100+0"});
  tk_.call({"wm", "resizable", kAboutBox, 0, 0});
  tk_.call({"wm", "title", kAboutBox, "About Zindrel"});
  tk_.call({"wm", "transient", kAboutBox, kMainWindow});
  attach_icon(kAboutBox);
  std::string text = std::string(kAboutBox) + ".text";
  tk_.call({"text", text, "-background", "white", "-borderwidth", 0, "-highlightthickness", 0, "-wrap", "word",
            "-cursor", "arrow"});
  tk_.call({text, "tag", "configure", "header", "-font", "Courier 14 bold"});
  tk_.call({text, "tag", "configure", "header2", "-font", "Courier 12 bold"});
  tk_.call({text, "tag", "configure", "body", "-font", "Courier 12"});
  tk_.call({text, "insert", "end", "Zindrel 3.2.0m (Macintosh OSX)\n", "header",
            "A concordance and text analysis program\nwritten by the Zindrel project\n", "body",
            "November 10th, 2006\n\n", "body", "Acknowledgments\n", "header2",
            "Thanks to the many users of Zindrel who have sent me feedback\n"
            "and details of how they are using the software.",
            "body"});
  // Made read-only after the text is in, because a disabled text widget ignores insertions too.
  tk_.call({text, "configure", "-state", "disabled"});
  tk_.call({"place", text, "-x", 10, "-y", 8, "-relwidth", 0.96, "-relheight", 0.78});
  std::string ok = std::string(kAboutBox) + ".ok";
  button(ok, "OK", "");
  tk_.command("zdl::about_ok", [this](const std::vector<std::string>&) {
    // The box may already be closed when the command runs. The grab is given up before the box
    // goes, and the focus then returns to where it was in the main window.
    if (tk_.exists(kAboutBox)) {
      tk_.call({"grab", "release", kAboutBox});
      tk_.call({"destroy", kAboutBox});
    }
    if (exists()) {
      std::string last = tk_.call({"focus", "-lastfor", kMainWindow});
      tk_.call({"focus", last.empty() ? kMainWindow : last});
    }
    return std::string();
  });
  tk_.call({ok, "configure", "-command", "zdl::about_ok"});
  tk_.call({"place", ok, "-relx", 0.8, "-rely", 0.85, "-width", 80, "-height", 22});
  // Pending layout work is done before the grab, which Tk refuses for a window that is not
  // viewable.
  tk_.call({"update", "idletasks"});
  // A grab can fail while another application holds one; the box then is merely not modal.
  (void)tk_.try_call({"grab", "set", kAboutBox});
  tk_.call({"focus", ok});
}

// ---- Saving and settings files

void MainWindow::save_output() { save(*this); }

std::optional<std::string> MainWindow::chosen_os_save_file(std::string_view initial_file,
                                                           std::string_view default_extension,
                                                           std::string_view initial_type) {
  return dialogs_.save_file(initial_file, default_extension, save_file_types(), kMainWindow, initial_type);
}

// Writes the current settings together with the name of the raised page. Cancelling the dialog
// writes nothing, and a failed write is reported with its own message.
void MainWindow::export_settings() {
  std::optional<std::string> path = chosen_os_save_file(kUserSettingsFileName, ".zdl", kSettingsFileType);
  if (!path) return;
  Status written = export_settings_file(*path, state_.settings, raised_page());
  if (!written) warning(written.error());
}

// Replaces the whole settings record, by the default one or by one read from a chosen file. Until
// the record is in hand nothing is changed, so cancelling, or a file that cannot be read, leaves
// the program as it was.
void MainWindow::import_settings(bool defaults) {
  std::optional<Settings> loaded;
  if (!defaults) {
    std::vector<std::string> chosen = chosen_os_file_s(false, "", ".zdl", kSettingsFileType);
    if (chosen.empty()) return;
    // A token definition that was refused does not stop the import: the rest of the file is used
    // and the user is told.
    std::string refused_token_def;
    Result<Settings> r = load_settings_file(chosen.front(), &refused_token_def);
    if (!r) {
      warning(r.error());
      return;
    }
    warning(
        "User settings will now be imported.\n\nNote that not all settings can be restored.\nIf you find any problems "
        "after importing the settings,\neither reload the default settings or exit and restart Zindrel.");
    if (!refused_token_def.empty()) warning(refused_token_def);
    loaded = std::move(r).value();
    for (const std::string& replaced : replace_unknown_colours(tk_, *loaded)) warning(replaced);
  } else {
    warning(
        "The default settings will now be restored.\nNote that not all default settings can be restored.\nIf you find "
        "any problems after inporting the default settings,\nrestart Zindrel.");
    loaded = load_default_settings_record();
  }
  // These work on the old record, and so have to come before the new one is moved in; afterwards
  // they would empty the file list and search term that it brings.
  initialize({"File_list", "Search_term"});
  clear_all_tools();
  // The lemma and word lists were made under the old settings and are dropped with them.
  state_.results.lemmas = LemmaList{};
  state_.results.wordlist = WordlistResult{};
  // The new record brings its own five lists and token definition, exactly as read.
  state_.settings = std::move(*loaded);
  // Comes last because the next window, its fonts and its linked variables are all made from
  // state_.settings.
  restore_main_window();
}

}  // namespace zindrel
