/*
 * Shows a table as text panes side by side, one per column, that scroll vertically as one. Only
 * the rows in view are ever put into the widgets: the group keeps the index of the top row, and
 * each redraw fetches the cells from the model again. Tk reaches the object through one Tcl
 * command per group, whose first argument names the event; the handlers change the top row, the
 * marks or the selection and then redraw. Marks are held as row numbers of the table, so they
 * outlast scrolling. The create call has to come first, since it makes the widgets and the command
 * that the rest relies on.
 */
#include "app/pane_group.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/tk.h"

namespace zindrel {
namespace {

// Goes into the texts as -spacing1 and into the row height in measure(). Both must use the same
// value, or the number of rows that fit is miscounted.
constexpr int kSpaceAbove = 3;  // pixels above each line
constexpr const char* kMarkTag = "mark_line";

double to_double(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

}  // namespace

PaneGroup::~PaneGroup() {
  // Bindings die with the widgets; the group's command goes with the group, and a redraw
  // still queued is called off so that it never names a command that is gone.
  if (!tk_ || cmd_.empty()) return;
  // Tk finds the queued call by comparing its script, so this list must be the same as the one
  // given in schedule_render().
  if (render_pending_) tk_->call({"after", "cancel", tk::Obj::list({cmd_, "render"})});
  tk_->delete_command(cmd_);
}

void PaneGroup::create(tk::Tk& tk, const std::string& parent, const std::vector<PaneSpec>& specs) {
  // Gives every group its own command name, such as "zdl::panes1" and "zdl::panes2", so that
  // groups in one interpreter do not replace each other's command.
  static int next_id = 0;
  tk_ = &tk;
  parent_ = parent;
  specs_ = specs;
  tags_.assign(specs.size(), {});
  id_ = std::to_string(++next_id);
  cmd_ = "zdl::panes" + id_;
  paned_ = parent + ".pw";
  scrollbar_ = parent + ".sb";
  // The lambda holds this pointer, so the object must stay at its address until the destructor
  // removes the command.
  tk.command(cmd_, [this](const std::vector<std::string>& args) { return command(args); });
  tk.call({"scrollbar", scrollbar_, "-orient", "vertical", "-command", tk::Obj::list({cmd_, "yscroll"})});
  tk.call({"panedwindow", paned_, "-orient", "horizontal", "-sashwidth", 4, "-sashrelief", "raised",
           "-borderwidth", 0, "-background", "white", "-opaqueresize", 0});
  tk.call({"pack", scrollbar_, "-side", "right", "-fill", "y"});
  tk.call({"pack", paned_, "-side", "left", "-fill", "both", "-expand", 1});
  build_panes();
}

// Makes the frame, heading, text and horizontal scrollbar of each column as children of the paned
// window, but adds none of them to it. Which columns show, and how wide, is decided in layout().
void PaneGroup::build_panes() {
  tk::Tk& tk = *tk_;
  frames_.clear();
  headings_.clear();
  texts_.clear();
  xbars_.clear();
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    const std::string frame = paned_ + ".p" + std::to_string(i);
    const std::string text = frame + ".t";
    const std::string xbar = frame + ".x";
    tk.call({"frame", frame, "-background", "grey85"});
    tk.call({"label", frame + ".h", "-text", specs_[i].heading, "-font", "pane_header_label_font", "-anchor", "w",
             "-background", "grey85"});
    tk.call({"scrollbar", xbar, "-orient", "horizontal", "-command", tk::Obj::list({text, "xview"})});
    // The text asks for a width of only one character, which leaves the width to layout(). It is
    // disabled so that the user cannot type into it, and render() has to lift that state for its
    // own changes.
    tk.call({"text", text, "-font", "data_font", "-wrap", "none", "-background", "white", "-borderwidth", 1,
             "-relief", "sunken", "-highlightthickness", 0, "-width", 1, "-height", 12, "-state", "disabled",
             "-cursor", "xterm", "-spacing1", kSpaceAbove, "-tabs", "0.2i", "-takefocus", 0, "-undo", 0,
             // Each pane keeps its own selection: Control+a selects the text of them all.
             "-exportselection", 0,
             "-xscrollcommand", tk::Obj::list({xbar, "set"}),
             "-yscrollcommand", tk::Obj::list({cmd_, "yscrolled", static_cast<long>(i)})});
    tk.call({"pack", frame + ".h", "-side", "top", "-fill", "x"});
    tk.call({"pack", xbar, "-side", "bottom", "-fill", "x"});
    tk.call({"pack", text, "-side", "top", "-fill", "both", "-expand", 1});
    // Fixed scripts over program-made names only: the command and the widget path.
    const std::string c = cmd_;
    // A "break" keeps Tk's own Text bindings from acting as well, which would scroll one pane
    // alone. Control-c breaks only when the command answers 1; on 0 the built-in copy still runs
    // and takes an ordinary dragged selection. Plain clicks have no break, so dragging goes on
    // working.
    const std::string bindings =
        "bind " + text + " <ButtonRelease-1> {" + c + " click %W %x %y}\n" +
        "bind " + text + " <Control-ButtonRelease-1> {" + c + " control %W %x %y}\n" +
        "bind " + text + " <Shift-ButtonRelease-1> {" + c + " shift %W %x %y}\n" +
        "bind " + text + " <Alt-a> {" + c + " alt_a %W; break}\n" +
        "bind " + text + " <Control-a> {" + c + " control_a %W; break}\n" +
        "bind " + text + " <Control-c> {if {[" + c + " copy %W]} break}\n" +
        "bind " + text + " <Delete> {" + c + " delete %W; break}\n" +
        "bind " + text + " <Insert> {" + c + " insert %W; break}\n" +
        "bind " + text + " <MouseWheel> {" + c + " wheel %D; break}\n" +
        "bind " + text + " <Button-4> {" + c + " scroll -3; break}\n" +
        "bind " + text + " <Button-5> {" + c + " scroll 3; break}\n" +
        "bind " + text + " <Prior> {" + c + " page -1; break}\n" +
        "bind " + text + " <Next> {" + c + " page 1; break}\n" +
        "bind " + text + " <Up> {" + c + " scroll -1; break}\n" +
        "bind " + text + " <Down> {" + c + " scroll 1; break}\n" +
        "bind " + text + " <Control-Home> {" + c + " moveto 0; break}\n" +
        "bind " + text + " <Control-End> {" + c + " moveto 1; break}\n" +
        "bind " + text + " <Configure> {" + c + " configure}\n" +
        text + " tag configure " + kMarkTag + " -background blue -foreground white\n" +
        text + " tag bind link <ButtonRelease-1> {" + c + " link %W %x %y}\n" +
        // Control- and Shift-clicks mark rows; over a link they must not follow it too.
        text + " tag bind link <Control-ButtonRelease-1> {list}\n" +
        text + " tag bind link <Shift-ButtonRelease-1> {list}\n" +
        text + " tag bind link <Enter> {%W configure -cursor hand2}\n" +
        text + " tag bind link <Leave> {%W configure -cursor xterm}\n";
    tk.eval(bindings);
    frames_.push_back(frame);
    headings_.push_back(frame + ".h");
    texts_.push_back(text);
    xbars_.push_back(xbar);
    apply_tags(i);
  }
}

// Sets up every style remembered for the column on its widget. It runs when the pane is built and
// after each change in configure_tag().
void PaneGroup::apply_tags(std::size_t column) {
  if (column >= texts_.size()) return;
  for (const auto& [tag, options] : tags_[column]) {
    tk::Args args = {texts_[column], "tag", "configure", tag};
    for (const std::string& o : options) args.emplace_back(o);
    tk_->call(args);
  }
  // Marked rows show over every other style.
  tk_->call({texts_[column], "tag", "raise", kMarkTag});
}

// Remembers the options, replacing those of a tag with the same name, and applies them at once.
// The list gets its size in create(), so a call made before that falls outside it and is ignored.
void PaneGroup::configure_tag(std::size_t column, const std::string& tag, const std::vector<std::string>& options) {
  if (column >= tags_.size()) return;
  auto& list = tags_[column];
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t.first == tag; });
  if (it == list.end()) list.emplace_back(tag, options);
  else it->second = options;
  apply_tags(column);
}

