/*
 * Tests how rows are built from panes and how they reach a file. The first tests work in memory:
 * panes are joined into rows, and line stores and text are turned into each other. The
 * WriteRowsTest cases then write into a temporary directory, either through write_rows in one call
 * or through EncodedFileSink by open, write and finish, and compare the bytes on disk. Failures
 * come from bad paths, an unknown encoding or injected write faults, and the tests with an earlier
 * file check that it survives.
 */
#include "output/save.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "common/file_io.h"
#include "common/test_support.h"
#include "corpus/encoding.h"

namespace zindrel {
namespace {

// Builds one pane from its lines, shown unless the case says otherwise.
PaneColumn pane(std::vector<std::string> lines, bool shown = true) { return {std::move(lines), shown}; }

// The first pane sets the number of rows even when it is hidden. A shorter pane is filled up with
// empty cells, and lines beyond the first pane's count are dropped, so an empty first pane beside
// "stray" gives no rows.
TEST(SaveTextPanes, JoinsShownPanesWithTabs) {
  struct Case {
    const char* name;
    std::vector<PaneColumn> panes;
    std::vector<std::string> rows;
  };
  // A cell may hold tabs of its own, which pass through unchanged: the lemma cell ends in a tab,
  // and so does its row. A lone space is kept as a cell, not trimmed.
  const std::vector<Case> cases = {
      {"word row without lemma forms",
       {pane({"1"}), pane({"412"}), pane({"the"}), pane({" "})},
       {"1\t412\tthe\t "}},
      {"word row with lemma forms ends in a tab",
       {pane({"1"}), pane({"18"}), pane({"go"}), pane({"go\t10\tgoes\t5\twent\t3\t"})},
       {"1\t18\tgo\tgo\t10\tgoes\t5\twent\t3\t"}},
      {"keyword row", {pane({"3"}), pane({"25"}), pane({"41.733"}), pane({"tea"})}, {"3\t25\t41.733\ttea"}},
      {"hidden frequency pane leaves three cells",
       {pane({"1", "2"}), pane({"9", "8"}, false), pane({"a", "b"}), pane({" ", " "})},
       {"1\ta\t ", "2\tb\t "}},
      {"hidden first pane still counts the rows",
       {pane({"1", "2", "3"}, false), pane({"5", "4", "1"}), pane({"x", "y", "z"})},
       {"5\tx", "4\ty", "1\tz"}},
      {"empty cells stay empty", {pane({"1", "2"}), pane({"", ""}), pane({"a", ""})}, {"1\t\ta", "2\t\t"}},
      {"shorter pane gives empty cells", {pane({"1", "2"}), pane({"a"})}, {"1\ta", "2\t"}},
      {"no rows", {pane({}), pane({"stray"})}, {}},
      {"no panes", {}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save_text_panes(c.panes), c.rows) << c.name;
    std::string text;
    for (const auto& row : c.rows) text += row + "\n";
    // save_text must agree with save_text_panes: the same rows, each closed by a line feed, so no
    // rows give an empty string and not a single line feed.
    EXPECT_EQ(save_text(c.panes), text) << c.name;
  }
}

// Text and numbers share one store, and reading it back must give the lines in the order they were
// pushed, with numbers as decimal text.
TEST(PaneLinesStore, KeepsEveryLineIncludingEmptyOnesAndNumbers) {
  PaneLines lines;
  lines.push_back("the");
  lines.push_back("");
  lines.push_number(0);
  // The largest 64-bit unsigned value, 20 digits long, which a signed conversion would turn into
  // -1.
  lines.push_number(18446744073709551615ull);
  lines.emplace_back("caf\xC3\xA9\tx");
  EXPECT_EQ(lines, (std::vector<std::string>{"the", "", "0", "18446744073709551615", "caf\xC3\xA9\tx"}));
  EXPECT_EQ(lines.text(), "the\n\n0\n18446744073709551615\ncaf\xC3\xA9\tx\n");
  EXPECT_EQ(lines[1], "");
  // A round trip through a plain vector must lose nothing, the empty second line included.
  EXPECT_EQ(PaneLines(lines.to_vector()), lines);
  EXPECT_TRUE(PaneLines().empty());
  EXPECT_EQ(PaneLines().text(), "");
}

// Only line feeds split, so a carriage return stays at the end of its line. Empty lines are
// dropped at the end alone: "one\n\ntwo\n\n\n" keeps its middle one and gives three lines. A line
// holding a space is not empty.
TEST(PaneLines, SplitsAtLineFeedsAndDropsTrailingEmptyLines) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"\n\n", {}},
      {"one", {"one"}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\n\ntwo\n\n\n", {"one", "", "two"}},
      {"\nafter empty", {"", "after empty"}},
      {" \n", {" "}},
      {"cr\r\n", {"cr\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pane_lines(c.text), c.lines) << c.text;
}

// Gives each test its own temporary directory, so files named alike in different tests do not
// meet.
class WriteRowsTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }
  static std::string slurp(const std::string& p) { return test_support::slurp(p); }
  test_support::TempDir dir_;
};

TEST_F(WriteRowsTest, WritesEachRowWithALineFeed) {
  const std::string p = path("out.txt");
  ASSERT_TRUE(write_rows(p, {"1\t412\tthe\t ", "2\t3\tcaf\xC3\xA9\t "}, "utf8").ok());
  EXPECT_EQ(slurp(p), "1\t412\tthe\t \n2\t3\tcaf\xC3\xA9\t \n");
}

// No rows is a success that still creates the file, with no line feed in it.
TEST_F(WriteRowsTest, EmptyResultWritesAnEmptyFile) {
  const std::string p = path("empty.txt");
  ASSERT_TRUE(write_rows(p, {}, "utf8").ok());
  EXPECT_EQ(slurp(p), "");
}

// Rows come in as UTF-8; the two bytes of the accented letter become the single byte E9.
TEST_F(WriteRowsTest, ConvertsIntoTheCorpusEncoding) {
  const std::string p = path("latin1.txt");
  ASSERT_TRUE(write_rows(p, {"caf\xC3\xA9"}, "iso-8859-1").ok());
  EXPECT_EQ(slurp(p), "caf\xE9\n");
}

TEST_F(WriteRowsTest, Utf16OutputIsOneWellFormedText) {
  const std::string p = path("utf16.txt");
  ASSERT_TRUE(write_rows(p, {"a", "b"}, "UTF-16LE").ok());
  // The length is given because the text holds zero bytes: without it the string would end after
  // "a". Two letters and two line feeds at two bytes each make 8.
  EXPECT_EQ(slurp(p), std::string("a\0\n\0b\0\n\0", 8));

  // With a byte-order mark the mark comes once, at the start, never before each row.
  const std::string q = path("utf16bom.txt");
  ASSERT_TRUE(write_rows(q, {"a", "b", "c"}, "UTF-16").ok());
  const std::string bytes = slurp(q);
  ASSERT_EQ(bytes.size() % 2, 0u);
  std::size_t marks = 0;
  // Steps by whole two-byte units, so a mark is not found across the border of two characters.
  // Both byte orders count, as the encoding name does not fix one.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto hi = static_cast<unsigned char>(bytes[i]), lo = static_cast<unsigned char>(bytes[i + 1]);
    if ((hi == 0xFE && lo == 0xFF) || (hi == 0xFF && lo == 0xFE)) ++marks;
  }
  EXPECT_LE(marks, 1u);
  // Three letters and three line feeds are 12 bytes, or 14 with a mark.
  EXPECT_TRUE(bytes.size() == 12 || bytes.size() == 14) << bytes.size();
}

