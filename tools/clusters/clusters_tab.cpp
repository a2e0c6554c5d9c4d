/*
 * Runs the Clusters page: it builds the controls, counts and sorts clusters or n-grams on a
 * background run, and shows the listing in the page's panes. Widget presses arrive in command(),
 * which changes the settings and writes the outcome back to the controls. start() counts with a
 * copy of the settings into a fresh result, moves that into the window's state and passes the
 * sorted rows to table_, the model the panes draw from. table_ builds its texts from the result in
 * the window's state, so rows and result must match, and the panes are taken off table_ while a
 * background run works on either. The listing_tab helpers hold the parts that do not depend on
 * this page.
 */
#include "tools/clusters/clusters_tab.h"

#include <algorithm>
#include <optional>

#include "app/background.h"
#include "app/main_window.h"
#include "app/pane_group.h"
#include "app/progress.h"
#include "app/tk.h"
#include "corpus/text.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/clusters/clusters.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

// The Tcl command that the widgets call; command() receives only the words after it, such as "min"
// and "up".
constexpr const char* kCommand = "zdl::clusters";
constexpr const char* kNumbers = "::zdl_clusters";  // the spin boxes' texts
constexpr const char* kPageColour = "grey85";
constexpr const char* kPage = "Clusters";

// Tables of fewer rows are edited at once, larger ones beside the window.
constexpr std::size_t kInlineEditRows = 100000;

// Each text is both the menu's label and the value stored in clusters_ord_type, so changing one
// changes what a settings file must hold. The first is the fallback that build() uses.
const std::vector<std::string>& orders() {
  static const std::vector<std::string> o = {"Sort by Freq", "Sort by Prob", "Sort by Word", "Sort by Word End"};
  return o;
}

// Names an element of a Tcl array: "::zdl_clusters" and "min" give "::zdl_clusters(min)".
std::string number_variable(const char* base, const std::string& name) { return std::string(base) + "(" + name + ")"; }

}  // namespace

// ---- The listing's table

void ListingTable::spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const {
  // The base class's spans stay, and the key column gets a link over its whole line besides. The
  // length is in code points, not bytes, so a text with accented letters is not overrun.
  ColumnsTable::spans(row, column, out);
  if (column != key_column_ || column >= columns().size()) return;
  const PaneLines& lines = columns()[column].lines;
  if (row >= lines.size() || lines[row].empty()) return;
  out.push_back({kLinkTag, 0, static_cast<long>(code_point_count(lines[row]))});
}

// Gives the key texts for the rows. Rows past the end are skipped, so the answer can be shorter
// than the input and must not be matched to it by position.
std::vector<std::string> ListingTable::keys(const std::vector<std::size_t>& rows) const {
  std::vector<std::string> out;
  if (key_column_ >= columns().size()) return out;
  const PaneLines& lines = columns()[key_column_].lines;
  out.reserve(rows.size());
  for (std::size_t r : rows)
    if (r < lines.size()) out.emplace_back(lines[r]);
  return out;
}

// ---- The Clusters panes' table

void ClustersTable::set(const ClustersResult& result, BigArray<ListedCluster> rows, bool probs) {
  // Only the address is kept, so the result must outlive the table's use of it and stay where it
  // is.
  result_ = &result;
  rows_ = std::move(rows);
  // Empty ranks mean that no row has been removed since the listing was made, and the rank is then
  // simply the row number plus one.
  ranks_.clear();
  probs_ = probs;
}

// Appends to out and leaves it as it was for a row past the end, an unknown column or a
// probability that is switched off.
void ClustersTable::cell(std::size_t row, std::size_t column, std::string& out) const {
  if (row >= rows_.size()) return;
  const ListedCluster& r = rows_[row];
  switch (column) {
    case kRankColumn: out += std::to_string(ranks_.empty() ? row + 1 : ranks_[row]); break;
    case kFreqColumn: out += std::to_string(r.freq); break;
    case kProbColumn:
      if (probs_) {
        // cluster_prob_text takes a whole entry, so a temporary one carries the row's probability
        // to it.
        ClusterEntry e;
        e.prob_milli = r.prob_milli;
        out += cluster_prob_text(e);
      }
      break;
    case kClusterColumn: append_listed_text(*result_, r, out); break;
    default: break;
  }
}

