/*
 * Shows one file in a read-only text widget, tags the hits found in it and moves between them. A
 * run hands its text and hits to the Sink, which turns code-point spans into widget indices
 * through TextIndexer and queues them in pending_; flush_hits then tags them in batches while the
 * run is going and once more after it. The result itself sits in the window's state, so build can
 * redraw it from there. Clicks and arrows come back from Tk through one registered command, which
 * needs indexer_ to turn a pointer position into an offset. The text must therefore be loaded
 * before a hit is marked, clicked or made current.
 */
#include "tools/fileview/fileview_tab.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "app/main_window.h"
#include "app/progress.h"
#include "tools/concordance/concordance_tab.h"

namespace zindrel {
namespace {

constexpr const char* kCommand = "zdl::fileview";
constexpr const char* kPageColour = "grey85";

}  // namespace

// ---- TextIndexer

TextIndexer::TextIndexer(std::string_view text) : text_(text) {
  line_cp_.push_back(0);
  line_byte_.push_back(0);
  std::size_t cp = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    // Continuation bytes (10xxxxxx) belong to the character before them; skipping them makes cp
    // count characters.
    if ((b & 0xC0) == 0x80) continue;
    // A lead byte from F0 up starts a four-byte sequence, which is a character beyond U+FFFF.
    if (b >= 0xF0) wide_ = true;
    ++cp;
    if (b == '\n') {
      // cp already includes the newline here, so both entries point at the first character after
      // it. "ab\ncd" gives line starts 0 and 3.
      line_cp_.push_back(cp);
      line_byte_.push_back(i + 1);
    }
  }
}

std::string TextIndexer::index(std::size_t cp) const {
  std::size_t line = static_cast<std::size_t>(std::upper_bound(line_cp_.begin(), line_cp_.end(), cp) - line_cp_.begin()) - 1;
  std::size_t column = cp - line_cp_[line];
  long col = static_cast<long>(column);
  // Only a text with wide characters pays for the column conversion; elsewhere code points and
  // widget columns agree.
  if (wide_) col = tk::text_column(text_.substr(line_byte_[line]), column);
  return std::to_string(line + 1) + "." + std::to_string(col);
}

// The inverse of index: with line starts 0 and 3, "2.1" gives 3 + 1 = 4. An index without a dot or
// with a line below 1 gives 0.
std::size_t TextIndexer::offset(std::string_view index) const {
  const std::size_t dot = index.find('.');
  if (dot == std::string_view::npos) return 0;
  long line = std::atol(std::string(index.substr(0, dot)).c_str()) - 1;
  long col = std::atol(std::string(index.substr(dot + 1)).c_str());
  if (line < 0) return 0;
  // Tk can name a line past the last one recorded here; it is pulled back to the last so the table
  // lookups stay in range.
  if (static_cast<std::size_t>(line) >= line_cp_.size()) line = static_cast<long>(line_cp_.size()) - 1;
  const std::size_t l = static_cast<std::size_t>(line);
  if (!wide_) return line_cp_[l] + static_cast<std::size_t>(std::max(0L, col));
  return line_cp_[l] + tk::code_points_at_column(text_.substr(line_byte_[l]), col);
}

// ---- The view's sink: the text goes into the pane, the hits are tagged on the time budget.

class FileViewTab::Sink : public FileViewSink {
 public:
  explicit Sink(FileViewTab& tab) : tab_(tab) {}
  // Replaces the pane's content. The new indexer has to be in place before the first hit_marked,
  // and index pairs still queued for the old text are dropped because they would tag the wrong
  // characters.
  void text_loaded(const FileViewResult& view) override {
    tk::Tk& tk = tab_.window_.tk();
    const std::string& t = tab_.text_;
    tab_.indexer_.emplace(view.text);
    tab_.pending_.clear();
    // A disabled text widget ignores insert and delete even from the program, so it is enabled
    // just for the swap. Deleting the old characters takes their tags along.
    tk.call({t, "configure", "-state", "normal"});
    tk.call({t, "delete", "1.0", "end"});
    tk.call({t, "insert", "end", view.text});
    tk.call({t, "configure", "-state", "disabled"});
    tab_.show_header();
  }
  // Queues begin and end as two neighbouring entries, the flat list of pairs that a single "tag
  // add" accepts. The hit number is not used.
  void hit_marked(long, const TextSpan& span) override {
    tab_.pending_.emplace_back(tab_.indexer_->index(span.begin));
    tab_.pending_.emplace_back(tab_.indexer_->index(span.end));
  }

