/*
 * Checks the line-based text form of a settings record: how bytes are read into a map and lists,
 * how a record is written back, and what happens to files when either step fails. Reader tests
 * pass byte strings to read_in_settings_bytes, export tests look at the bytes from
 * settings_export_bytes, and the fixture tests send real files through export_settings_file and
 * load_settings_file. The font_encoding line ties them together: it decides how values are decoded
 * and encoded, and both directions refuse a record whose encoding has no converter. Record
 * contents are UTF-8 in memory, except path values, which stay raw bytes.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/test_support.h"

namespace zindrel {
namespace {

namespace fs = std::filesystem;

// Put in front of test bodies because the reader refuses input without a font_encoding. Latin-1
// gives a character to each byte, so a body may hold bytes such as \xe9 that would be invalid
// UTF-8.
constexpr std::string_view kLatin1 = "font_encoding iso-8859-1\n";

// Holds the outcome of one read. Both containers start empty, so whatever a test finds in them
// came from the bytes it passed.
struct Read {
  Status status;
  ReadSettings map;
  Settings lists;
};

// The status is handed back unchecked. Callers assert it first, because a refused read leaves map
// and lists empty and later checks would then fail for a misleading reason.
Read read_bytes(std::string_view bytes) {
  Read r;
  r.status = read_in_settings_bytes(bytes, r.map, r.lists);
  return r;
}

// Splits at LF and keeps empty lines and CRs. A final LF adds no empty last line: "a\nb\n" gives
// two entries, as does "a\nb".
std::vector<std::string> lines_of(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    auto end = bytes.find('\n');
    lines.emplace_back(bytes.substr(0, end));
    // Without the npos case a last line lacking LF would loop forever, since npos + 1 wraps to 0
    // and nothing would be removed.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
  }
  return lines;
}

struct LineCase {
  const char* name;
  std::string body;  // appended after a latin-1 font_encoding line
  const char* key;
  const char* value;  // nullptr: the key must not be in the map
};

// The key ends at the first blank, the whole run of blanks after it is skipped, and later blanks
// belong to the value: "search_term   a  b  " gives "a  b  ". A tab is no separator, so it stays
// in the key or the value.
TEST(SettingsFileFormat, LinesSplitAtTheFirstRunOfBlanks) {
  // The last three rows show the split between text and paths: \xe9 in search_term becomes the
  // UTF-8 pair \xc3\xa9, while the two wordlist path keys keep their bytes, because a decoded path
  // would no longer name the same file.
  const LineCase cases[] = {
      {"plain", "search_term dog\n", "search_term", "dog"},
      {"inner and trailing blanks kept", "search_term   a  b  \n", "search_term", "a  b  "},
      {"key alone", "search_term\n", "search_term", ""},
      {"key and one blank", "search_term \n", "search_term", ""},
      {"hash value", "one_word_wildcard #\n", "one_word_wildcard", "#"},
      {"hash inside a value", "search_term a#b\n", "search_term", "a#b"},
      {"blank first is ignored", " search_term dog\n", "search_term", nullptr},
      {"hash first is ignored", "#search_term dog\n", "search_term", nullptr},
      {"tab belongs to the key", "search_term\tdog\n", "search_term\tdog", ""},
      {"tab belongs to the value", "search_term \tdog\t\n", "search_term", "\tdog\t"},
      {"last line without LF", "search_term dog", "search_term", "dog"},
      {"CR before LF dropped", "search_term dog\r\n", "search_term", "dog"},
      {"CR elsewhere kept", "search_term a\rb\n", "search_term", "a\rb"},
      {"later line wins", "case_flag 1\ncase_flag 0\n", "case_flag", "0"},
      {"unknown keys kept", "no_such_key 3\n", "no_such_key", "3"},
      {"list key alone", "FILE\n", "FILE", ""},
      {"latin-1 decoded", "search_term caf\xe9\n", "search_term", "caf\xc3\xa9"},
      {"lemma path raw", "wordlist_lemma_list_file /t/caf\xe9\n", "wordlist_lemma_list_file",
       "/t/caf\xe9"},
      {"range path raw", "wordlist_range_file /t/\xff\n", "wordlist_range_file", "/t/\xff"},
  };
  for (const auto& c : cases) {
    Read r = read_bytes(std::string(kLatin1) + c.body);
    ASSERT_TRUE(r.status) << c.name;
    auto it = r.map.find(c.key);
    // A null value differs from an empty one here: the key alone on a line is stored with "",
    // while an ignored line stores nothing.
    if (c.value == nullptr) {
      EXPECT_EQ(it, r.map.end()) << c.name;
    } else {
      // Must be an ASSERT, since the next line dereferences the iterator.
      ASSERT_NE(it, r.map.end()) << c.name;
      EXPECT_EQ(it->second, c.value) << c.name;
    }
  }
}

// FILE, REF and FILE_SEARCH fill vectors that keep order and duplicates; WORD and CONTEXT fill
// sets, so a repeated word counts once. Paths keep their raw bytes, while words and search terms
// are decoded.
TEST(SettingsFileFormat, ListLines) {
  Read r = read_bytes(std::string(kLatin1) +
                      "FILE\n"
                      "FILE \n"
                      "FILE /c/b\xe9.txt\n"
                      "REF /r/1\n"
                      "FILE /c/a.txt\n"
                      "REF /r/1\n"
                      "WORD the\n"
                      "WORD the\n"
                      "WORD caf\xe9\n"
                      "CONTEXT dog\n"
                      "CONTEXT dog\n"
                      "FILE_SEARCH x y\n"
                      "FILE_SEARCH x y\n"
                      "FILE_SEARCH \xe9\n");
  ASSERT_TRUE(r.status);
  // The first two input lines give one empty entry between them. A bare FILE goes into the map as
  // an ordinary key, as the "list key alone" case shows, so the entry comes from FILE followed by
  // a blank.
  EXPECT_EQ(r.lists.files, (std::vector<std::string>{"", "/c/b\xe9.txt", "/c/a.txt"}));
  EXPECT_EQ(r.lists.ref_files, (std::vector<std::string>{"/r/1", "/r/1"}));
  EXPECT_EQ(r.lists.range_words, (std::set<std::string>{"the", "caf\xc3\xa9"}));
  EXPECT_EQ(r.lists.context_words, (std::set<std::string>{"dog"}));
  EXPECT_EQ(r.lists.file_search, (std::vector<std::string>{"x y", "x y", "\xc3\xa9"}));
  EXPECT_FALSE(r.map.count("WORD"));
}

// The reader merges into what it is given: keys in the input overwrite, other keys stay, and list
// entries are added after or among the old ones. A caller that wants just the file's contents must
// pass empty containers.
TEST(SettingsFileFormat, ReadingAppendsToListsAndMap) {
  ReadSettings map = {{"case_flag", "1"}, {"regex_flag", "1"}};
  Settings lists;
  lists.files = {"old"};
  lists.range_words = {"old"};
  ASSERT_TRUE(read_in_settings_bytes(std::string(kLatin1) + "case_flag 0\nFILE new\nWORD new\n",
                                     map, lists));
  EXPECT_EQ(map["case_flag"], "0");
  EXPECT_EQ(map["regex_flag"], "1");
  EXPECT_EQ(lists.files, (std::vector<std::string>{"old", "new"}));
  EXPECT_EQ(lists.range_words, (std::set<std::string>{"new", "old"}));
}

// The encoding on the last font_encoding line also applies to lines above it, so values cannot be
// decoded until the whole input has been scanned. Read as Latin-1, the bytes c3 a9 are two
// characters, U+00C3 and U+00A9, which in UTF-8 are c3 83 and c2 a9.
TEST(SettingsFileFormat, LastFontEncodingDecodesEveryValue) {
  Read r = read_bytes(
      "search_term \xc3\xa9\n"
      "font_encoding utf8\n"
      "font_encoding iso-8859-1\n"
      "WORD \xc3\xa9\n");
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.map["search_term"], "\xc3\x83\xc2\xa9");
  EXPECT_EQ(r.map["font_encoding"], "iso-8859-1");
  EXPECT_EQ(r.lists.range_words, (std::set<std::string>{"\xc3\x83\xc2\xa9"}));
}

TEST(SettingsFileFormat, InvalidBytesBecomeReplacementCharacters) {
  // The literal is split because a hex escape takes in as many hex digits as follow; "\xffb" would
  // be read as one oversized escape.
  Read r = read_bytes("font_encoding utf8\nsearch_term a\xff" "b\n");
  ASSERT_TRUE(r.status);
  // The bytes ef bf bd are U+FFFD. One bad byte gives one replacement character and its neighbours
  // survive.
  EXPECT_EQ(r.map["search_term"], "a\xef\xbf\xbd" "b");
}

TEST(SettingsFileFormat, BinaryDataReadsWithoutFailing) {
  // The fixed seed makes the bytes the same in each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    std::string bytes(kLatin1);
    for (int i = 0; i < 4000; ++i) bytes += static_cast<char>(random() & 0xff);
    for (const char* encoding : {"iso-8859-1", "utf8", "shiftjis", "UTF-16"}) {
      // The leading LF ends whatever random line came last, so this font_encoding starts a line of
      // its own and, being the last one, overrides the Latin-1 line at the top.
      Read r = read_bytes(bytes + "\nfont_encoding " + encoding + "\n");
      EXPECT_TRUE(r.status) << encoding;
    }
  }
}

struct RefusedCase {
  const char* name;
  std::string bytes;
  // Text the error must contain: the key when no encoding was given, or the name that has no
  // converter.
  const char* in_message;
};

// Refusal is all or nothing. Lines before and after the faulty one are dropped too, and a usable
// font_encoding earlier in the input does not rescue a later unknown one.
TEST(SettingsFileFormat, FileWithoutUsableEncodingIsRefusedUntouched) {
  const RefusedCase cases[] = {
      {"no font_encoding", "search_term dog\nFILE /a\n", "font_encoding"},
      {"font_encoding alone", "font_encoding\nsearch_term dog\nFILE /a\n", "font_encoding"},
      {"unknown name", "font_encoding klingon-8\nsearch_term dog\nWORD w\n", "klingon-8"},
      {"last one unknown", "font_encoding utf8\nFILE /a\nfont_encoding nope\n", "nope"},
      {"commented out", "#font_encoding utf8\n font_encoding utf8\nsearch_term x\n", "font_encoding"},
  };
  for (const auto& c : cases) {
    // Both containers start with an entry, so a reader that cleared them before refusing would be
    // caught as well as one that stored something.
    ReadSettings map = {{"search_term", "kept"}};
    Settings lists;
    lists.files = {"kept"};
    Status status = read_in_settings_bytes(c.bytes, map, lists);
    ASSERT_FALSE(status) << c.name;
    EXPECT_NE(status.error().find(c.in_message), std::string::npos) << status.error();
    EXPECT_EQ(map, (ReadSettings{{"search_term", "kept"}})) << c.name;
    EXPECT_EQ(lists.files, std::vector<std::string>{"kept"}) << c.name;
    EXPECT_TRUE(lists.range_words.empty()) << c.name;
  }
}

TEST(SettingsFileFormat, DefaultFileReadsAsItsRecord) {
  // The read map of the embedded default file gives the default record exactly.
  Settings fresh = load_default_settings_record();
  // The values are optionals, so this comparison also tells a key without a value from one with an
  // empty value.
  EXPECT_EQ(fresh.values, default_settings().values);
  EXPECT_TRUE(fresh.files.empty());
  EXPECT_TRUE(fresh.file_search.empty());
}

// Three settings take special forms: unset is written as the key alone, empty as the key and one
// blank, and a line break inside a value as a blank.
TEST(SettingsExport, KeyOrderLineFormsAndLists) {
  Settings s = default_settings();
  s.unset("search_term");
  s.set("words_flag", "");
  // Written as it stands, this value would put a second line in the file that reads back as a FILE
  // entry. With the LF turned into a blank it stays one highlight_color line.
  s.set("highlight_color", "a\nFILE /etc/passwd");
  s.files = {"/c/2.txt", "/c/1.txt", "/c/2.txt"};
  s.ref_files = {"/r/x"};
  s.range_words = {"b", "a"};
  s.context_words = {"c"};
  s.file_search = {"z", "y"};
  auto bytes = settings_export_bytes(s, "ViewFile");
  ASSERT_TRUE(bytes);
  auto lines = lines_of(*bytes);
  // One line for each of the 175 keys, then 2 WORD, 1 CONTEXT, 2 FILE_SEARCH, 3 FILE and 1 REF
  // lines. The slice at 175 below relies on this size.
  ASSERT_EQ(lines.size(), 175u + 9u);
  EXPECT_EQ(bytes->back(), '\n');
  EXPECT_EQ(lines.front(), "ClosePunctuation 0");
  EXPECT_EQ(lines[174], "zoom_scale 1");
  // Strictly rising keys show both sorting and absence of duplicates. The order is by byte value,
  // so capitals come first; it is not the order of setting_keys. For a line without a blank, find
  // gives npos and substr takes the whole line.
  for (std::size_t i = 1; i < 175; ++i) {
    EXPECT_LT(lines[i - 1].substr(0, lines[i - 1].find(' ')), lines[i].substr(0, lines[i].find(' ')));
  }
  const std::vector<std::string> lists(lines.begin() + 175, lines.end());
  EXPECT_EQ(lists, (std::vector<std::string>{"WORD a", "WORD b", "CONTEXT c", "FILE_SEARCH z",
                                             "FILE_SEARCH y", "FILE /c/2.txt", "FILE /c/1.txt",
                                             "FILE /c/2.txt", "REF /r/x"}));
  auto has_line = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has_line("search_term"));
  EXPECT_TRUE(has_line("words_flag "));
  // The page comes from the second argument, not from the record, which still holds Conc. An empty
  // argument, tried at the end, keeps the record's page.
  EXPECT_TRUE(has_line("notebook_page ViewFile"));
  EXPECT_TRUE(has_line("arrange1_position_label 0 "));
  EXPECT_TRUE(has_line("highlight_color a FILE /etc/passwd"));
  EXPECT_TRUE(has_line("clusters_cluster_textypes_label Total No. of Cluster Types"));
  EXPECT_TRUE(has_line("token_def \\p{L}"));
  for (const auto& line : lines) EXPECT_NE(line.substr(0, 1), "#") << "no comment lines";

  auto again = settings_export_bytes(s, "ViewFile");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *bytes);
  auto keep_page = settings_export_bytes(s, "");
  ASSERT_TRUE(keep_page);
  EXPECT_NE(keep_page->find("\nnotebook_page Conc\n"), std::string::npos);
}

// The euro sign has no Latin-1 code and is written as a question mark, so an export can lose
// characters without failing. Paths skip the encoding step: the pair c3 a9 stays two bytes, where
// a text value would shrink to e9.
TEST(SettingsExport, ValuesEncodedPathsAsHeld) {
  Settings s = default_settings();
  s.set("search_term", "caf\xc3\xa9 \xe2\x82\xac");  // café €
  s.set("wordlist_lemma_list_file", "/l/caf\xe9");
  s.set("wordlist_range_file", "/l/\xc3\xa9");
  s.range_words = {"\xc3\xa9"};
  s.files = {"/c/\xe9"};
  auto bytes = settings_export_bytes(s, "Conc");
  ASSERT_TRUE(bytes);
  // The leading LF ties the match to the start of a line; it can be relied on because search_term
  // is not the first key written.
  EXPECT_NE(bytes->find("\nsearch_term caf\xe9 ?\n"), std::string::npos);
  EXPECT_NE(bytes->find("\nwordlist_lemma_list_file /l/caf\xe9\n"), std::string::npos);
  EXPECT_NE(bytes->find("\nwordlist_range_file /l/\xc3\xa9\n"), std::string::npos);
  EXPECT_NE(bytes->find("\nWORD \xe9\n"), std::string::npos);
  EXPECT_NE(bytes->find("\nFILE /c/\xe9\n"), std::string::npos);

  s.set("font_encoding", "no-such-encoding");
  auto refused = settings_export_bytes(s, "Conc");
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find("no-such-encoding"), std::string::npos);
}

// One separating blank plus the two in the value makes three in the file, and the reader skips
// them together. The trailing blank survives, so "  dog " returns as "dog ".
TEST(SettingsExport, ValueWithLeadingBlanksLosesThemOnReread) {
  Settings s = default_settings();
  s.set("search_term", "  dog ");
  auto bytes = settings_export_bytes(s, "Conc");
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->find("\nsearch_term   dog \n"), std::string::npos);
  Read r = read_bytes(*bytes);
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.map["search_term"], "dog ");
}

// GoogleTest builds a new fixture object for each test, so files left in dir_ by one test are not
// seen through another's.
class SettingsRoundTrip : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return dir_.path(name); }
  // An unreadable file yields a marker text, so a comparison fails with a clear message instead of
  // dereferencing an empty result.
  static std::string contents(const std::string& path) {
    auto bytes = read_whole_file(path);
    return bytes ? *bytes : "<unreadable>";
  }
  test_support::TempDir dir_;
};

// The expected record is edited after the export at two points where reading back differs by
// design: the page passed to the export, and the unset regex_flag, which returns as empty.
TEST_F(SettingsRoundTrip, ExportThenImportGivesTheSameRecord) {
  for (const char* encoding : {"iso-8859-1", "utf8", "cp1252", "UTF-16", "UTF-16LE", "UTF-32BE",
                               "UCS-2BE"}) {
    Settings s = default_settings();
    s.set("font_encoding", encoding);
    const bool wide = std::string_view(encoding) != "utf8" && std::string_view(encoding) != "iso-8859-1" &&
                      std::string_view(encoding) != "cp1252";
    // The Chinese word is kept for the wide encodings, because Latin-1 and cp1252 have no codes
    // for it and would not give it back.
    const std::string word = wide ? "\xe4\xb8\xad\xe6\x96\x87" : "caf\xc3\xa9";  // 中文 / café
    s.set("search_term", word + " x");
    s.set("no_of_cluster_words", "7");
    s.unset("regex_flag");
    s.set("case_flag", "");
    // A lone \xe9 is not valid UTF-8, so this path survives the utf8 round only if it bypasses
    // decoding.
    s.set("wordlist_lemma_list_file", "/lemma/\xe9.txt");
    s.files = {"/c/b.txt", "/c/a\xe9.txt", "/c/b.txt"};
    s.ref_files = {"/r/1.txt"};
    s.range_words = {word, "the"};
    s.context_words = {"dog", word};
    s.file_search = {word, "a b", word};

    const std::string file = path("settings.zdl");
    ASSERT_TRUE(export_settings_file(file, s, "Keyword")) << encoding;
    auto loaded = load_settings_file(file);
    ASSERT_TRUE(loaded) << encoding << ": " << loaded.error();
    s.set("notebook_page", "Keyword");
    // A setting without value is written as the key alone, which reads back as empty.
    s.set("regex_flag", "");
    EXPECT_EQ(loaded->values, s.values) << encoding;
    EXPECT_EQ(loaded->files, s.files) << encoding;
    EXPECT_EQ(loaded->ref_files, s.ref_files) << encoding;
    EXPECT_EQ(loaded->range_words, s.range_words) << encoding;
    EXPECT_EQ(loaded->context_words, s.context_words) << encoding;
    EXPECT_EQ(loaded->file_search, s.file_search) << encoding;
    EXPECT_EQ(loaded->get("no_of_cluster_words"), "7");
  }
}

// The converter library passes over stray bytes in an encoding name, so a hand-edited
// or byte-mangled name still names a converter. Its bytes are written as they were read,
// and the export reads back to the same record.
TEST_F(SettingsRoundTrip, EncodingNameIsWrittenAsRead) {
  for (std::string name : {"utf\xff" "7", "u\xe9tf-7", "UTF\xc3\xa9-16LE", "iso\x80-8859-2"}) {
    SCOPED_TRACE(name);
    const std::string file = path("mangled.zdl");
    // In UTF-7 a plus sign opens an encoded run, so a+b_c need not decode to itself under such a
    // name. The test therefore compares the first load with the second, not with this literal.
    ASSERT_TRUE(write_file_atomically(file, "font_encoding " + name + "\ntoken_def \\p{L}\nsearch_term a+b_c\nWORD w\n"));
    auto first = load_settings_file(file);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->get("font_encoding"), name);
    // Overwrites the file that first was loaded from; the record in memory is then the sole source
    // for the second load.
    ASSERT_TRUE(export_settings_file(file, *first, "Conc"));
    auto second = load_settings_file(file);
    ASSERT_TRUE(second) << second.error();
    // Keys the first file lacked are written alone and read back empty.
    for (auto& value : first->values)
      if (!value) value = "";
    first->set("notebook_page", "Conc");
    EXPECT_EQ(second->values, first->values);
    EXPECT_EQ(second->range_words, first->range_words);
  }
}

TEST_F(SettingsRoundTrip, ImportRefusesATokenDefinitionThatIsNoClassBody) {
  const std::string file = path("bad_class.zdl");
  // Put between brackets, a]|[b would become [a]|[b], a valid pattern but two classes joined by an
  // alternation. Checking that the pattern compiles would thus not be enough.
  ASSERT_TRUE(write_file_atomically(file, "font_encoding utf8\nLetter 1\nNumber 1\ntoken_def a]|[b\n"));
  std::string note;
  auto loaded = load_settings_file(file, &note);
  ASSERT_TRUE(loaded);
  // The replacement is built from the categories switched on in this file, Letter and Number, and
  // not taken from the default token_def, which is \p{L} alone. The load succeeds and reports the
  // change through note.
  EXPECT_EQ(loaded->get("token_def"), "\\p{L}\\p{N}");
  EXPECT_EQ(note, "The token_def setting \"a]|[b\" is not the body of a character class; the token definition "
                  "\\p{L}\\p{N} is used instead.\n");
}

// CRs at the end of a line are line-end bytes, however many there are and on the last
// line too; an export does not write them, so what it writes reads back as it was.
TEST_F(SettingsRoundTrip, CarriageReturnsAtLineEndsAreNoPartOfValues) {
  // Covers one CR before LF, several before LF, and several on a last line that has no LF.
  Read r = read_bytes("font_encoding utf8\r\nsearch_term a b\r\r\r\nNonSpacingMark 0\r\r");
  ASSERT_TRUE(r.status);
  EXPECT_EQ(r.map["font_encoding"], "utf8");
  EXPECT_EQ(r.map["search_term"], "a b");
  EXPECT_EQ(r.map["NonSpacingMark"], "0");
  Settings s = default_settings();
  s.set("search_term", "typed\r\r");
  auto bytes = settings_export_bytes(s, "Conc");
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->find("\nsearch_term typed\n"), std::string::npos);
}

// Values in UTF-16LE could break the line format: U+4E0A is stored as 0a 4e, and its first byte
// would end the line. Under a wide encoding the file therefore holds UTF-8 text, while the
// font_encoding line still names the wide one.
TEST_F(SettingsRoundTrip, WideEncodingsStoreValuesAsUtf8) {
  Settings s = default_settings();
  s.set("font_encoding", "UTF-16LE");
  s.set("search_term", "\xc3\xa9");
  auto bytes = settings_export_bytes(s, "Conc");
  ASSERT_TRUE(bytes);
  EXPECT_NE(bytes->find("\nfont_encoding UTF-16LE\n"), std::string::npos);
  EXPECT_NE(bytes->find("\nsearch_term \xc3\xa9\n"), std::string::npos);
}

TEST_F(SettingsRoundTrip, ImportReplacesEverythingAndKeepsNoOldEntries) {
  const std::string file = path("in.zdl");
  ASSERT_TRUE(write_file_atomically(file, "font_encoding utf8\nsearch_term cat\nFILE /x\nWORD w\n"));
  auto loaded = load_settings_file(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->get("search_term"), "cat");
  // This needs has, because get would answer with the default for a missing key.
  EXPECT_FALSE(loaded->has("case_flag"));  // missing keys stay without a value
  EXPECT_EQ(loaded->files, std::vector<std::string>{"/x"});
  EXPECT_EQ(loaded->range_words, std::set<std::string>{"w"});
  EXPECT_TRUE(loaded->ref_files.empty());
}

TEST_F(SettingsRoundTrip, ImportErrors) {
  auto missing = load_settings_file(path("absent.zdl"));
  ASSERT_FALSE(missing);
  // A file that cannot be opened gives this fixed text without the path, whereas a refused
  // encoding is reported with both the path and the encoding name.
  EXPECT_EQ(missing.error(), "The file couldn't be opened!\nNo changes will take place.");

  const std::string file = path("bad.zdl");
  ASSERT_TRUE(write_file_atomically(file, "font_encoding martian\nsearch_term x\n"));
  auto refused = load_settings_file(file);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().find(file), std::string::npos);
  EXPECT_NE(refused.error().find("martian"), std::string::npos);

  ReadSettings map;
  Settings lists;
  Status status = read_in_settings(file, map, lists);
  ASSERT_FALSE(status);
  EXPECT_NE(status.error().find(file), std::string::npos);
  EXPECT_TRUE(map.empty());
  EXPECT_FALSE(read_in_settings(path("absent.zdl"), map, lists));
}

TEST_F(SettingsRoundTrip, ExportFailureLeavesOldFileIntact) {
  const std::string old_text = "font_encoding utf8\nsearch_term old\n";
  // A regular file that the second case uses as if it were a directory.
  ASSERT_TRUE(write_file_atomically(path("plain"), "x"));
  struct Case {
    const char* name;
    std::string target;
  };
  const Case cases[] = {
      {"missing directory", path("no/such/dir/s.zdl")},
      {"parent is a regular file", path("plain/s.zdl")},
      {"target is a directory", path("adir")},
  };
  fs::create_directories(path("adir"));
  for (const auto& c : cases) {
    Status status = export_settings_file(c.target, default_settings(), "Conc");
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error(), "The file couldn't be created!\n") << c.name;
  }
  // A failed export must not have removed or replaced the directory that held the target name.
  EXPECT_TRUE(fs::is_directory(path("adir")));

  // An encoding nothing provides stops the export before anything is written.
  const std::string file = path("kept.zdl");
  ASSERT_TRUE(write_file_atomically(file, old_text));
  Settings bad = default_settings();
  bad.set("font_encoding", "martian");
  EXPECT_FALSE(export_settings_file(file, bad, "Conc"));
  EXPECT_EQ(contents(file), old_text);
}

// Permissions do not bind root, so the failures are injected: a directory that refuses
// the new file, and a disk that fills up while the export is written.
TEST_F(SettingsRoundTrip, ExportIntoReadOnlyDirectoryLeavesOldFileIntact) {
  const std::string old_text = "font_encoding utf8\nsearch_term old\n";
  fs::create_directories(path("locked"));
  const std::string locked_file = path("locked/s.zdl");
  ASSERT_TRUE(write_file_atomically(locked_file, old_text));
  {
    // The braces end this fault's lifetime before the next one is set up.
    auto denied = ScopedWriteFault::at_open(EACCES);
    Status status = export_settings_file(locked_file, default_settings(), "Conc");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "The file couldn't be created!\n");
  }
  {
    // The export has at least 175 lines, so a limit of 100 bytes is hit partway through writing.
    // The message then names the file and the system's reason, unlike the failure at open.
    auto full = ScopedWriteFault::after_bytes(100, ENOSPC);
    Status status = export_settings_file(locked_file, default_settings(), "Conc");
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), "The file " + locked_file + " couldn't be written: No space left on device.\n");
  }
  EXPECT_EQ(contents(locked_file), old_text);
  // One entry means that the failed attempts left no partial or temporary file beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("locked")), fs::directory_iterator()), 1);
}

// Export through a symbolic link writes the file it names and keeps that file's mode.
TEST_F(SettingsRoundTrip, ExportOntoASymbolicLinkWritesItsTarget) {
  const std::string target = path("real.zdl");
  ASSERT_TRUE(write_file_atomically(target, "old"));
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(target, path("link.zdl"));
  // Renaming a new file over the link's own name would turn the link into a regular file and leave
  // the target old; the checks below rule out both.
  ASSERT_TRUE(export_settings_file(path("link.zdl"), default_settings(), "Word"));
  EXPECT_TRUE(fs::is_symlink(path("link.zdl")));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  auto loaded = load_settings_file(target);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->get("notebook_page"), "Word");
}

TEST_F(SettingsRoundTrip, ExportReplacesAnOldFile) {
  const std::string file = path(std::string(kUserSettingsFileName));
  // The old content has no font_encoding and could not be loaded, which shows that an export does
  // not depend on what it replaces.
  ASSERT_TRUE(write_file_atomically(file, "old"));
  ASSERT_TRUE(export_settings_file(file, default_settings(), "Word"));
  auto loaded = load_settings_file(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->get("notebook_page"), "Word");
  EXPECT_EQ(loaded->get("font_encoding"), "iso-8859-1");
}

}  // namespace
}  // namespace zindrel
