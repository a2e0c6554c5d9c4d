// Memory running out in the middle of each tool's run: the run ends with the message, says
// it did not finish, and the result holds what it held before the run.
#include "common/run_scope.h"

#include <gtest/gtest.h>

#include "common/test_support.h"
#include "tools/clusters/clusters.h"
#include "tools/collocates/collocates.h"
#include "tools/concordance/concordance.h"
#include "tools/concordance/kwic_sort.h"
#include "tools/fileview/fileview.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {
namespace {

using test_support::MemoryRunsOutAt;

// Each test first completes a run over the earlier files, then repeats it over the later ones with
// a control that throws std::bad_alloc, and compares the result with what the first run left.
// GoogleTest builds a fresh fixture for each test, so no message or file carries over from one to
// the next.
class MemoryRunsOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = default_settings();
    settings_.set("font_encoding", "utf8");
    settings_.set("search_term", "cat");
    // The earlier text holds "cat" once and the later text twice, so a hit count of 1 after the
    // failed run can only belong to the earlier file.
    earlier_files_ = {dir_.write("a.txt", "the cat sat")};
    later_files_ = {dir_.write("b.txt", "a cat ran; a cat hid")};
  }
  // Compares the whole list, so a second message, or one shown by the run that succeeded, fails
  // the test as well.
  void expect_message_once() {
    EXPECT_EQ(messages_.texts(), std::vector<std::string>{std::string(kOutOfMemoryMessage)});
  }

  test_support::TempDir dir_;
  Settings settings_;
  std::vector<std::string> earlier_files_, later_files_;
  RecordingMessages messages_;
  NullRunControl fine_;
};

TEST_F(MemoryRunsOutTest, ConcordanceKeepsItsEarlierHits) {
  struct Sink : ConcordanceSink {
    int restored = 0;
    void results_restored() override { ++restored; }
  } sink;
  ConcordanceResult result;
  settings_.files = earlier_files_;
  ASSERT_TRUE(concordance::main("cat", settings_, result, sink, messages_, fine_));
  // A copy, since the next run works on the same result and may clear or move its hits.
  const std::string earlier_line = result.all_hits[0].kwic_line;
  settings_.files = later_files_;
  MemoryRunsOutAt second_question(2);  // before the first hit, after the previous hits were cleared
  EXPECT_FALSE(concordance::main("cat", settings_, result, sink, messages_, second_question));
  ASSERT_EQ(result.all_hits.size(), 1u);
  EXPECT_EQ(result.all_hits[0].kwic_line, earlier_line);
  EXPECT_EQ(result.tot_hits, 1);
  // The same sink served both runs, so a count of 1 also shows that the successful run restored
  // nothing.
  EXPECT_EQ(sink.restored, 1);
  expect_message_once();
}

TEST_F(MemoryRunsOutTest, ClustersKeepTheirEarlierCounts) {
  ClustersResult result;
  settings_.files = earlier_files_;
  ASSERT_EQ(gen_clusters(settings_, result, messages_, fine_), ClustersRun::finished);
  const std::string types = result.types_label();
  settings_.files = later_files_;
  MemoryRunsOutAt first_question(1);
  // The run reports the failure through its return value; the exception itself must not leave the
  // call.
  EXPECT_EQ(gen_clusters(settings_, result, messages_, first_question), ClustersRun::refused);
  EXPECT_EQ(result.types_label(), types);
  expect_message_once();
}

TEST_F(MemoryRunsOutTest, CollocatesKeepTheirEarlierCounts) {
  CollocatesResult result;
  WordlistResult wordlist;
  LemmaList lemmas;
  settings_.files = earlier_files_;
  ASSERT_EQ(gen_collocates(settings_, result, wordlist, lemmas, messages_, fine_), CollocatesRun::finished);
  const std::string tokens = result.tokens_label();
  settings_.files = later_files_;
  MemoryRunsOutAt first_question(1);
  EXPECT_EQ(gen_collocates(settings_, result, wordlist, lemmas, messages_, first_question), CollocatesRun::refused);
  // One result object went through both runs, so the label read here matches only if the earlier
  // counts are back in place.
  EXPECT_EQ(result.tokens_label(), tokens);
  expect_message_once();
}

TEST_F(MemoryRunsOutTest, WordAndKeywordListsKeepTheirEarlierLists) {
  WordlistResult wordlist;
  LemmaList lemmas;
  settings_.files = earlier_files_;
  ASSERT_TRUE(gen_wordlist(settings_, lemmas, wordlist, messages_, fine_));
  // Copies the list, so that the comparison below does not look at the object the failing run
  // works on.
  const auto earlier = wordlist.wordlist;
  settings_.files = later_files_;
  MemoryRunsOutAt first_question(1);
  EXPECT_FALSE(gen_wordlist(settings_, lemmas, wordlist, messages_, first_question));
  EXPECT_EQ(wordlist.wordlist, earlier);
  expect_message_once();

  // The word list part has already left one message, which would make the second check count two.
  messages_.entries.clear();
  KeywordsResult keywords;
  settings_.ref_files = {dir_.write("r.txt", "a dog ran")};
  ASSERT_TRUE(gen_keywordlist(settings_, lemmas, wordlist, keywords, messages_, fine_));
  const std::size_t before_cut = keywords.types_before_cut;
  const std::size_t after_cut = keywords.types_after_cut();
  // A new control is needed: the one above is past its first question and would never throw again.
  MemoryRunsOutAt reference_question(1);
  EXPECT_FALSE(gen_keywordlist(settings_, lemmas, wordlist, keywords, messages_, reference_question));
  EXPECT_EQ(keywords.types_before_cut, before_cut);
  EXPECT_EQ(keywords.types_after_cut(), after_cut);
  expect_message_once();
}

TEST_F(MemoryRunsOutTest, FileViewKeepsTheFileOnShow) {
  FileViewResult view;
  FileViewSink sink;
  view_file3("cat", earlier_files_[0], settings_, view, sink, messages_, fine_);
  ASSERT_EQ(view.hits.size(), 1u);
  MemoryRunsOutAt first_question(1);
  view_file3("cat", later_files_[0], settings_, view, sink, messages_, first_question);
  // Path, text and hits are checked together because the hits belong to that text; "a cat ran; a
  // cat hid" would have given two.
  EXPECT_EQ(view.path, earlier_files_[0]);
  EXPECT_EQ(view.text, "the cat sat");
  EXPECT_EQ(view.hits.size(), 1u);
  expect_message_once();
}

}  // namespace
}  // namespace zindrel
