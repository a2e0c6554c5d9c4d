/*
 * Describes the panes of each tool's result, turns rows into text for saving or copying, and
 * stores whole tables as columns of lines. The free functions read a table through TableModel, so
 * they work on any model and need only its row count, its column count and its cells. Callers take
 * the shown flags from shown_panes and pass them to the writers, where flag c belongs to column c.
 * ColumnsTable keeps its coloured stretches apart from its text, in one list per column sorted by
 * row, and every method that changes a list keeps that order because spans() searches it.
 */
#include "output/table.h"

#include <algorithm>
#include <map>

namespace zindrel {

const std::vector<PaneSpec>& pane_specs(std::string_view page_name) {
  // The transparent std::less<> lets find() take the string_view as it is, without building a
  // std::string. The order within each list matters: snapshot_headings picks entries by index, and
  // the shown flags are matched to columns by position.
  static const std::map<std::string, std::vector<PaneSpec>, std::less<>> specs = {
      {"Conc",
       {{"Hit", "show_conc_line_nos", "conc_pane_linenos_frame_width"},
        {"KWIC", "show_conc_kwic", "conc_pane_kwic_frame_width"},
        {"File", "show_conc_file", "conc_pane_file_frame_width"}}},
      {"Clusters",
       {{"Rank", "show_clusters_rank", "clusters_pane_rank_frame_width"},
        {"Freq", "show_clusters_freq", "clusters_pane_freq_frame_width"},
        {"Prob", "show_clusters_probs", "clusters_pane_probs_frame_width"},
        {"Cluster", "show_clusters_cluster", "clusters_pane_cluster_frame_width"}}},
      {"Collocates",
       {{"Rank", "show_collocates_rank", "collocates_pane_rank_frame_width"},
        {"Freq", "show_collocates_freq", "collocates_pane_freq_frame_width"},
        {"Freq(L)", "show_collocates_freql", "collocates_pane_freql_frame_width"},
        {"Freq(R)", "show_collocates_freqr", "collocates_pane_freqr_frame_width"},
        {"Stat", "show_collocates_dist", "collocates_pane_dist_frame_width"},
        {"Collocate", "show_collocates_collocate", "collocates_pane_collocate_frame_width"}}},
      {"Word",
       {{"Rank", "show_words_rank", "words_pane_rank_frame_width"},
        {"Freq", "show_words_freq", "words_pane_freq_frame_width"},
        {"Word", "show_words_word", "words_pane_word_frame_width"},
        {"Lemma Word Form(s)", "show_words_lemmas", "words_pane_lemmas_frame_width"}}},
      {"Keyword",
       {{"Rank", "show_keywords_rank", "keywords_pane_rank_frame_width"},
        {"Freq", "show_keywords_freq", "keywords_pane_freq_frame_width"},
        {"Keyness", "show_keywords_dist", "keywords_pane_dist_frame_width"},
        {"Keyword", "show_keywords_keyword", "keywords_pane_keyword_frame_width"}}},
  };
  // Static because it is returned by reference; a local would be gone once the call ends.
  static const std::vector<PaneSpec> none;
  auto it = specs.find(page_name);
  return it == specs.end() ? none : it->second;
}

std::vector<bool> shown_panes(std::string_view page_name, const Settings& settings) {
  std::vector<bool> shown;
  for (const PaneSpec& pane : pane_specs(page_name)) shown.push_back(settings.flag(pane.show_key));
  return shown;
}

// Starts from the pane headings and replaces some by index, so reordering a list in pane_specs
// means changing the indexes here. The size checks keep those indexes in range if a list changes
// length. With keyword_method set to "X", the third Keyword heading becomes "Keyness (X)".
std::vector<std::string> snapshot_headings(std::string_view page_name, const Settings& settings, bool lemmas_applied) {
  std::vector<std::string> headings;
  for (const PaneSpec& pane : pane_specs(page_name)) headings.push_back(pane.heading);
  if (page_name == "Collocates" && headings.size() == 6) headings[4] = "Prob";
  if (page_name == "Word" && headings.size() == 4) {
    headings[2] = lemmas_applied ? "Lemma" : "Word";
    headings[3] = "Lemmas Word Form(s)";
  }
  if (page_name == "Keyword" && headings.size() == 4) headings[2] = "Keyness (" + settings.get("keyword_method") + ")";
  return headings;
}

void write_table_rows(const TableModel& table, const std::vector<bool>& shown, RowSink& out) {
  write_table_rows(table, shown, out, 0, table.row_count());
}

// Collects rows in one buffer and hands it on whenever it has reached kPiece bytes. The check
// comes after a row's line feed, so each piece ends at the end of a row and may run past kPiece by
// part of that row.
void write_table_rows(const TableModel& table, const std::vector<bool>& shown, RowSink& out, std::size_t first,
                      std::size_t end) {
  constexpr std::size_t kPiece = 1 << 20;
  std::string text;
  // The extra 4096 bytes leave room for the row that crosses the limit, so the buffer need not
  // grow for rows up to about that length.
  text.reserve(kPiece + 4096);
  // An end beyond the table is cut to the row count, and a first at or past end writes nothing.
  end = std::min(end, table.row_count());
  // Columns without a flag count as hidden, and flags without a column are ignored.
  const std::size_t columns = std::min(table.column_count(), shown.size());
  for (std::size_t r = first; r < end; ++r) {
    // Hides the parameter of the same name, which the loop has already read to set r. It puts tabs
    // between the shown cells only: flags {true, false, true} give "1\ta", with no empty field for
    // the hidden column.
    bool first = true;
    for (std::size_t c = 0; c < columns; ++c) {
      if (!shown[c]) continue;
      if (!first) text += '\t';
      first = false;
      table.cell(r, c, text);
    }
    text += '\n';
    if (text.size() >= kPiece) {
      out.write(text);
      text.clear();
    }
  }
  // Sends what is left after the last full piece. With no rows the sink is not called.
  if (!text.empty()) out.write(text);
}

std::string table_text(const TableModel& table, const std::vector<bool>& shown) {
  StringRowSink sink;
  write_table_rows(table, shown, sink);
  return std::move(sink.text);
}

// Rows come out in the order given, and a repeated row is repeated. Rows beyond the table are
// skipped, so a stale selection adds no blank line.
std::string copied_rows(const TableModel& table, const std::vector<bool>& shown, const std::vector<std::size_t>& rows) {
  std::string text;
  const std::size_t columns = std::min(table.column_count(), shown.size());
  for (std::size_t r : rows) {
    if (r >= table.row_count()) continue;
    for (std::size_t c = 0; c < columns; ++c) {
      if (!shown[c]) continue;
      table.cell(r, c, text);
      text += '\t';
    }
    text += '\n';
  }
  return text;
}

// ---- ColumnsTable

ColumnsTable::ColumnsTable(std::vector<PaneColumn> columns)
    : columns_(std::move(columns)), spans_(columns_.size()) {}

// Reads the source through its virtual methods, so the copy does not depend on how the source
// stores or computes its cells.
ColumnsTable ColumnsTable::copy_of(const TableModel& table) {
  const std::size_t rows = table.row_count();
  std::vector<PaneColumn> columns(table.column_count());
  std::string cell;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    columns[c].lines.reserve(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      // cell() appends, so without this each line would also hold the text of the cells before it.
      cell.clear();
      table.cell(r, c, cell);
      columns[c].lines.push_back(cell);
    }
  }
  ColumnsTable copy(std::move(columns));
  std::vector<CellSpan> spans;
  // Going down each column in row order lets add_span append instead of inserting into the middle
  // of a list.
  for (std::size_t c = 0; c < copy.columns_.size(); ++c)
    for (std::size_t r = 0; r < rows; ++r) {
      spans.clear();
      table.spans(r, c, spans);
      for (const CellSpan& s : spans) copy.add_span(r, c, s);
    }
  return copy;
}

