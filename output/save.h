// Saving results: a tool's listing is a set of line-aligned columns (one per pane, in the
// tool's fixed pane order); the saved file holds one row per line with the shown
// columns separated by tabs, converted into font_encoding.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/result.h"

namespace zindrel {

inline constexpr std::string_view kCannotOpenForWritingMessage = "Couldn't open the file for writing!\n";

// The lines of one pane, kept end to end in one text (each line followed by a line feed)
// with the end of every line: a listing of millions of rows then costs its bytes and
// eight more a line, not one string each, and the text is what a text widget takes.
class PaneLines {
 public:
  PaneLines() = default;
  PaneLines(std::initializer_list<std::string_view> lines);
  PaneLines(const std::vector<std::string>& lines);  // NOLINT: a pane is its lines

  void push_back(std::string_view line);
  void emplace_back(std::string_view line) { push_back(line); }
  // The decimal digits of n as a line, without a string in between.
  void push_number(std::uint64_t n);
  // Room for that many lines, and bytes of text when known.
  void reserve(std::size_t lines, std::size_t bytes = 0);

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i ? ends_[i - 1] + 1 : 0;
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  // Every line followed by a line feed.
  const std::string& text() const { return text_; }
  std::vector<std::string> to_vector() const;

  class iterator {
   public:
    iterator(const PaneLines* lines, std::size_t i) : lines_(lines), i_(i) {}
    std::string_view operator*() const { return (*lines_)[i_]; }
    iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator==(const iterator& o) const { return i_ == o.i_; }

   private:
    const PaneLines* lines_;
    std::size_t i_;
  };
  iterator begin() const { return {this, 0}; }
  iterator end() const { return {this, size()}; }

  friend bool operator==(const PaneLines& a, const PaneLines& b) { return a.text_ == b.text_ && a.ends_ == b.ends_; }
  friend bool operator==(const PaneLines& a, const std::vector<std::string>& b);

 private:
  std::string text_;
  std::vector<std::size_t> ends_;  // offset of each line's line feed in text_
};
// For test failure output.
void PrintTo(const PaneLines& lines, std::ostream* os);

// One pane of a result group: its lines in order, and whether it is shown.
struct PaneColumn {
  PaneLines lines;
  bool shown = true;
};

// Where saved rows go as a listing makes them, in pieces of whole rows (each row
// followed by a line feed, not yet encoded), so that a listing of millions of rows need
// not be held whole before it is written.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void write(std::string_view rows) = 0;
};

// The rows gathered into one text.
class StringRowSink : public RowSink {
 public:
  void write(std::string_view rows) override { text += rows; }
  std::string text;
};

// The rows of a result group: the row count comes from the first pane (shown or not);
// row i joins line i of every shown pane with one tab between neighbours.
std::vector<std::string> save_text_panes(const std::vector<PaneColumn>& panes);
// The same rows as one text, each row followed by a line feed: what is written to a file.
std::string save_text(const std::vector<PaneColumn>& panes);

// The lines of a text as a pane holds them: split at line feeds, empty lines at the end dropped.
std::vector<std::string> pane_lines(std::string_view text);

// True when converting two pieces one after the other gives the bytes of converting them
// as one text, so that a large listing can be converted and written block by block: not
// so where a byte-order mark starts every conversion or shift states carry over from one
// piece to the next.
bool encodes_in_pieces(std::string_view encoding);

// Rows handed over in pieces as a listing makes them, converted into encoding and written
// to one file through FileWriter (common/file_io.h): through symbolic links, directly into
// a FIFO or device, and otherwise into a temporary file that finish() puts in place, so a
// failure anywhere leaves the old file as it was. In an encoding that converts piece by
// piece (no byte-order mark, no shift states) each piece is converted and written as it
// comes and a listing of millions of rows is never held whole; in the others the rows are
// kept and converted as one text by finish(), so the file stays one well-formed text.
class EncodedFileSink : public RowSink {
 public:
  // Fails with cannot_open_message when the file cannot be created.
  static Result<EncodedFileSink> open(const std::string& path, std::string_view encoding);

  void write(std::string_view rows) override;
  // Converts what is kept, writes it and puts the file in place. The error is the
  // encoding's, or names the file and what failed (cannot_write_message); nothing that
  // was there before has changed then.
  Status finish();

 private:
  EncodedFileSink(FileWriter writer, std::string path, std::string_view encoding);
  void put(std::string_view bytes);

  FileWriter writer_;
  std::string path_;
  std::string encoding_;
  bool pieces_;
  std::string kept_;
  Status status_;
};

// Writes the rows, each followed by a line feed, encoded as one text in encoding. The file
// is written through FileWriter (common/file_io.h): through symbolic links, directly into
// a FIFO or device, and never leaving a half-written file in place of the old one. The
// error is cannot_open_message when the file cannot be created, and otherwise names the
// file and what failed (cannot_write_message).
Status write_rows(const std::string& path, const std::vector<std::string>& rows, std::string_view encoding);
// The same for rows already joined, each followed by a line feed.
Status write_text(const std::string& path, std::string_view text, std::string_view encoding);

// "Couldn't open the file for writing!\n" and a second line "<name>: <reason>\n", the name
// shown as file names are.
std::string cannot_open_message(const std::string& path, std::string_view encoding, const std::string& reason);
// "Couldn't write the file <name>: <reason>.\n", the name shown as file names are.
std::string cannot_write_message(const std::string& path, std::string_view encoding, const std::string& reason);

}  // namespace zindrel
