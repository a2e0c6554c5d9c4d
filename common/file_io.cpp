#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace zindrel {

namespace {

// The fault a test put in place, if any.
struct Fault {
  bool at_open = false;
  std::size_t after_bytes = 0;
  int error = 0;
};
std::optional<Fault> injected;
std::size_t injected_written = 0;

Error system_error(int err) { return Error{std::strerror(err)}; }

// write(2) of all bytes, retried on interruption.
Status write_all(int fd, std::string_view bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    std::size_t chunk = bytes.size() - written;
    if (injected && !injected->at_open) {
      if (injected_written >= injected->after_bytes) return system_error(injected->error);
      chunk = std::min(chunk, injected->after_bytes - injected_written);
    }
    ssize_t n = ::write(fd, bytes.data() + written, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_error(errno);
    }
    written += static_cast<std::size_t>(n);
    if (injected) injected_written += static_cast<std::size_t>(n);
  }
  return {};
}

// The path a write to path reaches: symbolic links are followed, the way open(2) would,
// to the file they name, which need not exist yet.
Result<std::string> follow_links(std::string path) {
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    if (hops == 40) return system_error(ELOOP);
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return system_error(errno);
    target.resize(static_cast<std::size_t>(n));
    if (!target.empty() && target.front() != '/') {
      std::size_t slash = path.rfind('/');
      if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
    }
    path = std::move(target);
  }
}

}  // namespace

Result<std::string> read_whole_file(const std::string& path) {
  std::string data;
  if (Status s = read_whole_file_into(path, data); !s) return Error{s.error()};
  return data;
}

Status read_whole_file_into(const std::string& path, std::string& data) {
  Result<InputFile> file = InputFile::open(path);
  if (!file) return Error{file.error()};
  return file->read_whole_into(data);
}

Result<InputFile> InputFile::open(const std::string& path) {
  // O_NONBLOCK keeps opening a FIFO from waiting for a writer; it changes nothing for a
  // regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return system_error(errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return system_error(err);
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
    return Error{"Not a regular file"};
  }
  return InputFile(fd, static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0));
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

Status InputFile::read_whole_into(std::string& data) const { return read_whole_into(data, nullptr); }

Status InputFile::read_whole_into(std::string& data, const std::function<void(std::string_view)>& seen) const {
  // The bytes go straight into data, sized for the file as it was opened and one byte more
  // (room that data already had is not cleared again). A regular file gives every byte a
  // read asks for up to its end, so one read that stops exactly at the size says the file
  // ends there; one that fills the extra byte says it has grown, and it is read on to its
  // end, as is one that stops short of the size. With seen the reads ask for 256 KB at a
  // time, which the cache still holds when seen looks at them.
  constexpr std::size_t kSeenPiece = std::size_t{256} << 10;
  data.resize(size_ + 1);
  std::size_t got = 0;
  for (;;) {
    if (got == data.size()) data.resize(got + std::max<std::size_t>(got, 1 << 16));
    std::size_t want = data.size() - got;
    if (seen && want > kSeenPiece) want = kSeenPiece;
    const ssize_t n = ::pread(fd_, data.data() + got, want, static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      data.clear();
      return system_error(err);
    }
    if (n == 0) break;
    if (seen) seen(std::string_view(data.data() + got, static_cast<std::size_t>(n)));
    got += static_cast<std::size_t>(n);
    if (got == size_ && static_cast<std::size_t>(n) < want) break;
  }
  data.resize(got);
  return {};
}

