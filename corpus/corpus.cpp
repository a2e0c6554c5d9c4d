#include "corpus/corpus.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "common/file_io.h"
#include "corpus/encoding.h"
#include "corpus/text.h"

namespace zindrel {

namespace {

// A name for messages even when the encoding cannot be converted: one character per byte.
std::string shown_name(std::string_view bytes, std::string_view encoding) {
  if (auto decoded = decode_string_to_utf(bytes, encoding)) return visible_text(*decoded);
  return visible_text(decode_string_to_utf(bytes, "iso-8859-1").value());
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

bool ends_with_ignoring_case(std::string_view path, std::string_view suffix) {
  if (suffix.size() > path.size()) return false;
  std::string_view tail = path.substr(path.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (ascii_lower(tail[i]) != ascii_lower(suffix[i])) return false;
  return true;
}

// Depth-first walk with lstat, so a symbolic link to a directory is never entered; a link to
// a regular file counts as that file. A subdirectory that cannot be read is passed over
// rather than losing everything else the walk found.
void walk(const std::string& dir, std::string_view type, bool all, std::vector<std::string>& found) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  std::vector<std::string> subdirs;
  while (dirent* entry = ::readdir(d)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string path = dir + "/" + name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      subdirs.push_back(std::move(path));
      continue;
    }
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;
    if (all || ends_with_ignoring_case(path, type)) found.push_back(std::move(path));
  }
  ::closedir(d);
  for (const auto& sub : subdirs) walk(sub, type, all, found);
}

}  // namespace

std::string remove_tags(std::string_view bytes, std::string_view start_tag, std::string_view end_tag) {
  // With an empty tag string every position would start or end a tag; remove nothing.
  if (start_tag.empty() || end_tag.empty()) return std::string(bytes);
  std::array<bool, 256> in_end{};
  for (char c : end_tag) in_end[static_cast<unsigned char>(c)] = true;

  std::string out;
  out.reserve(bytes.size());
  std::size_t copied = 0;  // bytes before this are in out or removed
  std::size_t search = 0;  // where the next start tag is looked for
  // The first end-tag character at or after a position only moves forward with it, so it is
  // kept between attempts: a text full of unclosed start tags stays linear.
  std::size_t stop = 0;
  bool stop_known = false;
  while (search < bytes.size()) {
    std::size_t start = bytes.find(start_tag, search);
    if (start == std::string_view::npos) break;
    std::size_t content = start + start_tag.size();
    if (!stop_known || stop < content) {
      stop = content;
      while (stop < bytes.size() && !in_end[static_cast<unsigned char>(bytes[stop])]) ++stop;
      stop_known = true;
    }
    if (bytes.substr(stop).starts_with(end_tag)) {
      out.append(bytes.substr(copied, start - copied));
      copied = stop + end_tag.size();
      search = copied;
      stop_known = false;
    } else {
      search = start + 1;
    }
  }
  out.append(bytes.substr(copied));
  return out;
}

namespace {

// fileread; with all_ascii, where ASCII bytes are their own text, each piece is looked at as
// it is read, while the cache holds it, and text that is all ASCII needs no other look
// before it is used, and no decoding.
std::optional<std::string> read_text(const std::string& path, const Result<InputFile>& opened,
                                     const Settings& settings, Messages& messages, std::string&& buffer,
                                     bool* all_ascii) {
  const std::string& encoding = settings.get("font_encoding");
  std::string bytes = std::move(buffer);
  const bool looked_at = all_ascii != nullptr && ascii_is_its_own_text(encoding);
  bool ascii = looked_at;
  if (all_ascii != nullptr) *all_ascii = false;
  const auto read = [&] {
    if (!looked_at) return opened->read_whole_into(bytes);
    return opened->read_whole_into(bytes, [&ascii](std::string_view piece) {
      if (ascii) ascii = ascii_run_end(piece, 0) == piece.size();
    });
  };
  if (!opened || !read()) {
    messages.warning(cannot_open_message(path, encoding));
    return std::nullopt;
  }
  if (!encoding_available(encoding)) {
    messages.warning(unknown_encoding_message(encoding));
    return std::nullopt;
  }
  if (ascii) {
    *all_ascii = true;
    if (settings.number("show_file_tags") != 0) return bytes;
  }
  return file_text(std::move(bytes), settings);
}

}  // namespace

std::optional<std::string> fileread(const std::string& path, const Settings& settings, Messages& messages) {
  return fileread(path, settings, messages, std::string());
}

std::optional<std::string> fileread(const std::string& path, const Settings& settings, Messages& messages,
                                    std::string&& buffer) {
  return fileread(path, InputFile::open(path), settings, messages, std::move(buffer));
}

std::optional<std::string> fileread(const std::string& path, const Result<InputFile>& opened,
                                    const Settings& settings, Messages& messages, std::string&& buffer) {
  return read_text(path, opened, settings, messages, std::move(buffer), nullptr);
}

std::optional<std::string> fileread(const std::string& path, const Settings& settings, Messages& messages,
                                    std::string&& buffer, bool& all_ascii) {
  return read_text(path, InputFile::open(path), settings, messages, std::move(buffer), &all_ascii);
}

std::optional<std::string> fileread(const std::string& path, const Result<InputFile>& opened,
                                    const Settings& settings, Messages& messages, std::string&& buffer,
                                    bool& all_ascii) {
  return read_text(path, opened, settings, messages, std::move(buffer), &all_ascii);
}

std::string file_text(std::string raw, const Settings& settings) {
  const std::string& encoding = settings.get("font_encoding");
  const bool hide_tags = settings.number("show_file_tags") == 0;
  const std::string& start_tag = settings.get("start_file_tag");
  const std::string& end_tag = settings.get("end_file_tag");
  if (hide_tags) {
    // Tags are cut from the raw bytes where a tag byte can only ever be that character.
    // In UTF-16, the 7-bit JIS forms or JOHAB the same byte also occurs inside other
    // characters, and cutting there would garble the text, so there the tags are cut from
    // the decoded text instead; for ASCII tags in the other encodings both give the same.
    auto start_bytes = encode_string_to_whatever(start_tag, encoding);
    auto end_bytes = encode_string_to_whatever(end_tag, encoding);
    bool on_bytes = ascii_is_byte_transparent(encoding) && start_bytes && end_bytes &&
                    decode_string_to_utf(*start_bytes, encoding).value() == start_tag &&
                    decode_string_to_utf(*end_bytes, encoding).value() == end_tag;
    if (on_bytes) {
      raw = remove_tags(raw, *start_bytes, *end_bytes);
      return decode_owned_string_to_utf(std::move(raw), encoding).value();
    }
    return remove_tags(decode_owned_string_to_utf(std::move(raw), encoding).value(), start_tag, end_tag);
  }
  return decode_owned_string_to_utf(std::move(raw), encoding).value();
}

Result<std::vector<std::string>> list_of_files_from_chosen_directory(const std::string& directory,
                                                                     std::string_view type) {
  // The chosen directory arrives as ISO-8859-1 bytes, so that is how it is shown.
  std::string shown = visible_text(decode_string_to_utf(directory, "iso-8859-1").value());
  struct stat st {};
  DIR* probe = nullptr;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (probe = ::opendir(directory.c_str())) == nullptr)
    return Error{"No Directory " + shown + "!\n"};
  ::closedir(probe);

  std::vector<std::string> found;
  walk(directory, type, type == "ALL", found);
  if (found.empty())
    return Error{"Directory contains no files of type \"" + std::string(type) + "\" that can be processed.\n"};
  std::sort(found.begin(), found.end());
  return found;
}

std::string display_file_name(const std::string& path, bool show_full_path, std::string_view encoding) {
  std::string_view shown = path;
  if (!show_full_path) {
    std::size_t slash = shown.rfind('/');
    if (slash != std::string_view::npos) shown = shown.substr(slash + 1);
  }
  return shown_name(shown, encoding);
}

std::string shown_path(const std::string& path, std::string_view encoding) { return shown_name(path, encoding); }

std::string cannot_open_message(const std::string& path, std::string_view encoding) {
  return "Cannot open file " + shown_name(path, encoding) + "\n";
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16) |
                      (std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                      static_cast<unsigned char>(bytes[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
  }
  std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = std::uint32_t(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= std::uint32_t(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

Result<std::string> get_encode_file(const std::string& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return Error{"Can't open " + visible_text(path) + ". " + bytes.error() + "\n"};
  return base64_encode(*bytes);
}

}  // namespace zindrel
