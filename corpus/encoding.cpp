#include "corpus/encoding.h"

#include <iconv.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucnv_err.h>

#include <unicode/ustring.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <array>
#include <cstdint>
#include <memory>

#include "corpus/text.h"

namespace zindrel {

namespace {

// How an offered name is converted.
enum class Kind {
  utf8,     // validated copy
  latin1,   // byte value is the code point
  ascii,    // bytes above 0x7F are invalid
  icu,      // an ICU converter
  iconv,    // the C library's iconv
  raw94,    // a 94x94 set written as byte pairs 0x21-0x7E: its EUC form with the high bits cleared
  jis0201,  // JIS X 0201 roman and half-width katakana, one byte each
  unknown,  // nothing provides it
};

struct Backend {
  Kind kind;
  const char* name;          // ICU or iconv name; for raw94 the ICU name of the EUC form
  unsigned char prefix = 0;  // raw94: the EUC single-shift byte that selects the set, or 0
  bool high = true;          // raw94: the table takes the pairs with the high bits set
};

// The offered names, mapped to converters that mean the same thing. ICU's plain aliases are
// avoided where they pick a different vendor's table than the name means (ICU's "cp949"
// and "cp950" are IBM's tables, not the Windows code pages).
const std::map<std::string, Backend, std::less<>>& backends() {
  static const std::map<std::string, Backend, std::less<>> table = {
      {"ascii", {Kind::ascii, "US-ASCII"}},
      {"iso-8859-1", {Kind::latin1, "ISO-8859-1"}},
      {"utf8", {Kind::utf8, "UTF-8"}},
      {"iso-8859-2", {Kind::icu, "ISO-8859-2"}},
      {"iso-8859-3", {Kind::icu, "ISO-8859-3"}},
      {"iso-8859-4", {Kind::icu, "ISO-8859-4"}},
      {"iso-8859-5", {Kind::icu, "ISO-8859-5"}},
      {"iso-8859-6", {Kind::icu, "ISO-8859-6"}},
      {"iso-8859-7", {Kind::icu, "ISO-8859-7"}},
      {"iso-8859-8", {Kind::icu, "ISO-8859-8"}},
      {"iso-8859-9", {Kind::icu, "ISO-8859-9"}},
      {"iso-8859-10", {Kind::icu, "ISO-8859-10"}},
      {"iso-8859-11", {Kind::icu, "ISO-8859-11"}},
      {"iso-8859-12", {Kind::unknown, ""}},  // never published
      {"iso-8859-13", {Kind::icu, "ISO-8859-13"}},
      {"iso-8859-14", {Kind::icu, "ISO-8859-14"}},
      {"iso-8859-15", {Kind::icu, "ISO-8859-15"}},
      {"iso-8859-16", {Kind::iconv, "ISO-8859-16"}},
      {"viscii", {Kind::iconv, "VISCII"}},
      {"cp437", {Kind::icu, "ibm-437"}},
      {"cp850", {Kind::icu, "ibm-850"}},
      {"cp852", {Kind::icu, "ibm-852"}},
      {"cp855", {Kind::icu, "ibm-855"}},
      {"cp857", {Kind::icu, "ibm-857"}},
      {"cp860", {Kind::icu, "ibm-860"}},
      {"cp861", {Kind::icu, "ibm-861"}},
      {"cp862", {Kind::icu, "ibm-862"}},
      {"cp863", {Kind::icu, "ibm-863"}},
      {"cp864", {Kind::icu, "ibm-864"}},
      {"cp865", {Kind::icu, "ibm-865"}},
      {"cp866", {Kind::icu, "ibm-866"}},
      {"cp869", {Kind::icu, "ibm-869"}},
      {"cp737", {Kind::icu, "ibm-737"}},
      {"cp775", {Kind::icu, "ibm-775"}},
      {"cp874", {Kind::icu, "windows-874-2000"}},
      {"cp878", {Kind::icu, "KOI8-R"}},
      {"cp932", {Kind::icu, "ibm-943_P15A-2003"}},
      {"cp949", {Kind::icu, "windows-949-2000"}},
      {"cp936", {Kind::icu, "windows-936-2000"}},
      {"cp950", {Kind::icu, "windows-950-2000"}},
      {"cp1006", {Kind::icu, "ibm-1006"}},
      {"cp1250", {Kind::icu, "windows-1250"}},
      {"cp1251", {Kind::icu, "windows-1251"}},
      {"cp1252", {Kind::icu, "windows-1252"}},
      {"cp1253", {Kind::icu, "windows-1253"}},
      {"cp1254", {Kind::icu, "windows-1254"}},
      {"cp1255", {Kind::icu, "windows-1255"}},
      {"cp1256", {Kind::icu, "windows-1256"}},
      {"cp1257", {Kind::icu, "windows-1257"}},
      {"cp1258", {Kind::icu, "windows-1258"}},
      {"koi8-f", {Kind::unknown, ""}},
      {"koi8-r", {Kind::icu, "KOI8-R"}},
      {"koi8-u", {Kind::icu, "KOI8-U"}},
      {"UCS-2BE", {Kind::iconv, "UCS-2BE"}},
      {"UCS-2LE", {Kind::iconv, "UCS-2LE"}},
      {"UTF-16", {Kind::icu, "UTF-16"}},
      {"UTF-16BE", {Kind::icu, "UTF-16BE"}},
      {"UTF-16LE", {Kind::icu, "UTF-16LE"}},
      {"UTF-32", {Kind::icu, "UTF-32"}},
      {"UTF-32BE", {Kind::icu, "UTF-32BE"}},
      {"UTF-32LE", {Kind::icu, "UTF-32LE"}},
      {"euc-jp", {Kind::icu, "EUC-JP"}},
      {"shiftjis", {Kind::icu, "Shift_JIS"}},
      // The seven-bit JIS family with half-width katakana, a superset of iso-2022-jp.
      {"7bit-jis", {Kind::icu, "ISO_2022,locale=ja,version=3"}},
      {"iso-2022-jp", {Kind::icu, "ISO_2022,locale=ja,version=0"}},
      {"iso-2022-jp-1", {Kind::icu, "ISO_2022,locale=ja,version=1"}},
      {"jis0201-raw", {Kind::jis0201, ""}},
      {"jis0208-raw", {Kind::raw94, "EUC-JP"}},
      {"jis0212-raw", {Kind::raw94, "EUC-JP", 0x8F}},
      {"euc-cn", {Kind::icu, "EUC-CN"}},
      {"gb12345-raw", {Kind::unknown, ""}},
      {"gb2312-raw", {Kind::raw94, "EUC-CN"}},
      {"hz", {Kind::icu, "HZ"}},
      // ICU's table for this set takes the byte pairs as they are, so it is a raw form too.
      {"iso-ir-165", {Kind::raw94, "iso-ir-165", 0, false}},
      {"big5ext", {Kind::unknown, ""}},
      {"big5plus", {Kind::unknown, ""}},
      {"cccii", {Kind::unknown, ""}},
      {"euc-tw", {Kind::icu, "euc-tw-2014"}},
      {"gb18030", {Kind::icu, "GB18030"}},
      {"big5-eten", {Kind::icu, "windows-950-2000"}},
      {"big5-hkscs", {Kind::icu, "ibm-1375_P100-2008"}},
      {"euc-kr", {Kind::icu, "EUC-KR"}},
      {"iso-2022-kr", {Kind::icu, "ISO_2022,locale=ko,version=0"}},
      {"johab", {Kind::iconv, "JOHAB"}},
      {"ksc5601-raw", {Kind::raw94, "EUC-KR"}},
      {"hp-roman8", {Kind::icu, "hp-roman8"}},
  };
  return table;
}

// Names outside the offered set (a hand-edited settings file) are tried with ICU and then
// iconv under their own name.
Backend backend_for(std::string_view name) {
  const auto& table = backends();
  if (auto it = table.find(name); it != table.end()) return it->second;
  return {Kind::icu, nullptr};
}

constexpr char32_t kReplacement = 0xFFFD;

// ---- ICU ---------------------------------------------------------------------------------

// ICU's default substitution writes U+001A for several CJK tables; bad input must read as
// U+FFFD everywhere.
void to_unicode_replacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                            UConverterCallbackReason reason, UErrorCode* err) {
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  static const UChar replacement = 0xFFFD;
  *err = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

struct ConverterCloser {
  void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

bool is_unicode_form(std::string_view icu_name) {
  return icu_name.starts_with("UTF-") || icu_name.starts_with("UTF_");
}

UConverter* open_icu(const char* icu_name) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* conv = ucnv_open(icu_name, &status);
  if (U_FAILURE(status) || conv == nullptr) return nullptr;
  ucnv_setToUCallBack(conv, to_unicode_replacement, nullptr, nullptr, nullptr, &status);
  ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &status);
  // A readable "?" rather than the table's control character; the Unicode forms represent
  // everything and keep their own.
  if (!is_unicode_form(ucnv_getName(conv, &status))) {
    // Tables without a one-byte form (pure double-byte sets) refuse it and keep their own.
    UErrorCode subst_status = U_ZERO_ERROR;
    ucnv_setSubstChars(conv, "?", 1, &subst_status);
  }
  if (U_FAILURE(status)) {
    ucnv_close(conv);
    return nullptr;
  }
  return conv;
}

// Opening a converter means loading and indexing its table: keep each one. The engine runs
// on one thread; each thread gets its own cache so that converters are never shared.
UConverter* cached_icu(const char* icu_name) {
  thread_local std::map<std::string, ConverterPtr, std::less<>> cache;
  if (auto it = cache.find(icu_name); it != cache.end()) return it->second.get();
  UConverter* conv = open_icu(icu_name);
  if (conv == nullptr) return nullptr;
  cache.emplace(icu_name, ConverterPtr(conv));
  return conv;
}

UConverter* utf8_converter() { return cached_icu("UTF-8"); }

// Converts between two ICU converters through ICU's pivot buffer, growing the output.
std::string icu_convert(UConverter* to, UConverter* from, std::string_view bytes) {
  ucnv_reset(to);
  ucnv_reset(from);
  std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  const char* source_limit = source + bytes.size();
  UChar pivot[4096];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  UBool reset = true;
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    ucnv_convertEx(to, from, &target, out.data() + out.size(), &source, source_limit, pivot, &pivot_source,
                   &pivot_target, pivot + 4096, reset, true, &status);
    reset = false;
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      std::size_t used = static_cast<std::size_t>(target - out.data());
      out.resize(out.size() * 2);
      target = out.data() + used;
      continue;
    }
    // Callbacks turn every bad sequence into a substitute, so a failure here is a converter
    // fault; keep what was converted rather than lose the file.
    break;
  }
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

