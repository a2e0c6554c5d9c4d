/*
 * Makes, sorts and shows a word-frequency table for the corpus, with links, search matches and row
 * editing, and builds the preferences panel for its options. Counting, sorting and long searches
 * go through BackgroundRun with a copy of the settings, and the finished rows are then moved into
 * the table the panes draw from. Matches are stored by row index, so code that changes or reorders
 * the rows has to clear or remap them too. The full result stays in the window's state, and each
 * sort starts again from it. Another tool can have the count made during its own run through
 * generate or WordlistJump.
 */
#include "tools/wordlist/wordlist_tab.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "app/background.h"
#include "app/main_window.h"
#include "app/pane_group.h"
#include "app/progress.h"
#include "app/tk.h"
#include "corpus/corpus.h"
#include "corpus/text.h"
#include "search/advanced.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/wordlist/lemma.h"

namespace zindrel {
namespace {

// Widget scripts come back into the tab through this Tk command; its first argument selects the
// action, "search" or "step" (see WordListTab::command).
constexpr const char* kCommand = "zdl::wordlist";
constexpr const char* kPanelCommand = "zdl::wordlist_prefs";
constexpr const char* kPageColour = "grey85";
constexpr const char* kButtonColour = "#f4f4ff";
constexpr const char* kButtonActiveColour = "#e0e0e0";
constexpr const char* kSearchOnlyColour = "#fde1db";
// The Tk variable is the live sort order: the menu's radio buttons write it and order() reads it
// back, so the text of a menu entry is also the value handed to words_sort.
constexpr const char* kOrderVar = "::zdl_word_ord_type";
constexpr const char* kHitsVar = "::zdl_word_search_hits";
constexpr const char* kHitNumberVar = "::zdl_word_display_hit_no";
// Lists searched on the window's thread finish well inside the window's 100 ms; longer
// ones are searched beside it.
constexpr std::size_t kSearchBesideRows = 200000;

// Gives null when the window has no "Word" page or the page is of another type, so callers test
// the result before using it.
WordListTab* tab_of(MainWindow& w) { return dynamic_cast<WordListTab*>(w.tool_page("Word")); }

// Creates the button but does not place it; the caller packs or places the returned path.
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

// ---- Shared pieces

std::string WindowMessages::show(MessageIcon icon, std::string_view text) {
  return window_.show_messageBox(icon, icon == MessageIcon::question ? MessageButtons::yes_no : MessageButtons::ok,
                                 text, parent_);
}

// Redraws only when the count of whole tenths changes, which spares a trip to the window's thread
// on most small steps. For example 47.5 gives 4 and 49 gives 4 again, so the second call returns
// early; 50 gives 5 and is drawn. Values outside 0 to 100 are clamped for this test, while the
// bars receive the percentage as passed.
void BarsControl::progress(double percent) {
  const int blocks = static_cast<int>(std::clamp(percent, 0.0, 100.0) / 10.0);
  if (blocks == shown_) return;
  shown_ = blocks;
  background_.on_window([&] {
    for (ProgressBar* bar : bars_)
      if (bar) bar->set(percent);
  });
}

// The sort order and the bars are taken from the tab here, so that after() and control() can use
// them later from the worker without reading Tk variables. Without a tab the order and the bar
// list keep their defaults.
WordlistJump::WordlistJump(MainWindow& window, BackgroundRun& background, const Settings& settings,
                           std::string caller_page)
    : window_(window), background_(background), settings_(settings), caller_(std::move(caller_page)) {
  if (WordListTab* tab = tab_of(window)) {
    order_ = tab->order();
    bar_list_ = tab->bars();
  }
}

// The returned reference points into this object's bars_: another call replaces the control, and a
// reference from the earlier call is then dead. The jump must outlive the count that uses it.
RunControl& WordlistJump::control(RunControl& worker) {
  bars_.emplace(worker, background_, bar_list_);
  return *bars_;
}

// Call before the count, and pair it with after(). The caller's busy state has to end before the
// "Word" page can take it over, and the old table is cleared once that page is raised.
void WordlistJump::before() {
  background_.on_window([&] {
    window_.end_busy();
    window_.raise_page("Word");
    window_.begin_busy("Word", true);
    if (WordListTab* tab = tab_of(window_)) tab->begin_generation();
  });
}

void WordlistJump::after() {
  // The count is done and the window draws nothing from the word list: it is sorted here.
  std::vector<WordRow> rows = words_sort(window_.state().results.wordlist, settings_, order_);
  // The rows are moved inside the window's thread, where the table is drawn. Busy state and raised
  // page then go back to the caller in the reverse of before(), and the stop request is cleared so
  // that the caller's remaining work does not start out stopped.
  background_.on_window([&] {
    if (WordListTab* tab = tab_of(window_)) tab->finish_generation(std::move(rows));
    window_.end_busy();
    window_.begin_busy(caller_, true);
    window_.raise_page(caller_);
    window_.state().stop_requested = false;
  });
}

// ---- Search Only matches

void PaneMatches::set(PaneSearchResult result) {
  spans_ = std::move(result.spans);
  count_ = result.count;
  number_ = 0;
  current_.reset();
}

// Forgets where the matches are but leaves count_ and number_ alone; use set() with an empty
// result to reset those as well.
void PaneMatches::clear_spans() {
  spans_.clear();
  current_.reset();
}

// Appends to out without clearing it, so the caller can put other spans first. The visited match
// is added a second time as "show_hit", after its "highlight" span.
void PaneMatches::spans(std::size_t row, std::vector<CellSpan>& out) const {
  if (row < spans_.size())
    for (const TextSpan& s : spans_[row])
      out.push_back({"highlight", static_cast<long>(s.begin), static_cast<long>(s.end)});
  if (current_ && current_->first == row)
    out.push_back({"show_hit", static_cast<long>(current_->second.begin), static_cast<long>(current_->second.end)});
}

// Finds the n-th match counted from 1 through all rows, by taking off each row's matches in turn.
// With 2, 0 and 3 matches in rows 0 to 2, n = 4 becomes 2 after row 0, stays 2 after row 1, and is
// found as the second span of row 2. n must be at least 1, since n - 1 is an unsigned index. Past
// the last match the result is empty.
std::optional<std::pair<std::size_t, TextSpan>> PaneMatches::match(std::size_t n) const {
  for (std::size_t row = 0; row < spans_.size(); ++row) {
    if (n <= spans_[row].size()) return std::make_pair(row, spans_[row][n - 1]);
    n -= spans_[row].size();
  }
  return std::nullopt;
}

// Moves the number by one and stops at both ends instead of wrapping. With 3 matches, going down
// from 0 gives 1, 2, 3, 3, and going up from there gives 2, 1, 1. The result can be empty even
// with a positive count, when the spans no longer reach that number.
std::optional<std::pair<std::size_t, TextSpan>> PaneMatches::step(bool down) {
  if (count_ < 1) return std::nullopt;
  const long count = static_cast<long>(count_);
  number_ = down ? std::min(number_ + 1, count) : std::max(number_ - 1, 1L);
  current_ = match(static_cast<std::size_t>(number_));
  return current_;
}

// Turns the rows to delete into the ascending list of rows to keep and leaves the remapping to
// keep_rows. Marking them in a flag vector makes duplicates harmless and lets indexes past the end
// be ignored.
void PaneMatches::erase_rows(const std::vector<std::size_t>& rows) {
  std::vector<bool> gone(spans_.size(), false);
  for (std::size_t r : rows)
    if (r < gone.size()) gone[r] = true;
  std::vector<bool> keep(gone.size());
  for (std::size_t i = 0; i < gone.size(); ++i) keep[i] = !gone[i];
  std::vector<std::size_t> kept;
  for (std::size_t i = 0; i < keep.size(); ++i)
    if (keep[i]) kept.push_back(i);
  keep_rows(kept);
}

// Rebuilds the spans in the order given by rows and moves the visited match to its new index. With
// five rows, the visited match in row 3 and {0, 2, 3, 4} kept, row 3 becomes row 2. If its row is
// dropped, no match is marked. The spans are moved out, so a row listed twice would have its spans
// only the first time.
void PaneMatches::keep_rows(const std::vector<std::size_t>& rows) {
  if (spans_.empty()) return;
  std::vector<std::vector<TextSpan>> kept;
  kept.reserve(rows.size());
  std::optional<std::pair<std::size_t, TextSpan>> current;
  // kept.size() is read before the push, when it equals the index the row is about to get.
  for (std::size_t r : rows) {
    if (r >= spans_.size()) continue;
    if (current_ && current_->first == r) current = std::make_pair(kept.size(), current_->second);
    kept.push_back(std::move(spans_[r]));
  }
  spans_ = std::move(kept);
  current_ = current;
}

// ---- The table

void WordListTable::cell(std::size_t row, std::size_t column, std::string& out) const {
  if (row >= rows.size()) return;
  const WordRow& r = rows[row];
  switch (column) {
    case WordListTab::kRankColumn: out += std::to_string(r.rank); break;
    case WordListTab::kFreqColumn: out += std::to_string(r.freq); break;
    case WordListTab::kWordColumn: out += r.word; break;
    case WordListTab::kLemmaColumn: out += r.lemma_forms; break;
    default: break;
  }
}

// Only the word column carries tags. The link covers the whole word and is measured in code
// points, not bytes: "café" takes 5 bytes in UTF-8 but its link runs from 0 to 4.
void WordListTable::spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const {
  if (column != WordListTab::kWordColumn || row >= rows.size()) return;
  out.push_back({kLinkTag, 0, static_cast<long>(code_point_count(rows[row].word))});
  matches.spans(row, out);
}

// ---- The tab

WordListTab::WordListTab(MainWindow& window) : window_(window) {}

PaneGroup* WordListTab::panes() { return window_.pane_group("Word"); }

std::string WordListTab::order() const { return window_.tk().get_var(kOrderVar); }

std::vector<ProgressBar*> WordListTab::bars() { return {window_.progress_bar("Word"), window_.progress_bar("Keyword")}; }

// Creates the controls, the summary frame and the pane callbacks. The Tk command and the callbacks
// hold this as a plain pointer and the panes hold the address of table_, so the tab must stay in
// place for as long as they can be called.
void WordListTab::build(const PageWidgets& p) {
  tk::Tk& tk = window_.tk();
  options_ = p.options;
  panes_frame_ = p.panes;
  tk.command(kCommand, [this](const std::vector<std::string>& a) { return command(a); });
  // The variables are given values before the widgets that show them are made.
  tk.set_var(kOrderVar, order_);
  tk.set_var(kHitsVar, "0");
  tk.set_var(kHitNumberVar, "0");

  const std::string row1 = p.options + ".row1";
  tk.call({"frame", row1, "-background", kPageColour});
  tk.call({"pack", row1, "-side", "top", "-fill", "x", "-pady", 1});
  tk.call({"pack", label(tk, row1 + ".hl", "Hit Location"), "-side", "left", "-padx", 2});
  button(tk, search_only_button(), "Search Only", tk::Obj::list({kCommand, "search"}), kSearchOnlyColour);
  tk.call({"pack", search_only_button(), "-side", "left", "-padx", 1});
  // Tk replaces %d with "up" or "down" according to the arrow pressed. The down arrow goes to the
  // next match and the up arrow to the previous one. The number shown comes through the variable,
  // which show_hit_number writes.
  tk.call({"spinbox", hit_box(), "-width", 5, "-state", "readonly", "-readonlybackground", "white", "-font",
           "search_font", "-textvariable", kHitNumberVar, "-from", 0, "-to", 0, "-command",
           tk::Obj::list({kCommand, "step", "%d"})});
  tk.call({"pack", hit_box(), "-side", "left", "-padx", 2});
  tk.call({"pack", label(tk, row1 + ".sl", "Sort by"), "-side", "left", "-padx", 2});
  tk.call({"menubutton", sort_menu(), "-textvariable", kOrderVar, "-menu", sort_menu() + ".m", "-indicatoron", 1,
           "-relief", "raised", "-font", "option_menu_label_font", "-background", kButtonColour,
           "-activebackground", kButtonActiveColour, "-highlightthickness", 0, "-width", 15, "-anchor", "w"});
  tk.call({"menu", sort_menu() + ".m", "-tearoff", 0, "-font", "option_menu_label_font"});
  for (const char* o : {"Sort by Freq", "Sort by Word", "Sort by Word End"})
    tk.call({sort_menu() + ".m", "add", "radiobutton", "-label", o, "-variable", kOrderVar, "-value", o});
  tk.call({"pack", sort_menu(), "-side", "left"});
  tk.call({"checkbutton", invert_box(), "-text", "Invert Order", "-font", "checkbutton_label_font", "-variable",
           window_.bind_setting("show_words_invert"), "-onvalue", "1", "-offvalue", "0", "-background", kPageColour,
           "-activebackground", kPageColour, "-highlightthickness", 0});
  tk.call({"pack", invert_box(), "-side", "left", "-padx", 2});

  const std::string row2 = p.options + ".row2";
  tk.call({"frame", row2, "-background", kPageColour});
  tk.call({"pack", row2, "-side", "top", "-fill", "x"});
  tk.call({"pack", label(tk, row2 + ".dl", "Display Options"), "-side", "left", "-padx", 2});
  tk.call({"checkbutton", lower_box(), "-text", "Treat all data as lowercase", "-font", "checkbutton_label_font",
           "-variable", window_.bind_setting("show_words_convert_case"), "-onvalue", "1", "-offvalue", "0",
           "-background", kPageColour, "-activebackground", kPageColour, "-highlightthickness", 0});
  tk.call({"pack", lower_box(), "-side", "left"});

  // The summary line sits above the panes.
  summary_ = p.page + ".summary";
  tk.call({"frame", summary_, "-background", kPageColour});
  // Tk's pack needs the window named by -before to be packed already, so the panes frame must be
  // packed before build is called.
  tk.call({"pack", summary_, "-side", "top", "-fill", "x", "-padx", 4, "-before", p.panes});

  if (PaneGroup* g = panes()) {
    g->set_model(&table_);
    configure_colours();
    // The row is checked again at the click, because the table may have changed since the link was
    // drawn.
    g->on_link = [this](std::size_t row, std::size_t column) {
      if (column == kWordColumn && row < table_.rows.size()) concordance_link(window_, table_.rows[row].word);
    };
    g->on_delete = [this](const std::vector<std::size_t>& rows) { edit_rows(rows, false); };
    g->on_keep = [this](const std::vector<std::size_t>& rows) { edit_rows(rows, true); };
    if (g->headings().size() > kWordColumn)
      tk.call({g->headings()[kWordColumn], "configure", "-text",
               word_pane_heading(window_.settings(), window_.state().results.lemmas)});
  }
  // A word list that outlived a rebuild of the window is drawn again.
  const WordlistResult& result = window_.state().results.wordlist;
  if (result.generated) finish_generation(words_sort(result, window_.settings(), order_));
}

void WordListTab::configure_colours() {
  PaneGroup* g = panes();
  if (!g) return;
  g->configure_tag(kWordColumn, "highlight", {"-foreground", window_.settings().get("highlight_color")});
  g->configure_tag(kWordColumn, "show_hit", {"-foreground", "white", "-background", "black"});
}

// An unknown action or a step without its direction is ignored, and the script gets an empty
// result in each case.
std::string WordListTab::command(const std::vector<std::string>& a) {
  if (a.empty()) return {};
  if (a[0] == "search") search_only();
  else if (a[0] == "step" && a.size() == 2) step(a[1] == "down");
  return {};
}

// "Wordlist" drops the drawn rows, their spans and the two totals but keeps the hit count box;
// "Highlight Color" changes the tag colours without touching the rows. Other names have no effect
// here.
void WordListTab::reset(std::string_view what) {
  if (what == "Wordlist") {
    table_.rows.clear();
    table_.matches.clear_spans();
    remove_summary(false);
    if (PaneGroup* g = panes()) g->recreate(window_.tk());
  } else if (what == "Highlight Color") {
    configure_colours();
  }
}

// With all set, every child of the summary frame goes; otherwise only the type and token labels
// do. Both the stored path and the widget are tested, since this can be called before build or
// after the frame is gone.
void WordListTab::remove_summary(bool all) {
  tk::Tk& tk = window_.tk();
  if (summary_.empty() || !tk.exists(summary_)) return;
  if (all) {
    for (const std::string& child : tk.call_list({"winfo", "children", summary_})) tk.call({"destroy", child});
  } else {
    for (const std::string& w : {types_label(), tokens_label()})
      if (tk.exists(w)) tk.call({"destroy", w});
  }
}

void WordListTab::build_summary() {
  tk::Tk& tk = window_.tk();
  if (summary_.empty() || !tk.exists(summary_)) return;
  // Tk refuses to create a widget at a path already in use, so the old labels must be destroyed
  // first.
  remove_summary(true);
  const WordlistResult& r = window_.state().results.wordlist;
  auto box = [&](const std::string& path, std::vector<tk::Obj> extra) {
    tk::Args args = {"label", path, "-font", "entry_label_font", "-relief", "groove", "-borderwidth", 2,
                     "-background", kPageColour, "-padx", 2};
    args.insert(args.end(), extra.begin(), extra.end());
    tk.call(args);
    tk.call({"pack", path, "-side", "left", "-padx", 1, "-pady", 1});
  };
  box(summary_ + ".hits", {"-text", "Hits", "-width", 10});
  box(hits_box(), {"-textvariable", kHitsVar, "-width", 10, "-background", "white"});
  box(types_label(), {"-text", word_types_label(r)});
  box(tokens_label(), {"-text", word_tokens_label(r)});
}

void WordListTab::begin_generation() {
  window_.initialize({"Wordlist"});
  remove_summary(true);
}

// Installs rows that are already sorted. The spans are cleared because they refer to rows of the
// earlier table, and the labels are rebuilt from the stored result, which must therefore be
// complete by now. The panes are recreated before refresh so that the new rows are drawn into
// fresh ones.
void WordListTab::finish_generation(std::vector<WordRow> rows) {
  table_.rows = std::move(rows);
  table_.matches.clear_spans();
  build_summary();
  if (PaneGroup* g = panes()) {
    g->recreate(window_.tk());
    g->refresh();
  }
}

// Counts the corpus, sorts the result and shows it. Returns false with a warning when no files are
// chosen, before anything on the page is changed. If the count itself does not succeed, the page
// stays as begin_generation left it and false is returned; busy state and page are handed back in
// both cases.
bool WordListTab::generate() {
  AppState& state = window_.state();
  state.stop_requested = false;
  if (state.settings.files.empty()) {
    window_.warning(kNoFilesMessage);
    return false;
  }
  // Inside another tool's run the busy state comes to this page for the count and goes back.
  const std::string caller = window_.busy() ? window_.raised_page() : std::string();
  if (!caller.empty()) window_.end_busy();
  window_.raise_page("Word");
  window_.begin_busy("Word", true);
  begin_generation();
  // The count reads a copy of the settings: the window's controls may change while it runs.
  const Settings settings = state.settings;
  // Read before the run starts because it comes from a Tk variable. The local hides the method of
  // the same name, hence the explicit this.
  const std::string order = this->order();
  std::vector<WordRow> rows;
  bool made = false;
  BackgroundRun background(window_.tk(), state.stop_requested, window_.messages());
  // The lambda fills rows and made by reference and they are read straight afterwards, so this
  // depends on run not returning before the work is done.
  background.run([&](RunControl& control, Messages& messages) {
    BarsControl bars(control, background, this->bars());
    made = gen_wordlist(settings, state.results.lemmas, state.results.wordlist, messages, bars);
    if (made) rows = words_sort(state.results.wordlist, settings, order);
  });
  if (made) finish_generation(std::move(rows));
  window_.end_busy();
  if (!caller.empty()) {
    window_.begin_busy(caller, true);
    window_.raise_page(caller);
  }
  state.stop_requested = false;
  return made;
}

// The search runs even if no list was made; it then works on whatever rows the table holds.
void WordListTab::start() {
  if (window_.busy()) return;
  generate();
  search_only();
}

// Orders the stored result again without counting. The old spans must go, because the same word
// may land in a different row.
void WordListTab::sort() {
  if (window_.busy()) return;
  AppState& state = window_.state();
  if (state.results.wordlist.empty()) return;
  PaneGroup* g = panes();
  window_.begin_busy("Word", false);
  // The panes are built anew, empty, while the rows are ordered beside the window.
  table_.rows.clear();
  table_.matches.clear_spans();
  if (g) g->recreate(window_.tk());
  const Settings settings = state.settings;
  const std::string order = this->order();
  std::vector<WordRow> rows;
  BackgroundRun background(window_.tk(), state.stop_requested, window_.messages());
  background.run([&](RunControl&, Messages&) { rows = words_sort(state.results.wordlist, settings, order); });
  // The new rows reach the table after the run has ended, so the panes are not drawn from a vector
  // that is still being filled.
  table_.rows = std::move(rows);
  if (g) g->refresh();
  window_.end_busy();
}

void WordListTab::show_hit_number() {
  window_.tk().set_var(kHitNumberVar, std::to_string(table_.matches.number()));
}

// Starts from an empty result, so an empty term leaves zero hits and number 0. Otherwise it
// searches the words in table order, which makes the row indexes in the result valid for the
// table, and then steps to the first match.
void WordListTab::search_only() {
  if (window_.busy()) return;
  window_.note_search_started();
  PaneMatches& m = table_.matches;
  m.set(PaneSearchResult{});
  tk::Tk& tk = window_.tk();
  tk.set_var(kHitsVar, "0");
  show_hit_number();
  const std::string term = list_term(window_.settings(), window_.settings().get("search_term"));
  if (term.empty()) return;
  std::vector<std::string> lines;
  lines.reserve(table_.rows.size());
  for (const WordRow& r : table_.rows) lines.push_back(r.word);
  std::optional<PaneSearchResult> found = search_pane_cells(window_, "Word", lines);
  if (!found) {
    // A term that does not compile: the count box is left empty and the arrows stay inert.
    tk.set_var(kHitsVar, "");
    return;
  }
  m.set(std::move(*found));
  tk.set_var(kHitsVar, std::to_string(m.count()));
  // Needed although step also refreshes: with no matches step returns before drawing, and the
  // highlights of the previous search would remain.
  if (PaneGroup* g = panes()) g->refresh();
  step(true);
}

// Below the limit the cells are searched directly: 199,999 cells take this path, while 200,000 are
// searched beside the window with the page marked busy and a copy of the settings. An empty
// optional is passed on to the caller and differs from a result with zero matches.
std::optional<PaneSearchResult> search_pane_cells(MainWindow& window, const std::string& page,
                                                  const std::vector<std::string>& cells) {
  const std::string term = list_term(window.settings(), window.settings().get("search_term"));
  if (cells.size() < kSearchBesideRows) return text_widget_search(cells, term, window.settings(), window.messages());
  std::optional<PaneSearchResult> found;
  window.begin_busy(page, false);
  const Settings settings = window.settings();
  BackgroundRun background(window.tk(), window.state().stop_requested, window.messages());
  background.run([&](RunControl&, Messages& messages) { found = text_widget_search(cells, term, settings, messages); });
  window.end_busy();
  return found;
}

// The number is shown even if the match itself can't be located; in that case the panes are
// redrawn but not scrolled.
void WordListTab::step(bool down) {
  std::optional<std::pair<std::size_t, TextSpan>> shown = table_.matches.step(down);
  if (table_.matches.count() < 1) return;
  show_hit_number();
  PaneGroup* g = panes();
  if (!g) return;
  g->refresh();
  if (shown) g->see_column(shown->first, kWordColumn, static_cast<long>(shown->second.begin));
}

// Deletes the given rows, or with keep set deletes all the others. The change is made to the
// stored result as well as to the table, because a later sort rebuilds the table from the stored
// result and would bring the words back.
void WordListTab::edit_rows(const std::vector<std::size_t>& rows, bool keep) {
  if (window_.busy()) return;
  // Collected before any edit, since the row indexes lose their meaning once rows are removed.
  std::vector<std::string> words;
  for (std::size_t r : rows)
    if (r < table_.rows.size()) words.push_back(table_.rows[r].word);
  WordlistResult& result = window_.state().results.wordlist;
  if (keep) {
    keep_words(result, words);
    keep_word_rows(table_.rows, words);
    table_.matches.keep_rows(rows);
  } else {
    delete_words(result, words);
    delete_word_rows(table_.rows, words);
    table_.matches.erase_rows(rows);
  }
  if (PaneGroup* g = panes()) g->refresh();
}

bool run_wordlist(MainWindow& window) {
  WordListTab* tab = tab_of(window);
  return tab && tab->generate();
}

// Shows the stored word list without counting again: the rows are sorted in the tab's current
// order and installed by finish_generation.
void show_wordlist(MainWindow& window) {
  WordListTab* tab = tab_of(window);
  if (!tab) return;
  const Settings settings = window.settings();
  const std::string order = tab->order();
  std::vector<WordRow> rows;
  BackgroundRun background(window.tk(), window.state().stop_requested, window.messages());
  background.run(
      [&](RunControl&, Messages&) { rows = words_sort(window.state().results.wordlist, settings, order); });
  tab->finish_generation(std::move(rows));
}

// ---- The Word List panel of Tool Preferences

namespace {

constexpr const char* kLemmaFileVar = "::zdl_wl_lemma_file";
constexpr const char* kRangeFileVar = "::zdl_wl_range_file";
constexpr const char* kAddWordVar = "::zdl_wl_add_word";
constexpr const char* kLemmaWindow = ".main.toolprefs.lemmas";

std::string shown_name(const Settings& s, const std::string& path) {
  return path.empty() ? std::string() : display_file_name(path, s.flag("show_full_path"), s.get("font_encoding"));
}

// Holds the two widget paths that the panel's actions must find again. What is displayed is read
// from the window's settings and state, so the show methods can be called again after a change.
struct WordListPanel {
  std::string range_list, lemma_button;