// The link covers the full cluster text. That text is put together again here, because the span
// needs its length in code points.
void ClustersTable::spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const {
  if (column != kClusterColumn || row >= rows_.size()) return;
  std::string text;
  append_listed_text(*result_, rows_[row], text);
  if (!text.empty()) out.push_back({kLinkTag, 0, static_cast<long>(code_point_count(text))});
}

// The texts identify the clusters in the result, where row numbers mean nothing. They have to be
// taken before rows are removed, since removal shifts the numbers.
std::vector<std::string> ClustersTable::keys(const std::vector<std::size_t>& rows) const {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (std::size_t r : rows)
    if (r < rows_.size()) {
      out.emplace_back();
      append_listed_text(*result_, rows_[r], out.back());
    }
  return out;
}

// Removes the rows whose flag is false and keeps the others in order, each with the rank it had in
// the full listing. Deleting the second of four rows leaves ranks 1, 3, 4; deleting the second
// again leaves 1, 4. keep needs one flag for each row.
void ClustersTable::retain(const std::vector<bool>& keep) {
  if (ranks_.empty()) {
    // The first removal writes the ranks out, because from here on they no longer follow from the
    // row number.
    ranks_.resize(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) ranks_[i] = static_cast<std::uint32_t>(i + 1);
  }
  // The rows are packed in place: kept never passes i, so no row is overwritten before it has been
  // read.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (keep[i]) {
      rows_[kept] = rows_[i];
      ranks_[kept] = ranks_[i];
      ++kept;
    }
  rows_.resize(kept);
  ranks_.resize(kept);
}

// Marking flags first makes repeated or unordered row numbers harmless, and those past the end are
// ignored.
void ClustersTable::delete_rows(const std::vector<std::size_t>& rows) {
  std::vector<bool> keep(rows_.size(), true);
  for (std::size_t r : rows)
    if (r < keep.size()) keep[r] = false;
  retain(keep);
}

// The reverse of delete_rows: rows not named go, so an empty list empties the table. The kept rows
// stay in table order, whatever the order of the list.
void ClustersTable::keep_rows(const std::vector<std::size_t>& rows) {
  std::vector<bool> keep(rows_.size(), false);
  for (std::size_t r : rows)
    if (r < keep.size()) keep[r] = true;
  retain(keep);
}

// ---- Pieces shared by the listing tabs

