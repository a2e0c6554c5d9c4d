/*
 * Connects the concordance search to its panes. run() hands the search a sink and a control: the
 * sink takes its events, the hits gather in the shared result, and the control's before_refresh
 * hook draws what has arrived. The table keeps no rows of its own but works out one row at a time
 * from the result and caches it, so a change to the rows or the display state needs invalidate()
 * before the panes are redrawn. Runs, sorts and the hide toggle return at once while the window is
 * busy, because they work on the same result. The hit counts and progress bars of the Plot page
 * move along with this one.
 */
#include "tools/concordance/concordance_tab.h"

#include <time.h>

#include <thread>

#include "app/background.h"
#include "app/main_window.h"
#include "app/pane_group.h"
#include "app/progress.h"
#include "app/tk.h"
#include "search/advanced.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/fileview/fileview_tab.h"
#include "tools/plot/plot_tab.h"

namespace zindrel {
namespace {

// The one Tcl command behind the widget callbacks set up here. Its first argument picks the action
// in command().
constexpr const char* kCommand = "zdl::conc";
constexpr const char* kPageColour = "grey85";
// These also index the group's text widgets: build() binds the x key on texts()[kKwicColumn].
constexpr std::size_t kHitColumn = 0, kKwicColumn = 1, kFileColumn = 2;

// Null when the page is absent or of another type, so callers must test it.
ConcordanceTab* tab_of(MainWindow& w) { return dynamic_cast<ConcordanceTab*>(w.tool_page("Conc")); }

// Both progress bars move with the run; the screen is refreshed on the time budget.
class ConcordanceControl : public TkRunControl {
 public:
  ConcordanceControl(MainWindow& w)
      : TkRunControl(w.tk(), w.state().stop_requested, nullptr), window_(w), stop_(w.state().stop_requested) {}
  void progress(double percent) override {
    for (const char* page : {"Conc", "Plot"})
      if (ProgressBar* bar = window_.progress_bar(page)) bar->set(percent);
    TkRunControl::progress(percent);
  }
  // Asked before every hit handed over. The clock of the refresh budget costs more than
  // handing a hit over, so it is read once in each tick of the coarse clock (a few
  // milliseconds); the stop flag itself is read every time.
  bool stop_requested() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Within one tick the answer is the bare flag. With a 4 ms tick and a hit every microsecond,
    // about 4000 calls return here for each one that goes on to the base class and its refresh
    // budget.
    if (now.tv_sec == tick_.tv_sec && now.tv_nsec == tick_.tv_nsec) return stop_;
    tick_ = now;
    return TkRunControl::stop_requested();
  }

 private:
  MainWindow& window_;
  // A reference to the flag in the application state: a copy would miss a Stop that arrives during
  // the run.
  const bool& stop_;
  timespec tick_{};
};

}  // namespace

int ConcordanceTab::flash_ms = 500;

// ---- The panes' table

const KwicDrawRow& ConcordanceTable::draw_row(std::size_t row) const {
  // cell() and spans() ask for the same row in turn, so one computation serves them all. The
  // returned reference points at the single cached row and is overwritten when another row is
  // asked for.
  if (cached_ == row) return row_;
  cached_ = row;
  switch (display) {
    case Display::sorted: row_ = sorted_draw_row(result_, sorted_with, row); break;
    case Display::toggled: row_ = toggled_draw_row(result_, row); break;
    case Display::found: {
      // A row holds only a hit number and a label, so the record is looked up by number. If it is
      // gone, an empty draw row takes its place. The number shown comes from the row, not the
      // record: a row {4, 1} shows 1 for hit 4.
      const HitRecord* hit = row < result_.rows.size() ? result_.find(result_.rows[row].hit_number) : nullptr;
      row_ = hit ? run_draw_row(*hit) : KwicDrawRow{};
      if (hit) row_.label = result_.rows[row].label;
      break;
    }
  }
  return row_;
}