  void show_names(MainWindow& w) {
    const Settings& s = w.settings();
    w.tk().set_var(kLemmaFileVar, shown_name(s, s.get("wordlist_lemma_list_file")));
    w.tk().set_var(kRangeFileVar, shown_name(s, s.get("wordlist_range_file")));
  }
  void show_lemma_status(MainWindow& w) {
    if (w.tk().exists(lemma_button))
      w.tk().call({lemma_button, "configure", "-text", w.state().results.lemmas.loaded ? "Clear" : "Load"});
  }
  // Every range word, in code-point order (UTF-8 byte order), the list scrolled to its end.
  void show_range(MainWindow& w) {
    tk::Tk& tk = w.tk();
    if (!tk.exists(range_list)) return;
    std::string text;
    for (const std::string& word : w.settings().range_words) {
      if (!text.empty()) text += '\n';
      text += word;
    }
    // A disabled Tk text widget ignores inserts and deletes from scripts too, so it is enabled for
    // the change and disabled again to keep the user from typing in it.
    tk.call({range_list, "configure", "-state", "normal"});
    tk.call({range_list, "delete", "1.0", "end"});
    tk.call({range_list, "insert", "end", text});
    tk.call({range_list, "configure", "-state", "disabled"});
    tk.call({range_list, "see", "end"});
  }
  // Adds one word at the end without sorting; the next show_range puts it in its place. Tk's text
  // always ends in a newline of its own, which "end-1c" leaves out, so an empty list is
  // recognised. The first word, "cat", goes in alone and "dog" after it as a newline and "dog".
  void append_range(MainWindow& w, const std::string& word) {
    tk::Tk& tk = w.tk();
    const bool empty = tk.call({range_list, "get", "1.0", "end-1c"}).empty();
    tk.call({range_list, "configure", "-state", "normal"});
    tk.call({range_list, "insert", "end", empty ? word : "\n" + word});
    tk.call({range_list, "configure", "-state", "disabled"});
    tk.call({range_list, "see", "end"});
  }

