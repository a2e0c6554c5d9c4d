/*
 * Checks conversion between UTF-8 and the named encodings, from the menus that offer the names to
 * the exact bytes written and read. The helpers decoded() and encoded() run one conversion, report
 * a failure and hand back a plain string for comparing. Two tests walk encoding_menus() and split
 * its names by encoding_available(), so a new menu entry joins them by itself, though the expected
 * menu counts must then change too. The rest work from tables of literal bytes or generated texts.
 * The ICU piece size outlives a call, so the test that changes it sets it back to 0.
 */
#include "corpus/encoding.h"

#include <gtest/gtest.h>

#include <set>

#include "corpus/text.h"

namespace zindrel {
namespace {

using namespace std::string_literals;

// A failed conversion is recorded with EXPECT, since gtest's ASSERT macros need a function
// returning void. The empty string then stands in for the result, so the caller goes on without
// reading a value that is not there.
std::string decoded(std::string_view bytes, std::string_view encoding) {
  auto r = decode_string_to_utf(bytes, encoding);
  EXPECT_TRUE(r.ok()) << encoding;
  return r ? *r : std::string();
}

std::string encoded(std::string_view text, std::string_view encoding) {
  auto r = encode_string_to_whatever(text, encoding);
  EXPECT_TRUE(r.ok()) << encoding;
  return r ? *r : std::string();
}

// Names the menus offer but the converter does not know. The round-trip test compares this whole
// set with what it found, so a name that starts to work fails the test just as a newly refused one
// does.
const std::set<std::string> kRefused = {"iso-8859-12", "koi8-f", "gb12345-raw", "big5ext", "big5plus", "cccii"};

TEST(EncodingMenus, ElevenSubmenusWithStoredNamesFromLabels) {
  const auto& menus = encoding_menus();
  // Titles and item counts in menu order, matched by index, so moving a menu fails as surely as
  // renaming it. The counts add up to 99 entries.
  const std::vector<std::pair<std::string, std::size_t>> layout = {
      {"Standard Encodings", 3},  {"ISO Encodings", 17},      {"cp Encodings (DOS)", 22}, {"cp Encodings (WIN)", 13},
      {"Cyrillic Encodings", 4},  {"Unicode Encodings", 9},   {"Japanese Encodings", 9},  {"Chinese Encodings", 12},
      {"Taiwanese Encodings", 3}, {"Korean Encodings", 5},    {"Other Byte Encodings", 2},
  };
  // Must stop the test on a mismatch: the loop runs to menus.size() but also indexes layout.
  ASSERT_EQ(menus.size(), layout.size());
  for (std::size_t i = 0; i < menus.size(); ++i) {
    EXPECT_EQ(menus[i].title, layout[i].first);
    EXPECT_EQ(menus[i].items.size(), layout[i].second) << menus[i].title;
  }
  // A label keeps its full text, while the name is just what stands in the closing parentheses:
  // "Chinese [DOS] (cp936)" gives cp936. The quotes and square brackets belong to the label alone.
  EXPECT_EQ(menus[0].items[0].label, "North America \"ASCII\" (ascii)");
  EXPECT_EQ(menus[0].items[0].name, "ascii");
  EXPECT_EQ(menus[1].items[0].label, "Western Europe \"Latin1\" (iso-8859-1)");
  EXPECT_EQ(menus[2].items[16].label, "Cyrillics-KOI8 [DOS] (cp878)");
  EXPECT_EQ(menus[2].items[16].name, "cp878");
  EXPECT_EQ(menus[7].items[1].label, "Chinese [DOS] (cp936)");
  EXPECT_EQ(menus[7].items[1].name, "cp936");
}

// A sample each name can represent; most take ASCII, the 94x94 byte-pair sets do not.
std::string sample_for(const std::string& name) {
  if (name == "jis0201-raw") return "\xEF\xBD\xB1\xEF\xBD\xB2 abc\n";                 // ｱｲ abc
  if (name == "jis0208-raw") return "\xE6\x97\xA5\xE6\x9C\xAC\n";                     // 日本
  // JIS X 0212 supplements JIS X 0208 and leaves out its characters, so 日本 would not survive here;
  // é is in it, as the pair "+1".
  if (name == "jis0212-raw") return "\xC3\xA9\n";                                     // é
  if (name == "gb2312-raw" || name == "iso-ir-165") return "\xE4\xB8\xAD\xE6\x96\x87\n";  // 中文
  if (name == "ksc5601-raw") return "\xED\x95\x9C\xEA\xB5\xAD\n";                     // 한국
  return "Hello, world 42\n";
}

TEST(EncodingNames, EveryOfferedNameRoundTripsOrIsRefusedByName) {
  // Being a set, it counts a name once even if several menus list it.
  std::set<std::string> refused;
  for (const auto& menu : encoding_menus()) {
    for (const auto& item : menu.items) {
      const std::string& name = item.name;
      auto dec = decode_string_to_utf("abc", name);
      auto enc = encode_string_to_whatever("abc", name);
      // For a refused name both directions must fail with the same message. The loop then moves
      // on, because encoded() and decoded() would report these expected refusals as failures.
      if (!encoding_available(name)) {
        refused.insert(name);
        ASSERT_FALSE(dec.ok()) << name;
        ASSERT_FALSE(enc.ok()) << name;
        EXPECT_EQ(dec.error(), unknown_encoding_message(name));
        EXPECT_EQ(enc.error(), unknown_encoding_message(name));
        continue;
      }
      // The sample has to be representable in full, or a substitute character would come back and
      // the comparison below would fail. A new name that cannot hold plain ASCII needs its own
      // line in sample_for().
      std::string sample = sample_for(name);
      std::string bytes = encoded(sample, name);
      EXPECT_FALSE(bytes.empty()) << name;
      EXPECT_EQ(decoded(bytes, name), sample) << name;
    }
  }
  EXPECT_EQ(refused, kRefused);
}

// Whatever the bytes, every available name reads them as valid UTF-8.
TEST(EncodingNames, ArbitraryBytesAlwaysDecodeToValidUtf8) {
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 4096; ++i) {
    // A linear congruential generator with a fixed seed, so a failure repeats on the next run; the
    // unsigned 32-bit arithmetic wraps by design. The low bits of such a generator repeat quickly,
    // so the byte comes from bits 23 to 30. The first state is 3554416254, which shifted gives
    // 423, or 0x1A7, and the cast keeps 0xA7.
    state = state * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(state >> 23));
  }
  for (const auto& menu : encoding_menus()) {
    for (const auto& item : menu.items) {
      if (!encoding_available(item.name)) continue;
      // The second stretch starts one byte later, which pairs the bytes differently, and its odd
      // length of 1001 leaves two-byte and four-byte units cut short at the end.
      for (std::string_view bytes : {std::string_view(noise), std::string_view(noise).substr(1, 1001)}) {
        std::string text = decoded(bytes, item.name);
        EXPECT_TRUE(is_valid_utf8(text)) << item.name;
        // Needed beside the check above, since an empty string is valid UTF-8 too.
        EXPECT_FALSE(text.empty()) << item.name;
      }
    }
  }
}

