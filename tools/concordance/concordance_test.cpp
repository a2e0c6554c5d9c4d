#include "tools/concordance/concordance.h"

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "corpus/file_text.h"
#include "output/save.h"
#include "search/pattern.h"

namespace zindrel {
namespace {

// Every call the run makes on its sink, as one line of text each.
class RecordingSink : public ConcordanceSink {
 public:
  void results_cleared() override { events.push_back("cleared"); }
  void plot_row(const PlotRow& r) override {
    events.push_back("row " + std::to_string(r.row) + " file " + std::to_string(r.file_number) + " " +
                     r.display_name + " L " + std::to_string(r.length));
  }
  void hit_found(const HitRecord& h, const PlotMark& m) override {
    events.push_back("hit " + std::to_string(h.hit_number) + " end " + std::to_string(m.end) + " h " +
                     std::to_string(m.hits_in_file));
  }
  void run_finished(bool found) override { events.push_back(found ? "finished" : "no hits"); }
  std::vector<std::string> events;
};

using test_support::StopAfter;

class ConcordanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings = default_settings();
    settings.set("font_encoding", "utf8");
  }

  std::string write(const std::string& name, const std::string& text) { return dir_.write(name, text); }
  std::string add(const std::string& name, const std::string& text) {
    settings.files.push_back(write(name, text));
    return settings.files.back();
  }
  bool run(std::string_view term) { return concordance::main(term, settings, result, sink, messages, control); }

  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    for (const auto& h : result.all_hits) out.push_back(h.kwic_line);
    return out;
  }

  test_support::TempDir dir_;
  Settings settings;
  ConcordanceResult result;
  RecordingSink sink;
  RecordingMessages messages;
  NullRunControl control;
};

TEST(BuildKwicLine, PadsTrimsAndFlattens) {
  struct Case {
    std::string text;
    std::size_t begin, end, width;
    std::string line;
    std::size_t left_bytes;
  };
  const Case cases[] = {
      {"abcdefghij", 4, 5, 2, "cdefg", 2},      // context on both sides
      {"abcdefghij", 1, 2, 3, "  abcde", 3},    // padded before the text
      {"abcdefghij", 8, 9, 3, "fghij  ", 3},    // padded after the text
      {"ab", 0, 2, 3, "   ab   ", 3},           // text shorter than W on both sides
      {"abc", 1, 2, 0, "b", 0},                 // W = 0: the hit alone
      {"a\nb\nc", 2, 3, 2, "a b c", 2},         // line feeds become spaces
      {"x\r\ny", 2, 3, 1, "\r\ny", 1},          // only line feeds: the CR stays
      {"\xc3\xa9t\xc3\xa9 ok", 5, 6, 2, "t\xc3\xa9 ok", 3},  // widths count code points, not bytes
      {"abc", 1, 1, 1, "ab", 1},                // an empty hit
  };
  for (const auto& c : cases) {
    std::size_t left = 99;
    std::string line = build_kwic_line(c.text, c.begin, c.end, c.width, &left);
    // The \r\n case keeps \r and turns \n into a space.
    std::string expected = c.line;
    for (auto& ch : expected)
      if (ch == '\n') ch = ' ';
    EXPECT_EQ(line, expected) << c.text;
    EXPECT_EQ(left, c.left_bytes) << c.text;
  }
}

