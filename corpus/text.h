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
// Decodes the non-ASCII sequence at p (before end) as the token class reads text: a
// malformed or cut-off sequence is one U+FFFD of length 1, so that a stray byte never makes
// a view run past the end. len is the sequence's length in bytes.
inline char32_t decode_code_point_lenient(const unsigned char* p, const unsigned char* end, std::size_t& len) {
  const unsigned char b = *p;
  std::size_t n;
  char32_t c;
  char32_t min;
  len = 1;
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2, c = b & 0x1F, min = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3, c = b & 0x0F, min = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4, c = b & 0x07, min = 0x10000;
  } else {
    return 0xFFFD;
  }
  if (static_cast<std::size_t>(end - p) < n) return 0xFFFD;
  for (std::size_t k = 1; k < n; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (p[k] & 0x3F);
  }
  if (c < min || c >= 0x110000 || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  len = n;
  return c;
}

// Appends the UTF-8 form of c.
void append_utf8(std::string& out, char32_t c);

// Number of code points in text.
std::size_t code_point_count(std::string_view text);
// Byte offset reached after advancing n code points from byte offset from (stops at the end).
std::size_t advance_code_points(std::string_view text, std::size_t from, std::size_t n);
// Byte offset reached after stepping back n code points from byte offset from (stops at 0).
std::size_t retreat_code_points(std::string_view text, std::size_t from, std::size_t n);

// Where the run of ASCII bytes starting at i ends (tested eight bytes at a time).
std::size_t ascii_run_end(std::string_view bytes, std::size_t i);

bool is_valid_utf8(std::string_view bytes);
// The bytes with every ill-formed sequence (each maximal invalid subpart) replaced by U+FFFD;
// valid input comes back unchanged.
std::string valid_utf8(std::string_view bytes);

// The text with every control character replaced by a visible sign: U+2400 to U+241F for
// the C0 controls (a line feed shows as U+240A, a tab as U+2409, an escape as U+241B),
// U+2421 for DEL and U+FFFD for the C1 controls. File names are shown so in rows, panes
// and messages, where a line feed or tab would break a row and an escape sequence would
// reach a terminal raw. Ill-formed UTF-8 is repaired first.
std::string visible_text(std::string_view text);

// ICU takes 32-bit lengths, so longer texts are handed to it in pieces of at most this
// many bytes (about a gigabyte). Tests lower it to reach the piecewise paths with small
// texts; 0 restores the default.
std::size_t icu_piece_bytes();
void set_icu_piece_bytes(std::size_t bytes);

// Unicode full lower-case mapping (root locale), as used wherever a tool lower-cases.
std::string lower_case(std::string_view text);
// The same for a text given up to it: ASCII is lower-cased where it lies, so a whole file
// is not held twice.
void lower_case_in_place(std::string& text);

// Code-point order comparison; for valid UTF-8 it equals byte order.
inline int compare_code_points(std::string_view a, std::string_view b) { return a.compare(b); }

// The text with its code points in reverse order.
std::string reverse_code_points(std::string_view text);

}  // namespace zindrel