 private:
  FileViewTab& tab_;
};

FileViewTab::FileViewTab(MainWindow& window) : window_(window) {}

// Creates the header, the text pane with its tags and bindings, and the hit spinbox. The command
// is registered first, as bindings and spinbox call it by name. The header is packed by
// show_header and taken away again while no file is on show.
void FileViewTab::build(const PageWidgets& p) {
  tk::Tk& tk = window_.tk();
  tk.command(kCommand, [this](const std::vector<std::string>& a) { return command(a); });
  header_ = p.panes + ".header";
  count_ = header_ + ".count";
  file_ = header_ + ".file";
  tk.call({"frame", header_, "-background", kPageColour});
  tk.call({"label", header_ + ".hits", "-text", "Hits", "-width", 10, "-relief", "groove", "-borderwidth", 2,
           "-background", kPageColour, "-font", "entry_label_font"});
  tk.call({"label", count_, "-text", "0", "-width", 10, "-relief", "groove", "-borderwidth", 2, "-background",
           kPageColour, "-font", "entry_label_font"});
  tk.call({"label", file_, "-text", "File: ", "-relief", "groove", "-borderwidth", 2, "-background", kPageColour,
           "-font", "entry_label_font", "-anchor", "w"});
  tk.call({"pack", header_ + ".hits", "-side", "left"});
  tk.call({"pack", count_, "-side", "left"});
  tk.call({"pack", file_, "-side", "left", "-fill", "x", "-expand", 1});

  const std::string body = p.panes + ".body";
  text_ = body + ".text";
  tk.call({"frame", body, "-background", kPageColour});
  tk.call({"scrollbar", body + ".ys", "-orient", "vertical", "-command", tk::Obj::list({text_, "yview"})});
  tk.call({"text", text_, "-font", "data_font", "-wrap", "word", "-background", "white", "-spacing1", 3, "-tabs",
           "0.2i", "-state", "disabled", "-highlightthickness", 0, "-undo", 0, "-cursor", "xterm", "-yscrollcommand",
           tk::Obj::list({"zdl::autoscroll", body + ".ys", "y"})});
  tk.call({"grid", text_, "-row", 0, "-column", 0, "-sticky", "nsew"});
  tk.call({"grid", "rowconfigure", body, 0, "-weight", 1});
  tk.call({"grid", "columnconfigure", body, 0, "-weight", 1});
  tk.call({"pack", body, "-side", "bottom", "-fill", "both", "-expand", 1});
  const Settings& s = window_.settings();
  // A hit carries two tags over the same range, "highlight" for its colour and "link" for its
  // mouse bindings; "show_hit" is added on top for the current one.
  tk.call({text_, "tag", "configure", "highlight", "-foreground", s.get("highlight_color")});
  tk.call({text_, "tag", "configure", "show_hit", "-foreground", "white", "-background", "black"});
  // A Control release on a hit only picks it (the pane's own binding): the hit's more
  // specific binding below keeps its link from following as well.
  tk.eval(text_ + " tag bind link <ButtonRelease-1> {" + kCommand + " link %x %y}\n" + text_ +
          " tag bind link <Control-ButtonRelease-1> {list}\n" + text_ +
          " tag bind link <Enter> {%W configure -cursor hand2}\n" + text_ +
          " tag bind link <Leave> {%W configure -cursor xterm}\n" + "bind " + text_ +
          " <Control-ButtonRelease-1> {" + kCommand + " pick %x %y}\n" + "bind " + text_ +
          " <Control-a> {%W tag add sel 1.0 end; break}\n" + "bind " + text_ + " <ButtonPress-1> {+focus %W}\n");

  const std::string row = p.options + ".hitrow";
  tk.call({"frame", row, "-background", kPageColour});
  tk.call({"pack", row, "-side", "top", "-fill", "x"});
  tk.call({"label", row + ".l", "-text", "Hit Location", "-font", "header_label_font", "-background", kPageColour});
  tk.call({"pack", row + ".l", "-side", "left", "-padx", 2});
  hit_box_ = row + ".hit";
  hit_var_ = "::zdl_fileview_hit";
  // Set before the spinbox exists, so that the box comes up showing the current hit of a view kept
  // from before.
  tk.set_var(hit_var_, std::to_string(window_.state().results.fileview.current_hit));
  // Both bounds are 0, so the box has no range of its own to count through. Its arrows call step
  // with "up" or "down" in place of %d, and the number on show is written through the variable.
  tk.call({"spinbox", hit_box_, "-width", 6, "-state", "readonly", "-readonlybackground", "white", "-font",
           "search_font", "-textvariable", hit_var_, "-from", 0, "-to", 0, "-command",
           tk::Obj::list({kCommand, "step", "%d"})});
  tk.call({"pack", hit_box_, "-side", "left"});

  // A view that outlived a rebuild of the window is drawn again.
  const FileViewResult& view = window_.state().results.fileview;
  if (!view.path.empty()) {
    // Replays the stored result through the same sink a run uses; the 0 stands in for the hit
    // number, which this sink ignores.
    Sink sink(*this);
    sink.text_loaded(view);
    for (const TextSpan& span : view.hits) sink.hit_marked(0, span);
    if (!pending_.empty()) {
      tk::Args add = {text_, "tag", "add", "highlight"};
      add.insert(add.end(), pending_.begin(), pending_.end());
      tk.call(add);
      // Element 3 of the command is the tag name, so the same index list is sent a second time for
      // the link tag.
      add[3] = "link";
      tk.call(add);
      pending_.clear();
    }
    if (view.current_hit > 0) make_current(view.current_hit);
  } else {
    tk.call({"pack", "forget", header_});
  }
}