namespace listing_tab {

// The labels are made here but not packed, so the row stays blank until show() has text for them.
// The panes must already be packed, because the row is placed before them.
void TotalsRow::create(MainWindow& window, const std::string& page, const std::string& panes) {
  window_ = &window;
  tk::Tk& tk = window.tk();
  row_ = page + ".summary";
  first_ = row_ + ".first";
  second_ = row_ + ".second";
  // A fixed height, so that the panes below do not move when the labels come and go.
  tk.call({"frame", row_, "-background", kPageColour, "-height", 24});
  // Without this the frame would shrink or grow to fit its labels and the fixed height would have
  // no effect.
  tk.call({"pack", "propagate", row_, 0});
  tk.call({"pack", row_, "-side", "top", "-fill", "x", "-padx", 4, "-before", panes});
  for (const std::string& label : {first_, second_})
    tk.call({"label", label, "-font", "entry_label_font", "-background", kPageColour, "-relief", "groove",
             "-borderwidth", 2, "-anchor", "w", "-padx", 4});
}

// Does nothing before create() or once the labels are gone. Both labels are unpacked first, so two
// empty texts leave a blank row, and otherwise they are packed again in the same order.
void TotalsRow::show(const std::string& first, const std::string& second) {
  if (!window_) return;
  tk::Tk& tk = window_->tk();
  if (!tk.exists(first_)) return;
  for (const std::string& label : {first_, second_}) tk.call({"pack", "forget", label});
  if (first.empty() && second.empty()) return;
  tk.call({first_, "configure", "-text", first});
  tk.call({second_, "configure", "-text", second});
  tk.call({"pack", first_, "-side", "left", "-padx", 2, "-pady", 1});
  tk.call({"pack", second_, "-side", "left", "-padx", 2, "-pady", 1});
}

std::string arrow_box(MainWindow& window, const std::string& path, const std::string& variable,
                      std::vector<std::string> command, int width) {
  // Tk replaces %d with "up" or "down" when an arrow is pressed, so the direction becomes the last
  // word of the command.
  command.push_back("%d");
  // Two empty values: an arrow moves between them and the command then writes the text.
  window.tk().call({"spinbox", path, "-width", width, "-state", "readonly", "-readonlybackground", "white", "-font",
                    "search_font", "-textvariable", variable, "-values", tk::Obj::list({"", ""}), "-command",
                    tk::Obj::list(command)});
  return path;
}

// The button's text and the radio entries share the variable bound to the setting: choosing an
// entry writes the setting, and a setting changed elsewhere shows on the button.
std::string option_menu(MainWindow& window, const std::string& path, const std::string& key,
                        const std::vector<std::string>& choices) {
  tk::Tk& tk = window.tk();
  const std::string var = window.bind_setting(key);
  tk.call({"menubutton", path, "-textvariable", var, "-menu", path + ".m", "-indicatoron", 1, "-relief", "raised",
           "-font", "option_menu_label_font", "-background", "#f4f4ff", "-activebackground", "#e0e0e0",
           "-highlightthickness", 0, "-anchor", "w", "-padx", 3, "-pady", 1});
  tk.call({"menu", path + ".m", "-tearoff", 0, "-font", "option_menu_label_font"});
  for (const std::string& c : choices)
    tk.call({path + ".m", "add", "radiobutton", "-label", c, "-variable", var, "-value", c});
  return path;
}

// Writes the values in use over stored numbers that are out of range, but only for the given keys;
// other bad settings are left for whoever uses them. All replacements go into one warning, and the
// replaced keys are returned.
std::vector<std::string> replace_unusable_numbers(MainWindow& window, const std::vector<std::string>& keys) {
  std::vector<std::string> replaced;
  std::string message;
  for (const ReplacedSetting& r : replaced_numeric_settings(window.settings())) {
    if (std::find(keys.begin(), keys.end(), r.key) == keys.end()) continue;
    // Relies on each setting reported here having a range.
    const SettingRange range = *setting_range(r.key);
    message += "The setting " + r.key + " cannot take the value \"" + visible_text(r.value) + "\" (it takes " +
               std::to_string(range.min) + " to " + std::to_string(range.max) + "); " + std::to_string(r.used) +
               " is used instead.\n";
    window.set_setting(r.key, std::to_string(r.used));
    replaced.push_back(r.key);
  }
  if (!message.empty()) window.warning(message);
  return replaced;
}

// Runs work, which changes the table behind the panes, and draws the panes again. For a large
// table work runs on the background run, so it must not touch widgets. The table has to be the
// panes' own model, since it is set again afterwards.
void edit_rows(MainWindow& window, const std::string& page, PaneGroup& panes, const TableModel& table,
               const std::function<void()>& work) {
  if (table.row_count() < kInlineEditRows) {
    work();
    panes.refresh();
    return;
  }
  // Read before the model is taken away, so that the listing comes back at the same place.
  const std::size_t top = panes.top();
  window.begin_busy(page, false);
  // The panes must not read the table while the background run moves its rows.
  panes.set_model(nullptr);
  BackgroundRun background(window.tk(), window.state().stop_requested, window.messages());
  background.run([&](RunControl&, Messages&) { work(); });
  panes.set_model(&table);
  panes.scroll_to(top);
  window.end_busy();
}

}  // namespace listing_tab

// ---- The tab

ClustersTab::ClustersTab(MainWindow& window) : window_(window) {}

PaneGroup* ClustersTab::panes() { return window_.pane_group(kPage); }

