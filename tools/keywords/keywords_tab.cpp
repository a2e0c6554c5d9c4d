/*
 * Runs the keyword list page: it draws the controls, produces the list, shows it in a group of
 * panes and lets the user search, re-sort and trim it, and it also fills a preferences panel for
 * the same settings. The keywords themselves live in the window's results, while the tab keeps a
 * sorted copy of rows plus the search matches that point into those rows by number. A run or a
 * sort works through a background job on a copy of the settings, then hands the fresh rows to the
 * table and redraws the panes. Any change to the rows must therefore change or clear the matches
 * too. The busy flag of the window keeps runs, sorts, searches and row edits from overlapping.
 */
#include "tools/keywords/keywords_tab.h"

#include <algorithm>
#include <memory>

#include "app/background.h"
#include "app/main_window.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "corpus/corpus.h"
#include "corpus/text.h"
#include "search/advanced.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

constexpr const char* kCommand = "zdl::keywords";
constexpr const char* kPageColour = "grey85";
constexpr const char* kButtonColour = "#f4f4ff";
constexpr const char* kButtonActiveColour = "#e0e0e0";
constexpr const char* kSearchOnlyColour = "#fde1db";
// Tcl globals shared by several widgets and methods: the hits box and the spinbox display them
// through -textvariable, so setting the variable is all it takes to update the screen.
constexpr const char* kHitsVar = "::zdl_keyword_search_hits";
constexpr const char* kHitNumberVar = "::zdl_keyword_display_hit_no";
// These texts serve both as menu labels and as the stored values of keyword_ord_type, so rewording
// one makes a stored setting unknown and build() then falls back to the first order.
const std::vector<std::string>& orders() {
  static const std::vector<std::string> o = {"Sort by Freq", "Sort by Keyness", "Sort by Keyword",
                                             "Sort by Keyword End"};
  return o;
}

// Creates the button without packing it, so the caller decides its place. The command is a Tcl
// list, which keeps its arguments apart without quoting.
std::string button(tk::Tk& tk, const std::string& path, const std::string& text, const tk::Obj& command,
                   const char* background = kButtonColour) {
  tk.call({"button", path, "-text", text, "-font", "normal_button_label_font", "-background", background,
           "-activebackground", kButtonActiveColour, "-relief", "ridge", "-borderwidth", 2, "-padx", 4, "-pady", 1,
           "-highlightthickness", 0, "-command", command});
  return path;
}

std::string label(tk::Tk& tk, const std::string& path, const std::string& text) {
  tk.call({"label", path, "-text", text, "-font", "header_label_font", "-background", kPageColour});
  return path;
}

}  // namespace

// ---- The table

void KeywordListTable::cell(std::size_t row, std::size_t column, std::string& out) const {
  // Text is appended to out, never assigned, and a row past the end adds nothing. The panes may
  // thus ask for a row that has just gone.
  if (row >= rows.size()) return;
  const KeywordRow& r = rows[row];
  switch (column) {
    case KeywordListTab::kRankColumn: out += std::to_string(r.rank); break;
    case KeywordListTab::kFreqColumn: out += std::to_string(r.freq); break;
    case KeywordListTab::kKeynessColumn: out += r.keyness; break;
    case KeywordListTab::kKeywordColumn: out += r.keyword; break;
    default: break;
  }
}

// Gives the coloured ranges of one cell as character offsets. Number columns get at most the
// negative colour; the keyword column gets the negative colour, the link and the search matches.
void KeywordListTable::spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const {
  if (row >= rows.size()) return;
  const KeywordRow& r = rows[row];
  if (column != KeywordListTab::kKeywordColumn) {
    if (r.negative) {
      std::string text;
      cell(row, column, text);
      out.push_back({"highlight", 0, static_cast<long>(text.size())});  // digits and a point
    }
    return;
  }
  // Offsets count characters, not bytes: a keyword such as "café" is 5 bytes in UTF-8 but has 4
  // code points, so its link must end at 4. The number columns can use size() because they hold
  // plain ASCII.
  const long length = static_cast<long>(code_point_count(r.keyword));
  // Search Only clears "highlight" only: the negative colouring of the keyword lives apart.
  if (r.negative) out.push_back({"neg_highlight", 0, length});
  out.push_back({kLinkTag, 0, length});
  matches.spans(row, out);
}

