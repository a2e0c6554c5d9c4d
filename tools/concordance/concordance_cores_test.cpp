// The concordance's hit search on several threads: the sink gets the same calls with the
// same hits, numbers, lines and plot rows, in the same order, as from one thread; a stop
// keeps exactly the hits handed over before it; messages come in file order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/parallel_files.h"
#include "common/test_support.h"
#include "corpus/file_text.h"
#include "search/pattern.h"
#include "tools/concordance/concordance.h"

namespace zindrel {
namespace {

// Every call a sink gets, as text; a stop is asked for once `stop_after` hits have come.
class CallLog : public ConcordanceSink, public RunControl {
 public:
  explicit CallLog(bool spans = false, long stop_after = -1) : spans_(spans), stop_after_(stop_after) {}
  void results_cleared() override { calls.push_back("cleared"); }
  void plot_row(const PlotRow& r) override {
    calls.push_back("row " + std::to_string(r.row) + " file " + std::to_string(r.file_number) + " " + r.display_name +
                    " L " + std::to_string(r.length));
  }
  void hit_found(const HitRecord& h, const PlotMark& m) override {
    ++hits;
    calls.push_back("hit " + std::to_string(h.hit_number) + " [" + h.kwic_line + "] " + std::to_string(h.file_number) +
                    ":" + std::to_string(h.hit_in_file) + " " + std::to_string(h.highlight_start) + "-" +
                    std::to_string(h.highlight_end) + " mark " + std::to_string(m.row) + " " + std::to_string(m.end) +
                    "/" + std::to_string(m.length));
  }
  bool takes_spans() const override { return spans_; }
  bool keeps_records() const override { return !spans_; }
  void hit_span(const HitSpan& h) override {
    ++hits;
    std::string line(h.kwic_line_bytes(), '?');
    h.write_kwic_line(line.data());
    calls.push_back("span " + std::to_string(h.hit_number) + " [" + line + "] " + std::to_string(h.file_number) + ":" +
                    std::to_string(h.hit_in_file) + " " + std::string(h.display_filename));
  }
  void run_finished(bool found) override { calls.push_back(found ? "finished" : "no hits"); }

  bool stop_requested() override { return stop_after_ >= 0 && hits >= stop_after_; }
  void progress(double percent) override { calls.push_back("progress " + std::to_string(percent)); }

  std::vector<std::string> calls;
  long hits = 0;

 private:
  bool spans_;
  long stop_after_;
};

struct Seen {
  std::vector<std::string> calls;
  std::vector<std::string> messages;
  long tot_hits = 0;
  std::size_t records = 0;
};

Seen concordance_on(const Settings& settings, unsigned jobs, bool spans, long stop_after = -1) {
  ScopedDefaultJobs scoped(jobs);
  ConcordanceResult result;
  CallLog log(spans, stop_after);
  RecordingMessages messages;
  EXPECT_TRUE(concordance::main(settings.get("search_term"), settings, result, log, messages, log));
  return {log.calls, messages.texts(), result.tot_hits, result.all_hits.size()};
}

class ConcordanceOnCores : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = default_settings();
    settings_.set("font_encoding", "utf8");
    settings_.set("search_term", "the");
    settings_.files = test_support::write_mixed_corpus(dir_, 80, 21);
  }
  void TearDown() override { set_file_mapping_from(0); }

  test_support::TempDir dir_;
  Settings settings_;
};

TEST_F(ConcordanceOnCores, ThreadsHandTheSinkTheSameHitsInTheSameOrder) {
  struct Case {
    const char* name;
    const char* width;
    const char* hide;
    const char* term;
    const char* context;  // a context word within 2L to 2R
  };
  const Case cases[] = {
      {"plain", "20", "0", "the", nullptr},
      {"hidden, narrow", "3", "1", "the", nullptr},
      {"wildcard", "10", "0", "s*", nullptr},
      {"context word", "15", "0", "the", "sea"},
      {"no hits at all", "10", "0", "whale", nullptr},
  };
  set_file_mapping_from(1);  // texts mapped as well as read
  for (const Case& c : cases) {
    for (bool spans : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (spans ? ", spans" : ", records"));
      Settings s = settings_;
      s.set("no_of_chars", c.width);
      s.set("show_conc_hide_kwic", c.hide);
      s.set("search_term", c.term);
      if (c.context) {
        s.set("use_context_search", "1");
        s.set("context_search_min_horizon", "-2");
        s.set("context_search_max_horizon", "2");
        s.context_words = {c.context};
      }
      const Seen one = concordance_on(s, 1, spans);
      ASSERT_EQ(one.messages.size(), 2u);  // the missing file and the directory
      for (unsigned jobs : {4u, 9u}) {
        const Seen many = concordance_on(s, jobs, spans);
        EXPECT_EQ(many.calls, one.calls) << jobs;
        EXPECT_EQ(many.messages, one.messages);
        EXPECT_EQ(many.tot_hits, one.tot_hits);
        EXPECT_EQ(many.records, one.records);
      }
    }
  }
}

// A stop is asked before each hit is handed over, on the thread that hands them over: the
// hits kept are exactly the first ones of the whole run, however far the threads got.
TEST_F(ConcordanceOnCores, AStopKeepsExactlyTheHitsHandedOverBeforeIt) {
  const Seen all = concordance_on(settings_, 1, false);
  ASSERT_GT(all.tot_hits, 200);
  for (long stop_after : {1L, 57L, 150L}) {
    const Seen stopped = concordance_on(settings_, 6, false, stop_after);
    EXPECT_EQ(stopped.records, static_cast<std::size_t>(stop_after));
    std::vector<std::string> hits_all, hits_stopped;
    for (const auto& c : all.calls)
      if (c.starts_with("hit ")) hits_all.push_back(c);
    for (const auto& c : stopped.calls)
      if (c.starts_with("hit ")) hits_stopped.push_back(c);
    ASSERT_EQ(hits_stopped.size(), static_cast<std::size_t>(stop_after));
    EXPECT_TRUE(std::equal(hits_stopped.begin(), hits_stopped.end(), hits_all.begin()));
    EXPECT_EQ(stopped.calls.back(), "finished");
  }
}

TEST_F(ConcordanceOnCores, ARunawayPatternEndsTheRunAtTheSameHitWithItsMessageOnce) {
  settings_.set("regex_flag", "1");
  settings_.set("words_flag", "0");
  settings_.set("search_term", "(a+)+c");
  settings_.files.clear();
  for (int f = 0; f < 30; ++f)
    settings_.files.push_back(dir_.write("r" + std::to_string(f) + ".txt",
                                         f == 13 ? "ac " + std::string(40, 'a') + " c" : "ac ac\n"));
  const Seen one = concordance_on(settings_, 1, false);
  ASSERT_EQ(one.messages, (std::vector<std::string>{std::string(kSearchTooComplexMessage)}));
  const Seen many = concordance_on(settings_, 5, false);
  EXPECT_EQ(many.calls, one.calls);
  EXPECT_EQ(many.messages, one.messages);
}

}  // namespace
}  // namespace zindrel