// Encoding goes through UTF-16 and ucnv_fromUnicode: the direct converter-to-converter path
// leaves out the header that ISO-2022-KR text must begin with. ICU's lengths are 32-bit, so
// the text goes in pieces of whole characters (a megabyte at most, less when tests lower
// icu_piece_bytes), one converter state running through all of them: a byte-order mark or
// an escape sequence is written once.
std::string icu_encode(UConverter* to, std::string_view text) {
  ucnv_reset(to);
  const std::size_t piece_limit = std::clamp<std::size_t>(icu_piece_bytes(), 4, std::size_t{1} << 20);
  std::string out(std::min(text.size(), piece_limit) * 2 + 16, '\0');
  char* target = out.data();
  std::u16string units;
  std::size_t start = 0;
  do {
    std::size_t end = std::min(text.size(), start + piece_limit);
    while (end < text.size() && end > start && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    const std::string_view piece = text.substr(start, end - start);
    units.resize(piece.size() + 1);
    int32_t unit_count = 0;
    int32_t substitutions = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(units.data(), static_cast<int32_t>(units.size()), &unit_count, piece.data(),
                         static_cast<int32_t>(piece.size()), 0xFFFD, &substitutions, &status);
    if (U_FAILURE(status)) return {};
    const UChar* source = units.data();
    const UChar* source_limit = source + unit_count;
    const bool last = end >= text.size();
    for (;;) {
      status = U_ZERO_ERROR;
      ucnv_fromUnicode(to, &target, out.data() + out.size(), &source, source_limit, nullptr, last, &status);
      if (status != U_BUFFER_OVERFLOW_ERROR) break;
      std::size_t used = static_cast<std::size_t>(target - out.data());
      out.resize(out.size() * 2);
      target = out.data() + used;
    }
    start = end;
  } while (start < text.size());
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

// ICU ends HZ text without leaving GB mode; readers expect the closing "~}".
void close_hz(std::string& bytes) {
  bool gb = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (!gb) {
      if (bytes[i] == '~' && i + 1 < bytes.size()) {
        gb = bytes[i + 1] == '{';
        i += 2;
      } else {
        ++i;
      }
    } else {
      if (bytes[i] == '~' && i + 1 < bytes.size() && bytes[i + 1] == '}') gb = false;
      i += 2;
    }
  }
  if (gb) bytes += "~}";
}

// ---- iconv -------------------------------------------------------------------------------

struct IconvPair {
  iconv_t decode = reinterpret_cast<iconv_t>(-1);
  iconv_t encode = reinterpret_cast<iconv_t>(-1);
  std::string substitute;  // "?" in the target encoding
  std::size_t unit = 1;    // bytes skipped past a bad sequence when decoding
  ~IconvPair() {
    if (decode != reinterpret_cast<iconv_t>(-1)) iconv_close(decode);
    if (encode != reinterpret_cast<iconv_t>(-1)) iconv_close(encode);
  }
};

std::string iconv_run(iconv_t cd, std::string_view bytes, bool decoding, const std::string& substitute,
                      std::size_t unit);

IconvPair* cached_iconv(const std::string& name) {
  thread_local std::map<std::string, std::unique_ptr<IconvPair>, std::less<>> cache;
  if (auto it = cache.find(name); it != cache.end()) return it->second.get();
  auto pair = std::make_unique<IconvPair>();
  pair->decode = iconv_open("UTF-8", name.c_str());
  pair->encode = iconv_open(name.c_str(), "UTF-8");
  if (pair->decode == reinterpret_cast<iconv_t>(-1) || pair->encode == reinterpret_cast<iconv_t>(-1)) return nullptr;
  pair->substitute = iconv_run(pair->encode, "?", false, "", 1);
  // In a two-byte form, skipping one byte would misalign every character after it.
  if (name.starts_with("UCS-2")) pair->unit = 2;
  IconvPair* raw = pair.get();
  cache.emplace(name, std::move(pair));
  return raw;
}

// On bad input a decode writes U+FFFD and skips one unit; an encode writes the substitute
// and skips one code point (the input is valid UTF-8 there).
std::string iconv_run(iconv_t cd, std::string_view bytes, bool decoding, const std::string& substitute,
                      std::size_t unit) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string out(bytes.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t used = 0;
  auto ensure = [&](std::size_t extra) {
    if (out.size() - used < extra) out.resize(out.size() * 2 + extra);
  };
  auto append = [&](std::string_view s) {
    ensure(s.size());
    std::memcpy(out.data() + used, s.data(), s.size());
    used += s.size();
  };
  for (;;) {
    char* target = out.data() + used;
    std::size_t target_left = out.size() - used;
    std::size_t r = in_left == 0 ? iconv(cd, nullptr, nullptr, &target, &target_left)
                                 : iconv(cd, &in, &in_left, &target, &target_left);
    used = static_cast<std::size_t>(target - out.data());
    if (r != static_cast<std::size_t>(-1)) {
      if (in_left == 0) {
        // Flush any shift state, then done.
        target = out.data() + used;
        target_left = out.size() - used;
        if (iconv(cd, nullptr, nullptr, &target, &target_left) != static_cast<std::size_t>(-1)) {
          used = static_cast<std::size_t>(target - out.data());
          break;
        }
        ensure(64);
        continue;
      }
      continue;
    }
    if (errno == E2BIG) {
      ensure(out.size());
      continue;
    }
    if (in_left == 0) break;
    // EILSEQ or EINVAL (a sequence cut short at the end).
    if (decoding) {
      append("\xEF\xBF\xBD");
      std::size_t skip = std::min(unit, in_left);
      in += skip;
      in_left -= skip;
    } else {
      append(substitute);
      std::size_t at = 0;
      std::string_view rest(in, in_left);
      next_code_point(rest, at);
      in += at;
      in_left -= at;
    }
  }
  out.resize(used);
  return out;
}

// ---- byte forms done here ----------------------------------------------------------------

std::string decode_latin1(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    std::size_t end = ascii_run_end(bytes, i);
    out.append(bytes.data() + i, end - i);
    i = end;
    while (i < n && static_cast<unsigned char>(bytes[i]) >= 0x80) {
      unsigned char b = static_cast<unsigned char>(bytes[i++]);
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::string decode_ascii(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    std::size_t end = ascii_run_end(bytes, i);
    out.append(bytes.data() + i, end - i);
    for (i = end; i < n && static_cast<unsigned char>(bytes[i]) >= 0x80; ++i) out.append("\xEF\xBF\xBD");
  }
  return out;
}

// A stateless single-byte encoding decodes byte by byte, so its converter is asked once
// for each of the 256 bytes and the answers are looked up after that.
struct ByteTable {
  std::array<std::array<char, 4>, 256> utf8{};
  std::array<unsigned char, 256> length{};
  bool ascii_identity = true;  // bytes below 0x80 stand for themselves
};

template <class DecodeOne>
std::optional<ByteTable> build_byte_table(DecodeOne decode_one) {
  ByteTable table;
  for (int b = 0; b < 256; ++b) {
    char byte = static_cast<char>(b);
    std::string text = decode_one(std::string_view(&byte, 1));
    if (text.empty() || text.size() > 4) return std::nullopt;
    std::memcpy(table.utf8[b].data(), text.data(), text.size());
    table.length[b] = static_cast<unsigned char>(text.size());
    if (b < 0x80 && (text.size() != 1 || text[0] != byte)) table.ascii_identity = false;
  }
  return table;
}

std::string decode_with_table(std::string_view bytes, const ByteTable& table) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    if (table.ascii_identity) {
      std::size_t end = ascii_run_end(bytes, i);
      out.append(bytes.data() + i, end - i);
      i = end;
    }
    for (; i < n && (!table.ascii_identity || static_cast<unsigned char>(bytes[i]) >= 0x80); ++i) {
      unsigned char b = static_cast<unsigned char>(bytes[i]);
      out.append(table.utf8[b].data(), table.length[b]);
    }
  }
  return out;
}

