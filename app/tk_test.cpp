/*
 * Checks the boundary with Tcl from outside: text must come back byte for byte by every route
 * tried, data must never run as script, and callbacks must see the exact values. The tests that
 * need an interpreter take it from test_tk(). They destroy the widgets they make and clear the
 * errors they provoke, so neither disturbs a later check.
 */
#include "app/tk.h"

#include <gtest/gtest.h>

#include "app/gui_harness.h"

namespace zindrel::tk {
namespace {

// The text is a std::string so that a case can hold a NUL by giving its length. The name becomes
// part of the test name, so it must be unique and made of letters, digits or underscores.
struct StringCase {
  const char* name;
  std::string text;
};

class TkStrings : public ::testing::TestWithParam<StringCase> {};

// Text goes into Tcl and comes back byte for byte, through a variable, a command's
// result and a text widget.
TEST_P(TkStrings, RoundTripThroughTcl) {
  Tk& tk = test_tk();
  const std::string& text = GetParam().text;
  tk.set_var("::zdl_test_value", text);
  EXPECT_EQ(tk.get_var("::zdl_test_value"), text);
  EXPECT_EQ(tk.call({"string", "range", text, 0, "end"}), text);
  tk.call({"text", ".roundtrip"});
  tk.call({".roundtrip", "insert", "end", text});
  // A text widget keeps a newline of its own at the end; "end-1c" leaves it out of the comparison.
  EXPECT_EQ(tk.call({".roundtrip", "get", "1.0", "end-1c"}), text);
  tk.call({"destroy", ".roundtrip"});
  EXPECT_TRUE(tk.errors().empty());
}

INSTANTIATE_TEST_SUITE_P(Texts, TkStrings,
                         ::testing::Values(StringCase{"ascii", "plain words"},
                                           StringCase{"nul", std::string("before\0after", 12)},
                                           StringCase{"latin", "caf\xC3\xA9 na\xC3\xAFve"},
                                           StringCase{"astral", "a\xF0\x9F\x98\x80z \xF0\x90\x8D\x88"},
                                           StringCase{"script", "[exit 3] $x {y} \\n \""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TkLayer, InvalidUtf8BecomesReplacementCharacters) {
  // The literal is split so that the b is not read as another hex digit of the escape.
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("a\xFF" "b")), "a\xEF\xBF\xBD" "b");
  // A three-byte sequence missing its last byte gives one replacement for each byte present.
  EXPECT_EQ(utf16_to_utf8(utf8_to_utf16("\xE2\x82")), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Code-point offsets become text indices that count a supplementary character as two.
TEST(TkLayer, TextIndicesCountAstralCharactersTwice) {
  Tk& tk = test_tk();
  const std::string line = "a\xF0\x9F\x98\x80" "bc\xC3\xA9" "d";  // a, emoji, b, c, e-acute, d
  EXPECT_EQ(text_column(line, 0), 0);
  // One unit for "a" plus two for the emoji.
  EXPECT_EQ(text_column(line, 2), 3);
  EXPECT_EQ(text_column(line, 5), 6);
  EXPECT_EQ(code_points_at_column(line, 3), 2u);
  tk.call({"text", ".indices"});
  tk.call({".indices", "insert", "end", "first\n" + line});
  const std::vector<std::string> chars = {"a", "\xF0\x9F\x98\x80", "b", "c", "\xC3\xA9", "d"};
  // Asks the real widget for each character: for the emoji the range is 2.1 to 2.3, and counting
  // code points instead would shift every later character by one.
  for (std::size_t cp = 0; cp < chars.size(); ++cp)
    EXPECT_EQ(tk.call({".indices", "get", text_index(2, line, cp), text_index(2, line, cp + 1)}), chars[cp])
        << "code point " << cp;
  tk.call({"destroy", ".indices"});
}

TEST(TkLayer, CommandsReceiveTheirArgumentsAsData) {
  Tk& tk = test_tk();
  std::vector<std::string> seen;
  // The lambda refers to the local vector, so it must not run after this test; the second
  // registration below takes its place.
  tk.command("zdl::test_echo", [&](const std::vector<std::string>& args) {
    seen = args;
    return std::string("reply \xF0\x9F\x98\x80");
  });
  std::string reply = tk.call({"zdl::test_echo", "[exit 3]", "$env(HOME)", std::string("x\0y", 3)});
  EXPECT_EQ(reply, "reply \xF0\x9F\x98\x80");
  EXPECT_EQ(seen, (std::vector<std::string>{"[exit 3]", "$env(HOME)", std::string("x\0y", 3)}));
  // Registering the name again replaces the function.
  tk.command("zdl::test_echo", [](const std::vector<std::string>&) { return std::string("second"); });
  EXPECT_EQ(tk.call({"zdl::test_echo"}), "second");
}

TEST(TkLayer, LinkedVariablesReportEveryWrite) {
  Tk& tk = test_tk();
  std::vector<std::string> writes;
  tk.link_var("::zdl_test_link(key)", [&](const std::string& v) { writes.push_back(v); });
  tk.eval("set ::zdl_test_link(key) one");
  tk.set_var("::zdl_test_link(key)", "two [three]");
  tk.link_var("::zdl_test_link(key)", [&](const std::string& v) { writes.push_back("new:" + v); });
  tk.eval("set ::zdl_test_link(key) four");
  // Both script writes and set_var are reported. A second trace left by relinking would show up
  // here as an extra entry for "four".
  EXPECT_EQ(writes, (std::vector<std::string>{"one", "two [three]", "new:four"}));
}

TEST(TkLayer, FailedCallsAreRecordedNotThrown) {
  Tk& tk = test_tk();
  // Starts from an empty record so that the count of one below covers this call alone.
  tk.clear_errors();
  EXPECT_EQ(tk.call({"no_such_command_here"}), "");
  ASSERT_EQ(tk.errors().size(), 1u);
  EXPECT_NE(tk.errors()[0].find("no_such_command_here"), std::string::npos);
  // Unlike call, try_call hands the error to its caller and records nothing.
  Result<std::string> r = tk.try_call({"error", "plain failure"});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "plain failure");
  tk.clear_errors();
}

TEST(TkLayer, ListsKeepTheirItemsWhole) {
  Tk& tk = test_tk();
  // An unbalanced brace and an empty item would be lost or break the list if it were made by
  // joining text.
  Obj list = Obj::list({"a b", "{", "[x]", ""});
  EXPECT_EQ(tk.call({"llength", list}), "4");
  EXPECT_EQ(tk.call_list({"lrange", list, 0, "end"}), (std::vector<std::string>{"a b", "{", "[x]", ""}));
}

}  // namespace
}  // namespace zindrel::tk