TEST_F(ConcordanceTest, RecordsEveryFieldOfEveryHit) {
  settings.set("no_of_chars", "4");
  const std::string p1 = add("one.txt", "the cat sat on The mat");
  const std::string p2 = add("two.txt", "a dog\nthe end");
  ASSERT_TRUE(run("the"));
  ASSERT_EQ(result.all_hits.size(), 3u);

  const HitRecord& a = result.all_hits[0];
  EXPECT_EQ(a.kwic_line, "    the cat");
  EXPECT_EQ(a.file_path, p1);
  EXPECT_EQ(a.line_number, 1);
  EXPECT_EQ(a.highlight_start, 4);
  EXPECT_EQ(a.highlight_end, 7);
  EXPECT_EQ(a.hit_number, 1);
  EXPECT_EQ(a.file_number, 1);
  EXPECT_EQ(a.display_filename, "one.txt");
  EXPECT_EQ(a.hit_in_file, 1);

  const HitRecord& b = result.all_hits[1];
  EXPECT_EQ(b.kwic_line, " on The mat");
  EXPECT_EQ(b.hit_in_file, 2);
  const HitRecord& c = result.all_hits[2];
  EXPECT_EQ(c.kwic_line, "dog the end");
  EXPECT_EQ(c.file_number, 2);
  EXPECT_EQ(c.hit_number, 3);
  EXPECT_EQ(c.line_number, 3);
  EXPECT_EQ(c.hit_in_file, 1);
  EXPECT_EQ(c.file_path, p2);

  EXPECT_EQ(result.tot_hits, 3);
  ASSERT_TRUE(result.active_values);
  EXPECT_EQ(result.active_values->no_of_chars, 4);
  EXPECT_EQ(result.active_values->display_search_term, "the");
  EXPECT_EQ(result.active_values->search_pat, "\\b(?i)the\\b");
  EXPECT_TRUE(result.active_values->words_flag);
  EXPECT_FALSE(result.active_values->case_flag);
  EXPECT_FALSE(result.active_values->hide);
  EXPECT_FALSE(result.active_values->kwic_view);
  EXPECT_EQ(result.last_search_term, "the");
  ASSERT_EQ(result.rows.size(), 3u);
  EXPECT_EQ(result.rows[2].hit_number, 3);
  EXPECT_EQ(result.rows[2].label, 3);

  EXPECT_EQ(sink.events, (std::vector<std::string>{"cleared", "row 1 file 1 one.txt L 22", "hit 1 end 3 h 1",
                                                   "hit 2 end 18 h 2", "row 2 file 2 two.txt L 13",
                                                   "hit 3 end 9 h 1", "finished"}));
  EXPECT_TRUE(messages.entries.empty());
}

// A sink that takes every hit as it comes gets the same records, in order, while the
// result keeps none of them, only the count and the run's values.
TEST_F(ConcordanceTest, StreamingSinkGetsEveryHitAndTheResultKeepsNone) {
  struct Streaming : ConcordanceSink {
    bool keeps_records() const override { return false; }
    void hit_found(const HitRecord& h, const PlotMark&) override { lines.push_back(h.kwic_line); }
    std::vector<std::string> lines;
  } streaming;
  settings.set("no_of_chars", "4");
  add("one.txt", "the cat sat on The mat");
  add("two.txt", "a dog\nthe end");
  ASSERT_TRUE(concordance::main("the", settings, result, streaming, messages, control));
  EXPECT_EQ(streaming.lines, (std::vector<std::string>{"    the cat", " on The mat", "dog the end"}));
  EXPECT_TRUE(result.all_hits.empty());
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.tot_hits, 3);
  ASSERT_TRUE(result.active_values);
}