// Fills in the hit count and file label and packs the header above the body. The body's path is
// text_ without its last component, ".text".
void FileViewTab::show_header() {
  tk::Tk& tk = window_.tk();
  const FileViewResult& view = window_.state().results.fileview;
  tk.call({count_, "configure", "-text", std::to_string(view.hits.size())});
  tk.call({file_, "configure", "-text", view.file_label()});
  tk.call({"pack", header_, "-side", "top", "-fill", "x", "-before", text_.substr(0, text_.rfind('.'))});
}

// Entry point for the Tcl side: "step down", "link x y" or "pick x y". Other words or argument
// counts do nothing, and clicks are ignored until a text has been loaded.
std::string FileViewTab::command(const std::vector<std::string>& a) {
  if (a.empty()) return {};
  tk::Tk& tk = window_.tk();
  if (a[0] == "step" && a.size() == 2) {
    // The down arrow goes to the next hit and up to the previous one, so the numbers grow
    // downwards as in the text.
    step(a[1] == "down");
  } else if ((a[0] == "link" || a[0] == "pick") && a.size() == 3 && indexer_) {
    const FileViewResult& view = window_.state().results.fileview;
    // Tk resolves "@x,y" to the "line.column" under the pointer, which offset turns into the code
    // points that the hit spans use.
    const std::size_t cp = indexer_->offset(tk.call({text_, "index", "@" + a[1] + "," + a[2]}));
    if (a[0] == "pick") {
      if (std::optional<long> n = hit_at_click(view.hits, cp)) make_current(*n);
      return {};
    }
    // The hit under the pointer: the last one starting at or before it that covers it.
    auto it = std::upper_bound(view.hits.begin(), view.hits.end(), cp,
                               [](std::size_t c, const TextSpan& s) { return c < s.begin; });
    if (it == view.hits.begin()) return {};
    // The number of hits starting at or before cp is also the 1-based number of the last of them.
    // With hits starting at 5 and 20 and a click at 21, this gives 2.
    const long n = static_cast<long>(it - view.hits.begin());
    const std::string text = view.hit_text(n);
    // The cast gives null if the page is absent or of another type, and then nothing in the window
    // changes.
    ConcordanceTab* conc = dynamic_cast<ConcordanceTab*>(window_.tool_page("Conc"));
    if (!conc || window_.busy()) return {};
    window_.raise_page("Conc");
    window_.set_setting("search_term", text);
    window_.checkbutton_disable();
    conc->run(text);
  }
  return {};
}