void ClustersTab::build(const PageWidgets& p) {
  tk::Tk& tk = window_.tk();
  page_ = p;
  options_ = p.options;
  search_row_ = p.search_row;
  tk.command(kCommand, [this](const std::vector<std::string>& a) { return command(a); });

  // A sort order that is none of the four, from a settings file, becomes the first.
  const std::string& order = window_.settings().get("clusters_ord_type");
  if (std::find(orders().begin(), orders().end(), order) == orders().end())
    window_.set_setting("clusters_ord_type", orders().front());

  // The N-Grams box, after Regex in the search row.
  tk.call({"checkbutton", ngrams_box(), "-text", "N-Grams", "-font", "checkbutton_label_font", "-variable",
           window_.bind_setting("ngrams_flag"), "-onvalue", "1", "-offvalue", "0", "-background", kPageColour,
           "-activebackground", kPageColour, "-highlightthickness", 0, "-padx", 1, "-command",
           tk::Obj::list({kCommand, "mode"})});
  tk.call({"pack", ngrams_box(), "-side", "left", "-after", p.regex});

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
  // With a null cmd the box only writes its bound setting; with one, command() also gets that word
  // after each click.
  auto check = [&](const std::string& path, const std::string& text, const std::string& key, const char* cmd) {
    tk::Args args = {"checkbutton", path, "-text", text, "-font", "checkbutton_label_font", "-variable",
                     window_.bind_setting(key), "-onvalue", "1", "-offvalue", "0", "-background", kPageColour,
                     "-activebackground", kPageColour, "-highlightthickness", 0, "-padx", 0, "-pady", 0};
    if (cmd) {
      args.push_back("-command");
      args.push_back(tk::Obj::list({kCommand, cmd}));
    }
    tk.call(args);
    return path;
  };
  auto label = [&](const std::string& path, const std::string& text) {
    tk.call({"label", path, "-text", text, "-font", "checkbutton_label_font", "-background", kPageColour, "-padx", 0,
             "-pady", 0});
    return path;
  };
  auto grid = [&](const std::string& w, int row, int column, const char* sticky = "w", int span = 1) {
    tk.call({"grid", w, "-row", row, "-column", column, "-sticky", sticky, "-columnspan", span});
  };

  const std::string sort = group("sort");
  grid(heading(sort + ".heading", "Sort by"), 0, 0);
  grid(listing_tab::option_menu(window_, order_menu(), "clusters_ord_type", orders()), 1, 0, "ew");
  tk.call({order_menu(), "configure", "-width", 14});
  grid(check(invert_box(), "Invert Order", "clusters_display_invert", nullptr), 2, 0);

  const std::string position = group("position");
  grid(heading(position + ".heading", "Search Term Position"), 0, 0);
  grid(check(on_left_box(), "On Left", "clusters_display_term_on_left", "left"), 1, 0);
  grid(check(on_right_box(), "On Right", "clusters_display_term_on_right", "right"), 2, 0);

  const std::string size = group("size");
  grid(heading(size_heading(), "Cluster Size"), 0, 0, "w", 2);
  grid(label(size + ".minlabel", "Min. Size"), 1, 0);
  grid(listing_tab::arrow_box(window_, min_size_box(), number_variable(kNumbers, "min"), {kCommand, "min"}, 3), 1, 1);
  grid(label(size + ".maxlabel", "Max. Size"), 2, 0);
  grid(listing_tab::arrow_box(window_, max_size_box(), number_variable(kNumbers, "max"), {kCommand, "max"}, 3), 2, 1);

  const std::string freq = group("freq");
  grid(heading(min_freq_heading(), "Min. Cluster Frequency"), 0, 0);
  grid(listing_tab::arrow_box(window_, min_freq_box(), number_variable(kNumbers, "freq"), {kCommand, "freq"}, 3), 1,
       0);
  // The arrow boxes hold no number of their own, so their variables are filled from the settings
  // once they exist.
  show_numbers();

  totals_.create(window_, p.page, p.panes);
  if (PaneGroup* g = panes()) {
    g->set_model(&table_);
    // Only the cluster column leads anywhere. The row is checked against the table, which may have
    // become shorter since the link was drawn.
    g->on_link = [this](std::size_t row, std::size_t column) {
      if (column == ClustersTable::kClusterColumn && row < table_.row_count())
        concordance_link(window_, table_.cell_text(row, ClustersTable::kClusterColumn));
    };
    g->on_delete = [this](const std::vector<std::size_t>& rows) { edit(rows, false); };
    g->on_keep = [this](const std::vector<std::size_t>& rows) { edit(rows, true); };
  }
  show_totals();
  // Raising the tab places its control bar again: the n-gram state of the search row then
  // holds over whatever the rules for the other tabs' boxes did meanwhile.
  tk.call({"bind", p.control, "<Map>", tk::Obj::list({kCommand, "remap"})});
  // The widgets were made with the cluster texts and with their boxes enabled. A stored N-Grams
  // flag therefore needs the same switch as a click on the box.
  if (window_.settings().flag("ngrams_flag")) switch_mode();
}