// Single-byte forms whose byte for a code point is the code point below limit.
std::string encode_below(std::string_view text, char32_t limit) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = ascii_run_end(text, i);
    out.append(text.data() + i, end - i);
    i = end;
    if (i == text.size()) break;
    char32_t c = next_code_point(text, i);
    out.push_back(c < limit ? static_cast<char>(c) : '?');
  }
  return out;
}

std::string decode_jis0201(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b == 0x5C)
      append_utf8(out, 0x00A5);
    else if (b == 0x7E)
      append_utf8(out, 0x203E);
    else if (b < 0x80)
      out.push_back(ch);
    else if (b >= 0xA1 && b <= 0xDF)
      append_utf8(out, 0xFF61 + (b - 0xA1));
    else
      append_utf8(out, kReplacement);
  }
  return out;
}

std::string encode_jis0201(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = next_code_point(text, i);
    if (c == 0x00A5)
      out.push_back(0x5C);
    else if (c == 0x203E)
      out.push_back(0x7E);
    else if (c < 0x80 && c != 0x5C && c != 0x7E)
      out.push_back(static_cast<char>(c));
    else if (c >= 0xFF61 && c <= 0xFF9F)
      out.push_back(static_cast<char>(0xA1 + (c - 0xFF61)));
    else
      out.push_back('?');
  }
  return out;
}

