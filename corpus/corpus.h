// The corpus file list's engine side and the one reader of text files: whole file, tags
// removed on the raw bytes when tags are hidden, decoded from font_encoding.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "common/messages.h"
#include "common/result.h"
#include "settings/settings.h"

namespace zindrel {

// Reads the whole file at path (file-system bytes). With show_file_tags 0 the tags are
// removed before decoding. When the file cannot be opened, shows
// "Cannot open file <name>\n" and returns nothing; an encoding that cannot be converted
// is reported by name and also returns nothing.
std::optional<std::string> fileread(const std::string& path, const Settings& settings, Messages& messages);
// The same, reading into buffer's room: the text returned is made in it where decoding
// changes nothing, so it can be handed back as the buffer of the next file.
std::optional<std::string> fileread(const std::string& path, const Settings& settings, Messages& messages,
                                    std::string&& buffer);
// The same for a file opened already: opened is what InputFile::open(path) gave, and an
// error there is reported as a file that cannot be opened.
std::optional<std::string> fileread(const std::string& path, const Result<InputFile>& opened,
                                    const Settings& settings, Messages& messages, std::string&& buffer);
// The same, telling whether the text is all ASCII where that is known on the way (the
// file's bytes are all ASCII in an encoding where they are their own text): all_ascii is
// then true, and otherwise false, which says nothing.
std::optional<std::string> fileread(const std::string& path, const Settings& settings, Messages& messages,
                                    std::string&& buffer, bool& all_ascii);
// The same for a file opened already.
std::optional<std::string> fileread(const std::string& path, const Result<InputFile>& opened,
                                    const Settings& settings, Messages& messages, std::string&& buffer,
                                    bool& all_ascii);

// What fileread makes of a file's bytes: tags removed when hidden, decoded from
// font_encoding, which must be available.
std::string file_text(std::string raw, const Settings& settings);

// Removes every tag (start string, a run of characters none of which occurs in the end
// string, end string) from raw bytes, scanning from the start.
std::string remove_tags(std::string_view bytes, std::string_view start_tag, std::string_view end_tag);

// Every regular file under directory (recursively, not following symbolic links to
// directories) whose path ends case-insensitively with type, or every file for "ALL";
// sorted byte-wise. Errors carry the exact messages of the Open Dir command.
Result<std::vector<std::string>> list_of_files_from_chosen_directory(const std::string& directory,
                                                                     std::string_view type);

// The name shown for a path: the whole path or its last component, decoded from encoding
// (one character per byte when the encoding cannot be converted), with control characters
// made visible (visible_text, corpus/text.h) so that a name never breaks a row or reaches
// a terminal raw. The file itself is always opened under its real name.
std::string display_file_name(const std::string& path, bool show_full_path, std::string_view encoding);
// The whole path so, as messages show it.
std::string shown_path(const std::string& path, std::string_view encoding);
// "Cannot open file <name>\n", the name shown as shown_path shows it.
std::string cannot_open_message(const std::string& path, std::string_view encoding);

// A file's bytes, Base64-encoded; the error is "Can't open <path>. <system error text>\n".
Result<std::string> get_encode_file(const std::string& path);
std::string base64_encode(std::string_view bytes);

}  // namespace zindrel
