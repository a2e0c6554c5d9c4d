#include "corpus/file_pieces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "corpus/encoding.h"

namespace zindrel {

namespace {

// Small enough that a thread per core each holding a piece, and its decoded text, stay
// within a few hundred MB; large enough that a piece costs far more to count than to cut.
constexpr std::size_t kDefaultPieceBytes = std::size_t{8} << 20;
std::atomic<std::size_t> piece_size{kDefaultPieceBytes};

// pread of up to n bytes at offset, retried on interruption; -1 on an error.
ssize_t read_at(int fd, char* into, std::size_t n, std::uint64_t offset) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, into + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

// The first offset at or after `at` that follows a cut byte (so the byte before it is one),
// or size when none comes before the end.
std::uint64_t cut_at_or_after(int fd, std::uint64_t at, std::uint64_t size) {
  if (at == 0 || at >= size) return at >= size ? size : 0;
  char block[4096];
  for (std::uint64_t from = at - 1; from < size;) {
    const ssize_t got = read_at(fd, block, sizeof block, from);
    if (got <= 0) return size;
    const void* hit = nullptr;
    for (char c : {' ', '\t', '\n'}) {
      const void* h = std::memchr(block, c, static_cast<std::size_t>(got));
      if (h != nullptr && (hit == nullptr || h < hit)) hit = h;
    }
    if (hit != nullptr) return from + static_cast<std::uint64_t>(static_cast<const char*>(hit) - block) + 1;
    from += static_cast<std::uint64_t>(got);
  }
  return size;
}

}  // namespace

bool is_piece_cut(std::string_view bytes, std::size_t p) {
  if (p == 0 || p >= bytes.size()) return true;
  const char c = bytes[p - 1];
  return c == ' ' || c == '\t' || c == '\n';
}

std::size_t file_piece_bytes() { return piece_size.load(); }
void set_file_piece_bytes(std::size_t bytes) { piece_size.store(bytes ? bytes : kDefaultPieceBytes); }

bool reads_in_pieces(const Settings& settings, const TokenClass& cls) {
  if (settings.number("show_file_tags") == 0) return false;
  if (!ascii_is_byte_transparent(settings.get("font_encoding"))) return false;
  for (char c : {' ', '\t', '\n'})
    if (cls.contains(static_cast<char32_t>(c))) return false;
  return true;
}

std::vector<FilePiece> cut_file_into_pieces(const std::string& path, std::size_t piece_bytes) {
  // Most corpus files are small: one look at the size settles those, without opening them.
  struct stat named {};
  if (piece_bytes == 0 || ::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) ||
      static_cast<std::uint64_t>(named.st_size) <= piece_bytes)
    return {};
  const Result<InputFile> file = InputFile::open(path);
  if (!file) return {};
  return cut_file_into_pieces(*file, piece_bytes);
}

std::vector<FilePiece> cut_file_into_pieces(const InputFile& file, std::size_t piece_bytes) {
  std::vector<FilePiece> pieces;
  const auto size = static_cast<std::uint64_t>(file.size());
  if (piece_bytes == 0 || size <= piece_bytes) return pieces;
  std::uint64_t begin = 0;
  while (begin < size) {
    // Each cut is found from where the plain division would put it, so that a cut does
    // not depend on the cuts before it.
    const std::uint64_t aim = (begin / piece_bytes + 1) * piece_bytes;
    const std::uint64_t end = cut_at_or_after(file.fd(), aim, size);
    pieces.push_back({begin, end});
    begin = end;
  }
  return pieces;
}

Status read_file_piece(const std::string& path, const FilePiece& piece, std::string& bytes) {
  const Result<InputFile> file = InputFile::open(path);
  if (!file) return Error{file.error()};
  return read_file_piece(*file, piece, bytes);
}

Status read_file_piece(const InputFile& file, const FilePiece& piece, std::string& bytes) {
  bytes.resize(static_cast<std::size_t>(piece.end - piece.begin));
  const ssize_t got = read_at(file.fd(), bytes.data(), bytes.size(), piece.begin);
  if (got < 0) return Error{std::strerror(errno)};
  bytes.resize(static_cast<std::size_t>(got));
  return {};
}

std::string piece_text(std::string raw, const Settings& settings) {
  auto text = decode_owned_string_to_utf(std::move(raw), settings.get("font_encoding"));
  return text ? std::move(text).value() : std::string();
}

}  // namespace zindrel
