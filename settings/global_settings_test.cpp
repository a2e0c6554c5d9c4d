#include "settings/global_settings.h"

#include <gtest/gtest.h>

#include <vector>

#include "corpus/encoding.h"
#include "corpus/tokenizer.h"
#include "search/pattern.h"
#include "search/search_term.h"

namespace zindrel {
namespace {

struct Marks {
  const char* zero_or_more;
  const char* zero_or_one_char;
  const char* one_char;
  const char* zero_or_one_word;
  const char* one_word;
  const char* or_mark;
};

Settings with_marks(const Marks& m) {
  Settings s = default_settings();
  const char* values[] = {m.zero_or_more, m.zero_or_one_char, m.one_char, m.zero_or_one_word, m.one_word, m.or_mark};
  for (std::size_t i = 0; i < 6; ++i) s.set(wildcard_keys()[i], values[i]);
  return s;
}

TEST(CheckWildcards, RefusesEmptyEqualAndNestedMarks) {
  struct Case {
    Marks marks;
    std::string_view message;  // empty: accepted
  };
  const std::vector<Case> cases = {
      {{"*", "+", "?", "@", "#", "|"}, ""},
      {{"*", "+", "?", "@", "#", ""}, kEmptyWildcardMessage},
      // An empty mark is reported before two equal ones.
      {{"*", "+", "", "@", "*", "|"}, kEmptyWildcardMessage},
      {{"*", "+", "?", "@", "*", "|"}, kSameWildcardsMessage},
      {{"*", "+", "?", "@", "#", "*"}, kSameWildcardsMessage},
      // "*" would cut "**" in two: the one-word mark could never be typed.
      {{"*", "+", "?", "@", "**", "|"}, kNestedWildcardMessage},
      // The other way round the term "**" would have two readings.
      {{"**", "+", "?", "@", "*", "|"}, kNestedWildcardMessage},
      {{"*", "+", "?", "@", "#", "#|"}, kNestedWildcardMessage},
      // Longer marks that share characters without one holding the other are fine.
      {{"%%", "+-", "-+", "@", "#", "||"}, ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Status status = check_wildcards(with_marks(c.marks));
    if (c.message.empty()) {
      EXPECT_TRUE(status.ok()) << "case " << i << ": " << status.error();
    } else {
      ASSERT_FALSE(status.ok()) << "case " << i;
      EXPECT_EQ(status.error(), c.message);
    }
  }
}

// Marks made of regular-expression syntax need no refusal: the compiler finds them in the
// typed term and escapes everything else, so each still means its wildcard and nothing more.
TEST(CheckWildcards, MarksMadeOfRegexSyntaxStillMeanTheirWildcards) {
  Settings s = with_marks({"\\", "(", ".", "[", "$", "^"});
  ASSERT_TRUE(check_wildcards(s).ok());
  struct Case {
    const char* term;
    const char* text;
    const char* hit;
  };
  const std::vector<Case> cases = {
      {"go\\", "we are going home", "going"},
      {"colo(r", "the colour red", "colour"},
      {"b.g", "a big dog", "big"},
      {"a$b", "a big b", "a big b"},
      {"cat^dog", "the dog barks", "dog"},
  };
  for (const Case& c : cases) {
    CompiledTerm term = compile_search_term(c.term, Wildcards::from(s), SearchFlags::from(s), "\\p{L}");
    Result<Pattern> pattern = Pattern::compile(term.pattern);
    ASSERT_TRUE(pattern.ok()) << c.term << " -> " << term.pattern;
    Matcher matcher(*pattern, c.text);
    std::optional<Match> m = matcher.next();
    ASSERT_TRUE(m.has_value()) << c.term;
    EXPECT_EQ(std::string_view(c.text).substr(m->begin, m->end - m->begin), c.hit) << c.term;
  }
}

TEST(CheckTagMarks, EmptyMarksAreRefusedOnlyWhileTagsAreHidden) {
  Settings s = default_settings();
  s.set("start_file_tag", "");
  EXPECT_TRUE(check_tag_marks(s).ok());  // tags shown: the marks play no part
  s.set("show_file_tags", "0");
  ASSERT_FALSE(check_tag_marks(s).ok());
  EXPECT_EQ(check_tag_marks(s).error(), kEmptyTagMessage);
  s.set("start_file_tag", "<");
  s.set("end_file_tag", "");
  EXPECT_FALSE(check_tag_marks(s).ok());
  s.set("end_file_tag", "/>");
  EXPECT_TRUE(check_tag_marks(s).ok());
}

TEST(CheckedTokenDef, BuildsTheClassOrSaysWhyNot) {
  Settings s = default_settings();
  ASSERT_TRUE(checked_token_def(s).ok());
  EXPECT_EQ(*checked_token_def(s), "\\p{L}");

  s.set("Letter", "0");
  ASSERT_FALSE(checked_token_def(s).ok());
  EXPECT_EQ(checked_token_def(s).error(), kNoTokenDefinitionMessage);

  // A user-defined class of line breaks alone selects nothing either.
  s.set("user_defined", "1");
  s.set("user_defined_class", "\n\n");
  ASSERT_FALSE(checked_token_def(s).ok());
  EXPECT_EQ(checked_token_def(s).error(), kNoTokenDefinitionMessage);

  // Every character of a user-defined class stands for itself, whatever it means in a
  // class: the result always compiles and holds exactly those characters.
  s.set("user_defined_class", "a-z]\\^[:\xC3\xA9\n'");
  Result<std::string> def = checked_token_def(s);
  ASSERT_TRUE(def.ok()) << def.error();
  Result<TokenClass> cls = TokenClass::compile(*def);
  ASSERT_TRUE(cls.ok());
  for (char32_t c : std::u32string(U"a-z]\\^[:\u00E9'")) EXPECT_TRUE(cls->contains(c)) << static_cast<long>(c);
  for (char32_t c : std::u32string(U"bmy\n")) EXPECT_FALSE(cls->contains(c)) << static_cast<long>(c);
}

TEST(CheckEncoding, RefusesOnlyWhatNoConverterProvides) {
  for (const EncodingMenu& menu : encoding_menus())
    for (const EncodingItem& item : menu.items) {
      Status status = check_encoding(item.name);
      EXPECT_EQ(status.ok(), encoding_available(item.name)) << item.name;
      if (!status.ok()) {
        EXPECT_EQ(status.error(), unknown_encoding_message(item.name));
      }
    }
  EXPECT_FALSE(check_encoding("iso-8859-12").ok());
  EXPECT_TRUE(check_encoding("utf8").ok());
}

TEST(CheckFontSizes, WholePointsFromOneToThirtyTwo) {
  Settings s = default_settings();
  for (const char* good : {"1", "12", "32"}) {
    s.set("font_file_size", good);
    EXPECT_TRUE(check_font_sizes(s).ok()) << good;
  }
  for (const char* bad : {"0", "33", "10000", "-12", "", "12.5", "12pt", "[exit]"}) {
    s.set("font_file_size", bad);
    EXPECT_FALSE(check_font_sizes(s).ok()) << bad;
  }
  s = default_settings();
  s.unset("font_file_size");  // reads as the default
  EXPECT_TRUE(check_font_sizes(s).ok());
  s.set("font_data_size", "10000");
  ASSERT_FALSE(check_font_sizes(s).ok());
  EXPECT_EQ(check_font_sizes(s).error(),
            "The size \"10000\" of the font for results data is not a whole number from 1 to 32!\n");
  s.set("font_data_size", "12");
  s.set("font_search_size", "0");
  EXPECT_NE(check_font_sizes(s).error().find("entry data"), std::string::npos);
}

}  // namespace
}  // namespace zindrel
