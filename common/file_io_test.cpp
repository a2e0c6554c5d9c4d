#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/test_support.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;
using test_support::slurp;

class FileIoTest : public testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }
  std::string write(const std::string& name, const std::string& bytes) { return dir_.write(name, bytes); }
  // Every name in the directory: a temporary file left behind shows up here.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_.root())) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static mode_t mode_of(const std::string& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
  }
  test_support::TempDir dir_;
};

// A symbolic link is written through: its target gets the bytes and keeps its mode, the
// link stays a link. Relative links, chains and a link to a file not yet made work alike.
TEST_F(FileIoTest, SymbolicLinksAreWrittenThrough) {
  const std::string target = write("real.txt", "old");
  ::chmod(target.c_str(), 0640);
  fs::create_symlink("real.txt", path("link"));
  fs::create_symlink(path("link"), path("chain"));
  for (const char* name : {"link", "chain"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(write_file_atomically(path(name), std::string("new via ") + name));
    EXPECT_TRUE(fs::is_symlink(path(name)));
    EXPECT_EQ(slurp(target), std::string("new via ") + name);
    EXPECT_EQ(mode_of(target), 0640u);
  }
  fs::create_symlink("later.txt", path("dangling"));
  ASSERT_TRUE(write_file_atomically(path("dangling"), "made"));
  EXPECT_TRUE(fs::is_symlink(path("dangling")));
  EXPECT_EQ(slurp(path("later.txt")), "made");
  EXPECT_EQ(names(), (std::vector<std::string>{"chain", "dangling", "later.txt", "link", "real.txt"}));

  fs::create_symlink("loop_b", path("loop_a"));
  fs::create_symlink("loop_a", path("loop_b"));
  Status looped = write_file_atomically(path("loop_a"), "x");
  ASSERT_FALSE(looped);
  EXPECT_EQ(looped.error(), std::strerror(ELOOP));
}

// Every name of a hard-linked file sees the new content; the file stays one file.
TEST_F(FileIoTest, HardLinksKeepSharingTheFile) {
  const std::string first = write("first.txt", "old content");
  fs::create_hard_link(first, path("second.txt"));
  ASSERT_TRUE(write_file_atomically(first, "new"));
  EXPECT_EQ(slurp(first), "new");
  EXPECT_EQ(slurp(path("second.txt")), "new");
  EXPECT_EQ(fs::hard_link_count(first), 2u);
  EXPECT_TRUE(fs::equivalent(first, path("second.txt")));

  // A full disk found while the bytes are written leaves both names as they were.
  {
    auto full = ScopedWriteFault::after_bytes(2, ENOSPC);
    Status failed = write_file_atomically(first, "longer content");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), std::strerror(ENOSPC));
  }
  EXPECT_EQ(slurp(path("second.txt")), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"first.txt", "second.txt"}));
}

// A FIFO or a device is written directly and stays what it is.
TEST_F(FileIoTest, FifosAndDevicesAreWrittenDirectly) {
  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = slurp(fifo); });
  ASSERT_TRUE(write_file_atomically(fifo, "through the pipe"));
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(fifo));

  ASSERT_TRUE(write_file_atomically("/dev/null", "gone"));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
  Status full = write_file_atomically("/dev/full", "no room");
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), std::strerror(ENOSPC));
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// Failures leave the old file and no temporary file behind; opening and writing fail
// apart, so callers can tell "cannot be created" from what went wrong later.
TEST_F(FileIoTest, FailuresLeaveTheOldFile) {
  const std::string file = write("kept.txt", "old");
  {
    auto denied = ScopedWriteFault::at_open(EACCES);
    auto writer = FileWriter::open(file);
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error(), std::strerror(EACCES));
  }
  {
    auto full = ScopedWriteFault::after_bytes(1000, ENOSPC);
    auto writer = FileWriter::open(file);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->write(std::string(600, 'a')));
    Status second = writer->write(std::string(600, 'b'));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), std::strerror(ENOSPC));
    EXPECT_FALSE(writer->commit());
  }
  {
    // A writer given up before its commit changes nothing either.
    auto writer = FileWriter::open(file);
    ASSERT_TRUE(writer);
    EXPECT_TRUE(writer->write("never committed"));
  }
  EXPECT_EQ(slurp(file), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"kept.txt"});
  EXPECT_FALSE(write_file_atomically(path("no/such/dir/f.txt"), "x"));
  EXPECT_FALSE(write_file_atomically(dir_.root(), "x"));
}