// Despite its name it keeps the widgets and the model. It drops marks and selection, goes back to
// the top left and draws again.
void PaneGroup::recreate(tk::Tk&) {
  marks_.clear();
  all_selected_ = false;
  top_ = 0;
  for (const std::string& t : texts_) tk_->call({t, "xview", "moveto", 0});
  render();
}

void PaneGroup::layout(tk::Tk& tk, const Settings& settings) {
  // Takes out every shown pane first, so that adding them again follows the order of the specs.
  // Forgetting a pane does not destroy it: a hidden column keeps its text and is still filled by
  // render().
  for (const std::string& shown : tk.call_list({paned_, "panes"})) tk.call({paned_, "forget", shown});
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    // A column without a show key cannot be switched off.
    if (!specs_[i].show_key.empty() && !settings.flag(specs_[i].show_key)) continue;
    tk.call({paned_, "add", frames_[i], "-width", settings.number(specs_[i].width_key), "-stretch", "last",
             "-minsize", 10});
  }
}

std::vector<std::string> PaneGroup::shown_frames(tk::Tk& tk) const { return tk.call_list({paned_, "panes"}); }

// Turns the frames now in the paned window into one flag per column, in column order, so hidden
// columns stay in the result as false.
std::vector<bool> PaneGroup::shown_columns(tk::Tk& tk) const {
  std::vector<bool> shown(frames_.size(), false);
  for (const std::string& f : shown_frames(tk))
    for (std::size_t i = 0; i < frames_.size(); ++i)
      if (frames_[i] == f) shown[i] = true;
  return shown;
}