TEST(EncodingNames, UnknownNamesAreRefusedWithAMessageNamingThem) {
  // Covers names the menus offer but cannot convert, a name that appears nowhere, and the empty
  // name, whose message must still show a pair of quotes.
  for (std::string name : {"iso-8859-12", "koi8-f", "no-such-encoding", ""}) {
    EXPECT_FALSE(encoding_available(name)) << name;
    auto r = decode_string_to_utf("x", name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), unknown_encoding_message(name));
    EXPECT_NE(r.error().find("\"" + name + "\""), std::string::npos) << r.error();
  }
}

// Bytes written by other programs, checked in both directions.
// Exactly when the shortcut holds does encoding give the text back unchanged.
TEST(EncodingConversions, EncodesAsItselfAgreesWithEncoding) {
  const std::vector<std::string> texts{"", "plain ascii\n", "caf\xC3\xA9", "bad \xFF byte", "\xF0\x9F\x98\x80"};
  for (const char* encoding : {"utf8", "iso-8859-1", "ascii", "UTF-16LE", "shiftjis", "koi8-r"})
    for (const auto& text : texts) {
      SCOPED_TRACE(std::string(encoding) + ": " + text);
      // Only a true answer makes a promise that the loop can test: encoding must then give the
      // same bytes. Some false answers are pinned one by one after the loop.
      if (!encodes_as_itself(text, encoding)) continue;
      auto encoded = encode_string_to_whatever(text, encoding);
      ASSERT_TRUE(encoded);
      EXPECT_EQ(*encoded, text);
    }
  EXPECT_TRUE(encodes_as_itself("caf\xC3\xA9", "utf8"));
  EXPECT_FALSE(encodes_as_itself("bad \xFF byte", "utf8"));
  EXPECT_TRUE(encodes_as_itself("plain", "iso-8859-1"));
  // é is the two bytes C3 A9 in UTF-8 but the single byte E9 in Latin-1. In UTF-16LE even plain
  // ASCII changes, as each letter takes two bytes.
  EXPECT_FALSE(encodes_as_itself("caf\xC3\xA9", "iso-8859-1"));
  EXPECT_FALSE(encodes_as_itself("plain", "UTF-16LE"));
}

