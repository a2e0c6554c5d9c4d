// Reading and writing the "key value" settings file.
#include "settings/settings_file.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <utility>

#include "common/file_io.h"
#include "corpus/corpus.h"
#include "corpus/encoding.h"
#include "corpus/text.h"
#include "corpus/tokenizer.h"

namespace zindrel {
namespace {

constexpr std::string_view kFontEncoding = "font_encoding";
constexpr std::string_view kUtf8 = "utf8";

struct Line {
  std::string_view key;
  std::string_view value;
  bool has_blank = false;
};

// Calls fn for every line that is not ignored (empty, or starting with a blank or "#").
// Only LF ends a line; the CRs at a line's end are dropped so that CR LF files read like
// LF files (and a value read back from an export is the value that was exported).
template <class Fn>
void for_each_setting_line(std::string_view bytes, Fn&& fn) {
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    std::string_view line;
    if (end == std::string_view::npos) {
      line = bytes.substr(start);
      start = bytes.size();
    } else {
      line = bytes.substr(start, end - start);
      start = end + 1;
    }
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ' ' || line.front() == '#') continue;
    Line parsed;
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) {
      parsed.key = line;
    } else {
      parsed.key = line.substr(0, blank);
      parsed.has_blank = true;
      std::size_t value_start = line.find_first_not_of(' ', blank);
      if (value_start != std::string_view::npos) parsed.value = line.substr(value_start);
    }
    fn(parsed);
  }
}

// Values kept byte for byte as the file holds them: the two file paths, and the name of
// the encoding itself, which is read before the encoding is known and must name the same
// converter when the file is read again (decoded and encoded again, a name with stray
// bytes that the converter library passes over would come back in another form).
bool is_raw_key(std::string_view key) {
  return key == "wordlist_lemma_list_file" || key == "wordlist_range_file" || key == kFontEncoding;
}

// A settings file keeps its keys, blanks and line feeds as ASCII bytes and names its own
// encoding in ASCII, so values can only be stored in an encoding that writes ASCII as
// itself. For any other (UTF-16, UTF-32, UCS-2, the raw double-byte sets) the values are
// stored as UTF-8 instead, by the writer and the reader alike.
bool carries_ascii(std::string_view encoding) {
  static constexpr std::string_view probe =
      "font_encoding -_.0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
  auto encoded = encode_string_to_whatever(probe, encoding);
  return encoded && *encoded == probe;
}

// The encoding the values of a file or an export are stored in, or the reason there is none.
Result<std::string> value_encoding(const std::optional<std::string_view>& font_encoding) {
  if (!font_encoding || font_encoding->empty()) {
    return Error{"The settings name no font_encoding, so their values cannot be decoded.\n"};
  }
  if (!encoding_available(*font_encoding)) {
    return Error{unknown_encoding_message(*font_encoding)};
  }
  return std::string(carries_ascii(*font_encoding) ? *font_encoding : kUtf8);
}

// Joins message parts so that each ends its own line.
std::string lines_of(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    out += part;
    if (!out.empty() && out.back() != '\n') out += '\n';
  }
  return out;
}

std::string without_line_feeds(std::string_view text) {
  // A line feed inside a value would end its line and turn the rest into a line of its
  // own (possibly a FILE or REF line); a blank keeps the value on its line. CRs at its end
  // would be dropped by the reader, so they are not written.
  while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  std::string out(text);
  std::replace(out.begin(), out.end(), '\n', ' ');
  return out;
}

}  // namespace

Status read_in_settings_bytes(std::string_view bytes, ReadSettings& read_settings,
                              Settings& lists) {
  std::optional<std::string_view> font_encoding;
  for_each_setting_line(bytes, [&](const Line& line) {
    if (line.key == kFontEncoding) font_encoding = line.value;
  });
  auto encoding = value_encoding(font_encoding);
  if (!encoding) return Error{encoding.error()};

  // Everything is collected apart first, so a failure leaves the caller's map and lists
  // exactly as they were.
  ReadSettings read;
  Settings found;
  std::optional<std::string> failure;
  for_each_setting_line(bytes, [&](const Line& line) {
    if (failure) return;
    std::string key(line.key);
    if (!line.has_blank) {
      read.insert_or_assign(std::move(key), std::string());
      return;
    }
    if (key == "FILE") {
      found.files.emplace_back(line.value);
      return;
    }
    if (key == "REF") {
      found.ref_files.emplace_back(line.value);
      return;
    }
    std::string value;
    if (is_raw_key(key)) {
      value = std::string(line.value);
    } else {
      auto decoded = decode_string_to_utf(line.value, *encoding);
      if (!decoded) {
        failure = decoded.error();
        return;
      }
      value = std::move(*decoded);
    }
    if (key == "WORD") {
      found.range_words.insert(std::move(value));
    } else if (key == "FILE_SEARCH") {
      found.file_search.push_back(std::move(value));
    } else if (key == "CONTEXT") {
      found.context_words.insert(std::move(value));
    } else {
      read.insert_or_assign(std::move(key), std::move(value));
    }
  });
  if (failure) return Error{*failure};

  for (auto& [key, value] : read) read_settings.insert_or_assign(key, std::move(value));
  auto append = [](auto& to, auto& from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  };
  append(lists.files, found.files);
  append(lists.ref_files, found.ref_files);
  append(lists.file_search, found.file_search);
  lists.range_words.merge(found.range_words);
  lists.context_words.merge(found.context_words);
  return {};
}