// ---- The tab

KeywordListTab::KeywordListTab(MainWindow& window) : window_(window) {}

// Looked up anew on each call and may be null, which is why the callers test the result before
// using it.
PaneGroup* KeywordListTab::panes() { return window_.pane_group("Keyword"); }

// Creates the page's widgets, connects the pane group and restores any list that already exists.
// The Tcl command and the pane callbacks capture this, so the tab has to outlive them.
void KeywordListTab::build(const PageWidgets& p) {
  tk::Tk& tk = window_.tk();
  options_ = p.options;
  tk.command(kCommand, [this](const std::vector<std::string>& a) { return command(a); });
  tk.set_var(kHitsVar, "0");
  tk.set_var(kHitNumberVar, "0");
  // A stored order that is not one of the known labels is replaced before the menu is bound to it;
  // otherwise the menu button would show a text that matches no radio button.
  const std::string stored = window_.settings().get("keyword_ord_type");
  if (std::find(orders().begin(), orders().end(), stored) == orders().end())
    window_.set_setting("keyword_ord_type", "Sort by Freq");

  const std::string row1 = p.options + ".row1";
  tk.call({"frame", row1, "-background", kPageColour});
  tk.call({"pack", row1, "-side", "top", "-fill", "x", "-pady", 1});
  tk.call({"pack", label(tk, row1 + ".hl", "Hit Location"), "-side", "left", "-padx", 2});
  button(tk, search_only_button(), "Search Only", tk::Obj::list({kCommand, "search"}), kSearchOnlyColour);
  tk.call({"pack", search_only_button(), "-side", "left", "-padx", 1});
  // With -from equal to -to the spinbox has no range of its own to run through. Its arrows only
  // call the command, with %d replaced by "up" or "down", and step() writes the number through the
  // text variable.
  tk.call({"spinbox", hit_box(), "-width", 5, "-state", "readonly", "-readonlybackground", "white", "-font",
           "search_font", "-textvariable", kHitNumberVar, "-from", 0, "-to", 0, "-command",
           tk::Obj::list({kCommand, "step", "%d"})});
  tk.call({"pack", hit_box(), "-side", "left", "-padx", 2});
  tk.call({"pack", label(tk, row1 + ".sl", "Sort by"), "-side", "left", "-padx", 2});
  // The menu button and all its radio buttons share this one variable, so picking an entry changes
  // the setting and the visible label together.
  const std::string order_var = window_.bind_setting("keyword_ord_type");
  tk.call({"menubutton", sort_menu(), "-textvariable", order_var, "-menu", sort_menu() + ".m", "-indicatoron", 1,
           "-relief", "raised", "-font", "option_menu_label_font", "-background", kButtonColour,
           "-activebackground", kButtonActiveColour, "-highlightthickness", 0, "-width", 17, "-anchor", "w"});
  tk.call({"menu", sort_menu() + ".m", "-tearoff", 0, "-font", "option_menu_label_font"});
  for (const std::string& o : orders())
    tk.call({sort_menu() + ".m", "add", "radiobutton", "-label", o, "-variable", order_var, "-value", o});
  tk.call({"pack", sort_menu(), "-side", "left"});
  tk.call({"checkbutton", invert_box(), "-text", "Invert Order", "-font", "checkbutton_label_font", "-variable",
           window_.bind_setting("keyword_display_invert"), "-onvalue", "1", "-offvalue", "0", "-background",
           kPageColour, "-activebackground", kPageColour, "-highlightthickness", 0});
  tk.call({"pack", invert_box(), "-side", "left", "-padx", 2});

  const std::string row2 = p.options + ".row2";
  tk.call({"frame", row2, "-background", kPageColour});
  tk.call({"pack", row2, "-side", "top", "-fill", "x"});
  tk.call({"pack", label(tk, row2 + ".dl", "Display Options"), "-side", "left", "-padx", 2});
  tk.call({"checkbutton", lower_box(), "-text", "Treat all data as lowercase", "-font", "checkbutton_label_font",
           "-variable", window_.bind_setting("show_keywords_convert_case"), "-onvalue", "1", "-offvalue", "0",
           "-background", kPageColour, "-activebackground", kPageColour, "-highlightthickness", 0});
  tk.call({"pack", lower_box(), "-side", "left"});
  tk.call({"pack", label(tk, row2 + ".rl", "Reference Corpus"), "-side", "left", "-padx", 6});
  // Disabled, since it only reports whether reference files are loaded; the black disabled
  // foreground keeps it readable.
  tk.call({"checkbutton", loaded_box(), "-text", "Loaded", "-font", "checkbutton_label_font", "-variable",
           window_.bind_setting("ref_corpus_loaded"), "-onvalue", "1", "-offvalue", "0", "-state", "disabled",
           "-disabledforeground", "black", "-background", kPageColour, "-highlightthickness", 0});
  tk.call({"pack", loaded_box(), "-side", "left"});
  button(tk, reference_reset(), "Reset", tk::Obj::list({kCommand, "reference_reset"}));
  tk.call({"pack", reference_reset(), "-side", "left", "-padx", 2});
  reference_bar_.emplace(tk, row2 + ".bar", 92, 14);
  tk.call({"pack", row2 + ".bar", "-side", "left", "-padx", 2});

  summary_ = p.page + ".summary";
  tk.call({"frame", summary_, "-background", kPageColour});
  // Packed before the panes so that the summary row stands above them although it is created
  // later.
  tk.call({"pack", summary_, "-side", "top", "-fill", "x", "-padx", 4, "-before", p.panes});

  if (PaneGroup* g = panes()) {
    // The group gets a pointer to table_, not a copy, so later changes to the rows are seen at the
    // next refresh, and table_ must stay alive as long as the group uses it.
    g->set_model(&table_);
    configure_colours();
    g->on_link = [this](std::size_t row, std::size_t column) {
      // Only a click in the keyword column opens a concordance, and the row is checked again
      // because the list may have shrunk.
      if (column == kKeywordColumn && row < table_.rows.size()) concordance_link(window_, table_.rows[row].keyword);
    };
    g->on_delete = [this](const std::vector<std::size_t>& rows) { edit_rows(rows, false); };
    g->on_keep = [this](const std::vector<std::size_t>& rows) { edit_rows(rows, true); };
  }
  show_heading();
  // Keywords that outlived a rebuild of the window are drawn again.
  const ToolResults& r = window_.state().results;
  // Only the results survive, not the sorted rows, so they are sorted again with the current
  // settings.
  if (r.keywords.generated) {
    build_summary();
    show_rows(keywords_sort(r.keywords, r.wordlist.wordlist, window_.settings()));
  }
}