  void open_lemma_file(MainWindow& w) {
    std::vector<std::string> chosen = w.dialogs().open_files(false, ".txt", open_file_types(), kToolPreferencesWindow);
    if (w.tk().exists(kToolPreferencesWindow)) w.tk().call({"raise", kToolPreferencesWindow});
    if (chosen.empty()) return;
    w.set_setting("wordlist_lemma_list_file", chosen.front());
    // The list loaded so far stays in force; the button offers loading the new file.
    w.state().results.lemmas.loaded = false;
    show_names(w);
    show_lemma_status(w);
  }
  // The loaded flag decides what the button does, and the label is refreshed from the same flag
  // afterwards, so button text and action agree whether or not the load worked.
  void load_or_clear(MainWindow& w) {
    LemmaList& lemmas = w.state().results.lemmas;
    if (lemmas.loaded) {
      clear_lemma_list(lemmas);
    } else {
      WindowMessages messages(w, kToolPreferencesWindow);
      std::optional<LemmaWindow> loaded = load_lemma_list(w.settings(), lemmas, messages);
      if (loaded) show_lemma_window(w, *loaded);
    }
    show_lemma_status(w);
  }
  void show_lemma_window(MainWindow& w, const LemmaWindow& lemma) {
    tk::Tk& tk = w.tk();
    const std::string lw = kLemmaWindow;
    // A lemma window still open is replaced, as Tk can't create a second one at the same path.
    if (tk.exists(lw)) tk.call({"destroy", lw});
    tk.call({"toplevel", lw, "-background", kPageColour});
    tk.call({"wm", "title", lw, lemma.title});
    tk.call({"wm", "geometry", lw, "700x500+100+0"});
    tk.call({"wm", "resizable", lw, 0, 0});
    tk.call({"wm", "transient", lw, kToolPreferencesWindow});
    // Closing the window by its frame takes the same route as the OK button, so the grab goes back
    // to the preferences dialog either way.
    tk.call({"wm", "protocol", lw, "WM_DELETE_WINDOW", tk::Obj::list({kPanelCommand, "lemma_ok"})});
    w.attach_icon(lw);
    tk.call({"text", lw + ".text", "-font", "data_font", "-background", "white", "-wrap", "none", "-undo", 0,
             "-yscrollcommand", tk::Obj::list({lw + ".ys", "set"})});
    tk.call({"scrollbar", lw + ".ys", "-orient", "vertical", "-command", tk::Obj::list({lw + ".text", "yview"})});
    tk.call({lw + ".text", "insert", "end", lemma.text});
    tk.call({lw + ".text", "configure", "-state", "disabled"});
    // Tk adds -width to the relative width: in the 700 pixel window the text is 700 - 16 = 684
    // wide and the scrollbar starts at 684. Both end at 0.9 of 500, or 450, which leaves room for
    // the button at 465.
    tk.call({"place", lw + ".text", "-x", 0, "-y", 0, "-relwidth", 1, "-width", -16, "-relheight", 0.9});
    tk.call({"place", lw + ".ys", "-relx", 1, "-x", -16, "-y", 0, "-width", 16, "-relheight", 0.9});
    button(tk, lw + ".ok", "OK", tk::Obj::list({kPanelCommand, "lemma_ok"}));
    tk.call({"place", lw + ".ok", "-relx", 0.85, "-rely", 0.93, "-width", 80, "-height", 22});
    // Lets Tk lay out and map the window first, because a grab fails on a window that is not
    // viewable. If it still fails, try_call lets the window open without the grab.
    tk.call({"update", "idletasks"});
    (void)tk.try_call({"grab", "set", lw});
    tk.call({"focus", lw + ".ok"});
  }
  // Static because the Tk command that calls it holds the window but no panel. The grab is
  // released before the window is destroyed and then handed to the preferences dialog, if that is
  // still open.
  static void close_lemma_window(MainWindow& w) {
    tk::Tk& tk = w.tk();
    if (tk.exists(kLemmaWindow)) {
      tk.call({"grab", "release", kLemmaWindow});
      tk.call({"destroy", kLemmaWindow});
    }
    if (tk.exists(kToolPreferencesWindow)) {
      tk.call({"raise", kToolPreferencesWindow});
      (void)tk.try_call({"grab", "set", kToolPreferencesWindow});
      tk.call({"focus", kToolPreferencesWindow});
    }
  }