Result<FileWriter> FileWriter::open(const std::string& path) {
  if (injected && injected->at_open) return system_error(injected->error);
  auto target = follow_links(path);
  if (!target) return Error{target.error()};
  FileWriter writer;
  writer.target_ = std::move(*target);
  struct stat st {};
  const bool exists = ::stat(writer.target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO, a terminal, a device: the bytes go to it as they come.
    writer.fd_ = ::open(writer.target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (writer.fd_ < 0) return system_error(errno);
    return writer;
  }
  writer.temp_ = writer.target_ + ".zindrel-tmp-XXXXXX";
  writer.fd_ = ::mkstemp(writer.temp_.data());
  if (writer.fd_ < 0) {
    writer.temp_.clear();
    return system_error(errno);
  }
  ::fcntl(writer.fd_, F_SETFD, FD_CLOEXEC);
  if (exists) {
    // Keep what the old file had; another owner can only be kept by root.
    const bool owner_kept = ::fchown(writer.fd_, st.st_uid, st.st_gid) == 0;
    ::fchmod(writer.fd_, st.st_mode & (owner_kept ? 07777 : 0777));
    writer.in_place_ = st.st_nlink > 1;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(writer.fd_, 0666 & ~mask);
  }
  return writer;
}

FileWriter::FileWriter(FileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temp_(std::move(other.temp_)),
      fd_(other.fd_),
      in_place_(other.in_place_),
      failed_(other.failed_) {
  other.fd_ = -1;
  other.temp_.clear();
}

FileWriter::~FileWriter() { discard(); }

void FileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

Status FileWriter::write(std::string_view bytes) {
  if (fd_ < 0 || failed_) return system_error(EBADF);
  Status status = write_all(fd_, bytes);
  if (!status) failed_ = true;
  return status;
}

Status FileWriter::commit() {
  if (fd_ < 0 || failed_) return system_error(EBADF);
  auto fail = [&](int err) -> Status {
    discard();
    return system_error(err);
  };
  if (temp_.empty()) {
    // Written directly; fsync means nothing for a FIFO or a terminal.
    int rc = ::close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) return system_error(errno);
    return {};
  }
  if (::fsync(fd_) != 0) return fail(errno);
  if (in_place_) {
    // Every name of the file keeps seeing it: its own content is replaced from the
    // temporary file, with room for the new size taken first so that a full disk stops
    // the copy before the old content is touched.
    const off_t size = ::lseek(fd_, 0, SEEK_END);
    int target = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    if (size < 0 || target < 0) return fail(errno);
    if (size > 0 && ::posix_fallocate(target, 0, size) == ENOSPC) {
      ::close(target);
      return fail(ENOSPC);
    }
    char buffer[1 << 16];
    off_t offset = 0;
    while (offset < size) {
      ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int err = n < 0 ? errno : EIO;
        ::close(target);
        return fail(err);
      }
      std::size_t done = 0;
      while (done < static_cast<std::size_t>(n)) {
        ssize_t w = ::pwrite(target, buffer + done, static_cast<std::size_t>(n) - done, offset);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
          int err = errno;
          ::close(target);
          return fail(err);
        }
        done += static_cast<std::size_t>(w);
        offset += w;
      }
    }
    if (::ftruncate(target, size) != 0 || ::fsync(target) != 0) {
      int err = errno;
      ::close(target);
      return fail(err);
    }
    if (::close(target) != 0) return fail(errno);
    discard();
    return {};
  }
  int rc = ::close(fd_);
  fd_ = -1;
  if (rc != 0) return fail(errno);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return fail(errno);
  temp_.clear();
  return {};
}

Status write_file_atomically(const std::string& path, std::string_view bytes) {
  auto writer = FileWriter::open(path);
  if (!writer) return Error{writer.error()};
  if (Status s = writer->write(bytes); !s) return s;
  return writer->commit();
}

ScopedWriteFault ScopedWriteFault::at_open(int error) {
  injected = Fault{true, 0, error};
  return ScopedWriteFault();
}

ScopedWriteFault ScopedWriteFault::after_bytes(std::size_t bytes, int error) {
  injected = Fault{false, bytes, error};
  injected_written = 0;
  return ScopedWriteFault();
}

ScopedWriteFault::~ScopedWriteFault() { injected.reset(); }

}  // namespace zindrel