// Keeps only the pointer and does not own the model, which must stay alive while it is set. Null
// is allowed and draws empty panes. Marks go because their row numbers belonged to the old table.
void PaneGroup::set_model(const TableModel* model) {
  model_ = model;
  marks_.clear();
  top_ = 0;
  render();
}

// For a model whose rows have changed: marks past the new end are cut off, while the scroll
// position stays, apart from the clamping in render().
void PaneGroup::refresh() {
  if (model_) marks_.limit(model_->row_count());
  render();
}

void PaneGroup::rows_added() {
  const std::size_t count = model_ ? model_->row_count() : 0;
  // Redraws only if the new rows fall into view. With room for 20 rows and 21 drawn, growth shows
  // only in the scrollbar; with 5 drawn from the top and 8 now present, the panes are drawn again.
  if (drawn_rows_ < full_rows_ + 1 && top_ + drawn_rows_ < count) render();
  else update_scrollbar();
}

// ---- Geometry

void PaneGroup::measure() {
  if (texts_.empty() || !tk_->exists(texts_.front())) return;
  const std::string& t = texts_.front();
  // A font or option that yields no usable height would lead to a division by zero below, so the
  // old row count is kept in that case.
  long line = std::atol(tk_->call({"font", "metrics", "data_font", "-linespace"}).c_str()) + kSpaceAbove;
  if (line <= 0) return;
  long height = std::atol(tk_->call({"winfo", "height", t}).c_str());
  long border = std::atol(tk_->call({t, "cget", "-borderwidth"}).c_str()) +
                std::atol(tk_->call({t, "cget", "-pady"}).c_str()) +
                std::atol(tk_->call({t, "cget", "-highlightthickness"}).c_str());
  // With a linespace of 14 a row takes 17 pixels. A pane 240 high with a border sum of 2 has 236
  // inside, so 13 whole rows fit. A partly visible row is not counted, and the result is at least
  // 1.
  long inner = height - 2 * border;
  // An unmapped pane has no height yet: it asks for twelve lines.
  std::size_t rows = height <= 1 ? 12 : static_cast<std::size_t>(std::max(1L, inner / line));
  full_rows_ = rows;
}

// Keeps the last page full: with 100 rows and 20 that fit, the top row cannot pass 80. A table
// that fits as a whole always starts at row 0.
void PaneGroup::clamp_top() {
  const std::size_t count = model_ ? model_->row_count() : 0;
  const std::size_t last_top = count > full_rows_ ? count - full_rows_ : 0;
  top_ = std::min(top_, last_top);
}

void PaneGroup::update_scrollbar() {
  if (!tk_->exists(scrollbar_)) return;
  const std::size_t count = model_ ? model_->row_count() : 0;
  if (count == 0 || count <= full_rows_) {
    tk_->call({scrollbar_, "set", 0.0, 1.0});
    return;
  }
  // The scrollbar wants the visible part as fractions of the whole table: top row 25 of 100 with
  // 20 rows in view gives 0.25 and 0.45.
  const double first = static_cast<double>(top_) / static_cast<double>(count);
  const double last = std::min(1.0, static_cast<double>(top_ + full_rows_) / static_cast<double>(count));
  tk_->call({scrollbar_, "set", first, last});
}

void PaneGroup::scroll_to(std::size_t row) {
  top_ = row;
  clamp_top();
  render();
}