// Takes the words after the command's name: the action, then for an arrow box "up" or "down".
// Words that fit no branch are ignored, and the answer is an empty string.
std::string ClustersTab::command(const std::vector<std::string>& a) {
  if (a.empty()) return {};
  Settings& s = window_.settings();
  const bool up = a.size() > 1 && a[1] == "up";
  if (a[0] == "mode") {
    switch_mode();
  } else if (a[0] == "remap") {
    // Only the widgets are set again here. The settings were switched when the box was clicked,
    // and showing the tab must not switch them a second time.
    apply_mode();
  } else if (a[0] == "min" && a.size() == 2) {
    press_min_clusters_size(s, up);
    show_numbers();
  } else if (a[0] == "max" && a.size() == 2) {
    press_max_clusters_size(s, up);
    show_numbers();
  } else if (a[0] == "freq" && a.size() == 2) {
    const SettingRange range = *setting_range("clusters_min_freq");
    // An arrow at either end of the range changes nothing: pressing down at the minimum gives one
    // less, which the clamp brings back.
    const long value = std::clamp(s.number("clusters_min_freq") + (up ? 1 : -1), range.min, range.max);
    s.set("clusters_min_freq", std::to_string(value));
    show_numbers();
  } else if (a[0] == "left" || a[0] == "right") {
    const bool left = a[0] == "left";
    // Tk writes a checkbutton's variable before it runs the command, so the flag read here is the
    // state after the click.
    set_cluster_term_position(s, left, s.flag(left ? "clusters_display_term_on_left" : "clusters_display_term_on_right"));
    // Both settings are sent back through the window, so that the boxes show what the position
    // rule made of them, including the one that was not clicked.
    for (const char* key : {"clusters_display_term_on_left", "clusters_display_term_on_right"})
      window_.set_setting(key, s.get(key));
  }
  return {};
}

// The settings are the source and the boxes only display them. All three are written on each call,
// so a press that also moves another number shows correctly.
void ClustersTab::show_numbers() {
  tk::Tk& tk = window_.tk();
  const Settings& s = window_.settings();
  tk.set_var(number_variable(kNumbers, "min"), std::to_string(s.number("min_clusters_size")));
  tk.set_var(number_variable(kNumbers, "max"), std::to_string(s.number("max_clusters_size")));
  tk.set_var(number_variable(kNumbers, "freq"), std::to_string(s.number("clusters_min_freq")));
}

// Changes the settings first, because apply_mode() reads its labels and states from them.
void ClustersTab::switch_mode() {
  switch_clusters_mode(window_.settings());
  apply_mode();
}