// Reacts to the named reset and ignores other names. Clearing the view also drops the indexer,
// which turns make_current and clicks into no-ops until the next text is loaded.
void FileViewTab::reset(std::string_view what) {
  tk::Tk& tk = window_.tk();
  if (what == "File View") {
    indexer_.reset();
    pending_.clear();
    // The variable is reset either way, but the widgets are touched only if the pane exists.
    if (tk.exists(text_)) {
      tk.call({text_, "configure", "-state", "normal"});
      tk.call({text_, "delete", "1.0", "end"});
      tk.call({text_, "configure", "-state", "disabled"});
      tk.call({"pack", "forget", header_});
    }
    tk.set_var(hit_var_, "0");
  } else if (what == "Highlight Color") {
    tk.call({text_, "tag", "configure", "highlight", "-foreground", window_.settings().get("highlight_color")});
  } else if (what == "Level 1 Sort Color") {
    tk.call({text_, "tag", "configure", "show_hit", "-foreground", window_.settings().get("arrange_color")});
  }
}

void FileViewTab::start() {
  const std::vector<long>& selected = window_.selected_files();
  const std::vector<std::string>& files = window_.settings().files;
  // Selected file numbers count from 1, so 1 up to files.size() is valid and the lookup below
  // subtracts 1. Of several selected files only the first is viewed.
  if (selected.empty() || selected.front() < 1 || static_cast<std::size_t>(selected.front()) > files.size()) {
    window_.warning(kNoFileSelectedMessage);
    if (const PageWidgets* p = window_.page_widgets("ViewFile")) window_.tk().call({"focus", p->entry});
    return;
  }
  view(window_.settings().get("search_term"), files[static_cast<std::size_t>(selected.front() - 1)]);
}

void FileViewTab::file_list_clicked() {
  start();
  FileViewResult& view = window_.state().results.fileview;
  // Stepping back by one and then forward lands on the same hit and draws it again: hit 1 becomes
  // 0, and the next hit after 0 is 1. With no hits, step just rewrites the box.
  if (view.current_hit >= 1) --view.current_hit;
  step(true);
}

namespace {
// Tags the hits gathered so far and shows the live count.
void flush_hits(tk::Tk& tk, const std::string& text, const std::string& count, std::vector<tk::Obj>& pending,
                std::size_t hits) {
  // "tag add" without an index is a Tcl error, so an empty batch skips it; the count is refreshed
  // regardless.
  if (!pending.empty()) {
    tk::Args add = {text, "tag", "add", "highlight"};
    add.insert(add.end(), pending.begin(), pending.end());
    tk.call(add);
    add[3] = "link";
    tk.call(add);
    // Emptied so that the next flush sends only hits found since this one.
    pending.clear();
  }
  tk.call({count, "configure", "-text", std::to_string(hits)});
}
}  // namespace