void KeywordListTab::configure_colours() {
  PaneGroup* g = panes();
  if (!g) return;
  const std::string colour = window_.settings().get("highlight_color");
  // Stops before the keyword column, where the negative colour has its own tag name: spans() marks
  // negative numbers with "highlight" but negative keywords with "neg_highlight".
  for (std::size_t c = kRankColumn; c < kKeywordColumn; ++c) g->configure_tag(c, "highlight", {"-foreground", colour});
  g->configure_tag(kKeywordColumn, "neg_highlight", {"-foreground", colour});
  g->configure_tag(kKeywordColumn, "highlight", {"-foreground", colour});
  g->configure_tag(kKeywordColumn, "show_hit", {"-foreground", "white", "-background", "black"});
}

// Receives the words that follow the command name in Tcl. Unknown words and a step without its
// direction are ignored, and the reply is always empty.
std::string KeywordListTab::command(const std::vector<std::string>& a) {
  if (a.empty()) return {};
  if (a[0] == "search") search_only();
  else if (a[0] == "step" && a.size() == 2) step(a[1] == "down");
  else if (a[0] == "reference_reset" && !window_.busy()) window_.initialize({"Keywordlist"});
  return {};
}

// Handles one named kind of reset; other names do nothing here. "Keywordlist" empties this tab's
// view, while the other two only renew the heading or the colours.
void KeywordListTab::reset(std::string_view what) {
  if (what == "Keywordlist") {
    table_.rows.clear();
    table_.matches.clear_spans();
    // Takes away just the two keyword type labels, which would describe a list that is gone, and
    // leaves the hits boxes.
    remove_summary(false);
    // The progress bar exists only once build() has run, hence the test.
    if (reference_bar_) reference_bar_->set(0);
    if (PaneGroup* g = panes()) g->recreate(window_.tk());
    show_heading();
  } else if (what == "Keywords Panes") {
    show_heading();
  } else if (what == "Highlight Color") {
    configure_colours();
  }
}