bool in94(unsigned char b) { return b >= 0x21 && b <= 0x7E; }

// Byte pairs of 0x21-0x7E are characters of the set; controls, space and DEL stand for
// themselves so that lines survive; anything else is invalid.
std::string decode_raw94(std::string_view bytes, UConverter* euc, unsigned char prefix, bool high) {
  const unsigned char set_bit = high ? 0x80 : 0;
  UConverter* utf8 = utf8_converter();
  std::string out;
  std::string run;
  auto flush = [&] {
    if (run.empty()) return;
    out += icu_convert(utf8, euc, run);
    run.clear();
  };
  std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (in94(b) && i + 1 < n && in94(static_cast<unsigned char>(bytes[i + 1]))) {
      if (prefix != 0) run.push_back(static_cast<char>(prefix));
      run.push_back(static_cast<char>(b | set_bit));
      run.push_back(static_cast<char>(static_cast<unsigned char>(bytes[i + 1]) | set_bit));
      i += 2;
      continue;
    }
    flush();
    if (b < 0x80 && !in94(b))
      out.push_back(static_cast<char>(b));
    else
      append_utf8(out, kReplacement);
    ++i;
  }
  flush();
  return out;
}

// The set's pair for c, or an empty string when the set lacks it.
std::string raw94_pair(UConverter* euc, unsigned char prefix, bool high, char32_t c) {
  UChar units[2];
  int32_t count = 0;
  if (c >= 0x10000) {
    units[0] = static_cast<UChar>(0xD7C0 + (c >> 10));
    units[1] = static_cast<UChar>(0xDC00 | (c & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<UChar>(c);
    count = 1;
  }
  char buf[16];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(euc);
  UConverterFromUCallback old_cb;
  const void* old_ctx;
  ucnv_setFromUCallBack(euc, UCNV_FROM_U_CALLBACK_STOP, nullptr, &old_cb, &old_ctx, &status);
  int32_t len = ucnv_fromUChars(euc, buf, sizeof buf, units, count, &status);
  UErrorCode ignore = U_ZERO_ERROR;
  ucnv_setFromUCallBack(euc, old_cb, old_ctx, nullptr, nullptr, &ignore);
  if (U_FAILURE(status)) return {};
  const auto* u = reinterpret_cast<const unsigned char*>(buf);
  std::size_t skip = prefix != 0 ? 1 : 0;
  if (len != static_cast<int32_t>(2 + skip)) return {};
  if (prefix != 0 && u[0] != prefix) return {};
  if (!in94(u[skip] & 0x7F) || !in94(u[skip + 1] & 0x7F)) return {};
  if (high != (u[skip] >= 0x80) || high != (u[skip + 1] >= 0x80)) return {};
  return {static_cast<char>(u[skip] & 0x7F), static_cast<char>(u[skip + 1] & 0x7F)};
}

std::string encode_raw94(std::string_view text, UConverter* euc, unsigned char prefix, bool high) {
  // The substitute must itself be a pair, or it would pair with the next byte on reading.
  std::string substitute = raw94_pair(euc, prefix, high, 0xFF1F);  // FULLWIDTH QUESTION MARK
  if (substitute.empty()) substitute = raw94_pair(euc, prefix, high, 0x3013);  // GETA MARK
  // A set with neither (JIS X 0212) gets its first pair, which it leaves unassigned and so
  // reads back as U+FFFD.
  if (substitute.empty()) substitute = "\x21\x21";
  std::map<char32_t, std::string> seen;
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = next_code_point(text, i);
    if (c < 0x80 && !in94(static_cast<unsigned char>(c))) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    auto it = seen.find(c);
    if (it == seen.end()) it = seen.emplace(c, raw94_pair(euc, prefix, high, c)).first;
    out += it->second.empty() ? substitute : it->second;
  }
  return out;
}

// ---- resolution --------------------------------------------------------------------------

struct Resolved {
  Kind kind = Kind::unknown;
  UConverter* icu = nullptr;
  IconvPair* iconv = nullptr;
  unsigned char prefix = 0;
  bool high = true;
  bool hz = false;
};

Resolved resolve(std::string_view name) {
  Backend b = backend_for(name);
  Resolved r;
  r.prefix = b.prefix;
  r.high = b.high;
  r.hz = b.name != nullptr && std::string_view(b.name) == "HZ";
  switch (b.kind) {
    case Kind::utf8:
    case Kind::latin1:
    case Kind::ascii:
    case Kind::jis0201:
      r.kind = b.kind;
      return r;
    case Kind::unknown:
      return r;
    case Kind::icu:
    case Kind::raw94: {
      std::string icu_name = b.name != nullptr ? std::string(b.name) : std::string(name);
      if (!icu_name.empty() && utf8_converter() != nullptr) r.icu = cached_icu(icu_name.c_str());
      if (r.icu != nullptr) {
        r.kind = b.kind;
        return r;
      }
      if (b.name != nullptr) return r;  // a mapped name whose table is missing
      [[fallthrough]];
    }
    case Kind::iconv: {
      std::string iconv_name = b.name != nullptr ? std::string(b.name) : std::string(name);
      if (iconv_name.empty()) return r;
      r.iconv = cached_iconv(iconv_name);
      if (r.iconv != nullptr) r.kind = Kind::iconv;
      return r;
    }
  }
  return r;
}

// The converters already write valid UTF-8; this only guards against a faulty table.
std::string ensure_valid(std::string text) {
  if (is_valid_utf8(text)) return text;
  return valid_utf8(text);
}

bool single_byte_stateless(std::string_view encoding, const Resolved& r) {
  if (r.kind == Kind::icu) return ucnv_getMaxCharSize(r.icu) == 1 && ucnv_getType(r.icu) == UCNV_SBCS;
  if (r.kind == Kind::iconv) {
    const char* name = backend_for(encoding).name;
    std::string_view n = name != nullptr ? std::string_view(name) : std::string_view();
    return n == "ISO-8859-16" || n == "VISCII";
  }
  return false;
}

const ByteTable* byte_table(std::string_view encoding, const Resolved& r) {
  thread_local std::map<std::string, std::optional<ByteTable>, std::less<>> cache;
  if (auto it = cache.find(encoding); it != cache.end()) return it->second ? &*it->second : nullptr;
  std::optional<ByteTable> table;
  if (single_byte_stateless(encoding, r)) {
    if (r.kind == Kind::icu)
      table = build_byte_table([&](std::string_view b) { return icu_convert(utf8_converter(), r.icu, b); });
    else
      table = build_byte_table([&](std::string_view b) { return iconv_run(r.iconv->decode, b, true, "", 1); });
  }
  auto& slot = cache.emplace(std::string(encoding), std::move(table)).first->second;
  return slot ? &*slot : nullptr;
}

EncodingItem item(std::string label) {
  // The stored name is the last parenthesised part of the label.
  std::size_t close = label.rfind(')');
  std::size_t open = label.rfind('(', close);
  std::string name = label.substr(open + 1, close - open - 1);
  return {std::move(label), std::move(name)};
}

}  // namespace

