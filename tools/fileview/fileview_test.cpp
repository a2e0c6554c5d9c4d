/*
 * Tests the file view's search, hit navigation, concordance link, pane search and listing without
 * a window. The fixture writes small files to a temporary directory and runs view_file3 on them,
 * with a sink and a message recorder standing where the widgets would be. Settings, result and
 * sink are shared by the runs within one test, so a later run also shows what happens to an
 * earlier result.
 */
#include "tools/fileview/fileview.h"

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "output/save.h"

namespace zindrel {
namespace {

// Records how often a text was loaded and the hit numbers in the order they were marked, so tests
// can tell a fresh read from a reused view.
class CountingSink : public FileViewSink {
 public:
  void text_loaded(const FileViewResult&) override { ++loads; }
  void hit_marked(long n, const TextSpan&) override { marked.push_back(n); }
  int loads = 0;
  std::vector<long> marked;
};

using test_support::StopAfter;

class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = default_settings();
    // Fixes the encoding the files are read in, as some tests write UTF-8 bytes by hand.
    settings.set("font_encoding", "utf8");
  }

  std::string write(const std::string& name, const std::string& text) { return dir_.write(name, text); }
  void view(std::string_view term, const std::string& path) {
    view_file3(term, path, settings, result, sink, messages, control);
  }

  test_support::TempDir dir_;
  Settings settings;
  FileViewResult result;
  CountingSink sink;
  RecordingMessages messages;
  NullRunControl control;
};

TEST_F(FileViewTest, MarksEveryHitInCodePointsAcrossLineBreaks) {
  settings.set("regex_flag", "1");
  // The two-byte é is one code point, so the first "cat" starts at 2 and not at byte 3. The match
  // runs over the newline at 5 to the end of "dog" at 9, and the last "cat" starts at 10.
  const std::string path = write("a.txt", "\xc3\xa9 cat\ndog cat");
  view("cat\\sdog|cat", path);
  ASSERT_EQ(result.hits.size(), 2u);
  EXPECT_EQ(result.hits[0].begin, 2u);
  EXPECT_EQ(result.hits[0].end, 9u);  // spans the line break
  EXPECT_EQ(result.hits[1].begin, 10u);
  EXPECT_EQ(result.hit_text(1), "cat\ndog");
  // There are only two hits; a number past the end gives an empty text.
  EXPECT_EQ(result.hit_text(3), "");
  EXPECT_EQ(result.current_hit, 1);
  // Term and path joined together identify what is on show.
  EXPECT_EQ(result.displayed_info, "cat\\sdog|cat" + path);
  EXPECT_EQ(result.file_label(), "File: a.txt");
  EXPECT_EQ(sink.marked, (std::vector<long>{1, 2}));
}

TEST_F(FileViewTest, WithoutTermOrPatternTheTextIsShownUnmarked) {
  const std::string path = write("a.txt", "some cat");
  struct Case {
    const char* term;
    bool regex;
    std::size_t messages;
  };
  // An empty term and a bare "|" hold nothing to search for and stay silent, while the unclosed
  // bracket is a broken pattern and earns one message.
  const Case cases[] = {{"", false, 0}, {"|", false, 0}, {"(", true, 1}};
  for (const auto& c : cases) {
    settings.set("regex_flag", c.regex ? "1" : "0");
    // Cleared for each case, so the count below belongs to that case alone.
    messages.entries.clear();
    view(c.term, path);
    EXPECT_EQ(result.text, "some cat") << c.term;
    EXPECT_TRUE(result.hits.empty()) << c.term;
    EXPECT_EQ(result.current_hit, 0) << c.term;
    EXPECT_EQ(result.displayed_info, "") << c.term;
    EXPECT_EQ(messages.entries.size(), c.messages) << c.term;
  }
}

TEST_F(FileViewTest, UnreadableFileLeavesThePaneEmpty) {
  const std::string missing = dir_.path("gone.txt");
  view("cat", missing);
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Cannot open file " + missing + "\n"});
  EXPECT_TRUE(result.text.empty());
  EXPECT_TRUE(result.hits.empty());
  EXPECT_EQ(result.displayed_info, "");
}

TEST_F(FileViewTest, ContextHorizonSpansTheWholeFile) {
  settings.set("use_context_search", "1");
  // From -1 to 0 only the word just left of the hit counts. For the first "cat" that is "a", for
  // the second it is "the" despite the gap.
  settings.set("context_search_min_horizon", "-1");
  settings.set("context_search_max_horizon", "0");
  settings.context_words = {"the"};
  // 'the' lies 200 characters before the second cat: far beyond any KWIC window.
  const std::string path = write("a.txt", "a cat. the" + std::string(200, ' ') + "cat");
  view("cat", path);
  ASSERT_EQ(result.hits.size(), 1u);
  // "a cat. the" is 10 characters long and 200 spaces follow, so the second "cat" starts at 210.
  EXPECT_EQ(result.hits[0].begin, 210u);
}

TEST_F(FileViewTest, StopKeepsTheHitsMarkedSoFar) {
  const std::string path = write("a.txt", "cat cat cat");
  StopAfter stop(2);  // the third question stops the run
  view_file3("cat", path, settings, result, sink, messages, stop);
  EXPECT_EQ(result.hits.size(), 2u);
  // A stopped run still leaves the progress at 100, and its first hit becomes current as in a full
  // run.
  EXPECT_EQ(stop.last_progress(), 100);
  EXPECT_EQ(result.current_hit, 1);
}