void KeywordListTab::show_heading() {
  PaneGroup* g = panes();
  tk::Tk& tk = window_.tk();
  // The size is tested before the index is used, so a group with too few headings is left alone
  // rather than read out of range.
  if (!g || g->headings().size() <= kKeynessColumn || !tk.exists(g->headings()[kKeynessColumn])) return;
  // The measure of the keywords shown; before a run, the one the next run will use.
  const KeywordsResult& r = window_.state().results.keywords;
  // A finished list keeps the measure it was made with, even if the preferences have changed
  // since. Without a list the preference counts, and an unknown method name falls back to ll.
  const KeynessMeasure measure =
      r.generated ? r.measure
                  : keyness_measure_of_method(window_.settings().get("keyword_method")).value_or(KeynessMeasure::ll);
  tk.call({g->headings()[kKeynessColumn], "configure", "-text", keyness_heading(measure)});
}

// With all set, every child of the summary row is destroyed; otherwise only the before and after
// labels. Each of those is checked first because a preceding call may have removed it.
void KeywordListTab::remove_summary(bool all) {
  tk::Tk& tk = window_.tk();
  if (summary_.empty() || !tk.exists(summary_)) return;
  if (all) {
    for (const std::string& child : tk.call_list({"winfo", "children", summary_})) tk.call({"destroy", child});
  } else {
    for (const std::string& w : {before_label(), after_label()})
      if (tk.exists(w)) tk.call({"destroy", w});
  }
}

void KeywordListTab::build_summary() {
  tk::Tk& tk = window_.tk();
  if (summary_.empty() || !tk.exists(summary_)) return;
  // Tk refuses to create a widget whose path is already in use, so the old labels must go first.
  remove_summary(true);
  const KeywordsResult& r = window_.state().results.keywords;
  auto box = [&](const std::string& path, std::vector<tk::Obj> extra) {
    tk::Args args = {"label", path, "-font", "entry_label_font", "-relief", "groove", "-borderwidth", 2,
                     "-background", kPageColour, "-padx", 2};
    // The extra options come last, and Tk lets the later of two equal options win: this is how the
    // hits box gets a white background in place of the page colour.
    args.insert(args.end(), extra.begin(), extra.end());
    tk.call(args);
    tk.call({"pack", path, "-side", "left", "-padx", 1, "-pady", 1});
  };
  box(summary_ + ".hits", {"-text", "Hits", "-width", 10});
  box(hits_box(), {"-textvariable", kHitsVar, "-width", 10, "-background", "white"});
  box(before_label(), {"-text", keyword_types_before_label(r)});
  box(after_label(), {"-text", keyword_types_after_label(r)});
}