void PaneGroup::scroll_by(long rows) {
  // The top row is unsigned, so a step up past the start is caught before the sum: 3 rows up from
  // row 2 ends at 0 instead of wrapping round.
  if (rows < 0 && static_cast<std::size_t>(-rows) > top_) top_ = 0;
  else top_ = static_cast<std::size_t>(static_cast<long>(top_) + rows);
  clamp_top();
  render();
}

// Leaves the view alone when the row is already fully in it; otherwise the row becomes the top
// one, or as near to it as the end of the table allows.
void PaneGroup::see_row(std::size_t row) {
  if (row < top_ || row >= top_ + full_rows_) scroll_to(row);
}

void PaneGroup::centre_horizontally(std::size_t column) {
  if (column >= texts_.size()) return;
  const std::string& t = texts_[column];
  std::vector<std::string> view = tk_->call_list({t, "xview"});
  if (view.size() != 2) return;
  // Centres the view on the text's full width: a view from 0.1 to 0.5 shows 0.4 of it, so the left
  // edge goes to 0.3.
  double visible = to_double(view[1]) - to_double(view[0]);
  tk_->call({t, "xview", "moveto", (1.0 - visible) / 2.0});
}

void PaneGroup::see_column(std::size_t row, std::size_t column, long cp) {
  if (!model_ || column >= texts_.size() || row >= model_->row_count()) return;
  see_row(row);
  const std::string text = model_->cell_text(row, column);
  const long line = static_cast<long>(row - top_) + 1;
  tk_->call({texts_[column], "see", tk::text_index(line, text, static_cast<std::size_t>(std::max(0L, cp)))});
}

// ---- Drawing

void PaneGroup::schedule_render() {
  // Several requests before Tk is idle end in one redraw. The flag is cleared when render()
  // starts, so a later request is queued anew.
  if (render_pending_) return;
  render_pending_ = true;
  tk_->call({"after", "idle", tk::Obj::list({cmd_, "render"})});
}

// Replaces the text of all panes with the rows from the top row on. It collects text and tag
// ranges per column first, then writes them in a few calls, and finally puts back marks, selection
// and scrollbar, which the deletion has wiped out or left out of date.
void PaneGroup::render() {
  render_pending_ = false;
  if (!tk_ || texts_.empty() || !tk_->exists(texts_.front())) return;
  rendering_ = true;
  ++renders_;
  const std::size_t count = model_ ? model_->row_count() : 0;
  clamp_top();
  // One row more than fits is drawn, so that a part of it fills the gap at the bottom. The inner
  // minimum keeps the unsigned difference from going below zero. Without a model the count is 0,
  // so the loop that reads the model does not run.
  const std::size_t n = std::min(count - std::min(count, top_), full_rows_ + 1);
  drawn_rows_ = n;
  std::string text, cell;
  std::vector<CellSpan> spans;
  std::map<std::string_view, tk::Args> ranges;
  for (std::size_t c = 0; c < texts_.size(); ++c) {
    const std::string& t = texts_[c];
    // Deleting the text loses the horizontal position, so it is noted here and set again after the
    // insert.
    std::vector<std::string> view = tk_->call_list({t, "xview"});
    text.clear();
    ranges.clear();
    for (std::size_t k = 0; k < n; ++k) {
      cell.clear();
      model_->cell(top_ + k, c, cell);
      spans.clear();
      model_->spans(top_ + k, c, spans);
      const long line = static_cast<long>(k) + 1;
      for (const CellSpan& s : spans) {
        // Empty or reversed spans are left out, so each tag receives only proper pairs of start
        // and end.
        if (s.end <= s.begin) continue;
        tk::Args& a = ranges[s.tag];
        a.emplace_back(tk::text_index(line, cell, static_cast<std::size_t>(std::max(0L, s.begin))));
        a.emplace_back(tk::text_index(line, cell, static_cast<std::size_t>(s.end)));
      }
      if (k) text += '\n';
      text += cell;
    }
    tk_->call({t, "configure", "-state", "normal"});
    tk_->call({t, "delete", "1.0", "end"});
    if (!text.empty()) tk_->call({t, "insert", "end", text});
    // One call per tag carries all of its ranges, which saves a trip into Tk for every span.
    for (auto& [tag, idx] : ranges) {
      tk::Args args = {t, "tag", "add", tag};
      args.insert(args.end(), idx.begin(), idx.end());
      tk_->call(args);
    }
    tk_->call({t, "configure", "-state", "disabled"});
    tk_->call({t, "yview", "moveto", 0});
    if (view.size() == 2) tk_->call({t, "xview", "moveto", view[0]});
  }
  redraw_marks();
  if (all_selected_)
    for (const std::string& t : texts_) tk_->call({t, "tag", "add", "sel", "1.0", "end"});
  update_scrollbar();
  rendering_ = false;
}

