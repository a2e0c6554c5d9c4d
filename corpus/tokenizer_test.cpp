/*
 * Checks how a text is cut into tokens and separator runs by a character class, and how that class
 * is built from settings. Small tables of hand-written cases fix the expected results, while
 * random texts compare the fast routines with slower or simpler ones: the window and locator with
 * the whole split, the scanner and skips with a cut made one code point at a time. The random
 * generators have fixed seeds, so a failure repeats on the next run. Results are mostly views into
 * the text, so a test keeps the text alive while it reads them and copies them into strings to
 * compare.
 */
#include "corpus/tokenizer.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "corpus/text.h"

namespace zindrel {
namespace {

using Views = std::vector<std::string_view>;
using Strings = std::vector<std::string>;

// The check is EXPECT_TRUE because the fatal ASSERT macros need a function returning void, and
// this one returns the class. Tests of definitions that must be refused call compile directly
// instead.
TokenClass make_class(std::string_view def) {
  auto cls = TokenClass::compile(def);
  EXPECT_TRUE(cls.ok()) << def;
  return std::move(cls).value();
}

// Copies the views into owned strings, so that they compare directly with the literal lists of the
// cases and no longer depend on the text.
Strings strings(const Views& views) { return Strings(views.begin(), views.end()); }

// An empty definition has a message of its own, while a malformed one is quoted back. Among the
// malformed, "a\" ends in a backslash that would escape the closing bracket, and "z-a" is a range
// running backwards.
TEST(TokenClassTest, RefusesEmptyAndInvalidDefinitions) {
  auto empty = TokenClass::compile("");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "No token (word) definition has been created!\n");