TEST(EncodingConversions, KnownBytes) {
  struct Case {
    const char* encoding;
    std::string bytes;
    std::string text;
    // False where only reading is checked. Both UTF-16 rows read as 日, one for each byte order, so
    // an encoder could not write both.
    bool both_ways = true;
  };
  // Rows holding a zero byte need the s suffix, because a std::string built from a plain literal
  // stops at the first zero. A literal is split where a hex digit follows an escape, as in "\x0E"
  // "0!", or the digit would join the escape. Related rows check each other: the raw pair "F|" is
  // 46 7C, and euc-jp writes it with the high bits set, C6 FC. In UTF-16BE, D83D DE00 is 0x10000 +
  // 0x3D * 0x400 + 0x200, or U+1F600.
  const Case cases[] = {
      {"iso-8859-1", "\xE9\xFF", "\xC3\xA9\xC3\xBF"},
      {"ascii", "plain", "plain"},
      {"utf8", "\xE6\x97\xA5", "\xE6\x97\xA5"},
      {"iso-8859-2", "\xB1", "\xC4\x85"},                 // ą
      {"iso-8859-5", "\xD0", "\xD0\xB0"},                 // а
      {"iso-8859-7", "\xE1", "\xCE\xB1"},                 // α
      {"iso-8859-11", "\xA1", "\xE0\xB8\x81"},            // ก
      {"iso-8859-15", "\xA4", "\xE2\x82\xAC"},            // €
      {"iso-8859-16", "\xA1\xA4", "\xC4\x84\xE2\x82\xAC"},  // Ą€
      {"viscii", "\x02", "\xE1\xBA\xB2"},                 // Ẳ
      {"cp437", "\x82", "\xC3\xA9"},
      {"cp850", "\x82", "\xC3\xA9"},
      {"cp866", "\x80", "\xD0\x90"},                      // А
      {"cp874", "\x80\xA1", "\xE2\x82\xAC\xE0\xB8\x81"},  // €ก (the Windows Thai page)
      {"cp878", "\xC1", "\xD0\xB0"},                      // KOI8-R а
      {"koi8-r", "\xC1", "\xD0\xB0"},
      {"koi8-u", "\xA4", "\xD1\x94"},                     // є
      {"cp1250", "\xB9", "\xC4\x85"},
      {"cp1251", "\xE0", "\xD0\xB0"},
      {"cp1252", "\x80", "\xE2\x82\xAC"},
      {"cp1253", "\xE1", "\xCE\xB1"},
      {"cp1254", "\xFD", "\xC4\xB1"},                     // ı
      {"cp1255", "\xE0", "\xD7\x90"},                     // א
      {"cp1256", "\xC7", "\xD8\xA7"},                     // ا
      {"cp1257", "\xE0", "\xC4\x85"},
      {"hp-roman8", "\xC5", "\xC3\xA9"},
      {"shiftjis", "\x93\xFA", "\xE6\x97\xA5"},
      {"cp932", "\x93\xFA\x87\x40", "\xE6\x97\xA5\xE2\x91\xA0"},  // 日① (NEC row 13)
      {"euc-jp", "\xC6\xFC", "\xE6\x97\xA5"},
      {"iso-2022-jp", "\x1B$BF|\x1B(B", "\xE6\x97\xA5"},
      {"7bit-jis", "\x1B$BF|\x1B(B", "\xE6\x97\xA5"},
      {"7bit-jis", "\x1B(I1\x1B(B", "\xEF\xBD\xB1", false},  // half-width katakana ｱ
      {"iso-2022-jp-1", "\x1B$(D+1\x1B(B", "\xC3\xA9"},    // JIS X 0212 é
      {"jis0201-raw", "\x5C\xB1", "\xC2\xA5\xEF\xBD\xB1"},   // ¥ｱ
      {"jis0208-raw", "F|", "\xE6\x97\xA5"},
      {"jis0212-raw", "+1", "\xC3\xA9"},
      {"euc-cn", "\xD6\xD0", "\xE4\xB8\xAD"},             // 中
      {"gb2312-raw", "VP", "\xE4\xB8\xAD"},
      {"cp936", "\x80\xD6\xD0", "\xE2\x82\xAC\xE4\xB8\xAD"},
      {"gb18030", "\x81\x30\x81\x30", "\xC2\x80"},
      {"hz", "~{VP~}", "\xE4\xB8\xAD"},
      {"iso-ir-165", "VP", "\xE4\xB8\xAD"},
      {"cp950", "\xA4\xA4", "\xE4\xB8\xAD"},
      {"big5-eten", "\xA4\xA4\xF9\xD6\xF9\xF9", "\xE4\xB8\xAD\xE7\xA2\x81\xE2\x95\x90"},  // 中碁═ (ETen rows)
      {"big5-hkscs", "\xA4\xA4", "\xE4\xB8\xAD"},
      {"euc-tw", "\xC4\xA1", "\xE4\xB8\x80"},             // 一
      {"euc-kr", "\xB0\xA1", "\xEA\xB0\x80"},             // 가
      {"cp949", "\x81\x41", "\xEA\xB0\x82"},              // 갂, outside KS X 1001
      {"ksc5601-raw", "0!", "\xEA\xB0\x80"},
      {"johab", "\x88\x61", "\xEA\xB0\x80"},
      {"iso-2022-kr", "\x1B$)C\x0E" "0!\x0F", "\xEA\xB0\x80"},
      {"UCS-2BE", "\x65\xE5", "\xE6\x97\xA5"},
      {"UCS-2LE", "\xE5\x65", "\xE6\x97\xA5"},
      {"UTF-16", "\xFE\xFF\x65\xE5", "\xE6\x97\xA5", false},
      {"UTF-16", "\xFF\xFE\xE5\x65", "\xE6\x97\xA5", false},
      {"UTF-16BE", "\xD8\x3D\xDE\x00"s, "\xF0\x9F\x98\x80"},
      {"UTF-16LE", "\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},
      {"UTF-32", "\x00\x00\xFE\xFF\x00\x01\xF6\x00"s, "\xF0\x9F\x98\x80", false},
      {"UTF-32BE", "\x00\x01\xF6\x00"s, "\xF0\x9F\x98\x80"},
      {"UTF-32LE", "\x00\xF6\x01\x00"s, "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decoded(c.bytes, c.encoding), c.text) << c.encoding;
    if (c.both_ways) {
      EXPECT_EQ(encoded(c.text, c.encoding), c.bytes) << c.encoding;
    }
  }
}

TEST(EncodingConversions, Latin1EveryByteRoundTrips) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  std::string text = decoded(bytes, "iso-8859-1");
  // Counts code points, not bytes: the upper 128 values take two bytes each in UTF-8, so the text
  // is 384 bytes long.
  EXPECT_EQ(code_point_count(text), 256u);
  EXPECT_EQ(encoded(text, "iso-8859-1"), bytes);
}

// Bad input reads as U+FFFD, never as U+001A or a lost neighbour, and the result is UTF-8.
TEST(EncodingConversions, InvalidInputBecomesReplacementCharacter) {
  struct Case {
    const char* encoding;
    std::string bytes;
  };
  // The rows cover stray bytes, a sequence cut short (E6 97 without its third byte), lead bytes
  // followed by a space, a lone surrogate D800, and 0x110000, one past the last code point. Where
  // b follows an escape the literal is split, since b is a hex digit.
  const Case cases[] = {
      {"utf8", "a\xFF" "b"},          {"utf8", "a\xE6\x97" "b"},      {"ascii", "a\xC3" "b"},
      {"shiftjis", "a\xFF" "b"},      {"shiftjis", "a\x81\x20" "b"},  {"cp932", "a\xA0" "b"},
      {"euc-jp", "a\xA1\x20" "b"},    {"euc-kr", "a\xFF" "b"},        {"euc-kr", "a\xA1\x20" "b"},
      {"cp950", "a\xA1\x20" "b"},    {"cp949", "a\xA1\x20" "b"},         {"iso-8859-11", "a\xDB" "b"},
      {"johab", "a\xFF" "b"},         {"jis0201-raw", "a\xE0" "b"},   {"jis0208-raw", "\n\x7F\x21\n"},
      {"UCS-2BE", "\x00" "a\xD8\x00\x00" "b"s}, {"UTF-16LE", "a\x00\x00\xD8" "b\x00"s},
      {"UTF-32BE", "\x00\x00\x00" "a\x00\x11\x00\x00\x00\x00\x00" "b"s},
  };
  for (const auto& c : cases) {
    std::string text = decoded(c.bytes, c.encoding);
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos) << c.encoding << " " << testing::PrintToString(text);
    EXPECT_EQ(text.find('\x1A'), std::string::npos) << c.encoding;
    EXPECT_TRUE(is_valid_utf8(text)) << c.encoding;
    // The jis0208-raw row has no letters around its bad pair, so it skips this. Elsewhere both
    // neighbours must survive; how many replacement characters stand between them is left open.
    if (c.bytes.find('a') != std::string::npos) {
      EXPECT_NE(text.find('a'), std::string::npos) << c.encoding;
      EXPECT_NE(text.find('b'), std::string::npos) << c.encoding;
    }
  }
}

