// Unicode text helpers. Text inside the program is UTF-8 in std::string; every offset and
// length that the user sees counts code points, so the helpers here convert between
// byte offsets (used inside the engine) and code-point counts.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace zindrel {

// Decodes the code point that starts at byte offset i of valid UTF-8 text and moves i past it.
char32_t next_code_point(std::string_view text, std::size_t& i);
// Moves i back to the start of the code point before it.
void previous_code_point(std::string_view text, std::size_t& i);
// Appends the UTF-8 form of c.
void append_utf8(std::string& out, char32_t c);

// Number of code points in text.
std::size_t code_point_count(std::string_view text);
// Byte offset reached after advancing n code points from byte offset from (stops at the end).
std::size_t advance_code_points(std::string_view text, std::size_t from, std::size_t n);
// Byte offset reached after stepping back n code points from byte offset from (stops at 0).
std::size_t retreat_code_points(std::string_view text, std::size_t from, std::size_t n);

bool is_valid_utf8(std::string_view bytes);
// The bytes with every ill-formed sequence (each maximal invalid subpart) replaced by U+FFFD;
// valid input comes back unchanged.
std::string valid_utf8(std::string_view bytes);

// Unicode full lower-case mapping (root locale), as used wherever a tool lower-cases.
std::string lower_case(std::string_view text);

// Code-point order comparison; for valid UTF-8 it equals byte order.
inline int compare_code_points(std::string_view a, std::string_view b) { return a.compare(b); }

// The text with its code points in reverse order.
std::string reverse_code_points(std::string_view text);

}  // namespace zindrel