  // The last three compile inside brackets, but a "]" in them ends the class early, so
  // the pattern would be a class and more.
  for (std::string_view bad : {"\\p{Nonsense}", "a\\", "z-a", "\\p{L}]", "a]|[b", "a[]"}) {
    auto cls = TokenClass::compile(bad);
    ASSERT_FALSE(cls.ok()) << bad;
    EXPECT_NE(cls.error().find("not a valid character class"), std::string::npos) << cls.error();
    EXPECT_NE(cls.error().find(bad), std::string::npos) << cls.error();
  }
}

TEST(TokenClassTest, ClassBodiesWithBracketsStayOneClass) {
  // A leading "]" is a member, a quoted or escaped one too, and POSIX classes nest.
  for (std::string_view good : {"]a", "^]a", "[:alpha:]", "\\Qa]b\\E", "\\]", "[:x", "\\p{L}\\p{N}"})
    EXPECT_TRUE(TokenClass::compile(good).ok()) << good;
}

// A hand-edited token_def that is no class body gives way to the class of the flags, or to
// the default when the flags select nothing; the message names the setting.
TEST(TokenClassTest, UnusableTokenDefinitionIsRefusedWhenRead) {
  // held is the definition found in the settings, the two flags are the categories to fall back
  // on, and kept is the definition expected afterwards.
  struct Case {
    const char* held;
    const char* number_flag;
    const char* letter_flag;
    std::string kept;
  };
  // With both flags on, the fallback joins the two classes in the order letters, numbers. With
  // both off it is the default, letters. The last case shows that an empty definition is refused
  // like a malformed one.
  const Case cases[] = {
      {"\\p{L}]", "1", "1", "\\p{L}\\p{N}"},
      {"a]|[b", "0", "0", "\\p{L}"},
      {"", "0", "1", "\\p{L}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.held);
    Settings s = default_settings();
    s.set("token_def", c.held);
    s.set("Number", c.number_flag);
    s.set("Letter", c.letter_flag);
    auto message = refuse_unusable_token_def(s);
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "The token_def setting \"" + std::string(c.held) +
                            "\" is not the body of a character class; the token definition " + c.kept +
                            " is used instead.\n");
    EXPECT_EQ(s.get("token_def"), c.kept);
  }
  // A usable definition must stay as it is, with no message. Uppercase letters differ from the
  // default, so a silent reset to the default would show here.
  Settings fine = default_settings();
  fine.set("token_def", "\\p{Lu}");
  EXPECT_FALSE(refuse_unusable_token_def(fine));
  EXPECT_EQ(fine.get("token_def"), "\\p{Lu}");
}

// The window reads the split as the whole split gives it, locates offsets as the locator
// does, and keeps every element from the released start on.
TEST(SplitWindowTest, ReadsAndLocatesLikeTheWholeSplit) {
  std::mt19937 random(9);
  const std::vector<std::string> parts = {"ab", "c", "\xC3\xA9t\xC3\xA9", " ", ", ", "\n", "1", "x"};
  TokenClass cls = make_class("\\p{L}");
  for (int round = 0; round < 200; ++round) {
    std::string text;
    // The count runs from 0 to 299, so an empty text can come up too.
    const int n = static_cast<int>(random() % 300);
    for (int i = 0; i < n; ++i) text += parts[random() % parts.size()];
    const Views whole = split_tokens_and_separators(text, cls);
    TokenLocator locator(whole);
    SplitWindow window(text, cls);
    std::size_t p = 0;
    // The last offset allowed is one beyond the end of the text, so the window and the locator
    // must also agree on an offset that no element reaches.
    while (p <= text.size() + 1) {
      const std::size_t expected = locator.index_at(p);
      ASSERT_EQ(window.index_at(p), expected) << "offset " << p << " of '" << text << "'";
      // Six elements are kept before the located one. The test for expected > 6 keeps the unsigned
      // subtraction from wrapping near the start of the text.
      const std::size_t from = expected > 6 ? expected - 6 : 0;
      window.release_before(from);
      // Reading starts at from because elements before it have just been released. It goes on past
      // the located element, and possibly past the end, where has must answer false and no element
      // may be read.
      for (std::size_t i = from; i < expected + 6; ++i) {
        ASSERT_EQ(window.has(i), i < whole.size());
        if (i < whole.size()) {
          ASSERT_EQ(window[i], whole[i]);
        }
      }
      // last_upto lowers an index to that of the last element. For "ab cd" at offset 3 the located
      // index is 2, so 5 is asked and 2 comes back, the last of three elements. A split with no
      // elements has no last index, and the asked one is returned unchanged.
      ASSERT_EQ(window.last_upto(expected + 3), whole.empty() ? expected + 3 : std::min(expected + 3, whole.size() - 1));
      p += 1 + random() % 7;
    }
  }
}

TEST(TokenClassTest, MembershipAcrossUnicode) {
  // The character is held as a number, so a case can ask about values that are no Unicode
  // character at all.
  struct Case {
    std::string_view def;
    char32_t c;
    bool member;
  };
  // The surrogate 0xD800 and 0x110000, one past the last code point, must give false and not read
  // outside the table. In the final pair the escaped hyphen makes a class of the three characters
  // a, - and z, so b is outside it.
  const Case cases[] = {
      {"\\p{L}", U'a', true},         {"\\p{L}", U'1', false},        {"\\p{L}", U'\'', false},
      {"\\p{L}", U'ß', true},         {"\\p{L}", U'\u00A0', false},   {"\\p{L}", U'\u4E00', true},  // lazily filled
      {"\\p{L}", U'\u3000', false},   {"\\p{L}", U'\U0002A6D6', true},  // supplementary ideograph
      {"\\p{L}", 0xD800, false},      {"\\p{L}", 0x110000, false},    {"\\p{So}", U'\U0001F600', true},
      {"\\p{L}", U'\U0001F600', false}, {"\\p{Nd}", U'\u0663', true},  // Arabic-Indic three
      {"\\x{0}-\\x{10FFFF}", U'\U0010FFFF', true}, {"^\\p{L}", U'a', false}, {"^\\p{L}", U'.', true},
      {"a\\-z", U'-', true},          {"a\\-z", U'b', false},
  };
  for (const Case& c : cases) {
    TokenClass cls = make_class(c.def);
    EXPECT_EQ(cls.contains(c.c), c.member) << c.def << " U+" << std::hex << static_cast<unsigned>(c.c);
  }
}

// The copy is asked first, so the original answers after the block may have been filled through
// the other object. Both must give the same answer.
TEST(TokenClassTest, CopiesShareOneTable) {
  TokenClass a = make_class("\\p{L}");
  TokenClass b = a;
  EXPECT_TRUE(b.contains(U'\u0915'));  // Devanagari, filled through the copy
  EXPECT_TRUE(a.contains(U'\u0915'));
  EXPECT_EQ(b.definition(), "\\p{L}");
}

TEST(TokenClassTest, LazyBlocksFillSafelyOnSeveralThreads) {
  // Letters from many blocks that the class has not filled yet, read by four threads.
  std::string text;
  // Steps of 7 spread the characters over many blocks without building a text of all of them.
  for (char32_t c = 0x400; c < 0x3000; c += 7) {
    std::string piece;
    if (c < 0x800) {
      // Two-byte UTF-8: the upper five bits go into the lead byte and the lower six into the next.
      // The first value, 0x400, gives D0 80.
      piece = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      // Three-byte UTF-8, split into four, six and six bits. The first value to come here, 0x805,
      // gives E0 A0 85.
      piece = {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
    if (c >= 0xD800 && c < 0xE000) continue;
    // The space ends each piece, so neighbouring letters become separate tokens and a wrong answer
    // for one character changes the list.
    text += piece + " ";
  }
  // The expected list comes from a class compiled separately, on one thread. Using fresh here
  // would fill its blocks before the threads start, and they would no longer compete to do so.
  const Strings expected = strings(zdl_tokenizer(text, make_class("\\p{L}")));
  TokenClass fresh = make_class("\\p{L}");
  // The vector has its full size before any thread starts. Each thread writes to its own element,
  // and no later growth moves them.
  std::vector<Strings> results(4);
  std::vector<std::thread> threads;
  for (auto& r : results) threads.emplace_back([&] { r = strings(zdl_tokenizer(text, fresh)); });
  // Joining must come before the comparison, since until then the threads may still be writing
  // their results.
  for (auto& t : threads) t.join();
  for (const Strings& r : results) EXPECT_EQ(r, expected);
}

// The expected list holds words alone in the word tests, but the whole split, separators included,
// in the test of alternating elements.
struct TokenCase {
  std::string_view def;
  std::string_view text;
  Strings tokens;
};

TEST(ZdlTokenizerTest, WordSequences) {
  // In the last case the literal is closed after \xFF and opened again, because a hex escape takes
  // in as many hex digits as follow and would swallow the b.
  const TokenCase cases[] = {
      {"\\p{L}", "don't", {"don", "t"}},
      {"\\p{L}", "3.2", {}},
      {"\\p{L}\\p{N}", "3.2", {"3", "2"}},
      {"\\p{L}", "élan", {"élan"}},
      {"\\p{L}", "Straße", {"Straße"}},
      {"\\p{L}", "Привет, мир", {"Привет", "мир"}},
      {"\\p{L}", "日本語のテキスト。終わり", {"日本語のテキスト", "終わり"}},
      {"\\p{L}", "  ...Hello, world!  ", {"Hello", "world"}},
      {"\\p{L}", "", {}},
      {"\\p{L}", " \n\r\t!", {}},
      {"\\p{L}", "<p>Hello</p>", {"p", "Hello", "p"}},
      {"\\p{L}", "e\u0301te", {"e", "te"}},  // a combining accent separates under letters only
      {"\\p{L}\\p{M}", "e\u0301te", {"e\u0301te"}},
      {"\\p{L}", "a😀b", {"a", "b"}},
      {"\\p{So}", "a😀b", {"😀"}},
      {"a\\-z", "abz-y", {"a", "z-"}},
      {"\\p{L}", "a\xFF" "b\xC3", {"a", "b"}},  // malformed bytes separate and never overrun
  };
  for (const TokenCase& c : cases) {
    TokenClass cls = make_class(c.def);
    EXPECT_EQ(strings(zdl_tokenizer(c.text, cls)), c.tokens) << c.def << " '" << c.text << "'";
    // The callback form must deliver the same tokens in the same order as the returned list. This
    // callback returns nothing, unlike the one given to TokenScanner, which says whether to go on.
    Strings seen;
    for_each_token(c.text, cls, [&](std::string_view t) { seen.emplace_back(t); });
    EXPECT_EQ(seen, c.tokens) << c.text;
  }
}

// Tokens stand at even indexes and separator runs at odd ones. A text that begins with a separator
// therefore gets an empty element 0 to keep the parity: "!" gives "" and "!". An empty text has no
// elements at all.
TEST(SplitTokensTest, AlternatingElements) {
  const TokenCase cases[] = {
      {"\\p{L}", "  ...Hello, world!  ", {"", "  ...", "Hello", ", ", "world", "!  "}},
      {"\\p{L}", "ab cd", {"ab", " ", "cd"}},
      {"\\p{L}", "ab", {"ab"}},
      {"\\p{L}", "!", {"", "!"}},
      {"\\p{L}", "", {}},
      {"\\p{L}", "a1b2", {"a", "1", "b", "2"}},
      {"\\p{L}", "élan vital", {"élan", " ", "vital"}},
  };
  for (const TokenCase& c : cases) {
    Views elements = split_tokens_and_separators(c.text, make_class(c.def));
    EXPECT_EQ(strings(elements), c.tokens) << "'" << c.text << "'";
    // Joining the elements must give the text back, so no byte is lost, repeated or moved,
    // malformed ones included.
    std::string joined;
    for (auto e : elements) joined += e;
    EXPECT_EQ(joined, c.text);
  }
}

// Digits are separators under a class of letters, so " 1 " is removed whole. Once the leading run
// is gone, the split begins with a real token and not with the empty element.
TEST(SplitTokensTest, RemoveLeadingSeparators) {
  TokenClass cls = make_class("\\p{L}");
  EXPECT_EQ(remove_leading_separators("  ...Hello, world!  ", cls), "Hello, world!  ");
  EXPECT_EQ(remove_leading_separators("Hello", cls), "Hello");
  EXPECT_EQ(remove_leading_separators(" 1 ", cls), "");
  Views elements = split_tokens_and_separators(remove_leading_separators(", the cat", cls), cls);
  EXPECT_EQ(strings(elements), (Strings{"the", " ", "cat"}));
}

// The answer is the first even index whose element ends at or after the offset. In "ab cd", offset
// 2 is the end of "ab" and gives 0, while offset 3 gives 2. When no token follows, the index is
// one past the elements: "ab " has two of them and offset 3 gives 2, so a caller must check it
// before reading.
TEST(TokenIndexTest, OffsetsToTokens) {
  TokenClass cls = make_class("\\p{L}");
  struct Case {
    std::string_view text;
    std::size_t offset;
    std::size_t index;
  };
  const Case cases[] = {
      {"ab cd", 0, 0}, {"ab cd", 1, 0}, {"ab cd", 2, 0}, {"ab cd", 3, 2}, {"ab cd", 4, 2}, {"ab cd", 5, 2},
      {"  ...Hello, world!  ", 0, 0},   // the empty element 0
      {"  ...Hello, world!  ", 1, 2},   // inside the leading run: the token after it
      {"  ...Hello, world!  ", 5, 2},   // first character of Hello
      {"  ...Hello, world!  ", 10, 2},  // end of Hello = start of ", "
      {"  ...Hello, world!  ", 11, 4},
      {"ab ", 3, 2},                    // in a final run: no token follows
      {"", 0, 0},
  };
  for (const Case& c : cases) {
    Views elements = split_tokens_and_separators(c.text, cls);
    EXPECT_EQ(token_index_at(elements, c.offset), c.index) << "'" << c.text << "' @" << c.offset;
    TokenLocator locator(elements);
    EXPECT_EQ(locator.index_at(c.offset), c.index) << "'" << c.text << "' @" << c.offset;
  }
}

TEST(TokenIndexTest, LocatorAgreesWithLookupOnRandomTexts) {
  TokenClass cls = make_class("\\p{L}");
  const std::string_view pieces[] = {"a", "b", "é", " ", ".", "1", "日"};
  std::mt19937 rng(12345);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const int length = static_cast<int>(rng() % 20);
    for (int i = 0; i < length; ++i) text += pieces[rng() % std::size(pieces)];
    Views elements = split_tokens_and_separators(text, cls);

    std::vector<std::size_t> offsets;
    // An offset can reach text.size() + 1, one past the end, and the same offset may come up
    // twice.
    for (int i = 0, n = static_cast<int>(rng() % 12); i < n; ++i) offsets.push_back(rng() % (text.size() + 2));
    // The locator walks forward from its last answer, so the offsets are put in rising order, the
    // use it is meant for. The single lookup keeps no position and serves as the reference.
    std::sort(offsets.begin(), offsets.end());
    TokenLocator locator(elements);
    for (std::size_t p : offsets)
      ASSERT_EQ(locator.index_at(p), token_index_at(elements, p)) << "'" << text << "' @" << p;
    // A smaller offset than the last one restarts the walk rather than answering wrongly.
    if (!offsets.empty()) {
      ASSERT_EQ(locator.index_at(0), token_index_at(elements, 0)) << text;
    }
  }
}

// The tokens of a text by the class's definition alone: each code point is decoded (a
// malformed byte as one U+FFFD, as the tokenizer reads it) and looked up on its own. The
// fast paths must cut every text exactly so.
struct ReferenceCut {
  std::vector<std::size_t> starts;  // code point boundaries, and text.size() at the end
  std::vector<bool> member;         // per code point: in the class
  std::vector<std::pair<std::size_t, std::size_t>> tokens;  // begin, end

  // First marks each code point as inside or outside the class, then joins neighbouring members
  // into tokens. For "é a" under letters, starts is 0, 2, 3, 4 and member is true, false, true,
  // which gives the tokens 0 to 2 and 3 to 4. Only offsets are stored, so words and split must be
  // given the same text again.
  ReferenceCut(std::string_view text, const TokenClass& cls) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
      std::size_t len = 1;
      // The decoder sets len to the bytes it used. An ASCII byte skips the decoder and keeps the
      // length 1 set above.
      const char32_t c = p[i] < 0x80 ? p[i] : decode_code_point_lenient(p + i, p + text.size(), len);
      starts.push_back(i);
      member.push_back(cls.contains(c));
      i += len;
    }
    // This extra entry makes starts one longer than member, so starts[e] is valid for a token that
    // runs to the end of the text.
    starts.push_back(text.size());
    for (std::size_t k = 0; k < member.size();) {
      if (!member[k]) {
        ++k;
        continue;
      }
      std::size_t e = k;
      while (e < member.size() && member[e]) ++e;
      tokens.emplace_back(starts[k], starts[e]);
      k = e;
    }
  }
  Strings words(std::string_view text) const {
    Strings out;
    for (auto [b, e] : tokens) out.emplace_back(text.substr(b, e - b));
    return out;
  }
  // Rebuilds the alternating elements from the token offsets, with end marking how far the text
  // has been given out. For " ab c!" the tokens are 1 to 3 and 4 to 5, and the result is "", " ",
  // "ab", " ", "c", "!".
  Strings split(std::string_view text) const {
    Strings out;
    if (text.empty()) return out;
    std::size_t end = 0;
    // A text that does not begin with a token needs the empty element 0. Without any token, the
    // final step then adds the whole text as one separator run.
    if (tokens.empty() || tokens[0].first > 0) out.emplace_back();
    for (auto [b, e] : tokens) {
      if (b > end) out.emplace_back(text.substr(end, b - end));
      out.emplace_back(text.substr(b, e - b));
      end = e;
    }
    if (end < text.size()) out.emplace_back(text.substr(end));
    return out;
  }
};