  // A refused word stays in the entry, where the user can correct it; the entry is emptied only
  // after the word has been added.
  void add_word(MainWindow& w) {
    const std::string word = w.tk().get_var(kAddWordVar);
    WindowMessages messages(w, kToolPreferencesWindow);
    if (!add_range_word(word, w.settings(), messages)) return;
    append_range(w, word);
    w.tk().set_var(kAddWordVar, "");
  }
  // The file may bring many words, so the whole list is redrawn in order instead of being appended
  // to. Cancelling the file dialog changes nothing.
  void open_range_file(MainWindow& w) {
    std::vector<std::string> chosen = w.dialogs().open_files(false, ".txt", open_file_types(), kToolPreferencesWindow);
    if (w.tk().exists(kToolPreferencesWindow)) w.tk().call({"raise", kToolPreferencesWindow});
    if (chosen.empty()) return;
    WindowMessages messages(w, kToolPreferencesWindow);
    add_range_file(chosen.front(), w.settings(), messages);
    w.set_setting("wordlist_range_file", chosen.front());
    show_names(w);
    show_range(w);
  }
  void clear_range_list(MainWindow& w) {
    clear_range(w.settings());
    w.set_setting("wordlist_range_file", "");
    show_names(w);
    show_range(w);
  }
};

// Lays out the panel and connects its buttons. The callbacks share ownership of the panel object
// through panel, which keeps it alive after this function returns, but they hold the window by
// reference, so the window must outlive them.
void build_wordlist_panel(ToolPreferencesDialog& d, const std::string& f) {
  MainWindow& w = d.window();
  tk::Tk& tk = w.tk();
  auto panel = std::make_shared<WordListPanel>();
  tk.command(kPanelCommand, [&w](const std::vector<std::string>& a) {
    if (!a.empty() && a[0] == "lemma_ok") WordListPanel::close_lemma_window(w);
    return std::string();
  });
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
    tk.call({"label", path, "-text", text, "-font", "checkbutton_label_font", "-background", kPageColour});
    return path;
  };
  auto readonly_entry = [&](const std::string& path, const char* var, int width) {
    tk.call({"entry", path, "-textvariable", var, "-state", "readonly", "-readonlybackground", "white",
             "-foreground", "black", "-font", "entry_label_font", "-width", width});
    return path;
  };