// Only regular files are read: a FIFO with no writer and an endless device give an error
// at once instead of blocking or filling the memory.
TEST_F(FileIoTest, ReadingTakesRegularFilesOnly) {
  const std::string fifo = path("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    auto read = read_whole_file(p);
    ASSERT_FALSE(read) << p;
    EXPECT_EQ(read.error(), "Not a regular file") << p;
  }
  EXPECT_EQ(read_whole_file(dir_.root()).error(), std::strerror(EISDIR));
  EXPECT_EQ(read_whole_file(path("absent")).error(), std::strerror(ENOENT));
  EXPECT_EQ(read_whole_file(write("a.txt", "bytes")).value(), "bytes");
}

// The size an open file had is where its reading ends only when the file still ends there:
// one grown since is read to its new end, one shortened to its new one, and one that tells
// no size (as under /proc) is read to its end as well. The buffer's old bytes never remain.
// Read piece by piece for a look at each piece, the pieces are the whole file in order,
// also where the size it had falls on the end of a piece.
TEST_F(FileIoTest, ReadingFindsTheEndWhereverTheFileNowHasIt) {
  struct Case {
    const char* what;
    std::string bytes;
    off_t cut_to;          // -1: not shortened
    std::string appended;  // after opening
  };
  const std::string block(70000, 'b');
  const Case cases[] = {
      {"as opened", "some bytes\n", -1, ""},
      {"empty", "", -1, ""},
      {"grown by a byte", "some bytes\n", -1, "x"},
      {"grown far beyond its size", "ab", -1, block + block},
      {"empty, then grown", "", -1, block},
      {"shortened", "some bytes\n", 4, ""},
      {"pieces as opened", std::string(600000, 'p'), -1, ""},
      {"a piece long, then grown by a byte", std::string(256 << 10, 'p'), -1, "x"},
      {"two pieces long, then grown", std::string(512 << 10, 'p'), -1, block},
  };
  for (const bool looked_at : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(looked_at ? "looked at piece by piece" : "read at once");
      const std::string p = write("f.txt", c.bytes);
      Result<InputFile> file = InputFile::open(p);
      ASSERT_TRUE(file) << c.what;
      EXPECT_EQ(file->size(), c.bytes.size()) << c.what;
      if (c.cut_to >= 0) {
        ASSERT_EQ(::truncate(p.c_str(), c.cut_to), 0);
      }
      if (!c.appended.empty()) {
        const int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(::write(fd, c.appended.data(), c.appended.size()), static_cast<ssize_t>(c.appended.size()));
        ::close(fd);
      }
      std::string data(200000, 'o');  // the room of a longer text read before
      std::string pieces;
      const Status read = looked_at ? file->read_whole_into(data, [&](std::string_view piece) { pieces += piece; })
                                    : file->read_whole_into(data);
      ASSERT_TRUE(read) << c.what;
      if (looked_at) {
        EXPECT_EQ(pieces, data) << c.what;
      }
      EXPECT_EQ(data, slurp(p)) << c.what;
    }
  }
  std::string status;
  ASSERT_TRUE(read_whole_file_into("/proc/self/status", status));
  EXPECT_EQ(InputFile::open("/proc/self/status").value().size(), 0u);
  EXPECT_NE(status.find("\nPid:"), std::string::npos);
}

}  // namespace
}  // namespace zindrel
