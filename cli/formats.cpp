/*
 * Turns a tool's result rows into tab-separated text, CSV or one JSON object per line.
 * table_layout picks the columns from the tool, the panes shown and the extra columns, and a
 * TableWriter built on that layout does the writing. Rows come in as saved tab-separated bytes
 * through write, cut at any point, or as ready cells through row. Output gathers in buffer_,
 * unless saved rows can pass straight through, and goes to the sink in large pieces. finish must
 * come last, as it writes a line still waiting in pending_ and empties buffer_.
 */
#include "cli/formats.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "output/table.h"
#include "tools/keywords/keywords.h"

namespace zindrel::cli {
namespace {

// The size at which buffer_ is flushed, 262144 bytes, not a limit: rows are added whole before the
// size is tested.
constexpr std::size_t kPiece = std::size_t{1} << 18;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The JSON number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
bool is_json_number(std::string_view s) {
  std::size_t i = 0;
  // Takes a run of digits and tells whether there was at least one, which is what rejects "1.",
  // "-" and "2e".
  auto digits = [&] {
    const std::size_t from = i;
    while (i < s.size() && is_digit(s[i])) ++i;
    return i > from;
  };
  if (i < s.size() && s[i] == '-') ++i;
  // A leading zero must stand alone: for "007" i stops at 1 and the final length test fails, while
  // "0.7" goes on to the fraction.
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!digits()) {
    return false;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (!digits()) return false;
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!digits()) return false;
  }
  return i == s.size();
}

bool is_whole_number(std::string_view s) {
  // The sign is skipped only if something follows it, so a lone "-" fails the digit test. "-0"
  // passes, "05" does not.
  std::size_t i = s.size() > 1 && s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  if (s[i] == '0' && i + 1 != s.size()) return false;
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i), s.end(), is_digit);
}

// Keeps empty parts, so an empty text gives one empty part. The parts are views into s and last
// only as long as its bytes.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Which bytes a JSON string escapes (1) and which a CSV field is quoted for (2).
constexpr std::array<unsigned char, 256> kSpecial = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = 1 | 2;
  t['\\'] = 1;
  t[','] = 2;
  // Adds the second bit to the first, so that these three stay escaped in JSON and also get quotes
  // in CSV; a plain assignment would drop the JSON mark.
  t['\t'] |= 2;
  t['\r'] |= 2;
  t['\n'] |= 2;
  return t;
}();

// Appends the runs of bytes that need nothing at once.
void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  // Start of the bytes not yet copied. For a"b the a is copied, the quote is escaped and run moves
  // to 2, where the last append finds b. Bytes from 0x80 up are not marked, so UTF-8 text goes
  // through unchanged.
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!(kSpecial[c] & 1)) continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default: {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      }
    }
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

// A cell that is no valid number becomes a string, so that it does not break the JSON line: in an
// integer column 12 goes out bare and 1.5 as "1.5".
void append_number_or(std::string& out, std::string_view cell, bool whole) {
  if (cell.empty()) {
    out += "null";
  } else if (whole ? is_whole_number(cell) : is_json_number(cell)) {
    out += cell;
  } else {
    append_json_string(out, cell);
  }
}

// "form\tfreq\t" per form: an object; a single space (no forms): an empty object.
bool append_lemma_forms(std::string& out, std::string_view cell) {
  if (cell == " " || cell.empty()) {
    out += "{}";
    return true;
  }
  // The closing tab is required and taken off before the split, which would otherwise yield an
  // extra empty part and an odd count. "go\t5\twent\t3\t" gives four parts and {"go":5,"went":3}.
  if (cell.back() != '\t') return false;
  std::vector<std::string_view> parts = split(cell.substr(0, cell.size() - 1), '\t');
  if (parts.size() % 2 != 0) return false;
  // Built apart from out, so that a false return leaves out untouched and json_value can write the
  // cell as a string instead.
  std::string object = "{";
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    if (!is_whole_number(parts[i + 1])) return false;
    if (i) object += ',';
    append_json_string(object, parts[i]);
    object += ':';
    object += parts[i + 1];
  }
  out += object + "}";
  return true;
}