// A sink that takes spans writes the very lines, numbers and names of the records, for
// lines cut at the text's ends, across line feeds and inside letters beyond ASCII, hidden
// or not, with or without context words, from texts that are read or mapped; and the result
// keeps none of them.
TEST_F(ConcordanceTest, SpansGiveTheRecordsLines) {
  struct Spans : ConcordanceSink {
    bool keeps_records() const override { return false; }
    bool takes_spans() const override { return true; }
    void plot_row(const PlotRow&) override { ++plot_calls; }
    void hit_span(const HitSpan& h) override {
      std::string line(h.kwic_line_bytes(), '?');
      EXPECT_EQ(h.write_kwic_line(line.data()), line.data() + line.size());
      rows.push_back(std::to_string(h.hit_number) + " " + std::to_string(h.file_number) + ":" +
                     std::to_string(h.hit_in_file) + " " + std::string(h.display_filename) + " [" + line + "]");
    }
    std::vector<std::string> rows;
    int plot_calls = 0;
  };
  add("one.txt", "The cat sat on the mat.\nThe end\nof the\nday");
  add("two.txt", "");
  add("three.txt", "\xc3\xa9t\xc3\xa9 the \xe6\x97\xa5\xe6\x9c\xac the\n\xf0\x9d\x90\x80the\xc3\xa9");
  add("four.txt", std::string(3000, 'x') + " the " + std::string(2000, '\n') + "the");
  struct Case {
    const char* width;
    const char* hide;
    const char* term;
    const char* context;  // a context word within 1L to 1R, or none
    std::size_t map_from;
  };
  const Case cases[] = {
      {"50", "0", "the", nullptr, 0},  {"3", "0", "the", nullptr, 1}, {"0", "0", "the", nullptr, 0},
      {"7", "1", "the", nullptr, 1},   {"10", "0", "the*", nullptr, 0}, {"5", "0", "the", "end", 0},
      {"12", "1", "the", "cat", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " " + c.hide + " " + c.term);
    set_file_mapping_from(c.map_from);
    settings.set("no_of_chars", c.width);
    settings.set("show_conc_hide_kwic", c.hide);
    settings.set("use_context_search", c.context ? "1" : "0");
    settings.set("context_search_min_horizon", "-1");
    settings.set("context_search_max_horizon", "1");
    settings.context_words.clear();
    if (c.context) settings.context_words.insert(c.context);
    ConcordanceResult records;
    ASSERT_TRUE(concordance::main(c.term, settings, records, sink, messages, control));
    std::vector<std::string> expected;
    for (const HitRecord& h : records.all_hits)
      expected.push_back(std::to_string(h.hit_number) + " " + std::to_string(h.file_number) + ":" +
                         std::to_string(h.hit_in_file) + " " + h.display_filename + " [" + h.kwic_line + "]");
    ASSERT_FALSE(expected.empty());
    Spans spans;
    ConcordanceResult streamed;
    ASSERT_TRUE(concordance::main(c.term, settings, streamed, spans, messages, control));
    EXPECT_EQ(spans.rows, expected);
    EXPECT_EQ(spans.plot_calls, 0);
    EXPECT_TRUE(streamed.all_hits.empty());
    EXPECT_EQ(streamed.tot_hits, records.tot_hits);
  }
  set_file_mapping_from(0);
}

TEST_F(ConcordanceTest, FullPathAndCodePointOffsets) {
  settings.set("show_full_path", "1");
  settings.set("no_of_chars", "2");
  const std::string p = add("u.txt", "\xc3\xa9l\xc3\xa9phant \xc3\xa9lan");  // éléphant élan
  ASSERT_TRUE(run("\xc3\xa9lan"));
  ASSERT_EQ(result.all_hits.size(), 1u);
  EXPECT_EQ(result.all_hits[0].display_filename, p);
  EXPECT_EQ(result.all_hits[0].kwic_line, "t \xc3\xa9lan  ");
  EXPECT_EQ(result.all_hits[0].highlight_end, 6);
  EXPECT_EQ(sink.events[1], "row 1 file 1 " + p + " L 13");
  EXPECT_EQ(sink.events[2], "hit 1 end 13 h 1");
}

TEST_F(ConcordanceTest, UnreadableFileIsReportedAndKeepsItsNumber) {
  add("a.txt", "cat");
  const std::string missing = dir_.path("missing.txt");
  settings.files.push_back(missing);
  add("c.txt", "a cat");
  ASSERT_TRUE(run("cat"));
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"Cannot open file " + missing + "\n"});
  ASSERT_EQ(result.all_hits.size(), 2u);
  EXPECT_EQ(result.all_hits[0].file_number, 1);
  EXPECT_EQ(result.all_hits[1].file_number, 3);
  EXPECT_EQ(sink.events[3], "row 2 file 3 c.txt L 5");
}