void ConcordanceTable::cell(std::size_t row, std::size_t column, std::string& out) const {
  // row_count() is 0 while the table is blank, so during a sort this returns before the rows being
  // reordered are read.
  if (row >= row_count()) return;
  const KwicDrawRow& r = draw_row(row);
  if (!r.hit_number) return;
  if (column == kHitColumn) out += std::to_string(r.label);
  else if (column == kKwicColumn) out += r.kwic_line;
  else if (column == kFileColumn) out += r.display_filename;
}

void ConcordanceTable::spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const {
  if (column != kKwicColumn || row >= row_count()) return;
  const KwicDrawRow& r = draw_row(row);
  if (!r.hit_number) return;
  for (const KwicSpan& s : r.spans) out.push_back({kwic_style_tag(s.style), s.begin, s.end});
  // Added after the colour spans and covering the hit itself; a click on it arrives at the on_link
  // handler set in build().
  out.push_back({kLinkTag, r.link_begin, r.link_end});
}

// ---- The run's sink

class ConcordanceTab::RunSink : public ConcordanceSink {
 public:
  explicit RunSink(ConcordanceTab& tab)
      : tab_(tab), plot_(dynamic_cast<PlotTab*>(tab.window_.tool_page("Plot"))) {}
  // Comes with the first file that has a hit. A run that finds nothing sends only run_finished, so
  // the panes keep the previous results.
  void results_cleared() override {
    // Kept until the run has ended: a run that runs out of memory puts the previous
    // results back, and they are drawn as they were.
    earlier_display_ = tab_.table_.display;
    earlier_sort_ = tab_.table_.sorted_with;
    // Moved rather than copied, and before plot->clear() below, so that the model is saved with
    // its contents.
    if (PlotTab* plot = dynamic_cast<PlotTab*>(tab_.window_.tool_page("Plot"))) earlier_plot_ = std::move(plot->model());
    tab_.table_.display = ConcordanceTable::Display::found;
    tab_.table_.invalidate();
    if (PaneGroup* g = tab_.panes()) g->recreate(tab_.window_.tk());
    // Lets refresh_live() centre the KWIC pane once more when the first rows of this run are in.
    tab_.centred_ = false;
    if (PlotTab* plot = dynamic_cast<PlotTab*>(tab_.window_.tool_page("Plot"))) plot->clear();
    for (const char* page : {"Conc", "Plot"})
      if (ProgressBar* bar = tab_.window_.progress_bar(page)) bar->set(0);
  }
  void plot_row(const PlotRow& row) override {
    if (PlotTab* plot = dynamic_cast<PlotTab*>(tab_.window_.tool_page("Plot"))) {
      plot->model().plot_row(row);
      // The model must take the row first: the index drawn is that of its last row, and an empty
      // model would make size() - 1 wrap round.
      plot->draw_row(plot->model().rows().size() - 1);
    }
  }
  // Only stores the mark. Drawing waits for refresh_live(), which draws the new marks in batches.
  void hit_found(const HitRecord& hit, const PlotMark& mark) override {
    if (plot_) plot_->model().hit_found(hit, mark);
  }
  // Undoes results_cleared(): the display state and sort options go back together, since sorted
  // rows are drawn with the options they were sorted by.
  void results_restored() override {
    tab_.table_.display = earlier_display_;
    tab_.table_.sorted_with = earlier_sort_;
    tab_.table_.invalidate();
    if (PaneGroup* g = tab_.panes()) g->refresh();
    if (PlotTab* plot = dynamic_cast<PlotTab*>(tab_.window_.tool_page("Plot")); plot && earlier_plot_) {
      plot->model() = std::move(*earlier_plot_);
      plot->redraw();
    }
  }
  void run_finished(bool found_hits) override {
    found = found_hits;
    if (plot_) plot_->model().run_finished(found_hits);
    // The run can no longer be taken back, so the saved plot is released.
    earlier_plot_.reset();
  }
  void discard(ChunkedVector<HitRecord>&& old) override {
    // 99,999 records are freed on the spot; from 100,000 a thread does it. That thread owns the
    // records and refers to nothing in the sink, which is gone once run() returns.
    if (old.size() < 100000) return old.clear();
    // Millions of records are freed beside the run instead of holding it up.
    std::thread([records = std::move(old)]() mutable { records.clear(); }).detach();
  }
  // Read by run() after the search returns, to choose between FINISHED and NO HITS.
  bool found = false;

