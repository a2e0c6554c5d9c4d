#include "output/snapshot_window.h"

#include <algorithm>

#include "app/main_window.h"
#include "app/pane_group.h"
#include "app/tk.h"
#include "output/save_output_window.h"
#include "tools/fileview/fileview_tab.h"
#include "tools/keywords/keywords.h"

namespace zindrel {
namespace {

constexpr const char* kPageColour = "grey85";
constexpr long kHeight = 200;         // pixels, every snapshot
constexpr long kFileViewWidth = 500;  // pixels, the File View snapshot

// A colour style carried over from a tool's pane into its snapshot, with all its ranges.
struct CarriedTag {
  std::size_t column;  // in the tool's pane order
  std::string_view tag;
  const char* colour_key;
};

// The styles each snapshot carries over, in the order they are created (where two cover
// the same characters the later one's colour shows). Click links are never carried.
const std::vector<CarriedTag>& carried_tags(std::string_view page) {
  static const std::vector<CarriedTag> conc = {{1, "highlight", "highlight_color"},
                                               {1, "arrange", "arrange_color"},
                                               {1, "arrange2", "arrange2_color"},
                                               {1, "arrange3", "arrange3_color"}};
  static const std::vector<CarriedTag> keyword = {{3, "highlight", "highlight_color"}};
  static const std::vector<CarriedTag> none;
  if (page == "Conc") return conc;
  if (page == "Keyword") return keyword;
  return none;
}

const char* title_prefix(std::string_view page) {
  if (page == "Conc") return "Concordance Results ";
  if (page == "ViewFile") return "File View Results ";
  if (page == "Clusters") return "Clusters Results ";
  if (page == "Collocates") return "Collocates Results ";
  if (page == "Word") return "Word List Results ";
  if (page == "Keyword") return "Keyword List Results ";
  return nullptr;
}

}  // namespace

std::string snapshot_title(std::string_view page_name, int number, std::string_view search_term) {
  const char* prefix = title_prefix(page_name);
  if (!prefix) return {};
  std::string title = prefix + std::to_string(number);
  if (page_name == "Conc") title += ": " + std::string(search_term);
  return title;
}

struct SnapshotWindows::Snapshot {
  std::string page, top, text;
  ColumnsTable table;
  std::unique_ptr<PaneGroup> panes;  // destroyed before the table it draws
};

SnapshotWindows::SnapshotWindows(MainWindow& window) : window_(window) {
  static int next_id = 0;
  cmd_ = "zdl::snapshots" + std::to_string(++next_id);
  window_.tk().command(cmd_, [this](const std::vector<std::string>& a) { return command(a); });
}

SnapshotWindows::~SnapshotWindows() {
  tk::Tk& tk = window_.tk();
  // The windows' Destroy bindings find nothing to do while they go.
  tk.command(cmd_, [](const std::vector<std::string>&) { return std::string(); });
  for (const std::string& top : order_)
    if (tk.exists(top)) tk.call({"destroy", top});
  open_.clear();
  tk.delete_command(cmd_);
}

void SnapshotWindows::reset_counters() { counters_.clear(); }

int SnapshotWindows::counter(const std::string& page_name) const {
  auto it = counters_.find(page_name);
  return it == counters_.end() ? 0 : it->second;
}

std::vector<std::string> SnapshotWindows::windows() const { return order_; }

PaneGroup* SnapshotWindows::panes(const std::string& window) {
  auto it = open_.find(window);
  return it == open_.end() ? nullptr : it->second->panes.get();
}

const ColumnsTable* SnapshotWindows::table(const std::string& window) const {
  auto it = open_.find(window);
  return it == open_.end() || !it->second->panes ? nullptr : &it->second->table;
}

std::string SnapshotWindows::text_pane(const std::string& window) const {
  auto it = open_.find(window);
  return it == open_.end() ? std::string() : it->second->text;
}

std::string SnapshotWindows::open(const std::string& page_name) {
  if (!title_prefix(page_name)) return {};
  tk::Tk& tk = window_.tk();
  static long next_window = 0;
  auto s = std::make_unique<Snapshot>();
  s->page = page_name;
  s->top = ".snapshot" + std::to_string(++next_window);
  const int number = ++counters_[page_name];
  const std::string title = snapshot_title(page_name, number, window_.state().results.concordance.last_search_term);
  {
    // The tool's rows are read while the window keeps drawing and takes no input.
    HeldWindowInput held(tk);
    if (page_name == "ViewFile") fill_file_view(*s, title);
    else fill_panes(*s, page_name, title);
  }
  tk.call({"bind", s->top, "<Destroy>", tk::Obj::list({cmd_, "destroyed", "%W"})});
  const std::string top = s->top;
  open_[top] = std::move(s);
  order_.push_back(top);
  return top;
}

void SnapshotWindows::make_window(const Snapshot& s, const std::string& title) {
  tk::Tk& tk = window_.tk();
  tk.call({"toplevel", s.top, "-background", kPageColour});
  tk.call({"wm", "geometry", s.top, "+100+100"});
  window_.attach_icon(s.top);
  tk.call({"wm", "title", s.top, title});
}

void SnapshotWindows::fill_panes(Snapshot& s, const std::string& page, const std::string& title) {
  tk::Tk& tk = window_.tk();
  const Settings& settings = window_.settings();
  PaneGroup* tool = window_.pane_group(page);
  const TableModel* model = tool ? tool->model() : nullptr;
  const std::vector<PaneSpec>& specs = pane_specs(page);
  const std::vector<bool> shown = tool ? tool->shown_columns(tk) : shown_panes(page, settings);

  // The headings are the snapshot's own, fixed now: the batch command's --header lines
  // are the same. "Lemma" while the tool's word pane is headed so (a lemma list applied).
  const bool lemma = page == "Word" && tool && tool->headings().size() > 2 && tk.exists(tool->headings()[2]) &&
                     tk.call({tool->headings()[2], "cget", "-text"}) == "Lemma";
  std::vector<std::string> headings = snapshot_headings(page, settings, lemma);
  // The measure of the keyness shown (the setting may have changed since the run).
  const KeywordsResult& keywords = window_.state().results.keywords;
  if (page == "Keyword" && headings.size() == 4 && keywords.generated) headings[2] = keyness_heading(keywords.measure);

  // Only the panes the tool shows now, in its order.
  std::vector<std::size_t> columns;
  std::vector<PaneSpec> snapshot_specs;
  long width = 0;
  for (std::size_t c = 0; c < specs.size(); ++c) {
    if (c >= shown.size() || !shown[c]) continue;
    columns.push_back(c);
    snapshot_specs.push_back({headings[c], "", specs[c].width_key});
    width += settings.number(specs[c].width_key);
  }
  std::vector<CarriedTag> carried;
  std::vector<long> carried_at;  // the snapshot column of each carried style
  for (const CarriedTag& t : carried_tags(page)) {
    auto it = std::find(columns.begin(), columns.end(), t.column);
    if (it == columns.end()) continue;
    carried.push_back(t);
    carried_at.push_back(static_cast<long>(it - columns.begin()));
  }

  // The rows, row by row (a tool's table may keep the row it last drew at hand).
  const std::size_t rows = model ? model->row_count() : 0;
  std::vector<PaneColumn> lines(columns.size());
  for (PaneColumn& column : lines) column.lines.reserve(rows);
  struct Stretch {
    std::size_t row, column;
    CellSpan span;
  };
  std::vector<Stretch> stretches;
  std::string cell;
  std::vector<CellSpan> spans;
  EventSlices slices(tk);
  for (std::size_t r = 0; r < rows; ++r) {
    if (r % 1024 == 1023) slices.tick();
    for (std::size_t k = 0; k < columns.size(); ++k) {
      cell.clear();
      model->cell(r, columns[k], cell);
      lines[k].lines.push_back(cell);
    }
    if (carried.empty()) continue;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      bool wanted = false;
      for (long at : carried_at) wanted = wanted || at == static_cast<long>(k);
      if (!wanted) continue;
      spans.clear();
      model->spans(r, columns[k], spans);
      for (const CellSpan& span : spans)
        for (std::size_t i = 0; i < carried.size(); ++i)
          if (carried_at[i] == static_cast<long>(k) && span.tag == carried[i].tag)
            stretches.push_back({r, k, {carried[i].tag, span.begin, span.end}});
    }
  }
  s.table = ColumnsTable(std::move(lines));
  for (const Stretch& st : stretches) s.table.add_span(st.row, st.column, st.span);

