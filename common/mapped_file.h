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
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/file_io.h"

namespace zindrel {

class MappedFile {
 public:
  // The open file mapped whole, when it had at least min_bytes bytes (and at least one)
  // when it was opened and can be mapped; otherwise nothing (the caller reads it the
  // ordinary way).
  static std::optional<MappedFile> map(const InputFile& file, std::size_t min_bytes);
  // Bytes [begin, end) of the open file, mapped from the page that holds begin (so the
  // pieces of one file can be counted side by side without a copy); nothing for an empty
  // stretch, one past the size the file had when it was opened, or a failed mapping.
  static std::optional<MappedFile> map_range(const InputFile& file, std::uint64_t begin, std::uint64_t end);

  MappedFile(MappedFile&& other) noexcept;
  MappedFile& operator=(MappedFile&& other) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view bytes() const { return {data_ + skip_, size_ - skip_}; }

 private:
  MappedFile(const char* data, std::size_t size, std::size_t skip, int slot)
      : data_(data), size_(size), skip_(skip), slot_(slot) {}
  void release();

  const char* data_ = nullptr;  // the mapping: from a page's start
  std::size_t size_ = 0;
  std::size_t skip_ = 0;        // the bytes of the first page before the ones asked for
  int slot_ = -1;               // where the mapping is registered for the guard
};

}  // namespace zindrel