Result<std::string> decode_string_to_utf(std::string_view bytes, std::string_view encoding) {
  Resolved r = resolve(encoding);
  switch (r.kind) {
    case Kind::utf8:
      return valid_utf8(bytes);
    case Kind::latin1:
      return decode_latin1(bytes);
    case Kind::ascii:
      return decode_ascii(bytes);
    case Kind::jis0201:
      return decode_jis0201(bytes);
    case Kind::icu:
      if (const ByteTable* table = byte_table(encoding, r)) return decode_with_table(bytes, *table);
      return ensure_valid(icu_convert(utf8_converter(), r.icu, bytes));
    case Kind::raw94:
      return ensure_valid(decode_raw94(bytes, r.icu, r.prefix, r.high));
    case Kind::iconv:
      if (const ByteTable* table = byte_table(encoding, r)) return decode_with_table(bytes, *table);
      return ensure_valid(iconv_run(r.iconv->decode, bytes, true, "", r.iconv->unit));
    case Kind::unknown:
      break;
  }
  return Error{unknown_encoding_message(encoding)};
}

namespace {
bool all_ascii(std::string_view bytes) {
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(bytes[i]) & 0x80) return false;
  }
  return true;
}
}  // namespace

Result<std::string> decode_owned_string_to_utf(std::string bytes, std::string_view encoding) {
  Resolved r = resolve(encoding);
  switch (r.kind) {
    case Kind::utf8:
      if (is_valid_utf8(bytes)) return bytes;
      break;
    case Kind::latin1:
    case Kind::ascii:
      if (all_ascii(bytes)) return bytes;
      break;
    default:
      break;
  }
  return decode_string_to_utf(bytes, encoding);
}

