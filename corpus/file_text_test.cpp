#include "corpus/file_text.h"

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "corpus/corpus.h"

namespace zindrel {
namespace {

// The text is fileread's, with its messages, whether the file is mapped (bytes the decoding
// leaves as they are) or read (bytes to repair or decode, tags to cut, a file that cannot be
// opened, an encoding not known).
TEST(FileText, GivesWhatFilereadGives) {
  test_support::TempDir dir;
  struct Case {
    const char* bytes;
    const char* encoding;
    const char* show_tags;
  };
  const Case cases[] = {
      {"plain <b>ascii</b> text\n", "utf8", "1"},
      {"plain <b>ascii</b> text\n", "utf8", "0"},
      {"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\n", "utf8", "1"},
      {"broken \xff\xc3 bytes", "utf8", "1"},
      {"plain ascii", "iso-8859-1", "1"},
      {"caf\xe9 latin", "iso-8859-1", "1"},
      {"plain ascii", "no-such-encoding", "1"},
  };
  for (std::size_t map_from : {std::size_t{1}, std::size_t{0}}) {
    set_file_mapping_from(map_from);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.encoding) + " '" + c.bytes + "' tags " + c.show_tags);
      Settings settings = default_settings();
      settings.set("font_encoding", c.encoding);
      settings.set("show_file_tags", c.show_tags);
      const std::string path = dir.write("f.txt", c.bytes);
      RecordingMessages read_messages, view_messages;
      const std::optional<std::string> read = fileread(path, settings, read_messages);
      std::optional<FileText> view = fileread_view(path, settings, view_messages);
      ASSERT_EQ(read.has_value(), view.has_value());
      if (read) {
        EXPECT_EQ(view->view(), *read);
        // Moving keeps the text.
        const FileText moved = std::move(*view);
        EXPECT_EQ(moved.view(), *read);
      }
      EXPECT_EQ(view_messages.texts(), read_messages.texts());
    }
    RecordingMessages read_messages, view_messages;
    Settings settings = default_settings();
    EXPECT_FALSE(fileread(dir.path("missing.txt"), settings, read_messages));
    EXPECT_FALSE(fileread_view(dir.path("missing.txt"), settings, view_messages));
    EXPECT_EQ(view_messages.texts(), read_messages.texts());
    EXPECT_FALSE(view_messages.entries.empty());
  }
  set_file_mapping_from(0);
}

// A file is mapped where its bytes are its text, and said to be all ASCII where it is and
// ASCII bytes are their own text; a non-ASCII byte late in the file is still looked at.
TEST(FileText, MappingTellsAsciiText) {
  test_support::TempDir dir;
  struct Case {
    std::string bytes;
    const char* encoding;
    bool mapped;
    bool ascii;
  };
  const std::string long_ascii(70000, 'a');
  const Case cases[] = {
      {"plain ascii\n", "utf8", true, true},
      {"caf\xc3\xa9 \xe6\x97\xa5", "utf8", true, false},
      {long_ascii + "\xc3\xa9", "utf8", true, false},
      {long_ascii + "\xc3", "utf8", false, false},  // cut short: decoding mends it
      {"\xff ascii after", "utf8", false, false},
      {"plain ascii", "iso-8859-1", true, true},
      {long_ascii + "caf\xe9", "iso-8859-1", false, false},
  };
  set_file_mapping_from(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.encoding) + " '" + c.bytes.substr(c.bytes.size() > 20 ? c.bytes.size() - 20 : 0) + "'");
    Settings settings = default_settings();
    settings.set("font_encoding", c.encoding);
    settings.set("show_file_tags", "1");
    const std::string path = dir.write("f.txt", c.bytes);
    const Result<InputFile> file = InputFile::open(path);
    ASSERT_TRUE(file);
    bool ascii = !c.ascii;
    const std::optional<MappedFile> mapped = map_file_text(*file, settings, ascii);
    ASSERT_EQ(mapped.has_value(), c.mapped);
    EXPECT_EQ(ascii, c.ascii);
    RecordingMessages messages;
    if (mapped) {
      EXPECT_EQ(mapped->bytes(), fileread(path, settings, messages).value());
    }
  }
  // Hidden tags are cut while reading: no mapping.
  Settings settings = default_settings();
  settings.set("show_file_tags", "0");
  const Result<InputFile> file = InputFile::open(dir.write("g.txt", "plain ascii"));
  bool ascii = true;
  EXPECT_FALSE(map_file_text(*file, settings, ascii));
  EXPECT_FALSE(ascii);
  set_file_mapping_from(0);
}

}  // namespace
}  // namespace zindrel
