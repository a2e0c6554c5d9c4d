// A regular file's bytes mapped read-only into memory. A large file then costs neither a
// copy nor fresh memory: reading it into a buffer would have the system clear every page of
// the buffer before the bytes are copied in, which takes longer than reading the bytes.
//
// A mapped file that another program shortens while it is mapped would end the process
// (the system signals an access past the new end). While any file is mapped, such an access
// finds zero bytes in place of the lost part instead, and the run goes on with the text as
// it then reads.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zindrel {

class MappedFile {
 public:
  // The file at path (file-system bytes) mapped whole, when it is a regular file of at
  // least min_bytes bytes that opens for reading and can be mapped; otherwise nothing (the
  // caller reads it the ordinary way, which also reports why it cannot).
  static std::optional<MappedFile> open(const std::string& path, std::size_t min_bytes);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_, size_}; }

 private:
  MappedFile(const char* data, std::size_t size, int slot) : data_(data), size_(size), slot_(slot) {}
  void release();

  const char* data_ = nullptr;
  std::size_t size_ = 0;
  int slot_ = -1;  // where the mapping is registered for the guard
};

}  // namespace zindrel
