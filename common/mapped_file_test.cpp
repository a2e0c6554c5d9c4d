#include "common/mapped_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "common/test_support.h"

namespace zindrel {
namespace {

TEST(MappedFile, MapsOpenFilesLargeEnough) {
  test_support::TempDir dir;
  const std::string text = "The boats came into the harbour at dawn.\n";
  const std::string path = dir.write("a.txt", text);
  Result<InputFile> file = InputFile::open(path);
  ASSERT_TRUE(file);
  auto mapped = MappedFile::map(*file, 1);
  ASSERT_TRUE(mapped);
  EXPECT_EQ(mapped->bytes(), text);
  // Moving hands the mapping on; the moved-from one holds nothing.
  MappedFile moved = std::move(*mapped);
  EXPECT_EQ(moved.bytes(), text);
  EXPECT_TRUE(mapped->bytes().empty());
  // The mapping outlives the open file.
  { const InputFile closed = std::move(*file); }
  EXPECT_EQ(moved.bytes(), text);

  EXPECT_FALSE(MappedFile::map(InputFile::open(path).value(), text.size() + 1));  // smaller than asked
  EXPECT_FALSE(MappedFile::map(InputFile::open(dir.write("empty.txt", "")).value(), 0));
}

// Another program shortens the file while it is mapped: the bytes past its new end read
// as zeros instead of ending the process, and those before it stay as they were.
TEST(MappedFile, FileShortenedWhileMappedReadsZerosPastItsEnd) {
  test_support::TempDir dir;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::string text(5 * page, 'a');
  const std::string path = dir.write("long.txt", text);
  auto mapped = MappedFile::map(InputFile::open(path).value(), 1);
  ASSERT_TRUE(mapped);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(page + 10)), 0);
  const std::string_view bytes = mapped->bytes();
  ASSERT_EQ(bytes.size(), text.size());
  std::size_t as = 0, zeros = 0;
  for (char c : bytes) {
    as += c == 'a';
    zeros += c == '\0';
  }
  EXPECT_EQ(as, page + 10);
  EXPECT_EQ(zeros, text.size() - page - 10);
}

}  // namespace
}  // namespace zindrel
