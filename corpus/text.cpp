#include "corpus/text.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <memory>

namespace zindrel {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence starting at p (at most n bytes available), or 0 when
// the bytes there do not form one. Follows the Unicode table of well-formed sequences, so
// overlong forms, surrogates and values above U+10FFFF are rejected.
std::size_t valid_sequence_length(const unsigned char* p, std::size_t n) {
  unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  if (b0 < 0xC2) return 0;
  if (b0 < 0xE0) return (n >= 2 && is_continuation(p[1])) ? 2 : 0;
  if (b0 < 0xF0) {
    if (n < 3) return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
    if (p[1] < lo || p[1] > hi || !is_continuation(p[2])) return 0;
    return 3;
  }
  if (b0 < 0xF5) {
    if (n < 4) return 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
    if (p[1] < lo || p[1] > hi || !is_continuation(p[2]) || !is_continuation(p[3])) return 0;
    return 4;
  }
  return 0;
}

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

UCaseMap* root_case_map() {
  // One map for the whole program: opening it costs far more than a short lower-casing.
  static std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCaseMap* m = ucasemap_open("", U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) m = nullptr;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(m);
  }();
  return map.get();
}

}  // namespace

char32_t next_code_point(std::string_view text, std::size_t& i) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + i;
  std::size_t n = text.size() - i;
  std::size_t len = valid_sequence_length(p, n);
  // Text should be valid here; a stray byte still moves the caller forward so no loop can stall.
  if (len == 0) {
    ++i;
    return kReplacement;
  }
  i += len;
  switch (len) {
    case 1: return p[0];
    case 2: return (char32_t(p[0] & 0x1F) << 6) | (p[1] & 0x3F);
    case 3: return (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    default:
      return (char32_t(p[0] & 0x07) << 18) | (char32_t(p[1] & 0x3F) << 12) | (char32_t(p[2] & 0x3F) << 6) |
             (p[3] & 0x3F);
  }
}

void previous_code_point(std::string_view text, std::size_t& i) {
  if (i == 0) return;
  std::size_t start = i - 1;
  // At most three continuation bytes precede a lead byte.
  while (start > 0 && i - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
  i = start;
}

void append_utf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (char ch : text) count += !is_continuation(static_cast<unsigned char>(ch));
  return count;
}

std::size_t advance_code_points(std::string_view text, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (n > 0 && i < text.size()) {
    ++i;
    while (i < text.size() && is_continuation(static_cast<unsigned char>(text[i]))) ++i;
    --n;
  }
  return i;
}

std::size_t retreat_code_points(std::string_view text, std::size_t from, std::size_t n) {
  std::size_t i = from;
  while (n > 0 && i > 0) {
    previous_code_point(text, i);
    --n;
  }
  return i;
}

std::size_t ascii_run_end(std::string_view bytes, std::size_t i) {
  const std::size_t n = bytes.size();
  // Long ASCII runs (most of an English corpus) 32 bytes at a time, then the last bytes 8 at a time.
  while (i + 32 <= n) {
    std::uint64_t w[4];
    __builtin_memcpy(w, bytes.data() + i, 32);
    if ((w[0] | w[1] | w[2] | w[3]) & 0x8080808080808080ULL) break;
    i += 32;
  }
  while (i + 8 <= n) {
    std::uint64_t word;
    __builtin_memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
  return i;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // Runs of ASCII are the common case in corpora.
    i = ascii_run_end(bytes, i);
    if (i >= n) break;
    std::size_t len = valid_sequence_length(p + i, n - i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string valid_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::string out;
  std::size_t i = 0;
  std::size_t run = 0;  // start of the valid stretch not yet copied
  bool repaired = false;
  while (i < n) {
    i = ascii_run_end(bytes, i);
    if (i >= n) break;
    std::size_t len = valid_sequence_length(p + i, n - i);
    if (len > 0) {
      i += len;
      continue;
    }
    if (!repaired) {
      out.reserve(n + n / 8);
      repaired = true;
    }
    out.append(bytes.substr(run, i - run));
    // One U+FFFD for the longest prefix that could have begun a valid sequence.
    std::size_t skip = 1;
    unsigned char b0 = p[i];
    std::size_t want = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
    if (b0 >= 0xC2 && b0 <= 0xF4 && i + 1 < n) {
      unsigned char lo = 0x80, hi = 0xBF;
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
      if (p[i + 1] >= lo && p[i + 1] <= hi) {
        skip = 2;
        while (skip < want && i + skip < n && is_continuation(p[i + skip])) ++skip;
      }
    }
    append_utf8(out, kReplacement);
    i += skip;
    run = i;
  }
  if (!repaired) return std::string(bytes);
  out.append(bytes.substr(run));
  return out;
}

void lower_case_in_place(std::string& text) {
  for (char& ch : text) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      text = lower_case(text);
      return;
    }
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
  }
}