// Runs the search and draws its results as they arrive. A call while another run is going returns
// without touching the view.
void FileViewTab::view(const std::string& term, const std::string& path) {
  if (window_.busy()) return;
  AppState& state = window_.state();
  FileViewResult& result = state.results.fileview;
  state.stop_requested = false;
  window_.begin_busy("ViewFile", true);
  tk::Tk& tk = window_.tk();
  // The old current-hit mark goes before the run, so it cannot linger if this run ends without a
  // hit.
  tk.call({text_, "tag", "remove", "show_hit", "1.0", "end"});
  Sink sink(*this);
  TkRunControl control(tk, state.stop_requested, window_.progress_bar("ViewFile"));
  // The lambda holds references to locals and members, all of which outlive the view_file3 call
  // that uses control.
  control.before_refresh = [&] { flush_hits(tk, text_, count_, pending_, result.hits.size()); };
  // A copy, so a setting changed while the run is going does not reach it halfway.
  const Settings settings = window_.settings();
  view_file3(term, path, settings, result, sink, window_.messages(), control);
  // Hits found after the last refresh are still queued and would otherwise stay untagged.
  flush_hits(tk, text_, count_, pending_, result.hits.size());
  state.stop_requested = false;
  window_.end_busy();
  if (result.current_hit > 0) make_current(result.current_hit);
  else tk.set_var(hit_var_, "0");
}

// Opens the file of a concordance hit with that hit current. An unknown number or a busy window
// returns before the page is raised.
void FileViewTab::show_concordance_hit(long hit_number) {
  AppState& state = window_.state();
  const ConcordanceResult& conc = state.results.concordance;
  const HitRecord* hit = conc.find(hit_number);
  if (!hit || window_.busy()) return;
  window_.raise_page("ViewFile");
  window_.select_file_line(hit->file_number);
  tk::Tk& tk = window_.tk();
  state.stop_requested = false;
  window_.begin_busy("ViewFile", true);
  Sink sink(*this);
  TkRunControl control(tk, state.stop_requested, window_.progress_bar("ViewFile"));
  FileViewResult& view = state.results.fileview;
  control.before_refresh = [&] { flush_hits(tk, text_, count_, pending_, view.hits.size()); };
  // The run's term and flags become the search box's and the boxes' (also on screen).
  Settings& settings = window_.settings();
  std::optional<long> shown = conc_view_file_bind2(hit_number, conc, settings, view, sink, window_.messages(), control);
  flush_hits(tk, text_, count_, pending_, view.hits.size());
  for (const char* key : {"search_term", "words_flag", "case_flag", "regex_flag"})
    window_.set_setting(key, settings.get(key));
  window_.checkbutton_disable();
  state.stop_requested = false;
  window_.end_busy();
  // Needs both a successful lookup and a current hit; otherwise the pane keeps the marks it has.
  if (shown && view.current_hit > 0) make_current(view.current_hit);
}

// Without a hit to go to, the current number is written back so that the box and the state agree.
void FileViewTab::step(bool next) {
  FileViewResult& view = window_.state().results.fileview;
  const long count = static_cast<long>(view.hits.size());
  std::optional<long> n = next ? next_hit(view.current_hit, count) : previous_hit(view.current_hit, count);
  if (n) make_current(*n);
  else window_.tk().set_var(hit_var_, std::to_string(view.current_hit));
}

// Numbers count from 1. One outside the hits, or a call before a text is loaded, leaves the
// current hit, the marks and the box as they were.
void FileViewTab::make_current(long n) {
  FileViewResult& view = window_.state().results.fileview;
  tk::Tk& tk = window_.tk();
  if (n < 1 || n > static_cast<long>(view.hits.size()) || !indexer_) return;
  view.current_hit = n;
  const TextSpan& span = view.hits[static_cast<std::size_t>(n - 1)];
  const std::string begin = indexer_->index(span.begin);
  // Removed from the whole text first, so that only one hit carries the mark.
  tk.call({text_, "tag", "remove", "show_hit", "1.0", "end"});
  tk.call({text_, "tag", "add", "show_hit", begin, indexer_->index(span.end)});
  // Tk lets the tag of higher priority win; raised, the mark's colours override those of
  // "highlight" on the same characters.
  tk.call({text_, "tag", "raise", "show_hit"});
  tk.call({text_, "see", begin});
  tk.set_var(hit_var_, std::to_string(n));
}

void register_fileview_tab() {
  register_tool_page("ViewFile", [](MainWindow& w) { return std::make_unique<FileViewTab>(w); });
}

}  // namespace zindrel