 private:
  ConcordanceTab& tab_;
  PlotTab* plot_;  // looked up once: the run hands over millions of hits
  ConcordanceTable::Display earlier_display_ = ConcordanceTable::Display::found;
  SortOptions earlier_sort_;
  std::optional<PlotModel> earlier_plot_;
};

// ---- The tab

ConcordanceTab::ConcordanceTab(MainWindow& window) : window_(window), table_(window.state().results.concordance) {}

PaneGroup* ConcordanceTab::panes() { return window_.pane_group("Conc"); }

// Empty when the page has no widgets; callers test for that and for the widget's existence before
// using the path.
std::string ConcordanceTab::hits_field(std::string_view page) const {
  const PageWidgets* p = window_.page_widgets(page);
  return p ? p->options + ".hits" : std::string();
}

void ConcordanceTab::build(const PageWidgets& p) {
  tk::Tk& tk = window_.tk();
  // Must be set before the boxes below are made: level_box() and window_size_box() build their
  // paths from it.
  options_ = p.options;
  tk.command(kCommand, [this](const std::vector<std::string>& a) { return command(a); });

  // Kwic Sort: three levels, each a check box and a position box.
  const std::string row1 = p.options + ".sortrow";
  tk.call({"frame", row1, "-background", kPageColour});
  tk.call({"pack", row1, "-side", "top", "-fill", "x"});
  tk.call({"label", row1 + ".label", "-text", "Kwic Sort", "-font", "header_label_font", "-background", kPageColour});
  tk.call({"pack", row1 + ".label", "-side", "left", "-padx", 2});
  for (int level = 1; level <= 3; ++level) {
    const std::string n = std::to_string(level);
    const std::string box = row1 + ".l" + n;
    tk::Args check = {"checkbutton", box, "-text", "Level " + n, "-font", "checkbutton_label_font", "-background",
                      kPageColour, "-highlightthickness", 0, "-disabledforeground", "black"};
    // Level 1 cannot be switched off: its box is disabled and tied to a variable fixed at 1, while
    // levels 2 and 3 are tied to their own settings.
    if (level == 1) {
      tk.set_var("::zdl_conc_level1", "1");
      check.insert(check.end(), {"-variable", "::zdl_conc_level1", "-state", "disabled"});
    } else {
      check.insert(check.end(), {"-variable", window_.bind_setting("sort" + n + "_active"), "-onvalue", "1",
                                 "-offvalue", "0"});
    }
    tk.call(check);
    tk.call({"pack", box, "-side", "left"});
    const std::string spin = level_box(level);
    // The box's own value list carries no meaning. Each press runs the command with Tk's "up" or
    // "down" in place of %d, and arrow() writes the label that the box shows.
    tk.call({"spinbox", spin, "-width", 4, "-state", "readonly", "-readonlybackground", "white", "-font",
             "search_font", "-textvariable", window_.bind_setting("arrange" + n + "_position_label"), "-values",
             tk::Obj::list({"", ""}), "-command", tk::Obj::list({kCommand, "arrow", level, "%d"})});
    // The spin box is a child of the options frame, not of the row, hence -in. It has to be
    // created after the row's frame, or Tk would stack it behind that frame and hide it.
    tk.call({"pack", spin, "-in", row1, "-side", "left", "-padx", 2});
  }
  const std::string row2 = p.options + ".countrow";
  tk.call({"frame", row2, "-background", kPageColour});
  tk.call({"pack", row2, "-side", "top", "-fill", "x"});
  tk.call({"label", row2 + ".hl", "-text", "Concordance Hits", "-font", "header_label_font", "-background",
           kPageColour});
  tk.call({"pack", row2 + ".hl", "-side", "left", "-padx", 2});
  tk.call({"label", hits_field("Conc"), "-text", "0", "-width", 9, "-background", "white", "-foreground", "black",
           "-relief", "sunken", "-borderwidth", 1, "-font", "entry_label_font"});
  tk.call({"pack", hits_field("Conc"), "-in", row2, "-side", "left"});
  tk.call({"label", row2 + ".wl", "-text", "Search Window Size", "-font", "header_label_font", "-background",
           kPageColour});
  tk.call({"pack", row2 + ".wl", "-side", "left", "-padx", 8});
  // Characters of context on each side of the hit; 0 leaves the hit alone. A run under way keeps
  // the value it started with.
  tk.call({"spinbox", window_size_box(), "-width", 5, "-state", "readonly", "-readonlybackground", "white", "-from",
           0, "-to", 1000, "-increment", 5, "-font", "search_font", "-textvariable", window_.bind_setting("no_of_chars")});
  tk.call({"pack", window_size_box(), "-in", row2, "-side", "left"});

  if (PaneGroup* g = panes()) {
    g->set_model(&table_);
    configure_colours();
    g->on_link = [this](std::size_t row, std::size_t column) {
      if (column == kKwicColumn) open_hit(row);
    };
    // The rows are display positions, so they are turned into hit numbers before anything is
    // removed. With rows {4, 1}, {1, 2}, {3, 3} after a sort, positions 0 and 2 stand for hits 4
    // and 3.
    g->on_delete = [this](const std::vector<std::size_t>& rows) {
      ConcordanceResult& r = window_.state().results.concordance;
      std::vector<long> hits;
      for (std::size_t row : rows)
        if (row < r.rows.size()) hits.push_back(r.rows[row].hit_number);
      delete_hits(r, hits);
      table_.invalidate();
      panes()->refresh();
    };
    // The reverse of on_delete: hits not listed go. The remaining rows keep their order and
    // labels, so keeping hits 3 and 4 of the rows above leaves labels 1 and 3.
    g->on_keep = [this](const std::vector<std::size_t>& rows) {
      ConcordanceResult& r = window_.state().results.concordance;
      std::vector<long> hits;
      for (std::size_t row : rows)
        if (row < r.rows.size()) hits.push_back(r.rows[row].hit_number);
      keep_hits(r, hits);
      table_.invalidate();
      panes()->refresh();
    };
    tk.call({"bind", g->texts()[kKwicColumn], "<KeyPress-x>", tk::Obj::list({kCommand, "hide"})});
  }
  show_hit_count();
}