// Random texts from pieces chosen to meet every path of the tokenizer: every ASCII byte,
// two-, three- and four-byte letters and non-letters, malformed and cut-off sequences, and
// runs long enough to cross the 16- and 64-byte blocks.
std::string random_text(std::mt19937& rng, std::size_t pieces) {
  // The zero byte is built by count because a string made from the literal "\0" would be empty.
  // The run of 70 letters is longer than a block of 64 and so crosses an edge wherever it starts.
  static const std::vector<std::string> parts = {
      "a", "Zq", "the", " ", "  ", ",", "\n", "7", "_", "-", "\x01", std::string(1, '\0'),
      "\xC3\xA9", "\xC3\x89", "\xCE\xA3", "\xE6\x97\xA5", "\xF0\x9D\x90\x80", "\xE2\x80\x94", "\xC2\xA0",
      "\xF0\x9F\x98\x80", "\xC3", "\xE6\x97", "\x80", "\xFF", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",
      std::string(70, 'x'), std::string(63, ' '), "longwordlongword", "word, ", "of the "};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) {
    if (rng() % 4 == 0)
      text += static_cast<char>(rng() % 128);
    else
      text += parts[rng() % parts.size()];
  }
  return text;
}

// Collects the tokens in batches of at most cap, with the cursor carrying the position from one
// call to the next. cap must be at least 1, or the loop would never end.
std::vector<std::string> scanned(std::string_view text, const TokenClass& cls, std::size_t cap) {
  std::vector<std::string> out;
  const TokenScanner scanner(cls);
  TokenScanner::Cursor cursor;
  std::vector<const char*> begin(cap);
  std::vector<std::size_t> length(cap);
  while (true) {
    const std::size_t got = scanner.next_tokens(text, cursor, begin.data(), length.data(), cap);
    // Copied at once, since the next call writes over the same two arrays.
    for (std::size_t i = 0; i < got; ++i) out.emplace_back(begin[i], length[i]);
    // A batch that is not full means the text is used up. When the number of tokens is a multiple
    // of cap, one more call returns 0 and ends the loop: 3 tokens with a cap of 3 take two calls.
    if (got < cap) return out;
  }
}

