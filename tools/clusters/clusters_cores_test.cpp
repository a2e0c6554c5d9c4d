// Clusters and n-grams on several threads: the same rows, totals, messages and progress as
// on one, over many small files with unreadable ones among them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/parallel_files.h"
#include "common/test_support.h"
#include "output/save.h"
#include "tools/clusters/clusters.h"

namespace zindrel {
namespace {

// What one run leaves behind for comparison with another. The listing is kept as its saved text,
// so a single string comparison covers the cells of every row and the order of the rows.
struct ClustersRunSeen {
  ClustersRun run = ClustersRun::refused;
  std::string rows;  // what Save writes after sort and list
  std::string types, tokens;
  std::vector<std::string> messages;
  std::vector<double> progress;
};

// The thread count holds until the function returns, so the listing is made with it as well as the
// counting. The messages are read after the listing, so that a refusal while sorting would show
// among them.
ClustersRunSeen clusters_on(const Settings& settings, unsigned jobs) {
  ScopedDefaultJobs scoped(jobs);
  ClustersResult result;
  RecordingMessages messages;
  // The stop test below passes 100 to stop once the files are read; 1000 lies beyond that, so here
  // the control only records the progress reports.
  test_support::StopAtProgress control(1000);
  ClustersRunSeen seen;
  seen.run = gen_clusters(settings, result, messages, control);
  seen.rows = sort_and_write_clusters(result, settings, messages).value_or("(refused)");
  seen.types = result.types_label();
  seen.tokens = result.tokens_label();
  seen.messages = messages.texts();
  seen.progress = control.reports;
  return seen;
}

// The first line where two listings differ (a listing of many rows is not printed whole).
std::string first_difference(const std::string& a, const std::string& b) {
  // Both strings agree before the offset `at`, so the line number counted up to there is the same
  // for both. When one listing is a prefix of the other, `at` ends at the shorter one's size.
  std::size_t at = 0, line = 1;
  while (at < a.size() && at < b.size() && a[at] == b[at]) line += a[at++] == '\n';
  auto line_at = [&](const std::string& s) {
    // The search backwards begins one character before the difference, because the difference may
    // itself be a newline. With "ab" and "abc" as first lines it lies at 2, where the first text
    // has its newline; starting at 2 would report the line after it.
    const std::size_t begin = s.rfind('\n', at == 0 ? 0 : at - 1);
    const std::size_t from = begin == std::string::npos || at == 0 ? 0 : begin + 1;
    // The start is never past the difference, which is within both strings, so substr cannot
    // throw. A last line without a newline gives npos, and substr cuts the length to what is left.
    return s.substr(from, s.find('\n', from) - from);
  };
  return "line " + std::to_string(line) + ": \"" + line_at(a) + "\" against \"" + line_at(b) + "\"";
}

void expect_same(const ClustersRunSeen& a, const ClustersRunSeen& b) {
  EXPECT_EQ(a.run, b.run);
  EXPECT_TRUE(a.rows == b.rows) << first_difference(a.rows, b.rows);
  EXPECT_EQ(a.types, b.types);
  EXPECT_EQ(a.tokens, b.tokens);
  EXPECT_EQ(a.messages, b.messages);
  // The reports must match in number, order and exact value, so threads that finish their files
  // out of turn may not change what is reported.
  EXPECT_EQ(a.progress, b.progress);
}

// The run on one thread is the reference for each case, and the runs on three and eight threads
// are held against it. The cases vary the token class, the sizes, the filter and the order,
// because these decide how the sequences are counted and merged.
TEST(ClustersOnCores, ThreadsCountTheSameClustersAndNgrams) {
  test_support::TempDir dir;
  Settings base = default_settings();
  base.set("font_encoding", "utf8");
  base.files = test_support::write_mixed_corpus(dir, 80, 11);
  struct Case {
    const char* name;
    std::map<std::string, std::string> set;
  };
  const Case cases[] = {
      {"n-grams of one to four words with probabilities",
       {{"ngrams_flag", "1"}, {"min_clusters_size", "1"}, {"max_clusters_size", "4"}, {"show_clusters_probs", "1"}}},
      {"n-grams, lower-cased, at least twice, by word end",
       {{"ngrams_flag", "1"}, {"min_clusters_size", "2"}, {"max_clusters_size", "3"}, {"show_clusters_convert_case", "1"},
        {"clusters_min_freq", "2"}, {"clusters_ord_type", "Sort by Word End"}}},
      {"n-grams of a class with the blank in it (counted as texts)",
       {{"ngrams_flag", "1"}, {"max_clusters_size", "3"}, {"token_def", "\\p{L} "}}},
      {"n-grams of a class with the tab in it (no word numbers)",
       {{"ngrams_flag", "1"}, {"max_clusters_size", "3"}, {"token_def", "\\p{L}\\t"}}},
      {"clusters of the with probabilities",
       {{"search_term", "the"}, {"min_clusters_size", "2"}, {"max_clusters_size", "4"}, {"show_clusters_probs", "1"}}},
      {"clusters on the left, lower-cased, by word",
       {{"search_term", "the"}, {"max_clusters_size", "3"}, {"clusters_display_term_on_left", "1"},
        {"show_clusters_convert_case", "1"}, {"clusters_ord_type", "Sort by Word"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits its own copy, so its settings do not reach the next case.
    Settings settings = base;
    for (const auto& [key, value] : c.set) settings.set(key, value);
    const ClustersRunSeen one = clusters_on(settings, 1);
    ASSERT_EQ(one.run, ClustersRun::finished);
    // The size is in bytes, not rows. Without this check a corpus that gave no rows would let
    // every comparison pass on empty listings.
    ASSERT_GT(one.rows.size(), 100u);
    ASSERT_EQ(one.messages.size(), 2u);  // the missing file and the directory
    for (unsigned jobs : {3u, 8u}) expect_same(clusters_on(settings, jobs), one);
  }
}

// Clusters and n-grams by the ten thousand: the workers hand over their counts in the
// middle of files as well as at their ends, and the listings are made and ordered on every
// thread, with the same rows and totals as on one.
TEST(ClustersOnCores, ManyClustersAndNgramsAddUpAndListTheSameAsOnOne) {
  test_support::TempDir dir;
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  settings.set("search_term", "the");
  settings.set("min_clusters_size", "2");
  settings.set("max_clusters_size", "4");
  std::uint32_t state = 7;
  // A fixed seed and wrapping 32-bit arithmetic give the same corpus on every platform. The low 8
  // bits are dropped because they repeat after short periods in a generator of this kind.
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 2000; ++i) {
    std::string w;
    for (int n = 2 + static_cast<int>(next() % 6); n > 0; --n) w += static_cast<char>('a' + next() % 26);
    // About one word in seven starts with a capital, so the orders have mixed case to deal with.
    vocabulary.push_back(next() % 7 == 0 ? "W" + w : w);
  }
  for (int f = 0; f < 6; ++f) {
    std::string text;
    // The third file has six times the lines of the others, which leaves the work uneven between
    // the threads.
    for (int line = 0; line < (f == 2 ? 9000 : 1500); ++line) {
      // The fourth of seven words is the search term. Two sequences of two words, three of three
      // and four of four contain that place, so the 16,500 lines give at least 148,500 clusters,
      // enough for the 70,000 rows asked for below.
      for (int w = 0; w < 7; ++w) text += (w == 3 ? std::string("the") : vocabulary[next() % vocabulary.size()]) + " ";
      text += "\n";
    }
    settings.files.push_back(dir.write("many" + std::to_string(f) + ".txt", text));
  }
  for (const char* ngrams : {"0", "1"})
    for (const char* order : {"Sort by Freq", "Sort by Word End"}) {
      SCOPED_TRACE(std::string(ngrams) + " " + order);
      settings.set("ngrams_flag", ngrams);
      settings.set("clusters_ord_type", order);
      const ClustersRunSeen one = clusters_on(settings, 1);
      ASSERT_EQ(one.run, ClustersRun::finished);
      ASSERT_GT(std::count(one.rows.begin(), one.rows.end(), '\n'), 70000);
      // Four threads are fewer than the six files and sixteen are more, so both ways of sharing
      // out the work are covered.
      for (unsigned jobs : {4u, 16u}) expect_same(clusters_on(settings, jobs), one);
    }
}

// N-grams on every core stopped once the files are read (while they are counted): the
// count ends at a file boundary, so the rows are those of one thread over the files before
// it, whichever file that is (each file's own first word tells which files were counted).
TEST(ClustersOnCores, AStopWhileTheNgramsAreCountedKeepsTheFilesBeforeAFile) {
  test_support::TempDir dir;
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  settings.set("ngrams_flag", "1");
  settings.set("min_clusters_size", "1");
  settings.set("max_clusters_size", "3");
  std::uint32_t state = 3;
  auto next = [&] { return state = state * 1103515245u + 12345u, state >> 8; };
  // Writes n in base 26 with the lowest digit first: 0 gives "a", 25 gives "z" and 26 gives "ab".
  // Different numbers give different words, and the do loop makes sure that 0 is not empty.
  auto letters = [](std::size_t n) {
    std::string s;
    do s += static_cast<char>('a' + n % 26); while ((n /= 26) != 0);
    return s;
  };
  auto marker = [&](std::size_t f) { return "file" + letters(f); };
  const std::size_t files = 200;
  for (std::size_t f = 0; f < files; ++f) {
    std::string text = marker(f);
    // The newline before the first word leaves the marker alone on its line. N-grams do not cross
    // lines, so the marker is counted just once, as a 1-gram, and needs the minimum size of 1. The
    // other words start with "w" and cannot equal a marker.
    for (int w = 0; w < 2000; ++w) text += (w % 12 ? " w" : "\nw") + letters(next() % 900);
    settings.files.push_back(dir.write("n" + std::to_string(f) + ".txt", text));
  }
  ScopedDefaultJobs on_every_thread(8);
  ClustersResult result;
  RecordingMessages messages;
  test_support::StopAtProgress stop_when_read(100);
  // A stopped run also returns finished, so this value does not tell whether the stop came before
  // the last file.
  ASSERT_EQ(gen_clusters(settings, result, messages, stop_when_read), ClustersRun::finished);
  const std::string rows = sort_and_write_clusters(result, settings, messages).value_or("(refused)");
  // The tab and the newline around the marker make it match a whole cell, so "filea" is not found
  // in "fileab". The loop ends at the first file whose marker is absent; the loop after it checks
  // that no later file was counted either.
  std::size_t counted = 0;
  while (counted < files && rows.find("\t" + marker(counted) + "\n") != std::string::npos) ++counted;
  for (std::size_t f = counted; f < files; ++f) EXPECT_EQ(rows.find("\t" + marker(f) + "\n"), std::string::npos) << f;
  // Cutting the list to the counted files gives the reference run exactly the input that the
  // stopped run should have covered.
  settings.files.resize(counted);
  const ClustersRunSeen one = clusters_on(settings, 1);
  EXPECT_TRUE(rows == one.rows) << counted << " files counted, " << first_difference(rows, one.rows);
  EXPECT_EQ(result.tokens_label(), one.tokens);
}

// The nested repeats of (a+)+c can split 40 letters "a" in exponentially many ways before the
// match fails, which exhausts the matching budget. Only the thirteenth file has such a line; the
// others hold a plain hit.
TEST(ClustersOnCores, ARunawayPatternShowsItsMessageOnceAndEndsTheRun) {
  test_support::TempDir dir;
  Settings settings = default_settings();
  settings.set("regex_flag", "1");
  settings.set("words_flag", "0");
  settings.set("search_term", "(a+)+c");
  settings.set("min_clusters_size", "1");
  settings.set("max_clusters_size", "1");
  for (int f = 0; f < 30; ++f)
    settings.files.push_back(dir.write("r" + std::to_string(f) + ".txt", f == 12 ? std::string(40, 'a') + " c" : "ac\n"));
  const ClustersRunSeen one = clusters_on(settings, 1);
  ASSERT_EQ(one.run, ClustersRun::aborted);
  const ClustersRunSeen many = clusters_on(settings, 6);
  EXPECT_EQ(many.run, ClustersRun::aborted);
  EXPECT_EQ(many.messages, one.messages);
  // Threads may already have worked on files after the one that ended the run, but nothing more
  // may be reported for them than on one thread.
  EXPECT_EQ(many.progress, one.progress);
}

}  // namespace
}  // namespace zindrel
