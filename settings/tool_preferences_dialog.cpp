/*
 * Builds a modal window over the main one whose controls write straight into the live settings.
 * Opening it records the old values, registers one Tcl command, and lets a registered builder fill
 * each category's frame. Events from the window come back through that command as a word such as
 * "apply" or "menu" plus arguments, and are looked up in tables that open() empties before
 * building. Since edits are already live, Apply refreshes what depends on them, while Cancel
 * writes the recorded values back. Both end in close(), which destroys the window but leaves the
 * dialog object in place until the next one replaces it.
 */
#include "settings/tool_preferences_dialog.h"

#include <array>
#include <map>
#include <memory>

#include "app/main_window.h"
#include "app/tk.h"
#include "tools/concordance/kwic_sort.h"

namespace zindrel {
namespace {

constexpr const char* kCommand = "zdl::toolprefs";
constexpr const char* kPageColour = "grey85";

// A function-local static is built on first use, so a panel can be registered even from another
// file's static initializer.
std::array<ToolPreferencesPanel, 5>& panels() {
  static std::array<ToolPreferencesPanel, 5> p;
  return p;
}

// Owns the latest dialog, also after its window has closed. Callbacks therefore still have a live
// object when they close the window from inside one of its own methods.
std::unique_ptr<ToolPreferencesDialog>& current() {
  static std::unique_ptr<ToolPreferencesDialog> d;
  return d;
}

// Choices of the option menus of the open dialog, by menu button path.
struct MenuChoices {
  std::vector<std::pair<std::string, std::string>> choices;
  std::string label_key, value_key;
};
// Tcl hands back nothing but strings, so a menu callback carries its widget path and finds its
// choices here.
std::map<std::string, MenuChoices>& menus() {
  static std::map<std::string, MenuChoices> m;
  return m;
}
// A button's callback holds its position in this list, so entries must not be removed or reordered
// while the window is up.
std::vector<std::function<void()>>& actions() {
  static std::vector<std::function<void()>> a;
  return a;
}

}  // namespace

// An index outside 0 to 4 is ignored, and a second registration for the same index replaces the
// first. The builders run in open(), so a window already up does not change.
void register_tool_preferences_panel(int index, ToolPreferencesPanel panel) {
  if (index >= 0 && index < 5) panels()[static_cast<std::size_t>(index)] = std::move(panel);
}

const std::vector<std::string>& ToolPreferencesDialog::categories() {
  static const std::vector<std::string> c = {"Concordance", "Clusters", "Collocates", "Word List", "Keyword List"};
  return c;
}

// The order matters: snapshot_[i] belongs to key i, and apply() reads show_conc_arrange_chars at
// position 5, counting tool_settings_index as 0. A key inserted before it shifts that position.
const std::vector<std::string>& ToolPreferencesDialog::snapshot_keys() {
  static const std::vector<std::string> k = {
      "tool_settings_index",
      "show_conc_line_nos", "show_conc_kwic", "show_conc_file", "show_conc_case", "show_conc_arrange_chars",
      "show_conc_hide_kwic",
      "show_clusters_rank", "show_clusters_freq", "show_clusters_probs", "show_clusters_cluster",
      "show_clusters_convert_case", "show_clusters_case",
      "show_collocates_rank", "show_collocates_freq", "show_collocates_freql", "show_collocates_freqr",
      "show_collocates_dist", "show_collocates_dist_stat_type", "show_collocates_collocate",
      "show_collocates_convert_case", "show_collocates_case",
      "show_words_rank", "show_words_freq", "show_words_word", "show_words_lemmas", "show_words_convert_case",
      "show_words_case",
      "wordlist_lemma_list_file", "wordlist_use_lemma_list", "wordlist_range_type", "wordlist_range_file",
      "show_keywords_rank", "show_keywords_freq", "show_keywords_dist", "show_keywords_keyword",
      "show_keywords_convert_case", "show_keywords_case", "ref_corpus_loaded", "keyword_display_method",
      "keyword_method", "keywords_threshold_display_value", "keywords_threshold", "show_neg_keywords_type",
  };
  return k;
}

ToolPreferencesDialog::ToolPreferencesDialog(MainWindow& window) : window_(window), tk_(window.tk()) {}

ToolPreferencesDialog::~ToolPreferencesDialog() = default;

// panel(0) gives ".main.toolprefs.panel0". The index is not checked.
std::string ToolPreferencesDialog::panel(int index) const {
  return std::string(kToolPreferencesWindow) + ".panel" + std::to_string(index);
}

void ToolPreferencesDialog::open() {
  tk::Tk& tk = window_.tk();
  Settings& s = window_.settings();
  snapshot_.clear();
  // The lookup result is dereferenced unchecked, so a key listed in snapshot_keys() must name an
  // existing setting.
  for (const std::string& key : snapshot_keys()) snapshot_.push_back(s.values[*setting_index(key)]);
  range_words_ = s.range_words;
  ref_files_ = s.ref_files;
  corpus_files_ = s.files;
  // The builders below fill both tables again, so button numbers start from 0 for the new window
  // and no menu path of an earlier one lingers.
  menus().clear();
  actions().clear();

  const std::string w = kToolPreferencesWindow;
  // Tk refuses to create a toplevel whose path is already in use, so a window still standing has
  // to go first.
  if (tk.exists(w)) tk.call({"destroy", w});
  // The handler looks the dialog up on each call instead of capturing this, so it cannot reach an
  // object that a later opening has replaced. With no window up it does nothing.
  tk.command(kCommand, [](const std::vector<std::string>& a) {
    ToolPreferencesDialog* d = open_tool_preferences_dialog();
    if (!d || a.empty()) return std::string();
    if (a[0] == "apply") d->apply();
    else if (a[0] == "cancel") d->cancel();
    else if (a[0] == "select") {
      std::vector<std::string> sel = d->window().tk().call_list({std::string(kToolPreferencesWindow) + ".cat", "curselection"});
      if (!sel.empty()) d->choose(std::atoi(sel[0].c_str()));
    } else if (a[0] == "menu" && a.size() == 3) {
      auto it = menus().find(a[1]);
      // A negative number turns into a huge one in the cast, so the single upper bound check
      // rejects it too: -1 becomes the largest size_t.
      std::size_t i = static_cast<std::size_t>(std::atol(a[2].c_str()));
      if (it != menus().end() && i < it->second.choices.size()) {
        d->window().set_setting(it->second.label_key, it->second.choices[i].first);
        // With one key for both, a second write would replace the label just stored, so it is
        // skipped.
        if (it->second.value_key != it->second.label_key)
          d->window().set_setting(it->second.value_key, it->second.choices[i].second);
      }
    } else if (a[0] == "button" && a.size() == 2) {
      std::size_t i = static_cast<std::size_t>(std::atol(a[1].c_str()));
      // Calling an empty std::function throws, so a button created without an action is passed
      // over.
      if (i < actions().size() && actions()[i]) {
        std::function<void()> action = actions()[i];  // the action may rebuild the list
        action();
      }
    }
    return std::string();
  });
  tk.call({"toplevel", w, "-background", kPageColour});
  // The window stays hidden until its widgets are placed and a category is chosen, so it does not
  // appear half built.
  tk.call({"wm", "withdraw", w});
  tk.call({"wm", "title", w, "Tool Preferences"});
  tk.call({"wm", "geometry", w, "700x500+100+0"});
  tk.call({"wm", "resizable", w, 0, 0});
  tk.call({"wm", "transient", w, kMainWindow});
  // Without this handler Tk would simply destroy the window, and the live edits would stay without
  // Apply.
  tk.call({"wm", "protocol", w, "WM_DELETE_WINDOW", tk::Obj::list({kCommand, "cancel"})});
  window_.attach_icon(w);

  tk.call({"label", w + ".cathead", "-text", "Category", "-font", "header_label_font", "-background", kPageColour});
  tk.call({"place", w + ".cathead", "-x", 10, "-y", 8});
  // With -exportselection 0 the chosen category stays highlighted when text is selected in another
  // widget.
  tk.call({"listbox", w + ".cat", "-selectmode", "single", "-exportselection", 0, "-font", "file_font",
           "-background", "white", "-yscrollcommand", tk::Obj::list({w + ".catsb", "set"}), "-activestyle", "none"});
  tk.call({"scrollbar", w + ".catsb", "-orient", "vertical", "-command", tk::Obj::list({w + ".cat", "yview"})});
  for (const std::string& c : categories()) tk.call({w + ".cat", "insert", "end", c});
  tk.call({"place", w + ".cat", "-x", 10, "-y", 32, "-width", 118, "-height", 420});
  tk.call({"place", w + ".catsb", "-x", 128, "-y", 32, "-width", 14, "-height", 420});
  tk.call({"bind", w + ".cat", "<<ListboxSelect>>", tk::Obj::list({kCommand, "select"})});

  for (int i = 0; i < 5; ++i) {
    const std::string f = panel(i);
    tk.call({"labelframe", f, "-text", categories()[static_cast<std::size_t>(i)] + " Preferences", "-font",
             "header_label_font", "-background", kPageColour, "-padx", 8, "-pady", 4});
    // The five frames share one rectangle, stacked on top of each other; choose() raises the one
    // to show.
    tk.call({"place", f, "-x", 152, "-y", 8, "-width", 538, "-height", 444});
    // A category with no registered builder keeps an empty frame.
    if (const ToolPreferencesPanel& build = panels()[static_cast<std::size_t>(i)]) build(*this, f);
  }
  tk.call({"button", w + ".apply", "-text", "Apply", "-font", "normal_button_label_font", "-background", "#f4f4ff",
           "-activebackground", "#e0e0e0", "-relief", "ridge", "-borderwidth", 2, "-highlightthickness", 0,
           "-command", tk::Obj::list({kCommand, "apply"})});
  tk.call({"button", w + ".cancel", "-text", "Cancel", "-font", "normal_button_label_font", "-background", "#f4f4ff",
           "-activebackground", "#e0e0e0", "-relief", "ridge", "-borderwidth", 2, "-highlightthickness", 0,
           "-command", tk::Obj::list({kCommand, "cancel"})});
  tk.call({"place", w + ".apply", "-x", 580, "-y", 465, "-width", 50, "-height", 22});
  tk.call({"place", w + ".cancel", "-x", 640, "-y", 465, "-width", 50, "-height", 22});

  long index = s.number("tool_settings_index");
  // A stored index such as 7 falls back to 0. choose() then writes 0 into the setting, but the
  // snapshot was taken earlier, so Cancel brings 7 back.
  if (index < 0 || index > 4) index = 0;
  choose(static_cast<int>(index));
  tk.call({"wm", "deiconify", w});
  // Tk refuses a grab on a window that is not viewable, so pending idle work, mapping included,
  // runs first.
  tk.call({"update", "idletasks"});
  // A grab can fail while another application holds one; the dialog is then merely not modal.
  (void)tk.try_call({"grab", "set", w});
  tk.call({"focus", w});
}

// Stores the category at once, so it is remembered after Apply and undone by Cancel. The index
// must be 0 to 4, as no panel exists for others.
void ToolPreferencesDialog::choose(int index) {
  tk::Tk& tk = window_.tk();
  const std::string list = std::string(kToolPreferencesWindow) + ".cat";
  window_.set_setting("tool_settings_index", std::to_string(index));
  tk.call({list, "selection", "clear", 0, "end"});
  // Changing the selection from code does not raise <<ListboxSelect>>, so this does not call back
  // into choose().
  tk.call({list, "selection", "set", index});
  tk.call({"raise", panel(index)});
}

// Like the other control helpers, creates the widget and returns its path; placing it is left to
// the caller.
std::string ToolPreferencesDialog::heading(const std::string& path, const std::string& text) {
  window_.tk().call({"label", path, "-text", text, "-font", "sub_header_label_font", "-background", kPageColour,
                     "-anchor", "w"});
  return path;
}

std::string ToolPreferencesDialog::check(const std::string& path, const std::string& text, const std::string& key) {
  std::string var = window_.bind_setting(key);
  window_.tk().call({"checkbutton", path, "-text", text, "-variable", var, "-onvalue", "1", "-offvalue", "0", "-font",
                     "checkbutton_label_font", "-background", kPageColour, "-highlightthickness", 0, "-anchor", "w"});
  return path;
}

// With choices {"A","1"} and {"B","2"}, picking B sends "menu", the path and 1; the handler then
// stores "B" under label_key and "2" under value_key. The button and the radio entries share one
// variable, so the button face shows the current label.
std::string ToolPreferencesDialog::option_menu(const std::string& path,
                                               const std::vector<std::pair<std::string, std::string>>& choices,
                                               const std::string& label_key, const std::string& value_key) {
  tk::Tk& tk = window_.tk();
  std::string var = window_.bind_setting(label_key);
  tk.call({"menubutton", path, "-textvariable", var, "-menu", path + ".m", "-indicatoron", 1, "-relief", "raised",
           "-font", "option_menu_label_font", "-background", "#f4f4ff", "-activebackground", "#e0e0e0",
           "-highlightthickness", 0, "-anchor", "w"});
  tk.call({"menu", path + ".m", "-tearoff", 0, "-font", "option_menu_label_font"});
  for (std::size_t i = 0; i < choices.size(); ++i)
    tk.call({path + ".m", "add", "radiobutton", "-label", choices[i].first, "-variable", var, "-value",
             choices[i].first, "-command", tk::Obj::list({kCommand, "menu", path, static_cast<long>(i)})});
  // The choices are copied, so the caller's vector may go away once this returns.
  menus()[path] = MenuChoices{choices, label_key, value_key};
  return path;
}

std::string ToolPreferencesDialog::button(const std::string& path, const std::string& text,
                                          std::function<void()> action) {
  // The action goes in first, so its number is the new size minus one: the first button sends 0.
  actions().push_back(std::move(action));
  window_.tk().call({"button", path, "-text", text, "-font", "normal_button_label_font", "-background", "#f4f4ff",
                     "-activebackground", "#e0e0e0", "-relief", "ridge", "-borderwidth", 2, "-highlightthickness", 0,
                     "-command", tk::Obj::list({kCommand, "button", static_cast<long>(actions().size() - 1)})});
  return path;
}

void ToolPreferencesDialog::apply() {
  const std::size_t chars = 5;  // show_conc_arrange_chars in snapshot_keys()
  // A sort index built under the old value no longer fits, so it is dropped when the value differs
  // from the one at opening. Toggling it twice leaves the index alone.
  if (window_.settings().values[*setting_index("show_conc_arrange_chars")] != snapshot_[chars])
    drop_sort_index(window_.state().results.concordance);
  close();
  window_.initialize({"Conc Panes", "Clusters Panes", "Collocates Panes", "Words Panes", "Keywords Panes"});
}

// Values and lists go back before anything is redrawn. The hooks in on_cancel run before close(),
// while the panels' widgets still exist for them to update.
void ToolPreferencesDialog::cancel() {
  const std::vector<std::string>& keys = snapshot_keys();
  for (std::size_t i = 0; i < keys.size(); ++i) window_.restore_setting(keys[i], snapshot_[i]);
  Settings& s = window_.settings();
  s.range_words = range_words_;
  s.ref_files = ref_files_;
  s.files = corpus_files_;
  window_.show_files_list();
  for (auto& f : on_cancel) f();
  close();
}

// Calling it with the window already gone is harmless, since the release and destroy are skipped.
void ToolPreferencesDialog::close() {
  tk::Tk& tk = window_.tk();
  if (tk.exists(kToolPreferencesWindow)) {
    tk.call({"grab", "release", kToolPreferencesWindow});
    tk.call({"destroy", kToolPreferencesWindow});
  }
  // The main window may itself have been closed, and focusing a missing path is a Tcl error.
  if (window_.exists()) tk.call({"focus", kMainWindow});
}

// The dialog must be in current() before open() runs, because the command handler finds it there.
void tool_pref_menuitems1(MainWindow& window) {
  current() = std::make_unique<ToolPreferencesDialog>(window);
  current()->open();
}

// Asks tk_ directly instead of going through window_, which may no longer exist. After close() the
// object remains but the result is null.
ToolPreferencesDialog* open_tool_preferences_dialog() {
  return current() && current()->tk_.exists(kToolPreferencesWindow) ? current().get() : nullptr;
}

}  // namespace zindrel