// "N:START-END" separated by spaces: a list of objects; empty: an empty list.
bool append_hit_spans(std::string& out, std::string_view cell) {
  std::string list = "[";
  if (!cell.empty()) {
    bool first = true;
    for (std::string_view span : split(cell, ' ')) {
      // For 2:15-19 colon is 1 and dash is 4, giving hit 2, start 15 and end 19.
      const std::size_t colon = span.find(':'), dash = span.find('-');
      if (colon == std::string_view::npos || dash == std::string_view::npos || dash < colon) return false;
      const std::string_view n = span.substr(0, colon), b = span.substr(colon + 1, dash - colon - 1),
                             e = span.substr(dash + 1);
      if (!is_whole_number(n) || !is_whole_number(b) || !is_whole_number(e)) return false;
      if (!first) list += ',';
      first = false;
      list += "{\"hit\":";
      list += n;
      list += ",\"start\":";
      list += b;
      list += ",\"end\":";
      list += e;
      list += '}';
    }
  }
  out += list + "]";
  return true;
}

bool needs_csv_quotes(std::string_view text) {
  for (char c : text)
    if (kSpecial[static_cast<unsigned char>(c)] & 2) return true;
  return false;
}

}  // namespace

// Quotes only when needed and doubles the quotes inside, so a,"b" becomes "a,""b""".
std::string csv_field_text(std::string_view text) {
  if (!needs_csv_quotes(text)) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

namespace {

// A measure's JSON field: its name in lower case, "%" spelt out.
std::string measure_key(std::string_view name) {
  std::string key;
  for (char c : name) {
    if (c == '%') key += "pct_";
    else key += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return key;
}

// --measures and --dispersion: the statistic's or keyness column replaced by one column per
// measure, or the dispersion columns put before the word.
void add_extra_columns(TableLayout& layout, Tool tool, const ExtraColumns& extra) {
  // Remembered by key because the erase and inserts below shift positions; the index is looked up
  // again at the end.
  const std::string free_key =
      layout.free_column < layout.columns.size() ? layout.columns[layout.free_column].key : std::string();
  std::vector<Column>& columns = layout.columns;
  auto at_key = [&](std::string_view key) {
    return std::find_if(columns.begin(), columns.end(), [&](const Column& c) { return c.key == key; });
  };
  if (!extra.measures.empty() && (tool == Tool::collocates || tool == Tool::keywords)) {
    std::vector<Column> measures;
    for (const std::string& name : extra.measures) {
      if (tool == Tool::collocates)
        measures.push_back({name, measure_key(name), CellKind::decimal});
      else
        measures.push_back({keyness_heading(*keyness_measure_named(name)), "keyness_" + measure_key(name),
                            CellKind::decimal});
    }
    auto at = at_key(tool == Tool::collocates ? "stat" : "keyness");
    // erase returns the place of the following column, so the measures go in exactly where the old
    // one stood. If that pane is hidden, at is the end and they go after the last column.
    if (at != columns.end()) at = columns.erase(at);
    columns.insert(at, measures.begin(), measures.end());
  }
  if (extra.dispersion && tool == Tool::wordlist) {
    auto at = at_key("word");
    if (at == columns.end()) at = at_key("lemma_forms");
    columns.insert(at, {{"Range", "range", CellKind::integer},
                        {"Juilland's D", "juilland_d", CellKind::decimal},
                        {"DP", "dp", CellKind::decimal}});
  }
  layout.free_column = std::string::npos;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (!free_key.empty() && columns[i].key == free_key) layout.free_column = i;
}

}  // namespace

TableLayout table_layout(Tool tool, const Settings& settings, const ExtraColumns& extra) {
  TableLayout layout;
  // Matches columns to panes by position, so each list below must keep its page's pane order,
  // hidden panes included. Headings are filled in here, which is why the lists leave them empty.
  auto panes = [&](std::string_view page, std::vector<Column> columns, bool lemmas_applied = false) {
    const std::vector<std::string> headings = snapshot_headings(page, settings, lemmas_applied);
    const std::vector<bool> shown = shown_panes(page, settings);
    for (std::size_t i = 0; i < columns.size() && i < shown.size(); ++i) {
      if (!shown[i]) continue;
      columns[i].heading = headings[i];
      layout.columns.push_back(std::move(columns[i]));
    }
  };
  // Searches by key, since hidden panes shift positions: cluster has index 3 with all four panes
  // shown and 2 with one hidden before it. If its own pane is hidden, free_column is left alone.
  auto free_is = [&](std::string_view key) {
    for (std::size_t i = 0; i < layout.columns.size(); ++i)
      if (layout.columns[i].key == key) layout.free_column = i;
  };
  switch (tool) {
    case Tool::concordance:
      panes("Conc", {{"", "hit", CellKind::integer}, {"", "kwic", CellKind::text}, {"", "file", CellKind::text}});
      free_is("kwic");
      break;
    case Tool::clusters:
    case Tool::ngrams:
      panes("Clusters", {{"", "rank", CellKind::integer},
                         {"", "freq", CellKind::integer},
                         {"", "prob", CellKind::decimal},
                         {"", "cluster", CellKind::text}});
      free_is("cluster");
      break;
    case Tool::collocates:
      panes("Collocates", {{"", "rank", CellKind::integer},
                           {"", "freq", CellKind::integer},
                           {"", "freq_left", CellKind::integer},
                           {"", "freq_right", CellKind::integer},
                           {"", "stat", CellKind::decimal},
                           {"", "collocate", CellKind::text}});
      free_is("collocate");
      break;
    case Tool::wordlist: {
      const bool lemmas =
          settings.flag("wordlist_use_lemma_list") && !settings.get("wordlist_lemma_list_file").empty();
      panes("Word",
            {{"", "rank", CellKind::integer},
             {"", "freq", CellKind::integer},
             {"", "word", CellKind::text},
             {"", "lemma_forms", CellKind::lemma_forms}},
            lemmas);
      // The forms hold tabs of their own, so this column must take what is left: in the cells 1,
      // 8, go, go, 5, went, 3 the word is the first go, and the last four stay together as the
      // forms.
      free_is("lemma_forms");
      break;
    }
    case Tool::keywords:
      panes("Keyword", {{"", "rank", CellKind::integer},
                        {"", "freq", CellKind::integer},
                        {"", "keyness", CellKind::decimal},
                        {"", "keyword", CellKind::text}});
      // Written in JSON only. cut_line fills no cell for it, so rows that come through write get
      // null here; a true or false needs row.
      layout.columns.push_back({"", "negative", CellKind::flag, true});
      free_is("keyword");
      break;
    case Tool::plot:
      // The positions must stay last: json_value and add_cells treat the cells from there on as
      // one list of varying length.
      layout.columns = {{"File No.", "file_number", CellKind::integer},
                        {"File", "file", CellKind::text},
                        {"File Length (in chars)", "length", CellKind::integer},
                        {"No. of Hits", "hits", CellKind::integer},
                        {"Positions", "positions", CellKind::positions}};
      break;
    case Tool::fileview:
      layout.columns = {{"Line", "line", CellKind::integer},
                        {"Hits", "hits", CellKind::hit_spans},
                        {"Text", "text", CellKind::text}};
      free_is("text");
      break;
  }
  add_extra_columns(layout, tool, extra);
  return layout;
}

TableWriter::TableWriter(TableLayout layout, Format format, bool header, RowSink& out)
    : layout_(std::move(layout)), format_(format), header_(header), out_(out) {
  // text_columns_ maps a place in a text row to an index in the layout, and free_at_ is such a
  // place, not a layout index. When it equals the size of text_columns_ there is no free column.
  for (std::size_t i = 0; i < layout_.columns.size(); ++i) {
    if (layout_.columns[i].json_only) continue;
    if (i == layout_.free_column) free_at_ = text_columns_.size();
    text_columns_.push_back(i);
  }
  if (free_at_ == std::string::npos) free_at_ = text_columns_.size();
  cells_.resize(layout_.columns.size());
}

void TableWriter::finish() {
  if (!pending_.empty()) {
    // cut_line makes views into the line, so its text is held here while pending_ is emptied.
    const std::string line = std::move(pending_);
    pending_.clear();
    cut_line(line);
  }
  flush();
}

void TableWriter::begin_rows() {
  if (any_) return;
  any_ = true;
  if (!header_) return;
  bool first = true;
  for (const Column& c : layout_.columns) {
    if (c.json_only) continue;
    if (!first) buffer_ += format_ == Format::csv ? "," : "\t";
    first = false;
    if (format_ == Format::csv)
      buffer_ += csv_field_text(c.heading);
    else
      buffer_ += c.heading;
  }
  buffer_ += format_ == Format::csv ? "\r\n" : "\n";
}

void TableWriter::emit(std::string_view bytes) {
  buffer_ += bytes;
  if (buffer_.size() >= kPiece) flush();
}

void TableWriter::flush() {
  if (!buffer_.empty()) out_.write(buffer_);
  buffer_.clear();
  // Comes after the write, so the count covers rows the sink has been given, and runs even with an
  // empty buffer, so finish reports the latest figure.
  if (on_rows_) on_rows_(rows_);
}

void TableWriter::write(std::string_view rows) {
  if (rows.empty()) return;
  begin_rows();
  if (format_ == Format::tsv) {
    // The saved rows as they are.
    if (on_rows_) rows_ += static_cast<std::uint64_t>(std::count(rows.begin(), rows.end(), '\n'));
    // Rows skip the buffer only when it is empty; otherwise a header or earlier rows waiting there
    // would come out after them.
    if (buffer_.empty()) {
      out_.write(rows);
      if (on_rows_) on_rows_(rows_);
    } else {
      emit(rows);
    }
    return;
  }
  // A line may be spread over several calls. With "1\ta\n2\t" and then "b\n", the first call cuts
  // 1\ta and leaves 2\t in pending_; the second completes it to 2\tb.
  std::size_t start = 0;
  if (!pending_.empty()) {
    const std::size_t lf = rows.find('\n');
    if (lf == std::string_view::npos) {
      pending_ += rows;
      return;
    }
    pending_ += rows.substr(0, lf);
    const std::string line = std::move(pending_);
    pending_.clear();
    cut_line(line);
    start = lf + 1;
  }
  while (start < rows.size()) {
    const std::size_t lf = rows.find('\n', start);
    if (lf == std::string_view::npos) {
      pending_.assign(rows.substr(start));
      break;
    }
    cut_line(rows.substr(start, lf - start));
    start = lf + 1;
  }
  if (buffer_.size() >= kPiece) flush();
}

// One saved row back into its cells: the columns before the free one end at the next tab,
// those after it start after the last tabs, and the free column keeps what is between.
// Without a free column the last column keeps the rest.
void TableWriter::cut_line(std::string_view line) {
  const std::size_t n = text_columns_.size();
  std::fill(cells_.begin(), cells_.end(), std::string_view{});
  std::string_view rest = line;
  // The number of columns cut from the front. In a concordance row 7, l, m, r, f.txt with kwic
  // free it is 1: hit takes 7, file takes f.txt from the end, and kwic keeps l, m and r with their
  // tabs.
  const std::size_t left = free_at_ < n ? free_at_ : (n ? n - 1 : 0);
  for (std::size_t k = 0; k < left; ++k) {
    const std::size_t tab = rest.find('\t');
    cells_[text_columns_[k]] = rest.substr(0, tab);
    rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(tab + 1);
  }
  if (free_at_ < n) {
    for (std::size_t k = n; k-- > free_at_ + 1;) {
      const std::size_t tab = rest.rfind('\t');
      cells_[text_columns_[k]] = tab == std::string_view::npos ? rest : rest.substr(tab + 1);
      rest = tab == std::string_view::npos ? std::string_view{} : rest.substr(0, tab);
    }
    cells_[text_columns_[free_at_]] = rest;
  } else if (n) {
    cells_[text_columns_[n - 1]] = rest;
  }
  add_cells(cells_);
}

// cells follows the layout's order with json_only columns included, since add_cells matches by
// index.
void TableWriter::row(const std::vector<std::string_view>& cells) {
  begin_rows();
  add_cells(cells);
  if (buffer_.size() >= kPiece) flush();
}

void TableWriter::csv_field(std::string_view text) {
  if (!needs_csv_quotes(text)) {
    buffer_ += text;
    return;
  }
  buffer_ += '"';
  std::size_t run = 0;
  for (std::size_t q = text.find('"'); q != std::string_view::npos; q = text.find('"', q + 1)) {
    buffer_.append(text, run, q + 1 - run);  // the quote, then its double
    buffer_ += '"';
    run = q + 1;
  }
  buffer_.append(text, run, text.size() - run);
  buffer_ += '"';
}

void TableWriter::json_value(const Column& column, const std::vector<std::string_view>& cells, std::size_t i) {
  // A row shorter than the layout counts as having empty cells, which become null in a number
  // column and "" in a text one.
  const std::string_view cell = i < cells.size() ? cells[i] : std::string_view{};
  switch (column.kind) {
    case CellKind::integer: append_number_or(buffer_, cell, true); return;
    case CellKind::decimal: append_number_or(buffer_, cell, false); return;
    case CellKind::text: append_json_string(buffer_, cell); return;
    case CellKind::lemma_forms:
      if (!append_lemma_forms(buffer_, cell)) append_json_string(buffer_, cell);
      return;
    case CellKind::flag: buffer_ += cell == "1" ? "true" : cell == "0" ? "false" : "null"; return;
    case CellKind::positions:
      buffer_ += '[';
      for (std::size_t k = i; k < cells.size(); ++k) {
        if (k != i) buffer_ += ',';
        append_number_or(buffer_, cells[k], false);
      }
      buffer_ += ']';
      return;
    case CellKind::hit_spans:
      if (!append_hit_spans(buffer_, cell)) append_json_string(buffer_, cell);
      return;
  }
}

void TableWriter::add_cells(const std::vector<std::string_view>& cells) {
  ++rows_;
  const std::vector<Column>& columns = layout_.columns;
  if (format_ == Format::jsonl) {
    buffer_ += '{';
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) buffer_ += ',';
      append_json_string(buffer_, columns[i].key);
      buffer_ += ':';
      json_value(columns[i], cells, i);
      if (columns[i].kind == CellKind::positions) break;
    }
    buffer_ += "}\n";
    return;
  }
  const char separator = format_ == Format::csv ? ',' : '\t';
  bool first = true;
  // Runs over cells, not columns: a plot row with three positions has seven cells for five
  // columns, and cells 5 and 6 are clamped to column 4.
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // A positions column is the last, and its cells are the rest of the row.
    const std::size_t c = std::min(i, columns.empty() ? 0 : columns.size() - 1);
    if (c < columns.size() && columns[c].json_only) continue;
    if (!first) buffer_ += separator;
    first = false;
    if (format_ == Format::csv)
      csv_field(cells[i]);
    else
      buffer_ += cells[i];
  }
  buffer_ += format_ == Format::csv ? "\r\n" : "\n";
}

}  // namespace zindrel::cli