// Brings labels and widget states in line with the current settings without changing those, so it
// can be repeated at will. It returns early when the page's widgets do not exist.
void ClustersTab::apply_mode() {
  tk::Tk& tk = window_.tk();
  if (!tk.exists(size_heading())) return;
  const ClustersModeLabels l = clusters_mode_labels(window_.settings());
  tk.call({kNotebook, "tab", page_.page, "-text", l.tab});
  tk.call({size_heading(), "configure", "-text", l.size_heading});
  tk.call({min_freq_heading(), "configure", "-text", l.min_freq_heading});
  // The column's heading is set only if the panes have that many headings at the moment.
  if (PaneGroup* g = panes(); g && g->headings().size() > ClustersTable::kClusterColumn)
    tk.call({g->headings()[ClustersTable::kClusterColumn], "configure", "-text", l.key_heading});
  const char* state = l.search_controls_enabled ? "normal" : "disabled";
  for (const std::string& w : {page_.regex, page_.advanced, on_left_box(), on_right_box()})
    tk.call({w, "configure", "-state", state});
  if (l.search_controls_enabled) {
    // Words and Case follow the Regex rule again.
    window_.checkbutton_disable();
  } else {
    for (const std::string& w : {page_.words, page_.case_box}) tk.call({w, "configure", "-state", "disabled"});
  }
  tk.call({page_.entry, "configure", "-state", l.search_entry_enabled ? "normal" : "disabled"});
}

void ClustersTab::show_totals() {
  const ClustersResult& r = window_.state().results.clusters;
  totals_.show(r.types_label(), r.tokens_label());
}

// Blocks clicks on the N-Grams box while work goes on. The hold is released only if there is one,
// so busy(false) needs no earlier busy(true).
void ClustersTab::busy(bool on) {
  tk::Tk& tk = window_.tk();
  const std::string box = ngrams_box();
  if (!tk.exists(box)) return;
  if (on) tk.call({"tk", "busy", "hold", box});
  else if (tk.call({"tk", "busy", "status", box}) == "1") tk.call({"tk", "busy", "forget", box});
}

// Acts only when the Clusters page is named. The table is emptied before the panes get it back,
// since its rows belonged to the cleared result.
void ClustersTab::reset(std::string_view what) {
  if (what != kPage) return;
  // The result is already cleared: new, empty panes and no totals.
  table_.clear();
  if (PaneGroup* g = panes()) {
    g->set_model(&table_);
    g->recreate(window_.tk());
  }
  show_totals();
}

// The rows must have been sorted from the result that is in the window's state now, because the
// table looks their texts up there.
void ClustersTab::show_listing(BigArray<ListedCluster> rows, bool probs) {
  table_.set(window_.state().results.clusters, std::move(rows), probs);
  if (PaneGroup* g = panes()) {
    g->set_model(&table_);
    g->recreate(window_.tk());
  }
}

// Counts and lists anew. The result in the window's state is replaced only by a finished run,
// except in n-gram mode, which frees it early.
void ClustersTab::start() {
  if (window_.busy()) return;
  AppState& state = window_.state();
  // Comes before the copy of the settings is taken, so the run and the boxes both have the
  // corrected numbers.
  listing_tab::replace_unusable_numbers(window_, {"min_clusters_size", "max_clusters_size", "clusters_min_freq"});
  show_numbers();
  state.stop_requested = false;
  window_.begin_busy(kPage, true);
  // The run reads a copy of the settings: the window's controls may change while it runs.
  const Settings settings = window_.settings();
  PaneGroup* g = panes();
  ProgressBar* bar = window_.progress_bar(kPage);
  // The run counts into a result of its own: a run that a runaway pattern ends leaves the
  // previous result and its listing as they were.
  ClustersResult fresh;
  std::optional<BigArray<ListedCluster>> listed;
  ClustersRun outcome = ClustersRun::nothing;
  BackgroundRun background(window_.tk(), state.stop_requested, window_.messages(), bar);
  background.run([&](RunControl& control, Messages& messages) {
    outcome = gen_clusters(settings, fresh, messages, control, [&] {
      // The counting runs beside the window, so widget changes, and the clearing of the table and
      // result that the panes use, are handed to the window's side.
      background.on_window([&] {
        if (g) g->set_model(&blank_);
        totals_.show("", "");
        if (bar) bar->set(0);
        // N-gram runs end only when the files are done or Stop is pressed, and their
        // results can take hundreds of megabytes: the previous one goes now.
        if (settings.flag("ngrams_flag")) {
          table_.clear();
          state.results.clusters.clear();
        }
      });
    });
    // The sort belongs to the same run and reads fresh, which the panes do not know yet.
    if (outcome == ClustersRun::finished) listed = sort_clusters(fresh, settings, messages);
  });
  // Cleared again after the run, because sort() and edit_rows() pass on the same flag without
  // resetting it, and a leftover Stop would reach them.
  state.stop_requested = false;
  if (outcome == ClustersRun::finished) {
    // The rows read the result where it now lives (its map's texts do not move with it).
    state.results.clusters = std::move(fresh);
    // If the sort was refused, the listing is empty but the counted result is kept, so sort() can
    // still list it with other settings.
    show_listing(listed ? std::move(*listed) : BigArray<ListedCluster>{}, settings.flag("show_clusters_probs"));
  } else if (outcome == ClustersRun::aborted && g) {
    // An aborted run gets its previous listing back. In n-gram mode table_ was cleared when
    // counting began, so the panes then stay empty.
    g->set_model(&table_);
  }
  show_totals();
  window_.end_busy();
}