// Replaces the whole list. Matches are stored by row number, so the old ones would mark the wrong
// keywords and are cleared along with the rows.
void KeywordListTab::show_rows(std::vector<KeywordRow> rows) {
  table_.rows = std::move(rows);
  table_.matches.clear_spans();
  if (PaneGroup* g = panes()) {
    g->recreate(window_.tk());
    g->refresh();
  }
  show_heading();
}

// Makes a new list and returns whether it succeeded. The settings are checked before anything is
// cleared, so a run that cannot start leaves the present list in place.
bool KeywordListTab::generate() {
  AppState& state = window_.state();
  // Cleared here and again at the end, so that a stop asked for in one run does not end the next
  // one at once.
  state.stop_requested = false;
  if (!keyword_run_possible(state.settings, window_.messages())) return false;
  window_.initialize({"Keywordlist"});
  window_.begin_busy("Keyword", true);
  remove_summary(true);
  // The run reads a copy of the settings: the window's controls may change while it runs.
  const Settings settings = state.settings;
  ToolResults& results = state.results;
  std::vector<KeywordRow> rows;
  bool made = false;
  BackgroundRun background(window_.tk(), state.stop_requested, window_.messages(), reference_bar());
  WordlistJump jump(window_, background, settings, "Keyword");
  // The job writes made and rows through references to locals, and the code below reads them
  // straight after, so it relies on run() returning only when the job is over.
  background.run([&](RunControl& control, Messages& messages) {
    KeywordRunHooks hooks;
    hooks.before_wordlist = [&] { jump.before(); };
    hooks.after_wordlist = [&] { jump.after(); };
    hooks.wordlist_control = &jump.control(control);
    made = gen_keywordlist(settings, results.lemmas, results.wordlist, results.keywords, messages, control, hooks);
    // Sorting is part of the job too, so only the drawing is left for afterwards.
    if (made) rows = keywords_sort(results.keywords, results.wordlist.wordlist, settings);
  });
  // A failed run skips this: the summary removed above stays away and no rows are installed.
  if (made) {
    build_summary();
    show_rows(std::move(rows));
  }
  window_.end_busy();
  state.stop_requested = false;
  return made;
}

// The search follows whether or not a list was made; with no rows there is nothing to find.
// generate() has to end its busy state first, because search_only() gives up while the window is
// busy.
void KeywordListTab::start() {
  if (window_.busy()) return;
  generate();
  search_only();
}

// Orders the existing keywords again without recomputing them. Keywords deleted by the user do not
// come back, since edit_rows() removes them from the results as well as from the table.
void KeywordListTab::sort() {
  if (window_.busy()) return;
  AppState& state = window_.state();
  if (state.results.keywords.empty()) return;
  window_.begin_busy("Keyword", false);
  // The view is emptied before the job starts, so nothing in the old order can be clicked while
  // the new one is being made.
  table_.rows.clear();
  table_.matches.clear_spans();
  if (PaneGroup* g = panes()) g->recreate(window_.tk());
  const Settings settings = state.settings;
  std::vector<KeywordRow> rows;
  BackgroundRun background(window_.tk(), state.stop_requested, window_.messages());
  background.run([&](RunControl&, Messages&) {
    rows = keywords_sort(state.results.keywords, state.results.wordlist.wordlist, settings);
  });
  show_rows(std::move(rows));
  window_.end_busy();
}

