/*
 * Builds the Collocates page, runs the collocate count beside the window and puts the rows into
 * the page's panes. The arrow boxes call back through one Tk command, which changes the settings
 * and then refreshes the Tcl variables the boxes show. A run copies the settings, collects into a
 * result of its own and moves it into the window's shared results when it has finished; sorting
 * lists that stored result again. The panes are pointed at table_, so a change to the listing goes
 * through show_listing or edit, which keep the table, the panes and the stored result in step.
 */
#include "tools/collocates/collocates_tab.h"

#include <algorithm>
#include <optional>

#include "app/background.h"
#include "app/main_window.h"
#include "app/pane_group.h"
#include "app/progress.h"
#include "app/tk.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/collocates/collocates.h"
#include "tools/concordance/concordance_tab.h"
#include "tools/wordlist/wordlist_tab.h"

namespace zindrel {
namespace {

constexpr const char* kCommand = "zdl::collocates";
constexpr const char* kPageColour = "grey85";
// The page name is also the key for the pane group, the progress bar, the busy state and reset, so
// they all have to use this one string.
constexpr const char* kPage = "Collocates";

// These texts are both the menu entries and the stored setting values. The first one is what build
// falls back to.
const std::vector<std::string>& orders() {
  static const std::vector<std::string> o = {"Sort by Freq",  "Sort by Freq(L)", "Sort by Freq(R)",
                                             "Sort by Stat",  "Sort by Word",    "Sort by Word End"};
  return o;
}

// For example "from" gives ::zdl_collocates(from), an element of a global Tcl array, so the same
// name works from the widgets and from show_numbers.
std::string number_variable(const std::string& name) { return "::zdl_collocates(" + name + ")"; }

// The run's RunControl: its progress goes to the Word List bars while the word list is
// counted (on the Word List tab, raised for it) and to the Collocates bar otherwise.
class CollocatesControl : public RunControl {
 public:
  explicit CollocatesControl(RunControl& worker) : worker_(worker) {}
  bool stop_requested() override { return worker_.stop_requested(); }
  void progress(double percent) override {
    // The percentage is kept whichever bar is drawn, so that the Collocates bar can catch up after
    // the word list step.
    last_ = percent;
    (words_ ? *words_ : worker_).progress(percent);
  }
  // A null pointer sends progress back to the worker. The pointer is borrowed, so it has to be
  // switched back before the control it names goes away.
  void count_words_on(RunControl* words) { words_ = words; }
  double last() const { return last_; }