Result<std::string> encode_string_to_whatever(std::string_view text, std::string_view encoding) {
  Resolved r = resolve(encoding);
  if (r.kind == Kind::unknown) return Error{unknown_encoding_message(encoding)};
  std::string valid = valid_utf8(text);
  switch (r.kind) {
    case Kind::utf8:
      return valid;
    case Kind::latin1:
      return encode_below(valid, 0x100);
    case Kind::ascii:
      return encode_below(valid, 0x80);
    case Kind::jis0201:
      return encode_jis0201(valid);
    case Kind::icu: {
      std::string bytes = icu_encode(r.icu, valid);
      if (r.hz) close_hz(bytes);
      return bytes;
    }
    case Kind::raw94:
      return encode_raw94(valid, r.icu, r.prefix, r.high);
    case Kind::iconv:
      return iconv_run(r.iconv->encode, valid, false, r.iconv->substitute, 1);
    case Kind::unknown:
      break;
  }
  return Error{unknown_encoding_message(encoding)};
}

bool encoding_available(std::string_view encoding) { return resolve(encoding).kind != Kind::unknown; }

bool encodes_as_itself(std::string_view text, std::string_view encoding) {
  switch (resolve(encoding).kind) {
    case Kind::utf8:
      return is_valid_utf8(text);
    case Kind::latin1:
    case Kind::ascii:
      return ascii_run_end(text, 0) == text.size();
    default:
      return false;
  }
}