void PaneGroup::redraw_marks() {
  if (texts_.empty() || !tk_->exists(texts_.front())) return;
  tk::Args idx;
  for (const auto& [begin, end] : marks_.ranges()) {
    const std::size_t from = std::max(begin, top_), to = std::min(end, top_ + drawn_rows_);
    for (std::size_t r = from; r < to; ++r) {
      const long line = static_cast<long>(r - top_) + 1;
      idx.emplace_back(std::to_string(line) + ".0");
      idx.emplace_back(std::to_string(line) + ".end");
    }
  }
  for (const std::string& t : texts_) {
    // Old marks are taken away even if there are none to add, so this also serves to clear them.
    tk_->call({t, "tag", "remove", kMarkTag, "1.0", "end"});
    if (idx.empty()) continue;
    tk::Args args = {t, "tag", "add", kMarkTag};
    args.insert(args.end(), idx.begin(), idx.end());
    tk_->call(args);
  }
}

// ---- Events

long PaneGroup::line_at(const std::string& widget, const std::string& x, const std::string& y) {
  // Tk answers with line and character, such as "7.12", and the conversion stops at the dot,
  // leaving 7.
  return std::atol(tk_->call({widget, "index", "@" + x + "," + y}).c_str());
}

std::size_t PaneGroup::column_of(const std::string& widget) const {
  for (std::size_t i = 0; i < texts_.size(); ++i)
    if (texts_[i] == widget) return i;
  return 0;
}

void PaneGroup::copy(const std::string& widget) {
  // Takes the marked rows from the model, so rows scrolled out of view are copied too. The flags
  // tell it which columns are shown. It needs a model, which the caller has checked.
  std::string text = copied_rows(*model_, shown_columns(*tk_), marks_.rows());
  (void)widget;
  // A copy replaces what the clipboard held.
  tk_->call({"clipboard", "clear", "-displayof", widget});
  tk_->call({"clipboard", "append", "-displayof", widget, "--", text});
}