// Looks for the search term in the keywords already listed and jumps to a hit. The previous
// matches and both counters are cleared first, so an empty term leaves a count of 0.
void KeywordListTab::search_only() {
  if (window_.busy()) return;
  window_.note_search_started();
  PaneMatches& m = table_.matches;
  m.set(PaneSearchResult{});
  tk::Tk& tk = window_.tk();
  tk.set_var(kHitsVar, "0");
  tk.set_var(kHitNumberVar, "0");
  const std::string term = list_term(window_.settings(), window_.settings().get("search_term"));
  if (term.empty()) return;
  std::vector<std::string> lines;
  lines.reserve(table_.rows.size());
  // One line per table row in the same order, so that the row number of a match is also the row
  // number in the table.
  for (const KeywordRow& r : table_.rows) lines.push_back(r.keyword);
  std::optional<PaneSearchResult> found = search_pane_cells(window_, "Keyword", lines);
  // No result at all is shown as a blank count, which sets it apart from a search that ran and
  // found 0 hits.
  if (!found) {
    tk.set_var(kHitsVar, "");
    return;
  }
  m.set(std::move(*found));
  tk.set_var(kHitsVar, std::to_string(m.count()));
  if (PaneGroup* g = panes()) g->refresh();
  step(true);
}

// Moves to the next or previous hit, shows its number and scrolls to it. With no hits the counter
// keeps its value.
void KeywordListTab::step(bool down) {
  std::optional<std::pair<std::size_t, TextSpan>> shown = table_.matches.step(down);
  if (table_.matches.count() < 1) return;
  window_.tk().set_var(kHitNumberVar, std::to_string(table_.matches.number()));
  PaneGroup* g = panes();
  if (!g) return;
  // Refreshed before scrolling, so that the hit colouring is redrawn for the new position.
  g->refresh();
  if (shown) g->see_column(shown->first, kKeywordColumn, static_cast<long>(shown->second.begin));
}

// Deletes the given rows, or with keep deletes all the others, and does so in three places: the
// results, the table rows and the matches. They must change together, or a later sort would bring
// rows back and matches would sit on the wrong rows.
void KeywordListTab::edit_rows(const std::vector<std::size_t>& rows, bool keep) {
  if (window_.busy()) return;
  // Row numbers are turned into keywords before anything is removed, because removal shifts the
  // rows. For rows 0 and 2 of "the, of, and" the keys are "the" and "and". Numbers past the end
  // are skipped.
  std::vector<std::string> keys;
  for (std::size_t r : rows)
    if (r < table_.rows.size()) keys.push_back(table_.rows[r].keyword);
  KeywordsResult& result = window_.state().results.keywords;
  if (keep) {
    keep_keywords(result, keys);
    keep_keyword_rows(table_.rows, keys);
    table_.matches.keep_rows(rows);
  } else {
    delete_keywords(result, keys);
    delete_keyword_rows(table_.rows, keys);
    table_.matches.erase_rows(rows);
  }
  if (PaneGroup* g = panes()) g->refresh();
}

// ---- The Keyword List panel of Tool Preferences

namespace {

constexpr const char* kRefCountVar = "::zdl_kw_ref_count";

// Actions behind the reference corpus buttons. The file list itself stays in the window's
// settings; the panel only knows the path of the text widget that displays it.
struct KeywordPanel {
  std::string list;

