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

}  // namespace
}  // namespace zindrel