TEST_F(ConcordanceTest, RunWithoutHitsLeavesPreviousResults) {
  add("a.txt", "cat and cat");
  ASSERT_TRUE(run("cat"));
  delete_hits(result, {2});
  const std::vector<std::string> before = lines();
  sink.events.clear();
  ASSERT_TRUE(run("zebra"));
  EXPECT_EQ(lines(), before);
  EXPECT_EQ(result.active_values->display_search_term, "cat");
  EXPECT_EQ(result.tot_hits, 1);  // the count of what is on show
  EXPECT_EQ(sink.events, std::vector<std::string>{"no hits"});

  ASSERT_TRUE(run("and"));
  ASSERT_EQ(result.all_hits.size(), 1u);
  EXPECT_EQ(result.all_hits[0].hit_number, 1);
  EXPECT_EQ(result.active_values->display_search_term, "and");
}

TEST_F(ConcordanceTest, RefusalsLeaveResultsUntouched) {
  struct Case {
    const char* name;
    bool with_files;
    const char* term;
    bool regex;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"no files", false, "cat", false, {"No files are available for processing.\n"}},
      {"invalid regex, no files",
       false,
       "(",
       true,
       {"The search term is not a valid regular expression\n", "No files are available for processing.\n"}},
      {"invalid regex", true, "(", true, {"The search term is not a valid regular expression\n"}},
      {"empty term", true, "", false, {}},
      {"only OR marks", true, "|", false, {}},
  };
  for (const auto& c : cases) {
    settings.files.clear();
    if (c.with_files) add("a.txt", "cat");
    settings.set("regex_flag", c.regex ? "1" : "0");
    result.clear();
    result.tot_hits = 7;  // marks "untouched"
    messages.entries.clear();
    sink.events.clear();
    EXPECT_FALSE(run(c.term)) << c.name;
    EXPECT_EQ(messages.texts(), c.messages) << c.name;
    EXPECT_EQ(result.tot_hits, 7) << c.name;
    EXPECT_TRUE(sink.events.empty()) << c.name;
  }
}

TEST_F(ConcordanceTest, HideDuringRunStoresTheHideString) {
  settings.set("no_of_chars", "3");
  settings.set("show_conc_hide_kwic", "1");
  add("a.txt", "a house b");
  ASSERT_TRUE(run("house"));
  ASSERT_EQ(result.all_hits.size(), 1u);
  EXPECT_EQ(result.all_hits[0].kwic_line, " a ******* b ");
  EXPECT_EQ(result.all_hits[0].highlight_start, 3);
  EXPECT_EQ(result.all_hits[0].highlight_end, 10);
}

TEST_F(ConcordanceTest, ContextConditionOnTheKwicLine) {
  settings.set("use_context_search", "1");
  settings.set("context_search_min_horizon", "-1");
  settings.set("context_search_max_horizon", "1");
  settings.context_words = {"the"};
  settings.set("no_of_chars", "8");
  add("none.txt", "a cat sat");             // no valid hit: no row at all
  add("late.txt", "a cat sat. cat the");     // first match fails, second is the first valid hit
  add("far.txt", "the          cat");      // 'the' lies beyond the 8 characters of context
  ASSERT_TRUE(run("cat"));
  ASSERT_EQ(result.all_hits.size(), 1u);
  EXPECT_EQ(result.all_hits[0].file_number, 2);
  EXPECT_EQ(result.all_hits[0].hit_in_file, 1);
  EXPECT_EQ(result.all_hits[0].kwic_line, "at sat. cat the    ");
  EXPECT_EQ(sink.events, (std::vector<std::string>{"cleared", "row 1 file 2 late.txt L 18", "hit 1 end 14 h 1",
                                                   "finished"}));
}

