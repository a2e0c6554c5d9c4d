#include "corpus/file_text.h"

#include "corpus/corpus.h"
#include "corpus/encoding.h"
#include "corpus/text.h"

namespace zindrel {

namespace {

// Below a megabyte, reading into memory that the allocator hands out again costs less than
// mapping, faulting in and unmapping the file's pages.
constexpr std::size_t kDefaultMapFrom = std::size_t{1} << 20;
std::size_t map_from = kDefaultMapFrom;

}  // namespace

void set_file_mapping_from(std::size_t bytes) { map_from = bytes ? bytes : kDefaultMapFrom; }

FileText::FileText(FileText&& other) noexcept
    : owned_(std::move(other.owned_)), mapped_(std::move(other.mapped_)) {
  view_ = mapped_ ? mapped_->bytes() : std::string_view(owned_);
  other.view_ = {};
}

std::optional<MappedFile> map_file_text(const InputFile& file, const Settings& settings) {
  bool all_ascii = false;
  return map_file_text(file, settings, all_ascii);
}

std::optional<MappedFile> map_file_text(const InputFile& file, const Settings& settings, bool& all_ascii) {
  all_ascii = false;
  if (settings.number("show_file_tags") == 0) return std::nullopt;
  std::optional<MappedFile> mapped = MappedFile::map(file, map_from);
  if (!mapped) return std::nullopt;
  // Decoding gives such bytes back unchanged, so they are the text. Where ASCII bytes are
  // their own text, the look for them comes first, and what follows the ASCII run starts a
  // character, from which the rest is looked at.
  const std::string_view bytes = mapped->bytes();
  const std::string& encoding = settings.get("font_encoding");
  const std::size_t run = ascii_is_its_own_text(encoding) ? ascii_run_end(bytes, 0) : 0;
  if (run == bytes.size()) {
    all_ascii = true;
    return mapped;
  }
  if (encodes_as_itself(bytes.substr(run), encoding)) return mapped;
  return std::nullopt;
}

std::optional<MappedFile> map_file_text_range(const InputFile& file, std::uint64_t begin, std::uint64_t end,
                                              const Settings& settings) {
  if (settings.number("show_file_tags") == 0 || file.size() == 0 || file.size() < map_from) return std::nullopt;
  std::optional<MappedFile> mapped = MappedFile::map_range(file, begin, end);
  if (mapped && encodes_as_itself(mapped->bytes(), settings.get("font_encoding"))) return mapped;
  return std::nullopt;
}

std::optional<FileText> fileread_view(const std::string& path, const Settings& settings, Messages& messages) {
  const Result<InputFile> file = InputFile::open(path);
  if (file)
    if (std::optional<MappedFile> mapped = map_file_text(*file, settings)) return FileText(std::move(*mapped));
  std::optional<std::string> text = fileread(path, file, settings, messages, std::string());
  if (!text) return std::nullopt;
  return FileText(std::move(*text));
}

}  // namespace zindrel