// Lists the present result again in the current order without counting. It does nothing while the
// window is busy or when there is no result.
void ClustersTab::sort() {
  if (window_.busy()) return;
  const ClustersResult& result = window_.state().results.clusters;
  if (result.empty()) return;
  const Settings settings = window_.settings();
  window_.begin_busy(kPage, false);
  // The panes draw nothing while the result is read beside them (a listing may give
  // n-grams their texts on the way), and the old listing again if the sort is refused.
  PaneGroup* g = panes();
  const std::size_t top = g ? g->top() : 0;
  if (g) g->set_model(&blank_);
  std::optional<BigArray<ListedCluster>> listed;
  BackgroundRun background(window_.tk(), window_.state().stop_requested, window_.messages());
  background.run([&](RunControl&, Messages& messages) { listed = sort_clusters(result, settings, messages); });
  if (listed) {
    show_listing(std::move(*listed), settings.flag("show_clusters_probs"));
  } else if (g) {
    // table_ was not touched, so the old rows return at their old scroll position.
    g->set_model(&table_);
    g->scroll_to(top);
  }
  window_.end_busy();
}

// Removes the chosen rows, or all the others when keep is true, from both the result and the
// table. Changing the table alone would let the next sort bring the clusters back.
void ClustersTab::edit(const std::vector<std::size_t>& rows, bool keep) {
  PaneGroup* g = panes();
  if (!g || window_.busy()) return;
  ClustersResult& result = window_.state().results.clusters;
  listing_tab::edit_rows(window_, kPage, *g, table_, [&] {
    // Taken first: the row numbers and the result's texts are both still unchanged at this point.
    const std::vector<std::string> keys = table_.keys(rows);
    if (keep) {
      keep_clusters(result, keys);
      table_.keep_rows(rows);
    } else {
      delete_clusters(result, keys);
      table_.delete_rows(rows);
    }
  });
}

void register_clusters_tab() {
  register_tool_page(kPage, [](MainWindow& w) { return std::make_unique<ClustersTab>(w); });
  register_tool_preferences_panel(1, [](ToolPreferencesDialog& d, const std::string& f) {
    tk::Tk& tk = d.window().tk();
    auto add = [&](const std::string& w) { tk.call({"pack", w, "-side", "top", "-anchor", "w", "-pady", 1}); };
    add(d.heading(f + ".display", "Display Options"));
    add(d.check(f + ".rank", "Rank", "show_clusters_rank"));
    add(d.check(f + ".freq", "Frequency", "show_clusters_freq"));
    // The table keeps the value it was given with its rows, so the probability texts follow this
    // box from the next listing made by start() or sort().
    add(d.check(f + ".probs", "Transitional probability between first and other words", "show_clusters_probs"));
    add(d.check(f + ".cluster", "Cluster", "show_clusters_cluster"));
    add(d.heading(f + ".other", "Other Options"));
    add(d.check(f + ".lower", "Treat all data as lowercase", "show_clusters_convert_case"));
    add(d.check(f + ".case", "Treat case in sort", "show_clusters_case"));
  });
}

}  // namespace zindrel