// Runs each test under one chosen way of classifying ASCII. The choice is set by a free function
// and not on a class object, so TearDown sets it back to avx2 for the tests that follow.
class TokenVectorsTest : public ::testing::TestWithParam<TokenVectors> {
 protected:
  void SetUp() override { set_token_vectors(GetParam()); }
  void TearDown() override { set_token_vectors(TokenVectors::avx2); }
};

// Every operation cuts random texts exactly as the class's definition does, for classes of
// every shape (letters, ASCII only, negated, single characters, white space with the line
// feed) and with each way of classifying ASCII.
TEST_P(TokenVectorsTest, EveryOperationCutsAsTheDefinition) {
  std::mt19937 rng(11);
  for (const char* def : {"\\p{L}", "\\p{L}\\p{N}", "\\p{P}\\p{S}", "\\x00-\\x7f", "^\\p{L}", "a", "\\p{Lu}\\p{Pd}",
                          "\\s\\p{Zs}", "\\x00", "0-9_", "^a", "\\p{L}\\p{M}\\p{N}\\p{P}\\p{S}"}) {
    const TokenClass cls = make_class(def);
    for (std::size_t pieces : {0, 1, 2, 5, 17, 40, 300, 3000}) {
      for (int round = 0; round < 6; ++round) {
        const std::string text = random_text(rng, pieces);
        SCOPED_TRACE(std::string(def) + " pieces " + std::to_string(pieces) + " round " + std::to_string(round));
        const ReferenceCut ref(text, cls);
        const Strings words = ref.words(text);
        ASSERT_EQ(strings(zdl_tokenizer(text, cls)), words);
        // A cap of 1 makes the scanner stop and resume after each token, so a position lost
        // between calls would show. The larger caps let many tokens through in one call.
        for (std::size_t cap : {1, 3, 64, 256}) ASSERT_EQ(scanned(text, cls, cap), words) << "cap " << cap;
        ASSERT_EQ(strings(split_tokens_and_separators(text, cls)), ref.split(text));
        // Both skips from character boundaries: every one of a short text, some of a long one.
        const std::size_t n = ref.member.size();
        // For each code point, token_end is where a token skip from there must stop, and
        // next_token where a separator skip must. Both hold code point indexes, which starts turns
        // into byte offsets, and the extra entry n stands for the end of the text.
        std::vector<std::size_t> token_end(n + 1, n), next_token(n + 1, n);
        // Filled from the back, since each entry may take over the one after it. For "ab c" under
        // letters, token_end is 2, 2, 2, 4 and next_token is 0, 1, 3, 3. The condition k-- > 0
        // lets the unsigned index reach 0 without wrapping.
        for (std::size_t k = n; k-- > 0;) {
          token_end[k] = ref.member[k] ? token_end[k + 1] : k;
          next_token[k] = ref.member[k] ? k : next_token[k + 1];
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(n, 400); ++i) {
          // A text of up to 400 code points is tried from each of them in order; a longer one from
          // 400 drawn at random.
          const std::size_t k = n <= 400 ? i : rng() % n;
          ASSERT_EQ(cls.skip_token(text, ref.starts[k]), ref.starts[token_end[k]]) << "from " << ref.starts[k];
          ASSERT_EQ(cls.skip_separators(text, ref.starts[k]), ref.starts[next_token[k]]) << "from " << ref.starts[k];
        }
        // A token is a valid word; with the character after it, it is not.
        for (auto [b, e] : ref.tokens) {
          ASSERT_TRUE(is_valid_word(std::string_view(text).substr(b, e - b), cls));
          // The first boundary beyond e is the end of the character after the token. In "ab c" the
          // first token ends at 2 and the next boundary is 3, so "ab " is tried and must be
          // refused. A token at the end of the text has no such boundary.
          const auto next = std::upper_bound(ref.starts.begin(), ref.starts.end(), e);
          if (next != ref.starts.end()) {
            ASSERT_FALSE(is_valid_word(std::string_view(text).substr(b, *next - b), cls));
          }
        }
      }
    }
  }
}