void ConcordanceTab::configure_colours() {
  PaneGroup* g = panes();
  if (!g) return;
  const Settings& s = window_.settings();
  // Created in this order, so where styles overlap the later one's colour shows.
  g->configure_tag(kKwicColumn, "highlight", {"-foreground", s.get("highlight_color")});
  g->configure_tag(kKwicColumn, "arrange", {"-foreground", s.get("arrange_color")});
  g->configure_tag(kKwicColumn, "arrange2", {"-foreground", s.get("arrange2_color")});
  g->configure_tag(kKwicColumn, "arrange3", {"-foreground", s.get("arrange3_color")});
}

std::string ConcordanceTab::command(const std::vector<std::string>& a) {
  if (a.empty()) return {};
  // The size is checked before the arguments are read; a call of another shape is ignored.
  if (a[0] == "arrow" && a.size() == 3) arrow(std::atoi(a[1].c_str()), a[2] == "up");
  else if (a[0] == "hide") toggle_hide();
  else if (a[0] == "flash_end") end_flash();
  return {};
}

void ConcordanceTab::arrow(int level, bool up) {
  if (level < 1 || level > 3) return;
  const std::string n = std::to_string(level);
  long position = window_.settings().number("arrange" + n + "_position") + (up ? 1 : -1);
  // At the end of the range the arrow does nothing, as the span and horizon arrows do (the
  // box, which has walked its values, shows the position again).
  if (!setting_range("arrange" + n + "_position")->contains(position)) position -= up ? 1 : -1;
  window_.set_setting("arrange" + n + "_position", std::to_string(position));
  window_.set_setting("arrange" + n + "_position_label", position_label(position));
}

// Names other than those tested here are ignored.
void ConcordanceTab::reset(std::string_view what) {
  if (what == "ConcPlot") {
    table_.display = ConcordanceTable::Display::found;
    table_.blank = false;
    table_.invalidate();
    if (PaneGroup* g = panes()) g->recreate(window_.tk());
    show_hit_count();
  } else if (what == "Highlight Color" || what == "Level 1 Sort Color" || what == "Level 2 Sort Color" ||
             what == "Level 3 Sort Color") {
    configure_colours();
  }
}