  // The reference files as the corpus panel shows its files, scrolled to the end.
  void show_files(MainWindow& w) {
    tk::Tk& tk = w.tk();
    const Settings& s = w.settings();
    // Set before the widget test, so the count is right even when the list is not on screen.
    tk.set_var(kRefCountVar, std::to_string(s.ref_files.size()));
    if (!tk.exists(list)) return;
    std::string text;
    const bool full = s.flag("show_full_path");
    const std::string& encoding = s.get("font_encoding");
    for (std::size_t i = 0; i < s.ref_files.size(); ++i) {
      // The newline goes before each name but the first, so three files give two newlines and no
      // blank last line.
      if (i) text += '\n';
      text += display_file_name(s.ref_files[i], full, encoding);
    }
    // A disabled Tk text widget ignores insert and delete even when they come from the program, so
    // it is enabled just for the change.
    tk.call({list, "configure", "-state", "normal"});
    tk.call({list, "delete", "1.0", "end"});
    tk.call({list, "insert", "end", text});
    tk.call({list, "configure", "-state", "disabled"});
    tk.call({list, "see", "end"});
  }
  // Appends to the present reference files. An empty choice returns early, so a cancelled file
  // dialog does not mark a corpus as loaded.
  void add(MainWindow& w, std::vector<std::string> files) {
    if (files.empty()) return;
    Settings& s = w.settings();
    for (std::string& f : files) s.ref_files.push_back(std::move(f));
    w.set_setting("ref_corpus_loaded", "1");
    show_files(w);
  }
  void add_directory(MainWindow& w) {
    const Settings& s = w.settings();
    const std::string title = "Open a Directory of \"" + s.get("file_menu_show_dir_type") + " Files\"";
    std::optional<std::string> dir = w.dialogs().choose_directory(title, kToolPreferencesWindow);
    if (!dir) return;
    // The folder is searched for the file type set in the file menu, the one named in the dialog
    // title; a failure is shown as a warning and the list stays as it was.
    Result<std::vector<std::string>> found = list_of_files_from_chosen_directory(*dir, s.get("file_menu_show_dir_type"));
    if (!found) {
      w.warning(found.error(), kToolPreferencesWindow);
      return;
    }
    add(w, std::move(found).value());
  }
  void choose_files(MainWindow& w) {
    add(w, w.dialogs().open_files(true, ".txt", open_file_types(), kToolPreferencesWindow));
  }
  // Exchanges the main files and the reference files. The loaded flag follows the new reference
  // list: with 3 main files and no reference files, the reference list ends up with 3 and the flag
  // becomes "1". Both lists are redrawn because both have changed.
  void swap(MainWindow& w) {
    Settings& s = w.settings();
    std::swap(s.files, s.ref_files);
    w.set_setting("ref_corpus_loaded", s.ref_files.empty() ? "0" : "1");
    w.show_files_list();
    show_files(w);
  }
  void clear(MainWindow& w) {
    w.settings().ref_files.clear();
    w.set_setting("ref_corpus_loaded", "0");
    show_files(w);
  }
};

// Lays out the panel from top to bottom. The button handlers and the cancel handler share
// ownership of the panel object, so it lives on after this function returns, for as long as one of
// them is kept.
void build_keyword_panel(ToolPreferencesDialog& d, const std::string& f) {
  MainWindow& w = d.window();
  tk::Tk& tk = w.tk();
  auto panel = std::make_shared<KeywordPanel>();
  auto heading = [&](const std::string& path, const std::string& text) {
    tk.call({"pack", d.heading(path, text), "-side", "top", "-anchor", "w", "-pady", 1});
  };
  auto row = [&](const std::string& path) {
    tk.call({"frame", path, "-background", kPageColour});
    tk.call({"pack", path, "-side", "top", "-fill", "x", "-padx", 8, "-pady", 1});
    return path;
  };
  auto left = [&](const std::string& widget) { tk.call({"pack", widget, "-side", "left", "-padx", 2}); };
  auto text_label = [&](const std::string& path, const std::string& text) {
    tk.call({"label", path, "-text", text, "-font", "checkbutton_label_font", "-background", kPageColour, "-width",
             24, "-anchor", "w"});
    return path;
  };

  heading(f + ".display", "Display Options");
  std::string r = row(f + ".displayrow");
  left(d.check(r + ".rank", "Rank", "show_keywords_rank"));
  left(d.check(r + ".freq", "Frequency", "show_keywords_freq"));
  left(d.check(r + ".keyness", "Keyness", "show_keywords_dist"));
  left(d.check(r + ".keyword", "Keyword", "show_keywords_keyword"));

  heading(f + ".other", "Other Options");
  r = row(f + ".otherrow");
  // The same setting as the lowercase box on the tab page, so both controls stand for one value.
  left(d.check(r + ".lower", "Treat all data as lowercase", "show_keywords_convert_case"));
  left(d.check(r + ".case", "Treat case in sort", "show_keywords_case"));

  heading(f + ".keyword", "Keyword Options");
  r = row(f + ".methodrow");
  left(text_label(r + ".l", "Keyword Generation Method"));
  // The original two measures first, then the others.
  std::vector<std::pair<std::string, std::string>> methods;
  // Each pair holds the text to show and the value to store, and the option menu is given a
  // setting name for each of the two.
  for (KeynessMeasure m : all_keyness_measures()) methods.emplace_back(keyness_method_label(m), keyness_method(m));
  left(d.option_menu(r + ".method", methods, "keyword_display_method", "keyword_method"));
  tk.call({r + ".method", "configure", "-width", 14});
  r = row(f + ".thresholdrow");
  left(text_label(r + ".l", "Threshold Value"));
  std::vector<std::pair<std::string, std::string>> thresholds = {{"Average Value", "AVE"}, {"All Values", "ALL"}};
  // Adds ten entries, from "Top 100" to "Top 1000", stored as plain numbers such as "100" beside
  // the two words above.
  for (int n = 100; n <= 1000; n += 100) thresholds.emplace_back("Top " + std::to_string(n), std::to_string(n));
  left(d.option_menu(r + ".threshold", thresholds, "keywords_threshold_display_value", "keywords_threshold"));
  tk.call({r + ".threshold", "configure", "-width", 14});
  r = row(f + ".negrow");
  left(d.check(r + ".neg", "Show negative keywords (using highlight color)", "show_neg_keywords_type"));

  heading(f + ".reference", "Reference Corpus Options");
  r = row(f + ".refbuttons");
  left(d.button(r + ".dir", "Add Directory", [panel, &w] { panel->add_directory(w); }));
  left(d.button(r + ".files", "Choose Files", [panel, &w] { panel->choose_files(w); }));
  left(d.button(r + ".swap", "Swap Ref/Main Files", [panel, &w] { panel->swap(w); }));
  r = row(f + ".reflist");
  // show_files() finds the widget by this path, so it has to be set before the call at the end of
  // the function.
  panel->list = r + ".list";
  // The text and the scrollbar refer to each other by path. The scrollbar can be named before it
  // exists because Tk only runs the command when the view changes.
  tk.call({"text", panel->list, "-font", "file_font", "-wrap", "none", "-background", "white", "-height", 7,
           "-width", 40, "-state", "disabled", "-undo", 0, "-highlightthickness", 0, "-yscrollcommand",
           tk::Obj::list({r + ".ys", "set"})});
  tk.call({"scrollbar", r + ".ys", "-orient", "vertical", "-command", tk::Obj::list({panel->list, "yview"})});
  tk.call({"pack", panel->list, "-side", "left", "-fill", "both", "-expand", 1, "-padx", tk::Obj::list({2, 0})});
  tk.call({"pack", r + ".ys", "-side", "left", "-fill", "y"});
  const std::string clear = d.button(r + ".clear", "Clear", [panel, &w] { panel->clear(w); });
  tk.call({"pack", clear, "-side", "left", "-anchor", "n", "-padx", 6});
  r = row(f + ".refcount");
  tk.call({"label", r + ".l", "-text", "Total No.", "-font", "header_label_font", "-background", kPageColour});
  left(r + ".l");
  tk.call({"label", r + ".n", "-textvariable", kRefCountVar, "-background", "white", "-font", "file_font", "-anchor",
           "e", "-borderwidth", 1, "-relief", "sunken", "-width", 6});
  left(r + ".n");

  panel->show_files(w);
  // On cancel the list and the count are drawn again from whatever the settings then hold.
  d.on_cancel.push_back([panel, &w] { panel->show_files(w); });
}

}  // namespace

// Registers factories only: a tab is built when the page factory is called with a window, and the
// panel when its builder is called with a dialog.
void register_keywords_tab() {
  register_tool_page("Keyword", [](MainWindow& w) { return std::make_unique<KeywordListTab>(w); });
  register_tool_preferences_panel(4, build_keyword_panel);
}

}  // namespace zindrel