  make_window(s, title);
  s.panes = std::make_unique<PaneGroup>();
  PaneGroup& g = *s.panes;
  g.create(tk, s.top, snapshot_specs);
  for (std::size_t i = 0; i < carried.size(); ++i)
    g.configure_tag(static_cast<std::size_t>(carried_at[i]), std::string(carried[i].tag),
                    {"-foreground", settings.get(carried[i].colour_key)});
  tk.call({g.paned(), "configure", "-width", width, "-height", kHeight});
  g.layout(tk, settings);
  g.set_model(&s.table);
  // Snapshot mode: deleting and keeping change this window's rows only.
  ColumnsTable* table = &s.table;
  PaneGroup* group = &g;
  g.on_delete = [table, group](const std::vector<std::size_t>& rows) {
    table->delete_rows(rows);
    group->refresh();
  };
  g.on_keep = [table, group](const std::vector<std::size_t>& rows) {
    table->keep_rows(rows);
    group->refresh();
  };
}

void SnapshotWindows::fill_file_view(Snapshot& s, const std::string& title) {
  tk::Tk& tk = window_.tk();
  make_window(s, title);
  const FileViewResult& view = window_.state().results.fileview;
  const std::string pw = s.top + ".pw", frame = pw + ".f", bar = frame + ".ys";
  s.text = frame + ".t";
  tk.call({"panedwindow", pw, "-orient", "horizontal", "-background", "white", "-borderwidth", 0, "-opaqueresize", 0,
           "-width", kFileViewWidth, "-height", kHeight});
  tk.call({"frame", frame, "-background", "white"});
  tk.call({"scrollbar", bar, "-orient", "vertical", "-command", tk::Obj::list({s.text, "yview"})});
  tk.call({"text", s.text, "-font", "data_font", "-wrap", "word", "-height", 12, "-background", "white", "-spacing1",
           3, "-tabs", "0.2i", "-highlightthickness", 0, "-undo", 0, "-cursor", "xterm", "-yscrollcommand",
           tk::Obj::list({bar, "set"})});
  tk.call({"pack", bar, "-side", "right", "-fill", "y"});
  tk.call({"pack", s.text, "-side", "left", "-fill", "both", "-expand", 1});
  tk.call({pw, "add", frame, "-stretch", "always"});
  tk.call({"pack", pw, "-side", "top", "-fill", "both", "-expand", 1});
  tk.call({s.text, "insert", "end", view.text});
  tk.call({s.text, "tag", "configure", "highlight", "-foreground", window_.settings().get("highlight_color")});
  tk.call({s.text, "tag", "configure", "show_hit", "-foreground", "white", "-background", "black"});
  // The pane holds the same text, so its ranges fit the copy as they are.
  if (auto* tab = dynamic_cast<FileViewTab*>(window_.tool_page("ViewFile")); tab && tk.exists(tab->text_pane())) {
    for (const char* tag : {"highlight", "show_hit"}) {
      std::vector<std::string> ranges = tk.call_list({tab->text_pane(), "tag", "ranges", tag});
      if (ranges.empty()) continue;
      tk::Args add = {s.text, "tag", "add", tag};
      for (const std::string& r : ranges) add.emplace_back(r);
      tk.call(add);
    }
  }
  tk.call({s.text, "configure", "-state", "disabled"});
}

std::string SnapshotWindows::command(const std::vector<std::string>& a) {
  if (a.size() == 2 && a[0] == "destroyed") {
    // The toplevel's binding also sees its children go; only the window itself counts.
    auto it = open_.find(a[1]);
    if (it == open_.end()) return {};
    open_.erase(it);
    order_.erase(std::remove(order_.begin(), order_.end(), a[1]), order_.end());
  }
  return {};
}

}  // namespace zindrel