TEST_F(ConcordanceTest, InvalidTokenClassEndsTheRunCleanly) {
  settings.set("use_context_search", "1");
  settings.context_words = {"the"};
  settings.set("token_def", "");
  settings.set("regex_flag", "1");  // a regular expression needs no token class to compile
  add("a.txt", "the cat");
  result.tot_hits = 5;
  EXPECT_FALSE(run("cat"));
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(result.tot_hits, 5);
}

TEST_F(ConcordanceTest, EmptyMatchesEndAndCountOncePerPosition) {
  settings.set("regex_flag", "1");
  settings.set("no_of_chars", "1");
  add("a.txt", "baa");
  ASSERT_TRUE(run("a*"));
  // At 0 an empty hit, then "aa", then the empty hit at the end.
  EXPECT_EQ(lines(), (std::vector<std::string>{" b", "baa ", "a "}));
  EXPECT_EQ(result.all_hits[0].highlight_end, 1);
  EXPECT_EQ(result.all_hits[1].highlight_end, 3);
}

TEST_F(ConcordanceTest, HitAcrossALineBreakIsOneLine) {
  settings.set("regex_flag", "1");
  settings.set("no_of_chars", "2");
  add("a.txt", "x cat\ndog y");
  ASSERT_TRUE(run("cat\\sdog"));
  ASSERT_EQ(result.all_hits.size(), 1u);
  EXPECT_EQ(result.all_hits[0].kwic_line, "x cat dog y");
  EXPECT_EQ(result.all_hits[0].highlight_end, 9);
}

TEST_F(ConcordanceTest, StopKeepsTheHitsFoundSoFar) {
  add("a.txt", "cat cat cat");
  add("b.txt", "cat");
  // Calls: before file 1, before hit 1, before hit 2, then the stop before hit 3.
  StopAfter stopping(3);
  ASSERT_TRUE(concordance::main("cat", settings, result, sink, messages, stopping));
  EXPECT_EQ(result.all_hits.size(), 2u);
  EXPECT_EQ(result.tot_hits, 2);
  EXPECT_EQ(sink.events.back(), "finished");
  // One file of two was entered.
  EXPECT_EQ(stopping.reports.back(), 50);
}

TEST_F(ConcordanceTest, ProgressStepsAndTheResetAtTheFirstHitFile) {
  for (int i = 0; i < 12; ++i) add("f" + std::to_string(i) + ".txt", i == 5 ? "cat" : "dog");
  StopAfter recording;
  ASSERT_TRUE(concordance::main("cat", settings, result, sink, messages, recording));
  // step = 12 / 10 + 1 = 2: a mark at files 2, 4, ... 12; the bars restart when file 6 has the first hit.
  EXPECT_EQ(recording.reports,
            (std::vector<double>{0, 10, 20, 0, 10, 20, 30, 40, 100}));
}

TEST_F(ConcordanceTest, RunawayPatternEndsTheRunWithItsMessage) {
  settings.set("regex_flag", "1");
  add("a.txt", "cat " + std::string(5000, 'a'));
  add("b.txt", "cat");
  ASSERT_TRUE(run("cat|(a|aa)+$b|(?:a*)*c"));
  ASSERT_FALSE(messages.entries.empty());
  EXPECT_EQ(messages.entries.back().text, kSearchTooComplexMessage);
  EXPECT_EQ(result.all_hits.size(), 1u);  // file 2 is never reached
  EXPECT_EQ(sink.events.back(), "finished");
}

