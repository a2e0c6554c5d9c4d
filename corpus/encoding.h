// Conversions between the program's UTF-8 text and the encodings offered on the Language
// Encodings page. Decoding never fails on bad input (invalid or unmapped bytes become
// U+FFFD); encoding substitutes what it cannot represent. Only an encoding name that no
// converter provides is an error.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace zindrel {

Result<std::string> decode_string_to_utf(std::string_view bytes, std::string_view encoding);
Result<std::string> encode_string_to_whatever(std::string_view text, std::string_view encoding);

// decode_string_to_utf for bytes the caller gives up: when decoding would change nothing
// (ASCII bytes in an ASCII-compatible single-byte encoding, valid UTF-8 as utf8) the bytes
// themselves are returned, so a large file is never held twice.
Result<std::string> decode_owned_string_to_utf(std::string bytes, std::string_view encoding);

// True when the name can be converted in both directions.
bool encoding_available(std::string_view encoding);

// True when encode_string_to_whatever would give the text back unchanged (valid UTF-8 as
// utf8, ASCII as Latin-1 or ASCII), so that it can be written as it is.
bool encodes_as_itself(std::string_view text, std::string_view encoding);

// True when bytes of this encoding that are all ASCII are their own text: decoding them
// (UTF-8, Latin-1, ASCII) gives them back unchanged.
bool ascii_is_its_own_text(std::string_view encoding);

// True when every byte below 0x80 in text of this encoding always stands for the ASCII
// character of that value (single-byte encodings, UTF-8, the EUC forms), so that ASCII can
// be found and cut in the raw bytes without splitting a character.
bool ascii_is_byte_transparent(std::string_view encoding);

// The message shown for a name that nothing provides; names the encoding.
std::string unknown_encoding_message(std::string_view encoding);

// The Language Encodings page: eleven submenus of radio items.
struct EncodingItem {
  std::string label;  // exactly as shown, e.g. Western "Latin1" (iso-8859-1)
  std::string name;   // the stored font_encoding value, e.g. iso-8859-1
};
struct EncodingMenu {
  std::string title;  // e.g. "Standard Encodings"
  std::vector<EncodingItem> items;
};
const std::vector<EncodingMenu>& encoding_menus();

}  // namespace zindrel