namespace {

// A third of the 32-bit range, so that a piece grown by lower-casing (at most by half)
// still has a length ICU can take.
constexpr std::size_t kDefaultPieceBytes = std::size_t{1} << 30;
std::size_t piece_bytes = kDefaultPieceBytes;

// Appends the full lower-casing of a piece short enough for ICU's lengths.
bool append_lower_piece(UCaseMap* map, std::string_view piece, std::string& out) {
  // Full lower-casing can grow a string (U+0130 becomes two code points), so leave room
  // and retry once with the size ICU asks for.
  const std::size_t at = out.size();
  out.resize(at + piece.size() + piece.size() / 2 + 16);
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = ucasemap_utf8ToLower(map, out.data() + at, static_cast<int32_t>(out.size() - at), piece.data(),
                                     static_cast<int32_t>(piece.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(at + static_cast<std::size_t>(len));
    status = U_ZERO_ERROR;
    len = ucasemap_utf8ToLower(map, out.data() + at, static_cast<int32_t>(out.size() - at), piece.data(),
                               static_cast<int32_t>(piece.size()), &status);
  }
  if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
    out.resize(at);
    return false;
  }
  out.resize(at + static_cast<std::size_t>(len));
  return true;
}

// Where a piece of at most limit bytes from start may end. Lower-casing looks at the
// letters around a capital sigma, so a piece ends after a blank or line feed where it can
// (the mapping never looks across one); a text without one within the piece ends at a
// character boundary.
std::size_t piece_end(std::string_view text, std::size_t start, std::size_t limit) {
  if (text.size() - start <= limit) return text.size();
  std::size_t end = start + limit;
  for (std::size_t i = end; i > start + limit / 2; --i) {
    const char c = text[i - 1];
    if (c == ' ' || c == '\n' || c == '\t') return i;
  }
  while (end > start + 1 && is_continuation(static_cast<unsigned char>(text[end]))) --end;
  return end;
}

}  // namespace

std::size_t icu_piece_bytes() { return piece_bytes; }
void set_icu_piece_bytes(std::size_t bytes) { piece_bytes = bytes ? bytes : kDefaultPieceBytes; }

std::string lower_case(std::string_view text) {
  std::string out(text);
  bool ascii = true;
  for (char& ch : out) {
    if (static_cast<unsigned char>(ch) >= 0x80) {
      ascii = false;
      break;
    }
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + ('a' - 'A'));
  }
  if (ascii) return out;

  UCaseMap* map = root_case_map();
  if (map == nullptr) return out;
  std::string result;
  result.reserve(text.size() + 16);
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = piece_end(text, start, piece_bytes);
    if (!append_lower_piece(map, text.substr(start, end - start), result)) return out;
    start = end;
  }
  return result;
}

std::string visible_text(std::string_view text) {
  std::string valid = valid_utf8(text);
  bool plain = true;
  for (std::size_t i = 0; i < valid.size() && plain; ++i) {
    const auto b = static_cast<unsigned char>(valid[i]);
    plain = b >= 0x20 && b != 0x7F && !(b == 0xC2 && i + 1 < valid.size() &&
                                        static_cast<unsigned char>(valid[i + 1]) < 0xA0);
  }
  if (plain) return valid;
  std::string out;
  out.reserve(valid.size() + 16);
  for (std::size_t i = 0; i < valid.size();) {
    const std::size_t start = i;
    const char32_t c = next_code_point(valid, i);
    if (c < 0x20) append_utf8(out, 0x2400 + c);
    else if (c == 0x7F) append_utf8(out, 0x2421);
    else if (c >= 0x80 && c < 0xA0) append_utf8(out, kReplacement);
    else out.append(valid, start, i - start);
  }
  return out;
}

std::string reverse_code_points(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t start = end;
    previous_code_point(text, start);
    out.append(text.substr(start, end - start));
    end = start;
  }
  return out;
}

}  // namespace zindrel