TEST(EncodingConversions, UnrepresentableCharactersAreSubstituted) {
  struct Case {
    const char* encoding;
    std::string text;
    std::string bytes;
  };
  // One substitute stands for one character, not one byte: 日 is three bytes in UTF-8 yet gives a
  // single "?". The UCS-2BE result is built with an explicit length because it begins with a zero
  // byte.
  const Case cases[] = {
      {"iso-8859-1", "a\xE6\x97\xA5" "b", "a?b"},
      {"ascii", "\xC3\xA9", "?"},
      {"cp1252", "\xD0\x96", "?"},
      {"koi8-r", "\xC3\xA9", "?"},
      {"iso-8859-16", "\xE6\x97\xA5", "?"},              // through iconv
      {"viscii", "\xD0\x96x", "?x"},
      {"shiftjis", "\xC3\xA9", "?"},
      {"euc-kr", "a\xC3\xA9", "a?"},
      {"jis0201-raw", "\\", "?"},                        // 0x5C is the yen sign there
      {"UCS-2BE", "\xF0\x9F\x98\x80", std::string("\x00?", 2)},  // beyond the BMP
      {"jis0208-raw", "A\xE6\x97\xA5", "!)F|"},          // fullwidth question mark, then 日
      {"utf8", "a\xFF", "a\xEF\xBF\xBD"},               // ill-formed input is repaired
  };
  for (const auto& c : cases) EXPECT_EQ(encoded(c.text, c.encoding), c.bytes) << c.encoding;
}

