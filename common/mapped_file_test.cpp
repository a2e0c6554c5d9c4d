#include "common/mapped_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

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

// Stretches that start and end inside pages, on a page's edge, at the file's start and
// end: each maps as exactly its bytes, alone or with others of the same file mapped.
TEST(MappedFile, MapsAStretchOfTheFileAsItsBytes) {
  test_support::TempDir dir;
  const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::string text;
  for (std::size_t i = 0; text.size() < 3 * page + 123; ++i) text += std::to_string(i) + (i % 7 ? " " : "\n");
  const std::string path = dir.write("long.txt", text);
  const InputFile file = InputFile::open(path).value();
  const std::uint64_t n = text.size();
  const std::pair<std::uint64_t, std::uint64_t> ranges[] = {
      {0, n}, {0, 1}, {1, n}, {n - 1, n}, {page - 1, page + 1}, {page, 2 * page}, {page + 5, 3 * page - 7},
      {2 * page + 17, n}, {page, page + 1}};
  std::vector<MappedFile> held;
  for (const auto& [begin, end] : ranges) {
    auto mapped = MappedFile::map_range(file, begin, end);
    ASSERT_TRUE(mapped) << begin << " " << end;
    EXPECT_EQ(mapped->bytes(), std::string_view(text).substr(begin, end - begin)) << begin << " " << end;
    held.push_back(std::move(*mapped));
    EXPECT_EQ(held.back().bytes(), std::string_view(text).substr(begin, end - begin)) << begin << " " << end;
  }
  for (std::size_t k = 0; k < held.size(); ++k)
    EXPECT_EQ(held[k].bytes(), std::string_view(text).substr(ranges[k].first, ranges[k].second - ranges[k].first));
  // Nothing for an empty stretch or one past the end.
  for (const auto& [begin, end] : {std::pair<std::uint64_t, std::uint64_t>{5, 5}, {7, 3}, {0, n + 1}, {n, n + 4}})
    EXPECT_FALSE(MappedFile::map_range(file, begin, end)) << begin << " " << end;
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