bool ascii_is_its_own_text(std::string_view encoding) {
  const Kind kind = resolve(encoding).kind;
  return kind == Kind::utf8 || kind == Kind::latin1 || kind == Kind::ascii;
}

bool ascii_is_byte_transparent(std::string_view encoding) {
  Resolved r = resolve(encoding);
  switch (r.kind) {
    case Kind::utf8:
    case Kind::latin1:
    case Kind::ascii:
    case Kind::jis0201:
      return true;
    case Kind::icu: {
      if (ucnv_getMaxCharSize(r.icu) == 1) return true;
      UErrorCode status = U_ZERO_ERROR;
      std::string_view name = ucnv_getName(r.icu, &status);
      // The EUC forms write every byte of a multi-byte character with the high bit set.
      return name.starts_with("euc-") || name.starts_with("EUC-") || name == "ibm-1383_P110-1999" ||
             name.starts_with("ibm-970");
    }
    case Kind::iconv: {
      // Of iconv's forms only the single-byte ones; JOHAB trail bytes reach down into ASCII.
      const char* name = backend_for(encoding).name;
      std::string_view n = name != nullptr ? std::string_view(name) : std::string_view();
      return n == "ISO-8859-16" || n == "VISCII";
    }
    case Kind::raw94:
    case Kind::unknown:
      break;
  }
  return false;
}

std::string unknown_encoding_message(std::string_view encoding) {
  return "Unknown encoding \"" + std::string(encoding) + "\": no converter for it is available.\n";
}

