// The settings file: plain "key value" lines read into the read map and the five lists,
// written back by an export, and the import/restore sequence that replaces the record.
#pragma once
#include <string>
#include <string_view>

#include "common/result.h"
#include "settings/settings.h"

namespace zindrel {

// The user settings file looked for in the working directory at start-up, and the
// default settings file carried inside the program.
inline constexpr std::string_view kUserSettingsFileName = "zindrel_settings_320.zdl";
inline constexpr std::string_view kDefaultSettingsFileName = "internal_zindrel_settings_320m.zdl";

// Reads settings-file bytes: setting lines go into read_settings (later lines overwrite
// earlier ones), list lines are appended to the five lists of `lists`, which are not
// emptied first. Values are decoded from the file's last font_encoding, or from UTF-8 when
// that encoding cannot carry ASCII as itself (UTF-16 and the like); font_encoding, the two
// path settings and FILE/REF stay raw bytes. A file without a usable font_encoding is
// refused, and then neither read_settings nor lists is touched.
Status read_in_settings_bytes(std::string_view bytes, ReadSettings& read_settings, Settings& lists);

// The same for a file; errors name the file.
Status read_in_settings(const std::string& path, ReadSettings& read_settings, Settings& lists);

// The bytes of an export: the 175 settings in ascending byte order of the key, then WORD,
// CONTEXT, FILE_SEARCH, FILE and REF lines. notebook_page is the raised tab to store (an
// empty view keeps the record's value). Values are encoded like the reader decodes them
// (font_encoding and the two path settings are written as held, as they were read);
// a line feed inside a value is written as a blank, since it would end the line. Fails
// only when font_encoding is missing or names an encoding nothing provides.
Result<std::string> settings_export_bytes(const Settings& settings, std::string_view notebook_page);

// Writes the export to path, replacing any old file only when the whole file is written.
Status export_settings_file(const std::string& path, const Settings& settings,
                            std::string_view notebook_page);

// Import: a record built from nothing but this file (empty map, empty lists, read,
// settings_values). An unopenable file gives "The file couldn't be opened!\nNo changes
// will take place."; the caller's record is never touched. A token_def that is not the
// body of a character class is refused (refuse_unusable_token_def, corpus/tokenizer.h)
// and its message put in note, for the caller to show.
Result<Settings> load_settings_file(const std::string& path, std::string* note = nullptr);

// Restore of the defaults: the record built the same way from the embedded default file.
Settings load_default_settings_record();

}  // namespace zindrel