// A file that cannot be created: the message's first line as it always was, then the
// file, shown as file names are (control characters visible), and the reason.
TEST_F(WriteRowsTest, UnwritablePlaceIsReportedNeverSuccess) {
  // An ordinary file that a case below uses as if it were a directory; its contents are checked
  // again after the failures.
  ASSERT_TRUE(write_file_atomically(path("plain.txt"), "a file, not a directory\n").ok());
  struct Case {
    std::string target, shown, reason;
  };
  const std::vector<Case> cases = {
      {path("no_such_dir/out.txt"), path("no_such_dir/out.txt"), "No such file or directory"},
      {dir_.root(), dir_.root(), "Is a directory"},
      {path("plain.txt/out.txt"), path("plain.txt/out.txt"), "Not a directory"},
      {path("no\tdir/out.txt"), path("no\xE2\x90\x89" "dir/out.txt"), "No such file or directory"},
  };
  for (const Case& c : cases) {
    Status s = write_rows(c.target, {"row"}, "utf8");
    ASSERT_FALSE(s.ok()) << c.target;
    EXPECT_EQ(s.error(), "Couldn't open the file for writing!\n" + c.shown + ": " + c.reason + "\n");
    // The message must begin with the shared constant exactly, since the file and reason are added
    // after it.
    EXPECT_EQ(s.error().substr(0, kCannotOpenForWritingMessage.size()), kCannotOpenForWritingMessage);
  }
  EXPECT_EQ(slurp(path("plain.txt")), "a file, not a directory\n");
  // A directory the system will not write into (injected: root passes permissions).
  auto denied = ScopedWriteFault::at_open(EACCES);
  // The fault strikes at the open, so the error comes from open itself and no sink exists to write
  // to or finish.
  auto sink = EncodedFileSink::open(path("out.txt"), "iso-8859-1");
  ASSERT_FALSE(sink.ok());
  EXPECT_EQ(sink.error(), "Couldn't open the file for writing!\n" + path("out.txt") + ": Permission denied\n");
  EXPECT_FALSE(std::filesystem::exists(path("out.txt")));
}