// The first column sets the count for the table; cell() adds nothing where another column is
// shorter.
std::size_t ColumnsTable::row_count() const { return columns_.empty() ? 0 : columns_.front().lines.size(); }

void ColumnsTable::cell(std::size_t row, std::size_t column, std::string& out) const {
  if (column >= columns_.size()) return;
  const PaneLines& lines = columns_[column].lines;
  if (row < lines.size()) out += lines[row];
}

void ColumnsTable::spans(std::size_t row, std::size_t column, std::vector<CellSpan>& out) const {
  if (column >= spans_.size()) return;
  const auto& list = spans_[column];
  // Finds the first stretch whose row is not below the wanted one, then takes its neighbours while
  // the row matches. This is right only while the list is sorted by row.
  auto it = std::lower_bound(list.begin(), list.end(), row,
                             [](const StoredSpan& s, std::size_t r) { return s.row < r; });
  for (; it != list.end() && it->row == row; ++it) out.push_back(it->span);
}

void ColumnsTable::add_span(std::size_t row, std::size_t column, CellSpan span) {
  if (column >= spans_.size()) return;
  auto& list = spans_[column];
  StoredSpan s{row, span};
  // The usual case, rows arriving in order, is a plain append. Equal rows also go this way, so the
  // stretches of one row stay in the order they were added.
  if (list.empty() || list.back().row <= row) {
    list.push_back(s);
    return;
  }
  // A late row goes after all entries with the same or a lower row: adding row 1 to rows 0, 2, 2
  // puts it at index 1.
  auto it = std::upper_bound(list.begin(), list.end(), row, [](std::size_t r, const StoredSpan& x) { return r < x.row; });
  list.insert(it, s);
}