void ConcordanceTab::show_hit_count() {
  // The count of the results on show: after a run without hits it is still that of the earlier
  // run.
  const std::string count = std::to_string(window_.state().results.concordance.tot_hits);
  for (const char* page : {"Conc", "Plot"}) {
    const std::string field = hits_field(page);
    if (!field.empty() && window_.tk().exists(field)) window_.tk().call({field, "configure", "-text", count});
  }
}

void ConcordanceTab::start() { run(window_.settings().get("search_term")); }

void ConcordanceTab::refresh_live() {
  table_.invalidate();
  PaneGroup* g = panes();
  if (g) {
    g->rows_added();
    // Done once per run, when there are rows to centre, so later refreshes leave the user's
    // sideways scrolling alone. The pending layout work is finished first because centring depends
    // on the real widths.
    if (!centred_ && table_.row_count() > 0) {
      window_.tk().call({"update", "idletasks"});
      g->centre_horizontally(kKwicColumn);
      centred_ = true;
    }
  }
  show_hit_count();
  if (PlotTab* plot = dynamic_cast<PlotTab*>(window_.tool_page("Plot"))) plot->draw_new_marks();
}

void ConcordanceTab::run(const std::string& term) {
  if (window_.busy()) return;
  AppState& state = window_.state();
  std::string page = window_.raised_page();
  if (page != "Plot") page = "Conc";
  // Cancels the timer of an earlier flash, which could otherwise go off in the middle of this run.
  end_flash();
  state.stop_requested = false;
  window_.begin_busy(page, true);
  RunSink sink(*this);
  ConcordanceControl control(window_);
  control.before_refresh = [this] { refresh_live(); };
  // The run reads a copy of the settings: the window's controls may change while it runs.
  const Settings settings = window_.settings();
  // False means the run was refused, for example for want of files or for an invalid pattern; then
  // there is no flash and the focus stays. A run that is stopped or finds nothing still returns
  // true.
  bool ran = concordance::main(term, settings, state.results.concordance, sink, window_.messages(), control);
  state.stop_requested = false;
  // Draws the hits that came after the last timed refresh. It must come before flash(), because it
  // writes the count into the fields that flash() fills with its text.
  refresh_live();
  if (ran) flash(sink.found);
  window_.end_busy();
  if (ran) {
    // Asked again because another page may have been raised during the run.
    std::string shown = window_.raised_page() == "Plot" ? "Plot" : "Conc";
    if (const PageWidgets* p = window_.page_widgets(shown)) window_.tk().call({"focus", p->entry});
  }
}

void ConcordanceTab::flash(bool found) {
  tk::Tk& tk = window_.tk();
  const Settings& s = window_.settings();
  for (const char* page : {"Conc", "Plot"}) {
    const std::string field = hits_field(page);
    if (field.empty() || !tk.exists(field)) continue;
    tk.call({field, "configure", "-text", found ? "FINISHED" : "NO HITS", "-foreground", "black"});
    // A colour the toolkit does not know leaves the field white rather than failing.
    (void)tk.try_call({field, "configure", "-background", s.get(found ? "highlight_color" : "arrange_color")});
  }
  // The id is kept so that end_flash() can cancel the timer when a new run starts early.
  flash_timer_ = tk.call({"after", flash_ms, tk::Obj::list({kCommand, "flash_end"})});
}

void ConcordanceTab::end_flash() {
  tk::Tk& tk = window_.tk();
  // When the timer itself brought us here its id is already spent, and Tcl ignores cancelling it.
  if (!flash_timer_.empty()) tk.call({"after", "cancel", flash_timer_});
  flash_timer_.clear();
  for (const char* page : {"Conc", "Plot"}) {
    const std::string field = hits_field(page);
    if (!field.empty() && tk.exists(field)) tk.call({field, "configure", "-background", "white", "-foreground", "black"});
  }
  show_hit_count();
}