// A pattern that hits every position just under the limit of one match call ends with
// the backtracking message once the run's budget is spent, long before the file is done;
// and Stop, asked for while such a file is searched, ends the run inside the file.
TEST_F(ConcordanceTest, SlowPatternSpendsTheRunsBudgetAndHearsStop) {
  settings.set("regex_flag", "1");
  settings.set("words_flag", "0");
  add("a.txt", std::string(3000, 'a'));
  ASSERT_TRUE(run("(?:a|a){0,16}b|a"));
  ASSERT_FALSE(messages.entries.empty());
  EXPECT_EQ(messages.entries.back().text, kSearchTooComplexMessage);
  EXPECT_GT(result.all_hits.size(), 0u);
  EXPECT_LT(result.all_hits.size(), 300u);

  // No hit at all and heavy work at every position: only the budget's questions reach
  // the control, and the second one stops the run.
  settings.files = {write("b.txt", std::string(200'000, 'a'))};
  messages.entries.clear();
  StopAfter stopping(1);
  ASSERT_TRUE(concordance::main("(?:a|a){0,12}[bc]", settings, result, sink, messages, stopping));
  EXPECT_TRUE(messages.entries.empty());
  EXPECT_EQ(sink.events.back(), "no hits");
}

TEST_F(ConcordanceTest, DeleteAndKeepByHitNumber) {
  add("a.txt", "cat cat cat cat");
  ASSERT_TRUE(run("cat"));
  for (long i = 0; i < 4; ++i)  // stands for a built index: hit i + 1 has i + 1 tokens
    result.sort_index.append(HitTokens{-i, std::vector<ByteSpan>(static_cast<std::size_t>(i + 1), ByteSpan{0, 1})});

  delete_hits(result, {2, 99});
  ASSERT_EQ(result.all_hits.size(), 3u);
  EXPECT_EQ(result.find(2), nullptr);
  EXPECT_EQ(result.find(3)->hit_number, 3);
  ASSERT_EQ(result.sort_index.size(), 3u);
  EXPECT_EQ(result.sort_index.first_position[1], -2);  // hit 3's entry moved with it
  EXPECT_TRUE(result.sort_index.at(1, 0));
  EXPECT_FALSE(result.sort_index.at(1, 1));  // three tokens: positions -2 to 0
  EXPECT_EQ(result.rows.size(), 3u);

  result.rows = {{4, 1}, {1, 2}, {3, 3}};  // as after a sort
  keep_hits(result, {3, 4});
  ASSERT_EQ(result.all_hits.size(), 2u);
  EXPECT_EQ(result.all_hits[0].hit_number, 3);
  EXPECT_EQ(result.sort_index.first_position[1], -3);
  EXPECT_EQ(result.sort_index.tokens.size(), 7u);
  ASSERT_EQ(result.rows.size(), 2u);
  EXPECT_EQ(result.rows[0].hit_number, 4);  // display order and labels stay
  EXPECT_EQ(result.rows[1].label, 3);
}

TEST_F(ConcordanceTest, ListingFollowsRowsAndShownPanes) {
  settings.set("no_of_chars", "2");
  add("a.txt", "a cat b cat");
  ASSERT_TRUE(run("cat"));
  EXPECT_EQ(save_text_panes(concordance_listing(result, settings)),
            (std::vector<std::string>{"1\ta cat b\ta.txt", "2\tb cat  \ta.txt"}));

  result.rows = {{2, 1}, {1, 2}};
  result.kwic_hidden = true;
  settings.set("show_conc_file", "0");
  EXPECT_EQ(save_text_panes(concordance_listing(result, settings)),
            (std::vector<std::string>{"1\tb *******  ", "2\ta ******* b"}));

  settings.set("show_conc_line_nos", "0");
  settings.set("show_conc_kwic", "0");
  const auto panes = concordance_listing(result, settings);
  EXPECT_EQ(save_text_panes(panes), (std::vector<std::string>{"", ""}));
}

TEST(HiddenKwicLine, ReplacesTheHitSpanInCodePoints) {
  HitRecord hit;
  hit.kwic_line = "\xc3\xa9 \xc3\xa9t\xc3\xa9 x";  // é été x
  hit.highlight_start = 2;
  hit.highlight_end = 5;
  EXPECT_EQ(hidden_kwic_line(hit), "\xc3\xa9 ******* x");
  hit.kwic_line = "a ******* b";
  hit.highlight_end = 9;
  EXPECT_EQ(hidden_kwic_line(hit), "a ******* b");
}

}  // namespace
}  // namespace zindrel