  heading(f + ".display", "Display Options");
  std::string r = row(f + ".displayrow");
  left(d.check(r + ".rank", "Rank", "show_words_rank"));
  left(d.check(r + ".freq", "Frequency", "show_words_freq"));
  left(d.check(r + ".word", "Word", "show_words_word"));
  left(d.check(r + ".lemmas", "Lemma Word Form(s)", "show_words_lemmas"));

  heading(f + ".other", "Other Options");
  r = row(f + ".otherrow");
  left(d.check(r + ".lower", "Treat all data as lowercase", "show_words_convert_case"));
  left(d.check(r + ".case", "Treat case in sort", "show_words_case"));

  heading(f + ".lemma", "Lemma List Options");
  r = row(f + ".lemmarow1");
  left(d.check(r + ".use", "Use lemma list file", "wordlist_use_lemma_list"));
  r = row(f + ".lemmarow2");
  left(text_label(r + ".l", "Lemma List File"));
  left(readonly_entry(r + ".file", kLemmaFileVar, 34));
  left(d.button(r + ".open", "Open", [panel, &w] { panel->open_lemma_file(w); }));
  // Must be stored before show_lemma_status runs below, which sets the label to "Load" or "Clear"
  // to match the current state.
  panel->lemma_button = d.button(r + ".load", "Load", [panel, &w] { panel->load_or_clear(w); });
  tk.call({panel->lemma_button, "configure", "-width", 5});
  left(panel->lemma_button);