TEST_F(FileViewTest, EmptyMatchesEnd) {
  settings.set("regex_flag", "1");
  const std::string path = write("a.txt", "baa");
  view("a*", path);
  // An empty match before "b", then "aa", then an empty match at the end of the text. The search
  // has to move on after an empty match or it would find the same one forever.
  EXPECT_EQ(result.hits.size(), 3u);
}

// The last row has a current number beyond the count, as after the hits became fewer: there is no
// next hit, and previous goes to the last one, 3.
TEST(HitLocation, ArrowsFollowTheirRules) {
  struct Case {
    long current, count;
    std::optional<long> next, previous;
  };
  const Case cases[] = {
      {0, 0, std::nullopt, std::nullopt},
      {0, 3, 1, std::nullopt},
      {1, 3, 2, 1},  // up on hit 1 keeps hit 1
      {2, 3, 3, 1},
      {3, 3, 3, 2},  // down on the last hit keeps it
      {5, 3, std::nullopt, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(next_hit(c.current, c.count), c.next) << c.current << "/" << c.count;
    EXPECT_EQ(previous_hit(c.current, c.count), c.previous) << c.current << "/" << c.count;
  }
}

TEST(HitLocation, CtrlClickChoosesTheHitBefore) {
  const std::vector<TextSpan> hits = {{5, 8}, {20, 23}, {40, 43}};
  struct Case {
    std::size_t position;
    long hit;
  };
  // A hit is chosen only from a position past its start: 20 still gives hit 1 and 21 gives hit 2.
  // Positions up to the first start fall back to hit 1.
  const Case cases[] = {{0, 1}, {5, 1}, {6, 1}, {20, 1}, {21, 2}, {100, 3}};
  for (const auto& c : cases) EXPECT_EQ(hit_at_click(hits, c.position), c.hit) << c.position;
  // Without hits there is nothing to choose, not even the first.
  EXPECT_FALSE(hit_at_click({}, 10));
}

TEST_F(FileViewTest, ConcordanceLinkReusesTheViewOfTheSameFile) {
  const std::string path = write("a.txt", "cat cat cat cat cat cat cat cat");
  settings.files = {write("other.txt", "x"), path};
  ConcordanceResult conc;
  ConcordanceSink none;
  ASSERT_TRUE(concordance::main("cat", settings, conc, none, messages, control));
  ASSERT_EQ(conc.all_hits.size(), 8u);

  settings.set("words_flag", "0");  // the run's flags come back
  settings.set("search_term", "dog");
  // Both links give 2, and the file is second in settings.files. The term and flag changed above
  // are overwritten with those of the concordance run.
  EXPECT_EQ(conc_view_file_bind2(7, conc, settings, result, sink, messages, control), 2);
  EXPECT_EQ(result.current_hit, 7);
  EXPECT_EQ(settings.get("search_term"), "cat");
  EXPECT_EQ(settings.get("words_flag"), "1");
  EXPECT_EQ(sink.loads, 1);

  EXPECT_EQ(conc_view_file_bind2(2, conc, settings, result, sink, messages, control), 2);
  EXPECT_EQ(result.current_hit, 2);
  EXPECT_EQ(sink.loads, 1);  // same term and file: not read again

  // The run has 8 hits, so 99 finds none and no value comes back.
  EXPECT_FALSE(conc_view_file_bind2(99, conc, settings, result, sink, messages, control));
}

TEST_F(FileViewTest, PaneSearchIsLineByLine) {
  // With whole words on, the "ab" after the letter é would not count.
  settings.set("words_flag", "0");
  // The literal is split because a and b are hex digits and would be read as part of the \xa9
  // escape.
  const std::vector<std::string> lines = {"ab ab", "\xc3\xa9" "ab", "a", "b"};
  auto r = text_widget_search(lines, "ab", settings, messages);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count, 3u);
  // One list of spans per line, kept even for lines without a hit, while count adds up the hits of
  // all lines.
  ASSERT_EQ(r->spans.size(), 4u);
  EXPECT_EQ(r->spans[0].size(), 2u);
  EXPECT_EQ(r->spans[0][1].begin, 3u);
  EXPECT_EQ(r->spans[1][0].begin, 1u);  // code points
  EXPECT_EQ(r->spans[1][0].end, 3u);

  settings.set("regex_flag", "1");
  auto across = text_widget_search(lines, "a\\sb", settings, messages);
  ASSERT_TRUE(across);
  EXPECT_EQ(across->count, 0u);  // never across a line break
  // An empty term gives no result at all, unlike a search that finds nothing and reports 0.
  EXPECT_FALSE(text_widget_search(lines, "", settings, messages));
}

TEST_F(FileViewTest, ListingIsTheTextsLines) {
  const std::string path = write("a.txt", "one\n\ntwo\n\n\n");
  view("", path);
  // The blank line between the words stays, the ones at the end are dropped.
  EXPECT_EQ(save_text_panes(fileview_listing(result)), (std::vector<std::string>{"one", "", "two"}));
}

}  // namespace
}  // namespace zindrel
