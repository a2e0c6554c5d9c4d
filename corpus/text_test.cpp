#include "corpus/text.h"

#include <gtest/gtest.h>

#include <vector>

namespace zindrel {
namespace {

const std::string kMixed = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";  // a é 日 😀

TEST(TextCodePoints, WalkForwardAndBack) {
  const std::vector<char32_t> code_points = {U'a', 0xE9, 0x65E5, 0x1F600};
  const std::vector<std::size_t> starts = {0, 1, 3, 6, 10};
  std::size_t i = 0;
  for (std::size_t k = 0; k < code_points.size(); ++k) {
    ASSERT_EQ(i, starts[k]);
    EXPECT_EQ(next_code_point(kMixed, i), code_points[k]);
  }
  EXPECT_EQ(i, kMixed.size());
  for (std::size_t k = code_points.size(); k-- > 0;) {
    previous_code_point(kMixed, i);
    EXPECT_EQ(i, starts[k]);
  }
  previous_code_point(kMixed, i);
  EXPECT_EQ(i, 0u);
}

TEST(TextCodePoints, StrayByteStillAdvances) {
  std::string bad = "\x80x";
  std::size_t i = 0;
  EXPECT_EQ(next_code_point(bad, i), 0xFFFDu);
  EXPECT_EQ(i, 1u);
}

TEST(TextCodePoints, AppendUtf8AtEncodingBoundaries) {
  struct Case {
    char32_t c;
    std::string utf8;
  };
  const Case cases[] = {
      {0x7F, "\x7F"},           {0x80, "\xC2\x80"},         {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},  {0xFFFF, "\xEF\xBF\xBF"},   {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0xD800, "\xEF\xBF\xBD"}, {0x110000, "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_utf8(out, c.c);
    EXPECT_EQ(out, c.utf8) << std::hex << static_cast<unsigned>(c.c);
    if (c.c <= 0x10FFFF && (c.c < 0xD800 || c.c > 0xDFFF)) {
      std::size_t i = 0;
      EXPECT_EQ(next_code_point(out, i), c.c);
    }
  }
}

TEST(TextCodePoints, CountAdvanceRetreat) {
  EXPECT_EQ(code_point_count(kMixed), 4u);
  EXPECT_EQ(code_point_count(""), 0u);
  EXPECT_EQ(advance_code_points(kMixed, 0, 2), 3u);
  EXPECT_EQ(advance_code_points(kMixed, 1, 2), 6u);
  EXPECT_EQ(advance_code_points(kMixed, 3, 99), kMixed.size());
  EXPECT_EQ(retreat_code_points(kMixed, kMixed.size(), 1), 6u);
  EXPECT_EQ(retreat_code_points(kMixed, 6, 2), 1u);
  EXPECT_EQ(retreat_code_points(kMixed, 6, 99), 0u);
}

TEST(TextUtf8, Validity) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {kMixed, true},
      {"plain ascii text that is longer than eight bytes", true},
      {"0123456789abcde\xFF", false},        // past the eight-byte ASCII stride
      {"\xC0\x80", false},                   // overlong NUL
      {"\xE0\x80\x80", false},               // overlong three-byte form
      {"\xED\xA0\x80", false},               // surrogate
      {"\xF4\x90\x80\x80", false},           // above U+10FFFF
      {"\xE6\x97", false},                   // cut short
      {"\x80", false},                       // lone continuation
      {"\xF5\x80\x80\x80", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

TEST(TextUtf8, RepairReplacesMaximalInvalidSubparts) {
  struct Case {
    std::string bytes;
    std::string repaired;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {kMixed, kMixed},
      {"a\xFF" "b", "a" + r + "b"},
      {"\xE6\x97", r},                       // one replacement for a truncated sequence
      {"\xF0\x9F\x98x", r + "x"},
      {"\xC0\xAF", r + r},                   // never-valid lead bytes go one by one
      {"\xED\xA0\x80", r + r + r},           // surrogate: ED may not be followed by A0
      {"\xE6\x97\xE6\x97\xA5", r + "\xE6\x97\xA5"},
  };
  for (const auto& c : cases) {
    std::string out = valid_utf8(c.bytes);
    EXPECT_EQ(out, c.repaired) << testing::PrintToString(c.bytes);
    EXPECT_TRUE(is_valid_utf8(out));
  }
}

TEST(TextLowerCase, FullUnicodeMapping) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {"HeLLo World 42", "hello world 42"},
      {"\xC3\x80" "B", "\xC3\xA0" "b"},                 // ÀB -> àb
      {"\xC4\xB0", "i\xCC\x87"},                        // İ -> i + combining dot above
      {"\xCE\xA3", "\xCF\x83"},                         // a lone Σ -> σ
      {"\xCE\xA3\xCE\x91\xCE\xA3", "\xCF\x83\xCE\xB1\xCF\x82"},  // ΣΑΣ -> σας (final sigma)
      {"ABC\xD0\x96", "abc\xD0\xB6"},                   // ASCII prefix before Cyrillic Ж
      {"\xE6\x97\xA5", "\xE6\x97\xA5"},                 // no case
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lower_case(c.in), c.out) << c.in;
    std::string in_place = c.in;
    lower_case_in_place(in_place);
    EXPECT_EQ(in_place, c.out) << c.in;
  }
}

// Texts longer than ICU's lengths are lower-cased in pieces: lowered limits reach that
// path. Every character past the first non-ASCII one is still lower-cased, and a final
// sigma keeps its form where a piece ends next to it.
TEST(TextLowerCase, LongTextsLowerCaseInPieces) {
  std::string text;
  for (int i = 0; i < 200; ++i) text += "THE \xC3\x89T\xC3\x89 \xCE\xA3\xCE\x91\xCE\xA3 \xC4\xB0\n";
  const std::string whole = lower_case(text);
  ASSERT_NE(whole.find("the \xC3\xA9t\xC3\xA9 \xCF\x83\xCE\xB1\xCF\x82"), std::string::npos);
  for (std::size_t piece : {13, 17, 40, 100}) {
    set_icu_piece_bytes(piece);
    EXPECT_EQ(lower_case(text), whole) << piece;
    std::string in_place = text;
    lower_case_in_place(in_place);
    EXPECT_EQ(in_place, whole) << piece;
  }
  set_icu_piece_bytes(0);
  EXPECT_EQ(icu_piece_bytes(), std::size_t{1} << 30);
}

TEST(TextReverse, ReversesCodePointsNotBytes) {
  EXPECT_EQ(reverse_code_points(kMixed), "\xF0\x9F\x98\x80\xE6\x97\xA5\xC3\xA9" "a");
  EXPECT_EQ(reverse_code_points(""), "");
  EXPECT_EQ(reverse_code_points("abc"), "cba");
  EXPECT_EQ(reverse_code_points(reverse_code_points(kMixed)), kMixed);
}

}  // namespace
}  // namespace zindrel