void ConcordanceTab::sort() {
  if (window_.busy()) return;
  AppState& state = window_.state();
  ConcordanceResult& result = state.results.concordance;
  PaneGroup* g = panes();
  if (!g) return;
  // No run has left results yet, so there is nothing to sort.
  if (!result.active_values) {
    g->refresh();
    return;
  }
  window_.begin_busy("Conc", false);
  // The panes are emptied before the background work starts: the window goes on drawing meanwhile,
  // and must not read rows that another thread is moving.
  table_.blank = true;
  table_.invalidate();
  g->refresh();
  // One copy serves both the sort and sorted_with below, so the rows are drawn with the very
  // options that ordered them.
  const Settings settings = window_.settings();
  Status sorted;
  // A sort of millions of hits takes seconds: it runs beside the window, which stays drawn.
  BackgroundRun background(window_.tk(), state.stop_requested, window_.messages());
  background.run([&](RunControl&, Messages&) { sorted = sort_concordance(result, settings); });
  table_.blank = false;
  // After a failed sort the earlier display state and options stay in force, and the error is
  // shown at the end.
  if (sorted) {
    table_.display = ConcordanceTable::Display::sorted;
    table_.sorted_with = SortOptions::from(settings);
  }
  table_.invalidate();
  g->scroll_to(0);
  window_.tk().call({"update", "idletasks"});
  g->centre_horizontally(kKwicColumn);
  window_.end_busy();
  if (!sorted) window_.warning(sorted.error());
}

void ConcordanceTab::toggle_hide() {
  ConcordanceResult& result = window_.state().results.concordance;
  if (!result.active_values || window_.busy()) return;
  // The result is flipped first, since the toggled display draws from its new state.
  flip_hide(result);
  table_.display = ConcordanceTable::Display::toggled;
  table_.invalidate();
  if (PaneGroup* g = panes()) g->refresh();
}

void ConcordanceTab::open_hit(std::size_t row) {
  const ConcordanceResult& result = window_.state().results.concordance;
  if (row >= result.rows.size()) return;
  // The row is only a place on the screen; File View is given the hit number, which holds in
  // whatever order the rows stand.
  const long hit = result.rows[row].hit_number;
  if (FileViewTab* view = dynamic_cast<FileViewTab*>(window_.tool_page("ViewFile"))) view->show_concordance_hit(hit);
}

void concordance_link(MainWindow& window, const std::string& text) {
  ConcordanceTab* tab = tab_of(window);
  // Tested here although run() tests it too: otherwise a refused link would already have changed
  // the search settings.
  if (!tab || window.busy()) return;
  window.raise_page("Conc");
  if (!window.settings().flag("use_file_search")) window.set_setting("search_term", text);
  window.set_setting("words_flag", "1");
  window.set_setting("regex_flag", "0");
  window.checkbutton_disable();
  tab->run(window.settings().get("search_term"));
}

void register_concordance_tab() {
  register_tool_page("Conc", [](MainWindow& w) { return std::make_unique<ConcordanceTab>(w); });
  register_tool_preferences_panel(0, [](ToolPreferencesDialog& d, const std::string& f) {
    tk::Tk& tk = d.window().tk();
    // Packs each control under the one before, so the calls below set the order in the dialog.
    auto add = [&](const std::string& w) { tk.call({"pack", w, "-side", "top", "-anchor", "w", "-pady", 1}); };
    add(d.heading(f + ".display", "Display Options"));
    add(d.check(f + ".hit", "Hit number", "show_conc_line_nos"));
    add(d.check(f + ".kwic", "KWIC display", "show_conc_kwic"));
    add(d.check(f + ".file", "File name", "show_conc_file"));
    add(d.heading(f + ".other", "Other Options"));
    add(d.check(f + ".case", "Treat case in sort", "show_conc_case"));
    add(d.check(f + ".chars", "Sort by characters instead of words", "show_conc_arrange_chars"));
    // With this on, the run stores the hidden line itself: with 3 characters of context, "a house
    // b" is kept as " a ******* b ", the hit spanning 3 to 10 whatever its real length.
    add(d.check(f + ".hidekwic", "Hide search term in KWIC display", "show_conc_hide_kwic"));
  });
}

}  // namespace zindrel