TEST_P(TokenVectorsTest, TokensAtBlockEdgesAndTextEnds) {
  const TokenClass cls = make_class("\\p{L}");
  // A letter of n bytes placed so that it starts, ends or straddles a 64-byte edge.
  for (const std::string letter : {"a", "\xC3\xA9", "\xE6\x97\xA5", "\xF0\x9D\x90\x80"}) {
    // These positions lie on both sides of byte 64. A four-byte letter placed at 62, for example,
    // fills bytes 62 to 65 and is cut by the edge.
    for (std::size_t at = 56; at <= 72; ++at) {
      // With no tail the token ends with the text, so the scanner must deliver it without meeting
      // a separator, and must not read on for one.
      for (std::size_t tail : {0, 1, 64}) {
        std::string text = std::string(at, ' ') + letter + letter + std::string(tail, ' ');
        EXPECT_EQ(scanned(text, cls, 64), ReferenceCut(text, cls).words(text)) << letter.size() << " " << at << " " << tail;
        // Here a long token runs up to the edge and a three-byte separator follows it. At 62 the
        // separator fills bytes 62 to 64, so it is the non-letter that is cut.
        text = std::string(at, 'b') + "\xE2\x80\x94" + letter;
        EXPECT_EQ(scanned(text, cls, 64), ReferenceCut(text, cls).words(text)) << letter.size() << " " << at;
      }
    }
  }
}