void ColumnsTable::clear_spans(std::string_view tag) {
  for (auto& list : spans_)
    list.erase(std::remove_if(list.begin(), list.end(), [&](const StoredSpan& s) { return s.span.tag == tag; }),
               list.end());
}

// Rebuilds text and stretches together so that both follow the new row numbers. With keep {true,
// false, true}, row 2 becomes row 1 and its stretches move with it. Rows beyond the end of keep
// are dropped.
void ColumnsTable::retain(const std::vector<bool>& keep) {
  // New row numbers of the rows that stay.
  std::vector<std::size_t> renumber(keep.size());
  std::size_t next = 0;
  for (std::size_t r = 0; r < keep.size(); ++r)
    if (keep[r]) renumber[r] = next++;
  for (PaneColumn& column : columns_) {
    PaneLines kept;
    kept.reserve(next, column.lines.text().size());
    for (std::size_t r = 0; r < column.lines.size(); ++r)
      if (r < keep.size() && keep[r]) kept.push_back(column.lines[r]);
    column.lines = std::move(kept);
  }
  for (auto& list : spans_) {
    std::vector<StoredSpan> kept;
    // New numbers rise with the old ones, so the filtered list is still sorted and needs no new
    // sort.
    for (const StoredSpan& s : list)
      if (s.row < keep.size() && keep[s.row]) kept.push_back({renumber[s.row], s.span});
    list = std::move(kept);
  }
}

// The rows only clear flags, so their order and repeats do not change the result, and rows beyond
// the table are ignored.
void ColumnsTable::delete_rows(const std::vector<std::size_t>& rows) {
  std::vector<bool> keep(row_count(), true);
  for (std::size_t r : rows)
    if (r < keep.size()) keep[r] = false;
  retain(keep);
}

void ColumnsTable::keep_rows(const std::vector<std::size_t>& rows) {
  std::vector<bool> keep(row_count(), false);
  for (std::size_t r : rows)
    if (r < keep.size()) keep[r] = true;
  retain(keep);
}

}  // namespace zindrel