TEST(EncodingConversions, JisX0212SubstituteReadsBackAsReplacement) {
  // The substitute bytes themselves are not pinned, only that they read back as U+FFFD and not as
  // a character the text never held.
  std::string bytes = encoded("A", "jis0212-raw");
  EXPECT_EQ(decoded(bytes, "jis0212-raw"), "\xEF\xBF\xBD");
}

TEST(EncodingConversions, RawFormsKeepLineBreaksAndSpaces) {
  // The line feed is a single byte among byte pairs. Were it taken as the first half of a pair,
  // "\nF" would be read together and the second 日 lost.
  EXPECT_EQ(decoded("F|\nF| ", "jis0208-raw"), "\xE6\x97\xA5\n\xE6\x97\xA5 ");
  EXPECT_EQ(encoded("\xE6\x97\xA5\n", "jis0208-raw"), "F|\n");
}

// Outputs many times the size of the first guess, through ICU's pivot and iconv's buffer.
TEST(EncodingConversions, LongInputsConvertWhole) {
  for (const char* encoding : {"iso-8859-5", "johab", "shiftjis", "UTF-16LE"}) {
    std::string text;
    // Gives 10000 z, 9800 Cyrillic letters of two bytes and 200 line feeds: 29800 bytes of UTF-8,
    // which become 20000 in iso-8859-5 and 40000 in UTF-16LE.
    for (int i = 0; i < 20000; ++i) text += (i % 100 == 99) ? "\n" : (i % 2 ? "\xD0\xB0" : "z");
    // Compared through a string_view, because == on two char pointers would compare addresses.
    if (std::string_view(encoding) == "johab") text = "\xEA\xB0\x80" + text;
    std::string bytes = encoded(text, encoding);
    EXPECT_EQ(decoded(bytes, encoding), text) << encoding;
  }
}

