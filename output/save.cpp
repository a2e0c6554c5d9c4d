/*
 * Joins the shown panes of a listing into tab-separated rows and writes text, converted to an
 * encoding, through a FileWriter. write_rows and write_text both end in an EncodedFileSink, which
 * is opened, given rows any number of times and then finished; only finish commits the file. The
 * first failure stays in the sink's status, after which later writes do nothing and finish returns
 * it without committing.
 */
#include "output/save.h"

#include <charconv>
#include <ostream>

#include "common/file_io.h"
#include "corpus/corpus.h"
#include "corpus/encoding.h"

namespace zindrel {

PaneLines::PaneLines(std::initializer_list<std::string_view> lines) {
  for (std::string_view line : lines) push_back(line);
}

PaneLines::PaneLines(const std::vector<std::string>& lines) {
  std::size_t bytes = 0;
  for (const auto& line : lines) bytes += line.size() + 1;
  reserve(lines.size(), bytes);
  for (const auto& line : lines) push_back(line);
}

void PaneLines::push_back(std::string_view line) {
  text_ += line;
  // The offset is taken before the line feed goes in, so it points at that line feed: after "ab"
  // and "c" the text is "ab\nc\n" and ends_ is {2, 4}.
  ends_.push_back(text_.size());
  text_ += '\n';
}

void PaneLines::push_number(std::uint64_t n) {
  // A 64-bit number has at most 20 decimal digits, so to_chars cannot run out of room and its
  // error code need not be checked.
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  push_back(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void PaneLines::reserve(std::size_t lines, std::size_t bytes) {
  ends_.reserve(lines);
  if (bytes) text_.reserve(bytes);
}

std::vector<std::string> PaneLines::to_vector() const {
  std::vector<std::string> out;
  out.reserve(size());
  for (std::string_view line : *this) out.emplace_back(line);
  return out;
}

bool operator==(const PaneLines& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < b.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

void PrintTo(const PaneLines& lines, std::ostream* os) {
  *os << '{';
  for (std::size_t i = 0; i < lines.size(); ++i) *os << (i ? ", \"" : "\"") << lines[i] << '"';
  *os << '}';
}

std::string save_text(const std::vector<PaneColumn>& panes) {
  std::string text;
  if (panes.empty()) return text;
  // Lines of a later pane beyond this count are not written, and a shorter pane gives empty cells.
  const std::size_t count = panes.front().lines.size();
  // This only sizes the reservation: one line feed per row, while the line feeds counted in each
  // pane's text leave room for the tabs.
  std::size_t bytes = count;
  for (const auto& pane : panes)
    if (pane.shown) bytes += pane.lines.text().size();
  text.reserve(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    bool first = true;
    for (const auto& pane : panes) {
      if (!pane.shown) continue;
      if (!first) text += '\t';
      first = false;
      if (i < pane.lines.size()) text += pane.lines[i];
    }
    text += '\n';
  }
  return text;
}

std::vector<std::string> save_text_panes(const std::vector<PaneColumn>& panes) {
  std::vector<std::string> rows;
  if (panes.empty()) return rows;
  // The first pane counts the rows even when it is hidden, so hiding the rank pane
  // never shortens the file.
  const std::size_t count = panes.front().lines.size();
  rows.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string row;
    bool first = true;
    for (const auto& pane : panes) {
      if (!pane.shown) continue;
      if (!first) row += '\t';
      first = false;
      // A pane shorter than the first one gives empty cells, so every row keeps one
      // tab fewer than the shown columns.
      if (i < pane.lines.size()) row += pane.lines[i];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<std::string> pane_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // With <=, a text that is empty or ends in a line feed gives one last empty line, dropped below:
  // "a\n\nb\n" yields "a", "" and "b", keeping the empty line in the middle.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

Status write_rows(const std::string& path, const std::vector<std::string>& rows, std::string_view encoding) {
  std::size_t size = 0;
  for (const auto& row : rows) size += row.size() + 1;
  std::string text;
  text.reserve(size);
  for (const auto& row : rows) {
    text += row;
    text += '\n';
  }
  return write_text(path, text, encoding);
}

std::string cannot_open_message(const std::string& path, std::string_view encoding, const std::string& reason) {
  return std::string(kCannotOpenForWritingMessage) + shown_path(path, encoding) + ": " + reason + "\n";
}

std::string cannot_write_message(const std::string& path, std::string_view encoding, const std::string& reason) {
  return "Couldn't write the file " + shown_path(path, encoding) + ": " + reason + ".\n";
}

bool encodes_in_pieces(std::string_view encoding) {
  // ISO-2022 names are ruled out by prefix, because shift states carried between pieces would not
  // show in the ASCII probe below.
  if (encoding.size() >= 8 && (encoding.substr(0, 8) == "iso-2022" || encoding.substr(0, 8) == "ISO-2022"))
    return false;
  // A byte-order mark shows up in this probe: the two pieces together would hold two marks and the
  // whole only one, so the comparison fails. An encoding that cannot convert the probe also counts
  // as not working in pieces.
  auto whole = encode_string_to_whatever("a\nb\n", encoding);
  auto first = encode_string_to_whatever("a\n", encoding);
  auto second = encode_string_to_whatever("b\n", encoding);
  return whole && first && second && *whole == *first + *second;
}

EncodedFileSink::EncodedFileSink(FileWriter writer, std::string path, std::string_view encoding)
    : writer_(std::move(writer)), path_(std::move(path)), encoding_(encoding), pieces_(encodes_in_pieces(encoding)) {}

Result<EncodedFileSink> EncodedFileSink::open(const std::string& path, std::string_view encoding) {
  auto writer = FileWriter::open(path);
  if (!writer) return Error{cannot_open_message(path, encoding, writer.error())};
  return EncodedFileSink(std::move(*writer), path, encoding);
}

void EncodedFileSink::put(std::string_view bytes) {
  if (!status_ || bytes.empty()) return;
  if (Status s = writer_.write(bytes); !s) status_ = Error{cannot_write_message(path_, encoding_, s.error())};
}

void EncodedFileSink::write(std::string_view rows) {
  if (!status_) return;
  if (!pieces_) {
    kept_ += rows;
  } else if (encodes_as_itself(rows, encoding_)) {
    // Rows the encoding leaves unchanged are written directly, without building a converted copy.
    put(rows);
  } else if (auto bytes = encode_string_to_whatever(rows, encoding_)) {
    put(*bytes);
  } else {
    status_ = Error{bytes.error()};
  }
}

Status EncodedFileSink::finish() {
  if (!pieces_ && status_) {
    // One conversion of the whole text, so an encoding with a byte-order mark writes it
    // once at the start instead of once per row.
    auto bytes = encode_string_to_whatever(kept_, encoding_);
    // The swap releases the kept text's memory, which clear() need not do, so it is not held
    // beside the converted bytes while they are written.
    std::string().swap(kept_);
    if (!bytes) return Error{bytes.error()};
    put(*bytes);
  }
  if (!status_) return status_;
  if (Status s = writer_.commit(); !s) return Error{cannot_write_message(path_, encoding_, s.error())};
  return {};
}

Status write_text(const std::string& path, std::string_view text, std::string_view encoding) {
  // An encoding nothing provides is found before the file is touched.
  if (!encoding_available(encoding)) return Error{unknown_encoding_message(encoding)};
  auto sink = EncodedFileSink::open(path, encoding);
  if (!sink) return Error{sink.error()};
  sink->write(text);
  // The result of write needs no check here, since finish returns any error the sink has kept.
  return sink->finish();
}

}  // namespace zindrel