// Entry point for all Tcl callbacks: the first argument names the event, the rest are its values.
// Unknown names and calls with too few arguments do nothing and return an empty string. Only
// "copy" returns a value that its binding reads.
std::string PaneGroup::command(const std::vector<std::string>& a) {
  if (a.empty() || !tk_) return {};
  const std::string& what = a[0];
  const std::size_t count = model_ ? model_->row_count() : 0;
  auto row_at = [&](const std::string& w) -> std::optional<std::size_t> {
    long line = line_at(w, a[2], a[3]);
    // A click below the last row still yields a line from Tk, so lines outside the drawn ones are
    // turned down, as are rows that the model no longer has.
    if (line < 1 || static_cast<std::size_t>(line) > drawn_rows_) return std::nullopt;
    std::size_t row = row_of_line(line);
    return row < count ? std::optional<std::size_t>(row) : std::nullopt;
  };
  auto drop_selection = [&] {
    all_selected_ = false;
    for (const std::string& t : texts_) tk_->call({t, "tag", "remove", "sel", "1.0", "end"});
  };
  if (what == "render") {
    render();
  } else if (what == "configure") {
    std::size_t before = full_rows_;
    measure();
    // Every pane reports a change of size, so the redraw is queued and happens once for them all.
    // Rows that fit no differently need only the scrollbar.
    if (full_rows_ != before || drawn_rows_ < full_rows_ + 1) schedule_render();
    else update_scrollbar();
  } else if (what == "yscroll" && a.size() >= 2) {
    if (a[1] == "moveto" && a.size() >= 3) {
      double f = std::clamp(to_double(a[2]), 0.0, 1.0);
      // The fraction is taken of all rows: 0.25 in a table of 200 gives row 50. Dragging to the
      // very end asks for row 200, which clamping brings back to the last full page.
      scroll_to(static_cast<std::size_t>(std::llround(f * static_cast<double>(count))));
    } else if (a[1] == "scroll" && a.size() >= 4) {
      long n = std::atol(a[2].c_str());
      scroll_by(a[3] == "pages" ? n * static_cast<long>(std::max<std::size_t>(1, full_rows_)) : n);
    }
  } else if (what == "yscrolled" && a.size() >= 3) {
    // A pane scrolled by itself (a selection dragged past its edge, a key): the group
    // follows by whole rows and the pane is drawn again from its top.
    if (rendering_ || to_double(a[2]) <= 0.0) return {};
    std::size_t col = static_cast<std::size_t>(std::atol(a[1].c_str()));
    if (col >= texts_.size()) return {};
    long line = std::atol(tk_->call({texts_[col], "index", "@0,0"}).c_str());
    if (line > 1) {
      top_ += static_cast<std::size_t>(line - 1);
      clamp_top();
    }
    schedule_render();
  } else if (what == "scroll" && a.size() >= 2) {
    scroll_by(std::atol(a[1].c_str()));
  } else if (what == "page" && a.size() >= 2) {
    scroll_by(std::atol(a[1].c_str()) * static_cast<long>(std::max<std::size_t>(1, full_rows_)));
  } else if (what == "moveto" && a.size() >= 2) {
    // The row count lies past the end on purpose; clamping turns it into the top of the last page.
    scroll_to(a[1] == "0" ? 0 : count);
  } else if (what == "wheel" && a.size() >= 2) {
    long delta = std::atol(a[1].c_str());
    // Only the sign of the wheel value counts, so one event moves three rows whatever its size.
    scroll_by(delta > 0 ? -3 : 3);
  } else if (what == "click" && a.size() >= 4) {
    // A read-only text takes no focus of its own on a click; the keys of the group (x,
    // Delete, Insert, Control+c) need it.
    tk_->call({"focus", a[1]});
    marks_.clear();
    // The selection of Control+a goes from the other panes; this one keeps what was dragged.
    if (all_selected_)
      for (const std::string& t : texts_)
        if (t != a[1]) tk_->call({t, "tag", "remove", "sel", "1.0", "end"});
    all_selected_ = false;
    redraw_marks();
  } else if ((what == "control" || what == "shift") && a.size() >= 4) {
    tk_->call({"focus", a[1]});
    auto row = row_at(a[1]);
    // The selection goes even when the click hits no row, but the marks change only for a real
    // row.
    drop_selection();
    if (!row) return {};
    if (what == "control") marks_.toggle_on(*row);
    else marks_.extend_to(*row);
    redraw_marks();
  } else if (what == "alt_a" && a.size() >= 2) {
    tk_->call({"focus", a[1]});
    // Marks every row of the table, not just those drawn; the redraw shows the part in view.
    marks_.mark_all(count);
    redraw_marks();
  } else if (what == "control_a" && a.size() >= 2) {
    tk_->call({"focus", a[1]});
    // Only drawn text can carry the selection tag, so the flag stands for the whole table:
    // render() tags newly drawn rows by it, and "copy" reads the full column because of it.
    all_selected_ = true;
    for (const std::string& t : texts_) tk_->call({t, "tag", "add", "sel", "1.0", "end"});
  } else if (what == "copy" && a.size() >= 2) {
    if (!model_) return "0";
    // Marked rows take precedence over the Control+a selection when both exist.
    if (!marks_.empty()) {
      copy(a[1]);
      return "1";
    }
    if (all_selected_) {
      // The whole text of the pane, not only the rows in view.
      std::string text;
      const std::size_t col = column_of(a[1]);
      for (std::size_t r = 0; r < count; ++r) {
        if (r) text += '\n';
        // Each cell is added to the end of the same string, so this relies on the model appending
        // and not replacing.
        model_->cell(r, col, text);
      }
      tk_->call({"clipboard", "clear", "-displayof", a[1]});
      tk_->call({"clipboard", "append", "-displayof", a[1], "--", text});
      return "1";
    }
    return "0";
  } else if ((what == "delete" || what == "insert") && a.size() >= 2) {
    if (marks_.empty()) return {};
    // The row numbers are taken out before the marks are cleared, and both happen before the
    // handler runs, so a handler that changes the table finds no old marks. Without a handler the
    // panes are only redrawn without marks.
    std::vector<std::size_t> rows = marks_.rows();
    marks_.clear();
    auto& handler = what == "delete" ? on_delete : on_keep;
    if (handler) handler(rows);
    else redraw_marks();
  } else if (what == "link" && a.size() >= 4) {
    auto row = row_at(a[1]);
    if (row && on_link) on_link(*row, column_of(a[1]));
  }
  return {};
}

}  // namespace zindrel