// A full disk is not "couldn't open": the message says what failed and names the file,
// shown as file names are (control characters visible), and the old file stays.
TEST_F(WriteRowsTest, FullDiskIsReportedWithTheFileName) {
  const std::string p = path("kept\ttab.txt");
  ASSERT_TRUE(write_file_atomically(p, "old contents\n").ok());
  // Set after the old file is in place, so only the new write meets it. The row needs 23 bytes
  // with its line feed and the fault comes after 3.
  auto full = ScopedWriteFault::after_bytes(3, ENOSPC);
  Status s = write_rows(p, {"a longer row than fits"}, "utf8");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Couldn't write the file " + path("kept\xE2\x90\x89tab.txt") + ": No space left on device.\n");
  EXPECT_EQ(slurp(p), "old contents\n");
}

// The window's Save goes through a symbolic link to its target.
TEST_F(WriteRowsTest, SaveOntoASymbolicLinkWritesItsTarget) {
  const std::string target = path("target.txt");
  ASSERT_TRUE(write_file_atomically(target, "old\n").ok());
  std::filesystem::create_symlink(target, path("link.txt"));
  ASSERT_TRUE(write_rows(path("link.txt"), {"new"}, "utf8").ok());
  // The link must still be a link: renaming a new file over the link's own path would replace it
  // and leave the target old.
  EXPECT_TRUE(std::filesystem::is_symlink(path("link.txt")));
  EXPECT_EQ(slurp(target), "new\n");
}

// Rows handed over piece by piece make the file that converting them as one text makes,
// in encodings that convert piece by piece and in those with a byte-order mark or shift
// states; a failure in the middle keeps the old file.
TEST_F(WriteRowsTest, PiecesMakeTheFileOfTheWholeText) {
  // The empty piece in the middle must add nothing to the output, not even a shift sequence or a
  // mark.
  const std::vector<std::string> pieces = {"1\tthe\n", "2\tcaf\xC3\xA9\n", "", "3\t\xE6\x97\xA5\xE6\x9C\xAC\n"};
  std::string whole;
  for (const auto& p : pieces) whole += p;
  for (const char* encoding : {"utf8", "iso-8859-1", "UTF-16LE", "UTF-16", "shiftjis", "ISO-2022-JP"}) {
    const std::string p = path(std::string("pieces-") + encoding);
    auto sink = EncodedFileSink::open(p, encoding);
    ASSERT_TRUE(sink.ok()) << encoding;
    for (const auto& piece : pieces) sink->write(piece);
    ASSERT_TRUE(sink->finish().ok()) << encoding;
    EXPECT_EQ(slurp(p), *encode_string_to_whatever(whole, encoding)) << encoding;
  }
  const std::string kept = path("kept.txt");
  ASSERT_TRUE(write_file_atomically(kept, "old\n").ok());
  // The first piece is 6 bytes and the second 8, so a limit of 9 falls inside the second. The
  // result of write is not looked at; the failure is collected by finish.
  auto full = ScopedWriteFault::after_bytes(9, ENOSPC);
  auto sink = EncodedFileSink::open(kept, "utf8");
  ASSERT_TRUE(sink.ok());
  for (const auto& piece : pieces) sink->write(piece);
  Status s = sink->finish();
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error(), "Couldn't write the file " + kept + ": No space left on device.\n");
  EXPECT_EQ(slurp(kept), "old\n");
}

TEST_F(WriteRowsTest, FailedSaveLeavesTheOldFile) {
  const std::string p = path("kept.txt");
  ASSERT_TRUE(write_file_atomically(p, "old contents\n").ok());
  // Here the encoding is what fails, not the disk, and the earlier file must survive that too.
  Status s = write_rows(p, {"new row"}, "no-such-encoding");
  EXPECT_FALSE(s.ok());
  EXPECT_EQ(slurp(p), "old contents\n");
}

}  // namespace
}  // namespace zindrel