const std::vector<EncodingMenu>& encoding_menus() {
  static const std::vector<EncodingMenu> menus = {
  {"Standard Encodings", {
      item(R"(North America "ASCII" (ascii))"),
      item(R"(Western "Latin1" (iso-8859-1))"),
      item(R"(Unicode (utf8))"),
  }},
  {"ISO Encodings", {
      item(R"(Western Europe "Latin1" (iso-8859-1))"),
      item(R"(Central Europe (iso-8859-2))"),
      item(R"(Latin 3 (iso-8859-3))"),
      item(R"(Latin 4 (iso-8859-4))"),
      item(R"(Cyrillics (iso-8859-5))"),
      item(R"(Arabic (iso-8859-6))"),
      item(R"(Greek (iso-8859-7))"),
      item(R"(Hebrew (iso-8859-8))"),
      item(R"(Turkish (iso-8859-9))"),
      item(R"(Nordics (iso-8859-10))"),
      item(R"(Thai (iso-8859-11))"),
      item(R"(Indics (iso-8859-12))"),
      item(R"(Baltics (iso-8859-13))"),
      item(R"(Celtics (iso-8859-14))"),
      item(R"(Latin 9 (iso-8859-15))"),
      item(R"(Latin 10 (iso-8859-16))"),
      item(R"(Vietnamese (viscii))"),
  }},
  {"cp Encodings (DOS)", {
      item(R"(North America "DOSLatinUS" (cp437))"),
      item(R"(Western Europe "DOSLatin1" (cp850))"),
      item(R"(Central Europe "DOSLatin2" (cp852))"),
      item(R"(Cyrillics "DOSCyrillic" (cp855))"),
      item(R"(Turkish "DOSTurkish" (cp857))"),
      item(R"(Portugese "DOSPortuguese" (cp860))"),
      item(R"(Nordics "DOSIcelandic" (cp861))"),
      item(R"(Hebrew "DOSHebrew" (cp862))"),
      item(R"(CanadaF "DOSCanadaF" (cp863))"),
      item(R"(Arabic "DOSArabic" (cp864))"),
      item(R"(Nordics "DOSNordic" (cp865))"),
      item(R"(Ukrainian "DOSCyrillicRussian" (cp866))"),
      item(R"(Greek2 "DOSGreek2" (cp869))"),
      item(R"(Greek "DOSGreek" (cp737))"),
      item(R"(Baltics "DOSBaltRim" (cp775))"),
      item(R"(Thai "DOSThai" (cp874))"),
      item(R"(Cyrillics-KOI8 [DOS] (cp878))"),
      item(R"(Japanese (cp932))"),
      item(R"(Korean (cp949))"),
      item(R"(Chinese (cp936))"),
      item(R"(Taiwanese (cp950))"),
      item(R"(Arabic [DOS] (cp1006))"),
  }},
  {"cp Encodings (WIN)", {
      item(R"(Western Europe "WinLatin1" (cp1252))"),
      item(R"(Central Europe "WinLatin2" (cp1250))"),
      item(R"(Arabic "WinArabic" (cp1256))"),
      item(R"(Cyrillics "WinCyrillic" (cp1251))"),
      item(R"(Greek "WinGreek" (cp1253))"),
      item(R"(Turkish "WinTurkish" (cp1254))"),
      item(R"(Hebrew "WinHebrew" (cp1255))"),
      item(R"(Baltics "WinBaltic" (cp1257))"),
      item(R"(Vietnamese "WinVietnamese" (cp1258))"),
      item(R"(Japanese (cp932))"),
      item(R"(Korean (cp949))"),
      item(R"(Chinese (cp936))"),
      item(R"(Taiwanese (cp950))"),
  }},
  {"Cyrillic Encodings", {
      item(R"(Cyrillic (koi8-f))"),
      item(R"(Cyrillic (koi8-r))"),
      item(R"(Cyrillic (koi8-u))"),
      item(R"(Cyrillics-KOI8 [DOS] (cp878))"),
  }},
  {"Unicode Encodings", {
      item(R"(Unicode (utf8))"),
      item(R"(Unicode (UCS-2BE))"),
      item(R"(Unicode (UCS-2LE))"),
      item(R"(Unicode (UTF-16))"),
      item(R"(Unicode (UTF-16BE))"),
      item(R"(Unicode (UTF-16LE))"),
      item(R"(Unicode (UTF-32))"),
      item(R"(Unicode (UTF-32BE))"),
      item(R"(Unicode (UTF-32LE))"),
  }},
  {"Japanese Encodings", {
      item(R"(Japanese (euc-jp))"),
      item(R"(Japanese (shiftjis))"),
      item(R"(Japanese (cp932))"),
      item(R"(Japanese (7bit-jis))"),
      item(R"(Japanese (iso-2022-jp))"),
      item(R"(Japanese (iso-2022-jp-1))"),
      item(R"(Japanese (jis0201-raw))"),
      item(R"(Japanese (jis0208-raw))"),
      item(R"(Japanese (jis0212-raw))"),
  }},
  {"Chinese Encodings", {
      item(R"(Chinese (euc-cn))"),
      item(R"(Chinese [DOS] (cp936))"),
      item(R"(Chinese (gb12345-raw))"),
      item(R"(Chinese (gb2312-raw))"),
      item(R"(Chinese (hz))"),
      item(R"(Chinese (iso-ir-165))"),
      item(R"(Chinese (big5ext))"),
      item(R"(Chinese (big5plus))"),
      item(R"(Chinese (cccii))"),
      item(R"(Chinese (euc-tw))"),
      item(R"(Chinese (gb18030))"),
      item(R"(Chinese (cp936))"),
  }},
  {"Taiwanese Encodings", {
      item(R"(Taiwanese (big5-eten))"),
      item(R"(Taiwanese (big5-hkscs))"),
      item(R"(Taiwanese (cp950))"),
  }},
  {"Korean Encodings", {
      item(R"(Korean (euc-kr))"),
      item(R"(Korean (cp949))"),
      item(R"(Korean (iso-2022-kr))"),
      item(R"(Korean (johab))"),
      item(R"(Korean (ksc5601-raw))"),
  }},
  {"Other Byte Encodings", {
      item(R"(Western Europe (hp-roman8))"),
      item(R"(Vietnamese (viscii))"),
  }},
  };
  return menus;
}

}  // namespace zindrel