// Repeats each TEST_P above once per listed value. The last argument names the runs, and
// googletest accepts only letters, digits and underscores in such names, with no two alike.
INSTANTIATE_TEST_SUITE_P(EachPath, TokenVectorsTest,
                         ::testing::Values(TokenVectors::none, TokenVectors::ssse3, TokenVectors::avx2),
                         [](const ::testing::TestParamInfo<TokenVectors>& info) {
                           switch (info.param) {
                             case TokenVectors::none: return std::string("Bytes");
                             case TokenVectors::ssse3: return std::string("Ssse3");
                             case TokenVectors::avx2: return std::string("Avx2");
                           }
                           return std::string();
                         });

TEST(TokenScanner, StopsWhenAsked) {
  const TokenClass cls = make_class("\\p{L}");
  int calls = 0;
  // The callback returns true to go on. The first call compares 1 < 2 and continues, the second
  // compares 2 < 2 and stops, so the last two words are never delivered.
  TokenScanner(cls).for_each("one two three four", [&](const char*, std::size_t) { return ++calls < 2; });
  EXPECT_EQ(calls, 2);
}

// A word is valid when the whole of it is one token, so a separator at either end or inside
// refuses it, and so does an empty string.
TEST(IsValidWordTest, SingleTokensOnly) {
  struct Case {
    std::string_view def;
    std::string_view word;
    bool valid;
  };
  const Case cases[] = {
      {"\\p{L}", "cat", true}, {"\\p{L}", "Straße", true}, {"\\p{L}", "", false},   {"\\p{L}", "don't", false},
      {"\\p{L}", "cat ", false}, {"\\p{L}", " cat", false}, {"\\p{L}", "a1", false}, {"\\p{L}\\p{N}", "a1", true},
      {"a\\-z", "a-z", true},  {"a\\-z", "b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_valid_word(c.word, make_class(c.def)), c.valid) << c.def << " " << c.word;
}

// The defaults select letters, so SetUp turns that flag off and each case names the categories it
// wants.
class BuildTokenDefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = default_settings();
    settings.set("Letter", "0");
  }
  void on(std::initializer_list<std::string_view> keys) {
    for (auto k : keys) settings.set(k, "1");
  }
  Settings settings;
};

