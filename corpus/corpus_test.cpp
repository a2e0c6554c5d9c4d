/*
 * Checks tag removal, text reading, directory listing, name display and Base64 encoding against
 * exact expected bytes. Pure functions are driven straight from tables of cases, while tests that
 * touch the disk go through the CorpusFiles fixture: they write files into a temporary directory,
 * adjust the settings, call the reader or the walk, then compare the result and the recorded
 * messages. Non-ASCII input and output is spelled as byte escapes, since most of what is checked
 * is which bytes come out for which encoding.
 */
#include "corpus/corpus.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/test_support.h"
#include "corpus/encoding.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;

TEST(CorpusRemoveTags, RemovesEveryNonOverlappingTag) {
  struct Case {
    std::string text, start, end, expected;
  };
  // A tag closes only if the first end-tag character after its start begins the whole end string.
  // In the "<!--" row the content "c" stops at "-->", so that tag goes; "c-d" stops at the "-"
  // before "d", so the second one stays.
  const Case cases[] = {
      {"a <b>bold</b> word", "<", ">", "a bold word"},
      {"x < y and y > z", "<", ">", "x  z"},
      {"<p\nclass=x>line", "<", ">", "line"},              // a tag may span lines
      {"a < b", "<", ">", "a < b"},                        // never closed
      {"a > b <", "<", ">", "a > b <"},
      {"<<b>>", "<", ">", ">"},                            // '<' may stand inside a tag
      {"<>", "<", ">", ""},                                // empty content
      {"a [[x]] b", "[[", "]]", "a  b"},
      {"a [[x]y]] b", "[[", "]]", "a [[x]y]] b"},          // content holds an end-tag character
      {"a<!--c-->b<!--c-d-->e", "<!--", "-->", "ab<!--c-d-->e"},
      {"\xC3\xA9<\xC3\xA9>\xC3\xA9", "<", ">", "\xC3\xA9\xC3\xA9"},  // bytes, not characters
      {"a <b> c", "", ">", "a <b> c"},                     // an empty tag string removes nothing
      {"a <b> c", "<", "", "a <b> c"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(remove_tags(c.text, c.start, c.end), c.expected) << c.text << " " << c.start << c.end;
}

// Guards the remembered stop position in remove_tags. Rescanning from each of the 100000 starts to
// the end of 300000 bytes would take about 15 billion steps, so a regression shows as a test that
// hardly ends.
TEST(CorpusRemoveTags, ManyUnclosedStartTagsStayAsTheyAre) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "<a ";
  // Comparing inside EXPECT_TRUE keeps a failure from printing both huge strings.
  EXPECT_TRUE(remove_tags(text, "<", ">") == text);
  std::string brackets;
  // Here each start does find an end-tag character, but the "]" is followed by "[" or by the end
  // of the text, so the stop has to be found anew for each start and none of them closes.
  for (int i = 0; i < 100000; ++i) brackets += "[[x]";
  EXPECT_TRUE(remove_tags(brackets, "[[", "]]") == brackets);
  EXPECT_TRUE(remove_tags(text + ">", "<", ">").empty());  // one tag from the first '<'
}

class CorpusFiles : public testing::Test {
 protected:
  void SetUp() override { settings = default_settings(); }

  std::string write(const std::string& relative, std::string_view bytes) { return dir_.write(relative, bytes); }

  // Must be declared before root, which is initialised from it; members are initialised in
  // declaration order.
  test_support::TempDir dir_;
  const std::string root = dir_.root();
  Settings settings;
  // Entries pile up over a test, so a test that counts them per call has to clear them in between.
  RecordingMessages messages;
};

// Asked, the read also tells text that is all ASCII where the bytes are their own text;
// the text is the same either way.
TEST_F(CorpusFiles, ReadsWholeFileDecodedWithTheEncoding) {
  struct Case {
    std::string bytes, encoding, show_tags, text;
    bool ascii = false;  // told all ASCII
  };
  // Puts the one non-ASCII character of the later rows at offset 600000, so the ASCII flag must
  // still drop after a very long clean start.
  const std::string long_ascii(600000, 'w');
  // With UTF-8 bytes read as Latin-1, C3 becomes C3 83 and A9 becomes C2 A9. A row with hidden
  // tags can still be told all ASCII, because the flag comes from the raw bytes and cutting tags
  // out of ASCII leaves ASCII.
  const Case cases[] = {
      {"caf\xC3\xA9\r\n", "iso-8859-1", "1", "caf\xC3\x83\xC2\xA9\r\n"},  // UTF-8 read as Latin-1: byte by byte
      {"caf\xC3\xA9", "utf8", "1", "caf\xC3\xA9"},
      {"caf\xE9", "utf8", "1", "caf\xEF\xBF\xBD"},                       // bad bytes never stop a read
      {"a <b>bold</b> word", "iso-8859-1", "0", "a bold word", true},
      {"a <b>bold</b> word", "iso-8859-1", "1", "a <b>bold</b> word", true},
      {"", "utf8", "0", "", true},
      {"plain words\n", "utf8", "1", "plain words\n", true},
      {"plain words\n", "ascii", "1", "plain words\n", true},
      // Not known on the way: ASCII bytes are other text in JIS X 0201 (a yen sign).
      {"a\\b", "jis0201-raw", "1", "a\xC2\xA5" "b"},
      {long_ascii, "utf8", "1", long_ascii, true},
      {long_ascii + "\xC3\xA9", "utf8", "1", long_ascii + "\xC3\xA9"},  // in the last piece read
      {long_ascii + "\xE9", "utf8", "1", long_ascii + "\xEF\xBF\xBD"},
      // Cutting the raw bytes would split UTF-16 units and ISO-2022-JP pairs ("F|" is 日,
      // "<" and ">" bytes occur inside kanji); these lose only their tags.
      {std::string("<\0x\0>\0a\0", 8), "UTF-16LE", "0", "a"},
      {"\x1B$B<>F|\x1B(B<i>", "iso-2022-jp", "0", "\xE6\xB9\xBF\xE6\x97\xA5"},
      {"caf\xE9 <b>x</b>", "cp1252", "0", "caf\xC3\xA9 x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 40) + " as " + c.encoding);
    std::string path = write("f.txt", c.bytes);
    settings.set("font_encoding", c.encoding);
    settings.set("show_file_tags", c.show_tags);
    auto text = fileread(path, settings, messages);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(*text == c.text);
    // Starts as the opposite of the expected answer, so a call that never sets the flag fails.
    bool ascii = !c.ascii;
    // The old buffer content is longer than the longest case (600002 bytes), so any of it left
    // behind would show up as trailing "o" characters.
    auto telling = fileread(path, settings, messages, std::string(700000, 'o'), ascii);
    ASSERT_TRUE(telling.has_value());
    EXPECT_TRUE(*telling == c.text);
    EXPECT_EQ(ascii, c.ascii);
  }
  EXPECT_TRUE(messages.entries.empty());
}

// Tag strings are text; they are matched in the file's own encoding.
TEST_F(CorpusFiles, NonAsciiTagsMatchTheirEncodedForm) {
  struct Case {
    std::string bytes, encoding, text;
  };
  // KOI8-R turns both tags into "?", which does not decode back to the tag, so file_text leaves
  // the bytes alone and searches the decoded text, where AB and BB have become box-drawing
  // characters. Without that round trip, text between two question marks would be cut.
  const Case cases[] = {
      {"a \xC2\xABx\xC2\xBB b", "utf8", "a  b"},
      {"a \xABx\xBB b", "iso-8859-1", "a  b"},
      {"a \xABx\xBB b", "cp1252", "a  b"},
      {"a \xABx\xBB b", "koi8-r", "a \xE2\x95\x9Ax\xE2\x95\xA9 b"},  // no guillemets in KOI8-R
  };
  settings.set("show_file_tags", "0");
  settings.set("start_file_tag", "\xC2\xAB");
  settings.set("end_file_tag", "\xC2\xBB");
  for (const auto& c : cases) {
    settings.set("font_encoding", c.encoding);
    auto text = fileread(write("f.txt", c.bytes), settings, messages);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(*text, c.text) << c.encoding;
  }
}

TEST_F(CorpusFiles, UnreadableFileWarnsWithThePathDecoded) {
  settings.set("font_encoding", "iso-8859-1");
  std::string vanished = root + "/gon\xE9.txt";
  // Written only so that the directory sub exists; the returned file path is replaced on the next
  // line.
  std::string directory = write("sub/a.txt", "x");
  directory = root + "/sub";
  for (const bool telling_ascii : {false, true}) {
    for (const std::string& path : {vanished, directory}) {
      messages.entries.clear();
      // Starts true to prove that a failed read resets it to false.
      bool ascii = true;
      EXPECT_FALSE((telling_ascii ? fileread(path, settings, messages, std::string(), ascii)
                                  : fileread(path, settings, messages))
                       .has_value());
      if (telling_ascii) {
        EXPECT_FALSE(ascii);
      }
      ASSERT_EQ(messages.entries.size(), 1u);
      EXPECT_EQ(messages.entries[0].icon, MessageIcon::warning);
      std::string shown = decode_string_to_utf(path, "iso-8859-1").value();
      EXPECT_EQ(messages.entries[0].text, "Cannot open file " + shown + "\n");
    }
  }
}

TEST_F(CorpusFiles, UnknownEncodingIsReportedByName) {
  // The file has to exist, because the reader reports a failed read before it looks at the
  // encoding.
  std::string path = write("f.txt", "abc");
  settings.set("font_encoding", "koi8-f");
  EXPECT_FALSE(fileread(path, settings, messages).has_value());
  EXPECT_EQ(messages.texts(), std::vector<std::string>{unknown_encoding_message("koi8-f")});
}

TEST_F(CorpusFiles, DirectoryWalkMatchesTypeAndSortsBytewise) {
  write("b.txt", "");
  write("C.TXT", "");
  write("sub/a.txt", "");
  write("notes.text", "");
  write("atxt", "");
  write(".hidden.txt", "");
  write("sub/deeper/z.Txt", "");
  fs::create_directory_symlink(root + "/sub", root + "/link");  // must not be entered
  fs::create_symlink(root + "/b.txt", root + "/alias.txt");      // a link to a file is that file

  auto txt = list_of_files_from_chosen_directory(root, ".txt");
  ASSERT_TRUE(txt.ok()) << txt.error();
  // Byte order puts "." (2E) before "C" (43) before "a" (61), so upper case sorts ahead of lower
  // case.
  const std::vector<std::string> expected = {root + "/.hidden.txt", root + "/C.TXT", root + "/alias.txt",
                                             root + "/b.txt", root + "/sub/a.txt", root + "/sub/deeper/z.Txt"};
  EXPECT_EQ(*txt, expected);

  auto all = list_of_files_from_chosen_directory(root, "ALL");
  ASSERT_TRUE(all.ok());
  // Seven written files plus alias.txt. Entering link would list the two files below sub again and
  // give ten.
  EXPECT_EQ(all->size(), 8u);
  EXPECT_NE(std::find(all->begin(), all->end(), root + "/atxt"), all->end());
  EXPECT_NE(std::find(all->begin(), all->end(), root + "/notes.text"), all->end());
  EXPECT_TRUE(std::is_sorted(all->begin(), all->end()));
}

TEST_F(CorpusFiles, DirectoryWalkOfTheExampleTree) {
  write("b.txt", "");
  write("C.TXT", "");
  write("sub/a.txt", "");
  write("notes.text", "");
  auto txt = list_of_files_from_chosen_directory(root, ".txt");
  ASSERT_TRUE(txt.ok());
  EXPECT_EQ(*txt, (std::vector<std::string>{root + "/C.TXT", root + "/b.txt", root + "/sub/a.txt"}));
}

TEST_F(CorpusFiles, DirectoryErrors) {
  // Serves twice: as a path that is no directory, and as the file that keeps the root from being
  // empty when ".xml" matches nothing.
  std::string file = write("only.html", "");
  auto missing = list_of_files_from_chosen_directory(root + "/caf\xE9", ".txt");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No Directory " + root + "/caf\xC3\xA9!\n");  // shown as ISO-8859-1
  auto not_dir = list_of_files_from_chosen_directory(file, ".txt");
  ASSERT_FALSE(not_dir.ok());
  EXPECT_EQ(not_dir.error(), "No Directory " + file + "!\n");
  auto none = list_of_files_from_chosen_directory(root, ".xml");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "Directory contains no files of type \".xml\" that can be processed.\n");
}

TEST(CorpusDisplayName, NameOrPathDecoded) {
  struct Case {
    std::string path;
    bool full;
    std::string encoding, shown;
  };
  const Case cases[] = {
      {"/data/corpus/a.txt", false, "iso-8859-1", "a.txt"},
      {"/data/corpus/a.txt", true, "iso-8859-1", "/data/corpus/a.txt"},
      {"/d\xE9/caf\xE9.txt", false, "iso-8859-1", "caf\xC3\xA9.txt"},
      {"/d\xC3\xA9/caf\xC3\xA9.txt", true, "utf8", "/d\xC3\xA9/caf\xC3\xA9.txt"},
      {"plain.txt", false, "utf8", "plain.txt"},
      {"/x/caf\xE9", false, "koi8-f", "caf\xC3\xA9"},  // no converter: shown byte by byte
  };
  for (const auto& c : cases) EXPECT_EQ(display_file_name(c.path, c.full, c.encoding), c.shown) << c.path;
}

TEST(CorpusBase64, EncodesWithPadding) {
  // "f" is 66 hex, split into 25 and 32, giving "Zg" and two pads. The last row needs its explicit
  // length because of the NUL, and its FF byte would spread sign bits over the whole group if it
  // were not read as unsigned.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {std::string("\xFF\x00\x10", 3), "/wAQ"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base64_encode(in), out);
}

TEST_F(CorpusFiles, EncodeFileOrSayWhyNot) {
  // Six bytes make two full groups of three, hence eight characters and no padding.
  std::string path = write("icon.gif", "GIF89a");
  auto ok = get_encode_file(path);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, "R0lGODlh");
  auto missing = get_encode_file(root + "/none.gif");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Can't open " + root + "/none.gif. No such file or directory\n");
}

}  // namespace
}  // namespace zindrel
