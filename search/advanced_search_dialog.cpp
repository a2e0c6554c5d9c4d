/*
 * Builds the Advanced Search window out of Tk widgets and ties them to the settings. Most controls
 * change the settings at once, so open() first keeps the old values and cancel() puts them back,
 * while apply() only has to read the list box. Every widget calls one Tcl command whose first
 * argument names the action, and that command finds the dialog again through
 * open_advanced_search_dialog(). All ways out end in close(), which removes the window but leaves
 * the dialog object in place until the next one replaces it.
 */
#include "search/advanced_search_dialog.h"

#include <algorithm>
#include <memory>

#include "app/main_window.h"
#include "app/tk.h"
#include "corpus/corpus.h"
#include "search/advanced.h"

namespace zindrel {
namespace {

constexpr const char* kCommand = "zdl::advanced";
constexpr const char* kPageColour = "grey85";

// Owns the one dialog of the process. It outlives its window, so a button's callback can finish
// inside a method that has just destroyed the window.
std::unique_ptr<AdvancedSearchDialog>& current() {
  static std::unique_ptr<AdvancedSearchDialog> d;
  return d;
}
tk::Tk*& current_tk() {
  static tk::Tk* t = nullptr;
  return t;
}

}  // namespace

// context_ is worked out from the member page_, since the parameter has been moved from; page_
// therefore has to be declared before context_. The Word and Keyword pages get no context section.
AdvancedSearchDialog::AdvancedSearchDialog(MainWindow& window, std::string page)
    : window_(window), page_(std::move(page)), context_(page_ != "Word" && page_ != "Keyword") {}

void AdvancedSearchDialog::open() {
  tk::Tk& tk = window_.tk();
  Settings& s = window_.settings();
  use_file_search_ = s.get("use_file_search");
  use_context_search_ = s.get("use_context_search");
  // Runs before the bounds are kept, so Cancel returns to the ordered pair, not to a From above
  // To.
  order_horizon(s);
  from_ = s.get("context_search_min_horizon");
  to_ = s.get("context_search_max_horizon");
  list_ = s.file_search;
  words_ = s.context_words;

  const std::string w = kAdvancedSearchWindow;
  // Tk refuses to create a toplevel under a path that exists, so a window still open is destroyed
  // first.
  if (tk.exists(w)) tk.call({"destroy", w});
  // Captures nothing and looks the dialog up on each call, so a callback that comes after the
  // window has gone returns an empty string and touches no old object.
  tk.command(kCommand, [](const std::vector<std::string>& a) {
    AdvancedSearchDialog* d = open_advanced_search_dialog();
    if (!d || a.empty()) return std::string();
    const std::string& c = a[0];
    if (c == "apply") d->apply();
    else if (c == "cancel") d->cancel();
    else if (c == "closed") d->closed();
    else if (c == "load") d->load_file();
    else if (c == "clear_list") d->clear_list();
    else if (c == "add") d->add_word();
    else if (c == "clear_words") d->clear_words();
    else if (c == "from" && a.size() == 2) d->horizon(true, a[1] == "up");
    else if (c == "to" && a.size() == 2) d->horizon(false, a[1] == "up");
    else if (c == "history" && a.size() == 2) d->history(a[1] == "up");
    else if (c == "use_list") d->window_.file_search_entry_disable(d->path("term"));
    else if (c == "use_context") d->window_.context_search_button_highlight();
    else if (c == "regex") d->window_.checkbutton_disable();
    return std::string();
  });
  tk.call({"toplevel", w, "-background", kPageColour});
  // Hidden while it is filled and shown by the deiconify near the end, so the half-built window
  // does not appear on screen.
  tk.call({"wm", "withdraw", w});
  tk.call({"wm", "title", w, "Advanced Search"});
  tk.call({"wm", "geometry", w, "270x450+100+0"});
  tk.call({"wm", "resizable", w, 0, 0});
  tk.call({"wm", "transient", w, kMainWindow});
  // Closing by the title bar is neither Apply nor Cancel: settings already changed stay changed,
  // but text typed into the list box is not read.
  tk.call({"wm", "protocol", w, "WM_DELETE_WINDOW", tk::Obj::list({kCommand, "closed"})});
  window_.attach_icon(w);

  auto label = [&](const std::string& name, const std::string& text, int x, int y) {
    tk.call({"label", path(name), "-text", text, "-font", "header_label_font", "-background", kPageColour});
    tk.call({"place", path(name), "-x", x, "-y", y});
  };
  auto check = [&](const std::string& name, const std::string& text, const std::string& key, const char* cmd, int x,
                   int y) {
    tk::Args args = {"checkbutton", path(name), "-text", text, "-font", "checkbutton_label_font", "-background",
                     kPageColour, "-highlightthickness", 0, "-variable", window_.bind_setting(key), "-onvalue", "1",
                     "-offvalue", "0"};
    // A null cmd leaves the box without a callback; ticking it then only changes its variable.
    if (cmd) {
      args.emplace_back("-command");
      args.emplace_back(tk::Obj::list({kCommand, cmd}));
    }
    tk.call(args);
    tk.call({"place", path(name), "-x", x, "-y", y});
  };
  auto button = [&](const std::string& name, const std::string& text, const char* cmd, int x, int y, int width) {
    tk.call({"button", path(name), "-text", text, "-font", "normal_button_label_font", "-background", "#f4f4ff",
             "-activebackground", "#e0e0e0", "-relief", "ridge", "-borderwidth", 2, "-highlightthickness", 0,
             "-command", tk::Obj::list({kCommand, cmd})});
    tk.call({"place", path(name), "-x", x, "-y", y, "-width", width, "-height", 22});
  };

  label("termhead", "Search Term", 8, 4);
  check("wordsbox", "Words", "words_flag", nullptr, 8, 26);
  check("casebox", "Case", "case_flag", nullptr, 80, 26);
  check("regexbox", "Regex", "regex_flag", "regex", 146, 26);
  // Tk replaces %d with "up" or "down", which the command compares with "up". With -from and -to
  // equal the box has no number range of its own to step through. The key bindings below end in
  // break so that Tk's own handling of the arrow keys does not run as well.
  tk.call({"spinbox", path("term"), "-textvariable", setting_variable("search_term"), "-font", "search_font",
           "-background", "white", "-from", 0, "-to", 0, "-command",
           tk::Obj::list({kCommand, "history", "%d"})});
  tk.call({"place", path("term"), "-x", 8, "-y", 50, "-width", 254, "-height", 24});
  // The spin box shows the search term; its arrows only walk the history.
  tk.eval("bind " + path("term") + " <Up> {" + kCommand + " history up; break}\nbind " + path("term") +
          " <Down> {" + kCommand + " history down; break}\n");
  check("uselist", "Use search term(s) from list below", "use_file_search", "use_list", 8, 78);
  button("load", "Load File", "load", 8, 100, 80);
  tk.call({"text", path("list"), "-wrap", "none", "-font", "search_font", "-background", "white", "-undo", 0,
           "-highlightthickness", 1});
  tk.call({"place", path("list"), "-x", 8, "-y", 126, "-width", 194, "-height", 84});
  button("clearlist", "Clear", "clear_list", 208, 126, 54);
  // Each entry gets its own line. The line feed after the last one does no harm, because
  // parse_term_list drops empty lines.
  tk.call({path("list"), "insert", "end", [&] {
             std::string t;
             for (const std::string& e : list_) t += e + "\n";
             return t;
           }()});

  // Without this section the widgets "words", "from" and "to" do not exist, which is why
  // show_words and show_horizon test for their widgets first.
  if (context_) {
    check("usecontext", "Use Contexts Words and Horizons", "use_context_search", "use_context", 8, 216);
    label("wordshead", "Context Words", 8, 238);
    tk.call({"entry", path("word"), "-font", "entry_label_font", "-background", "white"});
    tk.call({"place", path("word"), "-x", 8, "-y", 262, "-width", 194, "-height", 22});
    tk.call({"bind", path("word"), "<Return>", tk::Obj::list({kCommand, "add"})});
    button("add", "Add", "add", 208, 262, 54);
    // Disabled so that the user cannot type here; words come in through the entry above, where
    // add_context_word checks them.
    tk.call({"text", path("words"), "-wrap", "none", "-font", "search_font", "-background", "white", "-state",
             "disabled", "-highlightthickness", 0});
    tk.call({"place", path("words"), "-x", 8, "-y", 290, "-width", 194, "-height", 64});
    button("clearwords", "Clear", "clear_words", 208, 290, 54);
    show_words(true);
    label("horizonhead", "Context Horizon", 8, 360);
    for (const char* side : {"from", "to"}) {
      const std::string name = std::string(side);
      tk.call({"label", path(name + "l"), "-text", name == "from" ? "From" : "To", "-font", "checkbutton_label_font",
               "-background", kPageColour});
      tk.call({"spinbox", path(name), "-state", "readonly", "-readonlybackground", "white", "-font", "search_font",
               "-width", 5, "-from", 0, "-to", 0, "-command", tk::Obj::list({kCommand, side, "%d"})});
      // The From label stands at 8 with its box at 48, the To label at 136 with its box at 176.
      const int x = name == "from" ? 8 : 136;
      tk.call({"place", path(name + "l"), "-x", x, "-y", 384});
      tk.call({"place", path(name), "-x", x + 40, "-y", 384, "-width", 70, "-height", 22});
    }
    show_horizon();
  }
  button("apply", "Apply", "apply", 150, 420, 54);
  button("cancel", "Cancel", "cancel", 208, 420, 54);

  // Lists this window's Words and Case boxes with the main window before the refresh calls that
  // follow. close() looks for exactly this pair, so both places must use the same names.
  window_.extra_word_case_boxes.emplace_back(path("wordsbox"), path("casebox"));
  window_.checkbutton_disable();
  window_.file_search_entry_disable(path("term"));
  window_.context_search_button_highlight();
  tk.call({"wm", "deiconify", w});
  // Lets Tk finish its pending layout work before the grab. A grab fails on a window that is not
  // viewable, so it is only tried and its result dropped: the window then opens without it.
  tk.call({"update", "idletasks"});
  (void)tk.try_call({"grab", "set", w});
  tk.call({"focus", path("term")});
}

// Shows the stored bounds as labels, so -5 reads "5L" and 3 reads "3R". It reads the settings and
// not the boxes, so it is called after each change to them.
void AdvancedSearchDialog::show_horizon() {
  tk::Tk& tk = window_.tk();
  const Settings& s = window_.settings();
  for (const char* side : {"from", "to"}) {
    const std::string w = path(side);
    if (!tk.exists(w)) continue;
    const long v = s.number(std::string(side) == "from" ? "context_search_min_horizon" : "context_search_max_horizon");
    // Tk ignores insert and delete on a read-only spin box, so the state is lifted for the change
    // and then set back.
    tk.call({w, "configure", "-state", "normal"});
    tk.call({w, "delete", 0, "end"});
    tk.call({w, "insert", 0, position_label(v)});
    tk.call({w, "configure", "-state", "readonly"});
  }
}

void AdvancedSearchDialog::show_words(bool sorted) {
  tk::Tk& tk = window_.tk();
  const std::string w = path("words");
  if (!tk.exists(w)) return;
  (void)sorted;  // a set is already in code-point order
  std::string text;
  // The line feed goes in front of each word but the first, so the box has no empty line at its
  // end and add_word can join the next word in the same way.
  for (const std::string& word : window_.settings().context_words) text += (text.empty() ? "" : "\n") + word;
  // A disabled text widget ignores changes made by the program too, so it must be normal while it
  // is rewritten.
  tk.call({w, "configure", "-state", "normal"});
  tk.call({w, "delete", "1.0", "end"});
  tk.call({w, "insert", "end", text});
  tk.call({w, "configure", "-state", "disabled"});
}

void AdvancedSearchDialog::load_file() {
  std::vector<std::string> chosen = window_.chosen_os_file_s(false, "", ".txt", "");
  tk::Tk& tk = window_.tk();
  // Done before the test for an empty choice, so the window comes back to the front and takes the
  // grab again even when no file was chosen.
  if (tk.exists(kAdvancedSearchWindow)) {
    tk.call({"raise", kAdvancedSearchWindow});
    (void)tk.try_call({"grab", "set", kAdvancedSearchWindow});
  }
  if (chosen.empty()) return;
  Settings& s = window_.settings();
  // A file that cannot be read, or that holds no text, leaves the list as it was (reading
  // it had said why).
  std::optional<std::string> text = fileread(chosen.front(), s, window_.messages());
  if (!text) return;
  // A NUL byte is taken as the sign of a file that is not text. The list is still untouched at
  // this point.
  if (text->find('\0') != std::string::npos) {
    window_.show_messageBox(MessageIcon::warning, MessageButtons::ok,
                            "The file " + display_file_name(chosen.front(), true, s.get("font_encoding")) +
                                " does not hold text: no search terms were loaded.\n",
                            kAdvancedSearchWindow);
    return;
  }
  // Replaces the list at once, without waiting for Apply; Cancel brings back the copy in list_.
  s.file_search = parse_term_list(*text);
  std::string shown;
  for (const std::string& e : s.file_search) shown += e + "\n";
  // The box must match the setting, because apply() reads the list from the box and would
  // otherwise put the old entries back.
  tk.call({path("list"), "delete", "1.0", "end"});
  tk.call({path("list"), "insert", "end", shown});
}

// Empties the setting and the box together, for the same reason as in load_file.
void AdvancedSearchDialog::clear_list() {
  window_.settings().file_search.clear();
  window_.tk().call({path("list"), "delete", "1.0", "end"});
}

// Adds to the settings first and to the box only on success, so a refused word stays in the entry
// to be corrected. The new word is shown at the end, while show_words lists the whole set in
// code-point order.
void AdvancedSearchDialog::add_word() {
  tk::Tk& tk = window_.tk();
  const std::string word = tk.call({path("word"), "get"});
  if (!add_context_word(word, window_.settings(), window_.messages())) {
    // Tries to take the grab again after the warning, if the window is still there.
    if (tk.exists(kAdvancedSearchWindow)) (void)tk.try_call({"grab", "set", kAdvancedSearchWindow});
    return;
  }
  const std::string w = path("words");
  tk.call({w, "configure", "-state", "normal"});
  // A Tk text widget always ends in a line feed of its own; "end-1c" leaves it out, so an empty
  // box really reads as empty.
  const bool empty = tk.call({w, "get", "1.0", "end-1c"}).empty();
  tk.call({w, "insert", "end", (empty ? "" : "\n") + word});
  tk.call({w, "configure", "-state", "disabled"});
  tk.call({w, "see", "end"});
  tk.call({path("word"), "delete", 0, "end"});
}

void AdvancedSearchDialog::clear_words() {
  window_.settings().context_words.clear();
  show_words(true);
}

void AdvancedSearchDialog::horizon(bool from, bool up) {
  press_horizon_arrow(window_.settings(), from ? (up ? HorizonArrow::from_up : HorizonArrow::from_down)
                                               : (up ? HorizonArrow::to_up : HorizonArrow::to_down));
  // Draws both boxes, since a step of one bound can push the other.
  show_horizon();
}

// At either end of the history there is no term to recall, and the current one is written again so
// that the box goes on showing it.
void AdvancedSearchDialog::history(bool earlier) {
  const std::string* term = earlier ? window_.state().history.earlier() : window_.state().history.later();
  if (term) window_.set_setting("search_term", *term);
  else window_.set_setting("search_term", window_.settings().get("search_term"));
}

// Reads the box because the user may have edited the list by hand. The other controls have already
// stored their values, so nothing else is collected here.
void AdvancedSearchDialog::apply() {
  const std::string text = window_.tk().call({path("list"), "get", "1.0", "end-1c"});
  window_.settings().file_search = parse_term_list(text);
  close();
}

// Puts back what open() kept: the two use flags, the horizon, the list and the context words. This
// comes before close(), so the calls there that update the main window run with the old values in
// place.
void AdvancedSearchDialog::cancel() {
  Settings& s = window_.settings();
  window_.set_setting("use_file_search", use_file_search_);
  window_.set_setting("use_context_search", use_context_search_);
  s.set("context_search_min_horizon", from_);
  s.set("context_search_max_horizon", to_);
  s.file_search = list_;
  s.context_words = words_;
  close();
}

void AdvancedSearchDialog::closed() { close(); }

void AdvancedSearchDialog::close() {
  tk::Tk& tk = window_.tk();
  auto& boxes = window_.extra_word_case_boxes;
  // Takes out the pair added by open(), so the main window does not go on holding the paths of
  // destroyed widgets.
  boxes.erase(std::remove(boxes.begin(), boxes.end(), std::make_pair(path("wordsbox"), path("casebox"))), boxes.end());
  // The window may already be gone, and releasing or destroying is done only if it exists.
  if (tk.exists(kAdvancedSearchWindow)) {
    tk.call({"grab", "release", kAdvancedSearchWindow});
    tk.call({"destroy", kAdvancedSearchWindow});
  }
  window_.file_search_entry_disable();
  window_.context_search_button_highlight();
  // Focus goes back only while the main window exists, because Tk raises an error for a path it
  // does not know.
  if (window_.exists()) tk.call({"focus", kMainWindow});
}

// The new dialog is stored before open() runs, because the callbacks set up there find it through
// current().
void advanced_search_menu(MainWindow& window, const std::string& page) {
  current() = std::make_unique<AdvancedSearchDialog>(window, page);
  current_tk() = &window.tk();
  current()->open();
}

// The object alone does not mean that the dialog is open, as it stays after close(); the window
// has to exist too. The pointer is not owned by the caller and ends with the next
// advanced_search_menu call.
AdvancedSearchDialog* open_advanced_search_dialog() {
  return current() && current_tk() && current_tk()->exists(kAdvancedSearchWindow) ? current().get() : nullptr;
}

}  // namespace zindrel
