// The shapes zindrel-cli writes a tool's rows in: tab-separated (the saved rows, byte for
// byte), CSV (RFC 4180) and JSON lines, with or without a heading line. A tool's rows come
// either as cells or as the saved rows' text, which is cut into cells again where a
// format needs them: every column but one (the free column) is known never to hold a tab,
// so the cut is exact.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "output/save.h"
#include "settings/settings.h"

namespace zindrel::cli {

// How a cell reads in JSON.
enum class CellKind {
  integer,      // a whole number (null when empty)
  decimal,      // a number such as "41.733" or "-1" (null when empty, a string if no number)
  text,         // a string
  lemma_forms,  // "form\tfreq\t" per form, or " ": an object of forms and frequencies
  flag,         // "1" or "0": true or false
  positions,    // this cell and every one after it are numbers: one list
  hit_spans,    // "N:START-END N:START-END": a list of {"hit", "start", "end"}
};

struct Column {
  std::string heading;  // the --header text
  std::string key;      // the JSON field
  CellKind kind = CellKind::text;
  bool json_only = false;  // a field of the JSON objects that no saved row holds
};

struct TableLayout {
  std::vector<Column> columns;  // the shown columns, in order
  // The column whose text may hold tabs when rows come as text, or npos when none may.
  std::size_t free_column = std::string::npos;
};

// The shown columns of a tool with the settings of its run, headed as the tool's snapshot
// window heads them. With --measures the statistic's column (collocates) or the keyness
// column (keywords) gives way to one column per measure, headed by its name ("LL",
// "Keyness (LogRatio)"); --dispersion adds Range, Juilland's D and DP before the word.
TableLayout table_layout(Tool tool, const Settings& settings, const ExtraColumns& extra = {});

// Takes a tool's rows and writes them in the chosen format to out: as RowSink the saved
// rows' text (whole rows, in pieces), or row by row as cells (one per column; a positions
// column takes the rest). The heading line goes out just before the first row, so a run
// without rows writes nothing.
class TableWriter : public RowSink {
 public:
  TableWriter(TableLayout layout, Format format, bool header, RowSink& out);

  void write(std::string_view rows) override;
  void row(const std::vector<std::string_view>& cells);
  // Writes out what is still held; the last call.
  void finish();

  Format format() const { return format_; }
  std::uint64_t rows_written() const { return rows_; }
  bool any_rows() const { return any_; }
  // Called with the number of rows so far after each piece of rows, when given.
  void on_rows(std::function<void(std::uint64_t)> callback) { on_rows_ = std::move(callback); }

 private:
  void begin_rows();
  void emit(std::string_view bytes);
  void flush();
  void add_cells(const std::vector<std::string_view>& cells);
  void cut_line(std::string_view line);
  void csv_field(std::string_view text);
  void json_value(const Column& column, const std::vector<std::string_view>& cells, std::size_t i);

  TableLayout layout_;
  Format format_;
  bool header_;
  RowSink& out_;
  std::string buffer_;
  std::string pending_;  // text rows: an unfinished last line
  std::vector<std::string_view> cells_;     // one per column
  std::vector<std::size_t> text_columns_;   // the columns a saved row holds
  std::size_t free_at_ = std::string::npos;  // the free one's place among them
  std::uint64_t rows_ = 0;
  bool any_ = false;
  std::function<void(std::uint64_t)> on_rows_;
};

// The pieces of the formats, for tests and for the writer.
std::string csv_field_text(std::string_view text);
std::string json_string(std::string_view text);

}  // namespace zindrel::cli
