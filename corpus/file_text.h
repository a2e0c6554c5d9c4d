// A corpus file's text as fileread gives it, held as cheaply as it can be: a file of a
// megabyte or more whose bytes the decoding leaves as they are (valid UTF-8 read as utf8,
// ASCII read as Latin-1 or ASCII, and no tags to cut) is mapped instead of read
// (common/mapped_file.h), so a large file costs neither a copy nor fresh memory; any other
// file is read by fileread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/mapped_file.h"
#include "common/messages.h"
#include "settings/settings.h"

namespace zindrel {

class FileText {
 public:
  explicit FileText(std::string text) : owned_(std::move(text)), view_(owned_) {}
  explicit FileText(MappedFile mapped) : mapped_(std::move(mapped)), view_(mapped_->bytes()) {}
  FileText(FileText&& other) noexcept;
  FileText& operator=(FileText&&) = delete;

  std::string_view view() const { return view_; }

 private:
  std::string owned_;
  std::optional<MappedFile> mapped_;
  std::string_view view_;
};

// The text fileread would give, with its messages, or nothing where fileread gives nothing;
// the file is opened once, whether it is then mapped or read.
std::optional<FileText> fileread_view(const std::string& path, const Settings& settings, Messages& messages);

// The open file mapped, when it is large enough and its bytes are the text fileread would
// give; otherwise nothing (the caller reads it, fileread with the same open file).
std::optional<MappedFile> map_file_text(const InputFile& file, const Settings& settings);
// The same, telling whether the text is all ASCII where ASCII bytes are their own text:
// all_ascii is then true, and otherwise false, which says nothing.
std::optional<MappedFile> map_file_text(const InputFile& file, const Settings& settings, bool& all_ascii);

// Bytes [begin, end) of the open file mapped, on the same terms: the file is large enough
// to be mapped and those bytes are the text that decoding gives of them (for a stretch cut
// after a blank, tab or line feed, the part of the file's text it covers).
std::optional<MappedFile> map_file_text_range(const InputFile& file, std::uint64_t begin, std::uint64_t end,
                                              const Settings& settings);

// Files of at least this many bytes are mapped when they can be; tests lower it to map
// small files, 0 restores the default.
void set_file_mapping_from(std::size_t bytes);

}  // namespace zindrel