// ICU takes 32-bit lengths, so a text goes to it in pieces. With pieces of a few bytes,
// a text converts to exactly the bytes of one conversion: the byte-order mark once, shift
// states carried across pieces, no character split.
TEST(EncodingConversions, TextsConvertInPiecesLikeWhole) {
  std::string text;
  // Mixes characters of one, three and four bytes, so plain cuts would split some: with pieces of
  // 5, a cut at byte 20 falls inside the 日 at bytes 18 to 20. The emoji also brings substitution
  // into encodings that lack it.
  for (int i = 0; i < 300; ++i) text += i % 7 ? "a\xE3\x81\x82\xE6\x97\xA5 " : "x\xF0\x9F\x98\x80\n";
  for (const char* encoding : {"UTF-16", "UTF-32", "iso-2022-jp", "hz", "iso-2022-kr", "shiftjis", "cp1252"}) {
    SCOPED_TRACE(encoding);
    // Taken before a small piece size is set, so it is the reference for the three sizes below.
    const std::string whole = encoded(text, encoding);
    for (std::size_t piece : {5, 7, 64}) {
      set_icu_piece_bytes(piece);
      // EXPECT lets the loop run on to the reset below; an ASSERT would return early and leave
      // tiny pieces in force for later tests.
      EXPECT_EQ(encoded(text, encoding), whole) << piece;
    }
    set_icu_piece_bytes(0);
  }
}

}  // namespace
}  // namespace zindrel

namespace zindrel {
namespace {

// Giving the bytes up returns them when decoding changes nothing, and decodes otherwise.
TEST(DecodeOwned, ReturnsTheBytesWhenDecodingChangesNothing) {
  // Rows one, three and six come back as they are; the others grow, as "caf\xE9" does from four
  // bytes to five.
  struct Case {
    std::string bytes, encoding, text;
  } cases[] = {
      {"plain ascii", "iso-8859-1", "plain ascii"},
      {"caf\xE9", "iso-8859-1", "caf\xC3\xA9"},
      {"caf\xC3\xA9", "utf8", "caf\xC3\xA9"},
      {"bad \xFF", "utf8", "bad \xEF\xBF\xBD"},
      {"a\x80", "ascii", "a\xEF\xBF\xBD"},
      {"abc", "cp1252", "abc"},
  };
  for (const auto& c : cases) {
    // c is const, so its bytes are still there for the comparison with the ordinary decoder.
    auto owned = decode_owned_string_to_utf(c.bytes, c.encoding);
    ASSERT_TRUE(owned) << c.encoding;
    EXPECT_EQ(*owned, c.text) << c.encoding;
    EXPECT_EQ(*owned, decode_string_to_utf(c.bytes, c.encoding).value()) << c.encoding;
  }
  // The owned form must refuse an unknown name too, even though the bytes are plain ASCII and
  // could have been handed straight back.
  EXPECT_FALSE(decode_owned_string_to_utf("x", "iso-8859-12"));
}

}  // namespace
}  // namespace zindrel