  heading(f + ".range", "Wordlist Range Options");
  r = row(f + ".rangerow1");
  const std::string var = w.bind_setting("wordlist_range_type");
  // The three buttons share one setting variable, which makes them exclusive; the third item of
  // each tuple is the value stored.
  for (auto [name, text, value] : {std::tuple{"all", "Use all words", "All"},
                                   std::tuple{"specific", "Use specific words listed below", "Specific"},
                                   std::tuple{"stop", "Use a stoplist listed below", "Stoplist"}}) {
    tk.call({"radiobutton", r + "." + name, "-text", text, "-variable", var, "-value", value, "-font",
             "checkbutton_label_font", "-background", kPageColour, "-highlightthickness", 0});
    left(r + "." + name);
  }
  r = row(f + ".rangerow2");
  left(text_label(r + ".l", "Add Word"));
  tk.set_var(kAddWordVar, "");
  tk.call({"entry", r + ".word", "-textvariable", kAddWordVar, "-background", "white", "-font", "entry_label_font",
           "-width", 20});
  left(r + ".word");
  const std::string add = d.button(r + ".add", "Add", [panel, &w] { panel->add_word(w); });
  left(add);
  // Return in the entry invokes the Add button, so both ways of adding a word run the same
  // callback.
  tk.call({"bind", r + ".word", "<Return>", tk::Obj::list({add, "invoke"})});
  r = row(f + ".rangerow3");
  left(text_label(r + ".l", "Add Words From File"));
  left(readonly_entry(r + ".file", kRangeFileVar, 30));
  left(d.button(r + ".open", "Open", [panel, &w] { panel->open_range_file(w); }));
  r = row(f + ".rangerow4");
  panel->range_list = r + ".list";
  tk.call({"text", panel->range_list, "-font", "file_font", "-wrap", "none", "-background", "white", "-height", 7,
           "-width", 40, "-state", "disabled", "-undo", 0, "-highlightthickness", 0, "-yscrollcommand",
           tk::Obj::list({r + ".ys", "set"})});
  tk.call({"scrollbar", r + ".ys", "-orient", "vertical", "-command", tk::Obj::list({panel->range_list, "yview"})});
  tk.call({"pack", panel->range_list, "-side", "left", "-fill", "both", "-expand", 1, "-padx", tk::Obj::list({2, 0})});
  tk.call({"pack", r + ".ys", "-side", "left", "-fill", "y"});
  const std::string clear = d.button(r + ".clear", "Clear", [panel, &w] { panel->clear_range_list(w); });
  tk.call({"pack", clear, "-side", "left", "-anchor", "n", "-padx", 6});

  panel->show_names(w);
  panel->show_lemma_status(w);
  panel->show_range(w);
  // After a cancel the file names and the range list are read from the settings again, which
  // replaces what the user's edits had put on screen.
  d.on_cancel.push_back([panel, &w] {
    panel->show_names(w);
    panel->show_range(w);
  });
}

}  // namespace

// Must run before a window looks up its "Word" page. The factory makes a separate tab for each
// window, and its type is the one tab_of expects.
void register_wordlist_tab() {
  register_tool_page("Word", [](MainWindow& w) { return std::make_unique<WordListTab>(w); });
  register_tool_preferences_panel(3, build_wordlist_panel);
}

}  // namespace zindrel
