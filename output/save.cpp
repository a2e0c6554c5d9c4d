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
  ends_.push_back(text_.size());
  text_ += '\n';
}

void PaneLines::push_number(std::uint64_t n) {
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
  const std::size_t count = panes.front().lines.size();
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

std::string cannot_write_message(const std::string& path, std::string_view encoding, const std::string& reason) {
  return "Couldn't write the file " + shown_path(path, encoding) + ": " + reason + ".\n";
}

Status write_text(const std::string& path, std::string_view text, std::string_view encoding) {
  // One conversion of the whole text, so an encoding with a byte-order mark writes it
  // once at the start instead of once per row.
  auto encoded = encode_string_to_whatever(text, encoding);
  if (!encoded) return Error{encoded.error()};
  auto writer = FileWriter::open(path);
  if (!writer) return Error{std::string(kCannotOpenForWritingMessage)};
  Status written = writer->write(*encoded);
  if (written) written = writer->commit();
  if (!written) return Error{cannot_write_message(path, encoding, written.error())};
  return {};
}

}  // namespace zindrel