Status read_in_settings(const std::string& path, ReadSettings& read_settings, Settings& lists) {
  auto bytes = read_whole_file(path);
  if (!bytes) return Error{"Can't open " + visible_text(path) + ". " + bytes.error() + "\n"};
  Status status = read_in_settings_bytes(*bytes, read_settings, lists);
  if (!status) {
    return Error{lines_of({"The file " + visible_text(path) + " can't be read as a settings file.", status.error()})};
  }
  return {};
}

Result<std::string> settings_export_bytes(const Settings& settings,
                                          std::string_view notebook_page) {
  const std::string& font_encoding = settings.get(kFontEncoding);
  auto encoding = value_encoding(settings.has(kFontEncoding)
                                     ? std::optional<std::string_view>(font_encoding)
                                     : std::nullopt);
  if (!encoding) return Error{encoding.error()};
  // Program text is UTF-8 already.
  const bool as_utf8 = *encoding == kUtf8;

  std::optional<std::string> failure;
  auto encode = [&](std::string_view text) -> std::string {
    std::string clean = without_line_feeds(text);
    if (as_utf8 || failure) return clean;
    auto encoded = encode_string_to_whatever(clean, *encoding);
    if (!encoded) {
      failure = encoded.error();
      return {};
    }
    return std::move(*encoded);
  };

  const auto& keys = setting_keys();
  std::array<std::size_t, kSettingCount> order;
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });

  std::string out;
  out.reserve(8192);
  for (std::size_t i : order) {
    std::string_view key = keys[i];
    std::optional<std::string_view> value;
    if (settings.values[i]) value = *settings.values[i];
    if (key == "notebook_page" && !notebook_page.empty()) value = notebook_page;
    out += key;
    if (value) {
      out += ' ';
      out += is_raw_key(key) ? without_line_feeds(*value) : encode(*value);
    }
    out += '\n';
  }
  auto list_line = [&](std::string_view key, std::string value) {
    out += key;
    out += ' ';
    out += value;
    out += '\n';
  };
  for (const auto& word : settings.range_words) list_line("WORD", encode(word));
  for (const auto& word : settings.context_words) list_line("CONTEXT", encode(word));
  for (const auto& entry : settings.file_search) list_line("FILE_SEARCH", encode(entry));
  for (const auto& path : settings.files) list_line("FILE", without_line_feeds(path));
  for (const auto& path : settings.ref_files) list_line("REF", without_line_feeds(path));
  if (failure) return Error{*failure};
  return out;
}

Status export_settings_file(const std::string& path, const Settings& settings,
                            std::string_view notebook_page) {
  auto bytes = settings_export_bytes(settings, notebook_page);
  if (!bytes) return Error{bytes.error()};
  auto writer = FileWriter::open(path);
  if (!writer) return Error{"The file couldn't be created!\n"};
  Status written = writer->write(*bytes);
  if (written) written = writer->commit();
  if (!written) {
    return Error{"The file " + shown_path(path, settings.get(kFontEncoding)) + " couldn't be written: " + written.error() +
                 ".\n"};
  }
  return {};
}

Result<Settings> load_settings_file(const std::string& path, std::string* note) {
  auto bytes = read_whole_file(path);
  if (!bytes) return Error{"The file couldn't be opened!\nNo changes will take place."};
  ReadSettings read;
  Settings settings;
  Status status = read_in_settings_bytes(*bytes, read, settings);
  if (!status) {
    return Error{lines_of({"The file " + visible_text(path) + " can't be read as a settings file.", status.error(),
                           "No changes will take place."})};
  }
  settings_values(read, settings);
  if (auto refused = refuse_unusable_token_def(settings); refused && note) *note = std::move(*refused);
  return settings;
}

Settings load_default_settings_record() { return default_settings(); }

}  // namespace zindrel
