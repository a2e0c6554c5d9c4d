// Whole-file reading and safe writing. Paths are file-system bytes.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zindrel {

// A regular file open for reading, with the size it had when it was opened: the one lookup
// of its path and the one look at what it is serve every later choice (read it whole, map
// it, cut it into pieces). Only regular files open: a FIFO would block and a device such as
// /dev/zero never ends, so any other kind of file gives an error without a byte being read.
class InputFile {
 public:
  // The error is the system's error text (strerror); a directory gives that of EISDIR and
  // any other file that is not regular "Not a regular file".
  static Result<InputFile> open(const std::string& path);

  InputFile(InputFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  InputFile& operator=(InputFile&&) = delete;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  int fd() const { return fd_; }
  // The size when opened (0 for a file such as those under /proc, which still has bytes).
  std::size_t size() const { return size_; }

  // The whole file from its start into data, whose room is used again; a file that has
  // grown since it was opened is read to its new end. The error is the system's error text.
  Status read_whole_into(std::string& data) const;
  // The same, handing each stretch of bytes to seen(bytes) as soon as it is read, while it
  // is still in the cache (in order; together they are the whole file).
  Status read_whole_into(std::string& data, const std::function<void(std::string_view)>& seen) const;

 private:
  InputFile(int fd, std::size_t size) : fd_(fd), size_(size) {}

  int fd_ = -1;
  std::size_t size_ = 0;
};

// The whole file as bytes; the errors are InputFile's.
Result<std::string> read_whole_file(const std::string& path);
// The same into data, whose room is used again: a run that reads file after file into one
// buffer neither maps nor faults in fresh memory for each (which, with threads, also costs
// every core a flush of its address cache when the memory is given back).
Status read_whole_file_into(const std::string& path, std::string& data);

// Writes one file as a whole, so that a failure (disk full, no permission) never leaves a
// half-written file in place of the old one.
//
// Where the bytes go: through symbolic links to the file they lead to (the link stays). A
// regular file is written to a temporary file beside it that is renamed over it at
// commit, keeping its mode (and its owner where the system allows). A regular file with
// other hard links is replaced in place at commit, so that every name sees the new
// content; the bytes are written to the temporary file first, so a full disk is found
// before the file is touched. A FIFO, device or other file that is not regular is written
// directly. Errors are the system's error text.
class FileWriter {
 public:
  // Fails when the file cannot be created or opened (the "couldn't open" case).
  static Result<FileWriter> open(const std::string& path);

  FileWriter(FileWriter&& other) noexcept;
  FileWriter& operator=(FileWriter&&) = delete;
  FileWriter(const FileWriter&) = delete;
  // Without a commit the temporary file is removed and the old file stays as it was.
  ~FileWriter();

  Status write(std::string_view bytes);
  // Flushes and puts the file in place. After a failure nothing has changed.
  Status commit();

  // The file the bytes go to, after the symbolic links (for messages).
  const std::string& target() const { return target_; }
  // The temporary file the bytes go to until commit; empty when they go to the file directly.
  const std::string& temporary() const { return temp_; }

 private:
  FileWriter() = default;
  void discard();

  std::string target_;
  std::string temp_;      // empty when writing directly
  int fd_ = -1;
  bool in_place_ = false;  // hard-linked: copied into the target at commit
  bool failed_ = false;
};

// FileWriter::open, write and commit in one call.
Status write_file_atomically(const std::string& path, std::string_view bytes);

// Test seam standing for the file system: while one lives, writing files fails as a
// directory without write permission would (at opening) or as a full disk would (once
// the given number of bytes has been written). It binds root too, which file permissions
// do not.
class ScopedWriteFault {
 public:
  static ScopedWriteFault at_open(int error);
  static ScopedWriteFault after_bytes(std::size_t bytes, int error);
  ~ScopedWriteFault();
  ScopedWriteFault(const ScopedWriteFault&) = delete;
  ScopedWriteFault& operator=(const ScopedWriteFault&) = delete;

 private:
  ScopedWriteFault() = default;
};

}  // namespace zindrel