TEST_F(BuildTokenDefTest, DefaultsGiveLetters) { EXPECT_EQ(build_token_def(default_settings()), "\\p{L}"); }

// The definition follows the order of a fixed table, not the order in which the flags are set:
// other punctuation, connector punctuation and letters still give \p{L}\p{Pc}\p{Po}. With no flag
// on, the definition is empty.
TEST_F(BuildTokenDefTest, GroupsAndMembersInTableOrder) {
  struct Case {
    std::vector<std::string_view> keys;
    std::string def;
  };
  const Case cases[] = {
      {{"Letter", "Number"}, "\\p{L}\\p{N}"},
      {{"UppercaseLetter", "LowercaseLetter", "DashPunctuation"}, "\\p{Lu}\\p{Ll}\\p{Pd}"},
      {{"Letter", "UppercaseLetter", "OtherLetter"}, "\\p{L}"},  // a group key hides its members
      {{"OtherPunctuation", "ConnectorPunctuation", "Letter"}, "\\p{L}\\p{Pc}\\p{Po}"},
      {{"Separator", "EnclosingMark", "MathSymbol", "LetterNumber"}, "\\p{Nl}\\p{Sm}\\p{Me}\\p{Z}"},
      {{"OtherLetter", "ModifierLetter", "OtherNumber", "DecimalNumber", "CurrencySymbol", "ModifierSymbol",
        "OtherSymbol", "NonSpacingMark", "SpacingMark", "SpaceSeparator", "LineSeparator", "ParagraphSeparator",
        "OpenPunctuation", "ClosePunctuation", "InitialPunctuation", "FinalPunctuation"},
       "\\p{Lm}\\p{Lo}\\p{Nd}\\p{No}\\p{Ps}\\p{Pe}\\p{Pi}\\p{Pf}\\p{Sc}\\p{Sk}\\p{So}\\p{Mn}\\p{Mc}\\p{Zs}\\p{Zl}"
       "\\p{Zp}"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    // The fixture is set up once per test, not per case, so this call clears the flags that the
    // case before turned on.
    SetUp();
    for (auto k : c.keys) settings.set(k, "1");
    EXPECT_EQ(build_token_def(settings), c.def);
  }
}

TEST_F(BuildTokenDefTest, UserDefinedClassIsLiteralAndReplacesCategories) {
  struct Case {
    std::string chars;
    std::string def;
  };
  // Line feeds are dropped, so characters may be given on several lines. Characters with a meaning
  // inside brackets are escaped, which turns a-z into a\-z. An empty set gives an empty
  // definition, even though two categories are on.
  const Case cases[] = {
      {"a-z", "a\\-z"},
      {"]\\^_09\n é", "\\]\\\\\\^_09\\ \\é"},
      {"ab\ncd\n", "abcd"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SetUp();
    // Two categories are turned on as well, to show that they add nothing once the user's own
    // characters are in use.
    on({"Letter", "Number", "user_defined"});
    settings.set("user_defined_class", c.chars);
    std::string def = build_token_def(settings);
    EXPECT_EQ(def, c.def);
    // An empty definition does not compile, so there is no class to ask.
    if (!def.empty()) {
      TokenClass cls = make_class(def);
      for (std::size_t i = 0; i < c.chars.size(); ++i) {
        // Bytes of 0x80 and above are parts of a longer character and mean nothing on their own,
        // and the line feed was left out of the class.
        if (static_cast<unsigned char>(c.chars[i]) < 0x80 && c.chars[i] != '\n') {
          EXPECT_TRUE(cls.contains(c.chars[i]));
        }
      }
    }
  }
  // 'a-z' is three characters, not a range.
  EXPECT_FALSE(make_class("a\\-z").contains(U'b'));
}

// The class comes from token_def and not from the flags: the fixture has letters off and numbers
// were never turned on, yet digits are found. An empty setting fails with the same message as
// compiling an empty definition, and no fallback is chosen here.
TEST_F(BuildTokenDefTest, TokenClassForUsesTokenDef) {
  settings.set("token_def", "\\p{N}");
  auto cls = token_class_for(settings);
  ASSERT_TRUE(cls.ok());
  EXPECT_EQ(strings(zdl_tokenizer("a1b22", *cls)), (Strings{"1", "22"}));

  settings.set("token_def", "");
  auto empty = token_class_for(settings);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), "No token (word) definition has been created!\n");
}

}  // namespace
}  // namespace zindrel