 private:
  RunControl& worker_;
  RunControl* words_ = nullptr;
  double last_ = 0;
};

}  // namespace

CollocatesTab::CollocatesTab(MainWindow& window) : window_(window) {}

PaneGroup* CollocatesTab::panes() { return window_.pane_group(kPage); }

// The order matters here: options_ comes first because every widget path is made from it, and the
// numbers and totals are shown once their widgets have been made.
void CollocatesTab::build(const PageWidgets& p) {
  tk::Tk& tk = window_.tk();
  options_ = p.options;
  tk.command(kCommand, [this](const std::vector<std::string>& a) { return command(a); });

  // A sort order that is none of the six, from a settings file, becomes the first.
  const std::string& order = window_.settings().get("collocates_ord_type");
  if (std::find(orders().begin(), orders().end(), order) == orders().end())
    window_.set_setting("collocates_ord_type", orders().front());

  // The groups are packed to the left, so they stand in the order in which they are created: sort,
  // span, frequency.
  auto group = [&](const std::string& name) {
    const std::string f = options_ + "." + name;
    tk.call({"frame", f, "-background", kPageColour});
    tk.call({"pack", f, "-side", "left", "-anchor", "n", "-padx", 6});
    return f;
  };
  auto heading = [&](const std::string& path, const std::string& text) {
    tk.call({"label", path, "-text", text, "-font", "header_label_font", "-background", kPageColour, "-anchor", "w",
             "-padx", 0, "-pady", 0});
    return path;
  };
  auto label = [&](const std::string& path, const std::string& text) {
    tk.call({"label", path, "-text", text, "-font", "checkbutton_label_font", "-background", kPageColour, "-padx", 0,
             "-pady", 0});
    return path;
  };
  auto check = [&](const std::string& path, const std::string& text, const std::string& key) {
    tk.call({"checkbutton", path, "-text", text, "-font", "checkbutton_label_font", "-variable",
             window_.bind_setting(key), "-onvalue", "1", "-offvalue", "0", "-background", kPageColour,
             "-activebackground", kPageColour, "-highlightthickness", 0, "-padx", 0, "-pady", 0});
    return path;
  };
  auto grid = [&](const std::string& w, int row, int column, const char* sticky = "w", int span = 1) {
    tk.call({"grid", w, "-row", row, "-column", column, "-sticky", sticky, "-columnspan", span});
  };

  const std::string sort = group("sort");
  grid(heading(sort + ".heading", "Sort by"), 0, 0);
  grid(listing_tab::option_menu(window_, order_menu(), "collocates_ord_type", orders()), 1, 0, "ew");
  tk.call({order_menu(), "configure", "-width", 15});
  grid(check(invert_box(), "Invert Order", "collocates_display_invert"), 2, 0);

  const std::string span = group("span");
  grid(heading(span + ".heading", "Window Span"), 0, 0, "w", 4);
  grid(check(same_box(), "Same", "collocates_same_size"), 1, 0, "w", 4);
  grid(label(span + ".fromlabel", "From..."), 2, 0);
  // The command words given here are the start of the call; command expects one more word after
  // them, the direction.
  grid(listing_tab::arrow_box(window_, from_box(), number_variable("from"), {kCommand, "from"}, 4), 2, 1);
  grid(label(span + ".tolabel", "To..."), 2, 2);
  grid(listing_tab::arrow_box(window_, to_box(), number_variable("to"), {kCommand, "to"}, 4), 2, 3);

  const std::string freq = group("freq");
  grid(heading(freq + ".heading", "Min. Collocate Frequency"), 0, 0);
  grid(listing_tab::arrow_box(window_, min_freq_box(), number_variable("freq"), {kCommand, "freq"}, 3), 1, 0);
  show_numbers();

  totals_.create(window_, p.page, p.panes);
  if (PaneGroup* g = panes()) {
    // The panes get the address of table_, not a listing of their own, which is why replacing its
    // contents later is followed by another set_model.
    g->set_model(&table_);
    g->on_link = [this](std::size_t row, std::size_t column) {
      // The row is checked against the table because the link reads the cell text by that row
      // number.
      if (column == kCollocateColumn && row < table_.row_count())
        concordance_link(window_, table_.cell_text(row, kCollocateColumn));
    };
    g->on_delete = [this](const std::vector<std::size_t>& rows) { edit(rows, false); };
    g->on_keep = [this](const std::vector<std::size_t>& rows) { edit(rows, true); };
  }
  show_totals();
}

// Handles a press of an arrow box, for example {"from", "up"}. A second word other than "up"
// counts as down, and a call without exactly two words is ignored.
std::string CollocatesTab::command(const std::vector<std::string>& a) {
  if (a.size() != 2) return {};
  Settings& s = window_.settings();
  const bool up = a[1] == "up";
  if (a[0] == "from" || a[0] == "to") {
    press_span_arrow(s, a[0] == "from" ? (up ? SpanArrow::from_up : SpanArrow::from_down)
                                       : (up ? SpanArrow::to_up : SpanArrow::to_down));
    show_numbers();
  } else if (a[0] == "freq") {
    const SettingRange range = *setting_range("collocates_min_freq");
    // Clamping keeps a press at the end of the range from leaving it: at range.min, a down press
    // gives min - 1, which comes back as min.
    const long value = std::clamp(s.number("collocates_min_freq") + (up ? 1 : -1), range.min, range.max);
    s.set("collocates_min_freq", std::to_string(value));
    show_numbers();
  }
  return {};
}

void CollocatesTab::show_numbers() {
  tk::Tk& tk = window_.tk();
  const Settings& s = window_.settings();
  // The span boxes show the labels as stored until an arrow recomputes them.
  tk.set_var(number_variable("from"), s.get("min_collocates_size_label"));
  tk.set_var(number_variable("to"), s.get("max_collocates_size_label"));
  tk.set_var(number_variable("freq"), std::to_string(s.number("collocates_min_freq")));
}

void CollocatesTab::show_totals() {
  const CollocatesResult& r = window_.state().results.collocates;
  totals_.show(r.types_label(), r.tokens_label());
}

// Empties the listing but not the stored result; the totals are drawn again from whatever that
// result holds by now.
void CollocatesTab::reset(std::string_view what) {
  if (what != kPage) return;
  table_ = ListingTable();
  if (PaneGroup* g = panes()) {
    g->set_model(&table_);
    g->recreate(window_.tk());
  }
  show_totals();
}

// The collocate column is named as the key column, so table_.keys returns the collocates that edit
// passes to the stored result.
void CollocatesTab::show_listing(std::vector<PaneColumn> columns) {
  table_ = ListingTable(std::move(columns), kCollocateColumn);
  if (PaneGroup* g = panes()) {
    g->set_model(&table_);
    g->recreate(window_.tk());
  }
}

void CollocatesTab::start() {
  if (window_.busy()) return;
  AppState& state = window_.state();
  // Unusable numbers are replaced before the settings are copied below, so the run, the boxes and
  // the stored settings agree.
  const std::vector<std::string> replaced =
      listing_tab::replace_unusable_numbers(window_, {"min_collocates_size", "max_collocates_size", "collocates_min_freq"});
  // A bound that took its default shows its own label.
  for (const char* bound : {"min_collocates_size", "max_collocates_size"})
    if (std::find(replaced.begin(), replaced.end(), bound) != replaced.end())
      window_.set_setting(std::string(bound) + "_label", position_label(window_.settings().number(bound)));
  show_numbers();
  // The flag is shared with other runs of the window, so it is cleared before this run and again
  // after it; a stop left standing would reach the next one.
  state.stop_requested = false;
  window_.begin_busy(kPage, true);
  // The run reads a copy of the settings: the window's controls may change while it runs.
  const Settings settings = window_.settings();
  PaneGroup* g = panes();
  ProgressBar* bar = window_.progress_bar(kPage);
  // The run collects into a result of its own: a run that a runaway pattern ends leaves
  // the previous result and its listing as they were.
  CollocatesResult fresh;
  std::optional<std::vector<PaneColumn>> listed;
  CollocatesRun outcome = CollocatesRun::nothing;
  BackgroundRun background(window_.tk(), state.stop_requested, window_.messages(), bar);
  // A word list that the statistic needs is counted and drawn on the Word List tab.
  WordlistJump jump(window_, background, settings, kPage);
  // The lambda works on locals by reference. That holds because run comes back when the work is
  // done, and outcome and listed are read right after it.
  background.run([&](RunControl& worker, Messages& messages) {
    CollocatesControl control(worker);
    WordlistStepHooks hooks{[&] {
                              jump.before();
                              control.count_words_on(&jump.control(worker));
                            },
                            [&] {
                              control.count_words_on(nullptr);
                              jump.after();
                              // When the word list was counted in the collocates' own pass
                              // over the files, the Word List bars showed that pass.
                              worker.progress(control.last());
                            }};
    // The word list goes straight into the shared results, unlike fresh, so a list counted here
    // remains even when the collocate run is aborted.
    outcome = gen_collocates(settings, fresh, state.results.wordlist, state.results.lemmas, messages, control, hooks,
                             [&] {
                               // The old rows are blanked when counting is about to begin, so a
                               // refused run leaves them on the screen. The widgets are touched
                               // through on_window because this code is called from the run.
                               background.on_window([&] {
                                 if (g) g->set_model(&blank_);
                                 totals_.show("", "");
                                 if (bar) bar->set(0);
                               });
                             });
    if (outcome == CollocatesRun::finished) listed = sort_and_list_collocates(fresh, settings, messages);
  });
  state.stop_requested = false;
  // An aborted run has already blanked the panes, so they are pointed back at the old table. A
  // refused or empty run did not blank them and needs nothing.
  if (outcome == CollocatesRun::finished) {
    state.results.collocates = std::move(fresh);
    // A finished run whose listing is refused still shows an empty table, since the old rows would
    // belong to a result that has just been replaced.
    show_listing(listed ? std::move(*listed) : std::vector<PaneColumn>{});
  } else if (outcome == CollocatesRun::aborted && g) {
    g->set_model(&table_);
  }
  // The totals come back from the stored result, new or old, because the run may have blanked
  // them.
  show_totals();
  window_.end_busy();
}

void CollocatesTab::sort() {
  if (window_.busy()) return;
  // The run reads this shared result by reference; edit and start do nothing while the window is
  // busy, so it does not change underneath.
  const CollocatesResult& result = window_.state().results.collocates;
  if (result.collocates.empty()) return;
  const Settings settings = window_.settings();
  window_.begin_busy(kPage, false);
  // The panes go on showing the old listing while the new one is made.
  std::optional<std::vector<PaneColumn>> listed;
  BackgroundRun background(window_.tk(), window_.state().stop_requested, window_.messages());
  background.run(
      [&](RunControl&, Messages& messages) { listed = sort_and_list_collocates(result, settings, messages); });
  // When the listing is refused the old one stays, since it still matches the unchanged result.
  if (listed) show_listing(std::move(*listed));
  window_.end_busy();
}

void CollocatesTab::edit(const std::vector<std::size_t>& rows, bool keep) {
  PaneGroup* g = panes();
  if (!g || window_.busy()) return;
  CollocatesResult& result = window_.state().results.collocates;
  listing_tab::edit_rows(window_, kPage, *g, table_, [&] {
    // The keys are read before anything is removed, because the row numbers stand for the listing
    // as it is now.
    const std::vector<std::string> keys = table_.keys(rows);
    if (keep) {
      keep_collocates(result, keys);
      table_.keep_rows(rows);
    } else {
      delete_collocates(result, keys);
      table_.delete_rows(rows);
    }
  });
}

void register_collocates_tab() {
  register_tool_page(kPage, [](MainWindow& w) { return std::make_unique<CollocatesTab>(w); });
  register_tool_preferences_panel(2, [](ToolPreferencesDialog& d, const std::string& f) {
    tk::Tk& tk = d.window().tk();
    auto add = [&](const std::string& w) { tk.call({"pack", w, "-side", "top", "-anchor", "w", "-pady", 1}); };
    add(d.heading(f + ".display", "Display Options"));
    add(d.check(f + ".rank", "Rank", "show_collocates_rank"));
    add(d.check(f + ".freq", "Frequency", "show_collocates_freq"));
    add(d.check(f + ".freql", "Frequency on left", "show_collocates_freql"));
    add(d.check(f + ".freqr", "Frequency on right", "show_collocates_freqr"));
    add(d.check(f + ".dist", "Collocation measure", "show_collocates_dist"));
    add(d.check(f + ".collocate", "Collocate", "show_collocates_collocate"));
    add(d.heading(f + ".other", "Other Options"));
    // The label and the menu share a frame of their own, so that add can stack the pair as one
    // line.
    const std::string row = f + ".measure";
    tk.call({"frame", row, "-background", "grey85"});
    tk.call({"label", row + ".label", "-text", "Selected Collocate Measure", "-font", "checkbutton_label_font",
             "-background", "grey85"});
    tk.call({"pack", row + ".label", "-side", "left"});
    // The original two measures first, then the others.
    std::vector<std::pair<std::string, std::string>> measures;
    // Each measure's setting text is used for both halves of the pair, so what the menu shows is
    // what is stored.
    for (CollocateMeasure m : all_collocate_measures())
      measures.emplace_back(collocate_measure_setting(m), collocate_measure_setting(m));
    d.option_menu(row + ".menu", measures, "show_collocates_dist_stat_type", "show_collocates_dist_stat_type");
    tk.call({"pack", row + ".menu", "-side", "left", "-padx", 6});
    add(row);
    add(d.check(f + ".lower", "Treat all data as lowercase", "show_collocates_convert_case"));
    add(d.check(f + ".case", "Treat case in sort", "show_collocates_case"));
  });
}

}  // namespace zindrel
