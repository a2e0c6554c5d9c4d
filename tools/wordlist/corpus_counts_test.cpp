#include "tools/wordlist/corpus_counts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/parallel_files.h"
#include "common/test_support.h"
#include "corpus/file_pieces.h"
#include "corpus/file_text.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/dispersion.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {
namespace {

using test_support::TempDir;

// Everything a word-list run shows: its rows, its totals, its messages and its progress.
struct ListRun {
  std::vector<std::pair<std::string, std::uint64_t>> rows;
  std::uint64_t tokens = 0;
  std::vector<std::string> messages;
  std::vector<double> progress;
};

ListRun word_list(const Settings& settings, unsigned jobs) {
  ScopedDefaultJobs scoped(jobs);
  WordlistResult result;
  RecordingMessages messages;
  test_support::StopAtProgress control(1000);
  EXPECT_TRUE(gen_wordlist(settings, LemmaList{}, result, messages, control));
  ListRun run;
  for (const WordRow& row : words_sort(result, WordOrder::freq, false, true)) run.rows.emplace_back(row.word, row.freq);
  run.tokens = result.total_tokens;
  run.messages = messages.texts();
  run.progress = control.reports;
  return run;
}

void expect_same(const ListRun& a, const ListRun& b, const std::string& what) {
  EXPECT_EQ(a.rows, b.rows) << what;
  EXPECT_EQ(a.tokens, b.tokens) << what;
  EXPECT_EQ(a.messages, b.messages) << what;
  EXPECT_EQ(a.progress, b.progress) << what;
}

class CorpusCountsTest : public testing::Test {
 protected:
  void SetUp() override {
    settings_ = default_settings();
    settings_.set("font_encoding", "utf8");
    settings_.files = test_support::write_mixed_corpus(dir_, 90);
    settings_.files.push_back(settings_.files[3]);  // a file listed twice counts twice
  }
  void TearDown() override {
    set_file_piece_bytes(0);
    set_file_mapping_from(0);
  }

  TempDir dir_;
  Settings settings_;
};

TEST_F(CorpusCountsTest, ThreadsListTheSameWordsWithTheSameMessagesAndProgress) {
  struct Case {
    const char* what;
    const char* lower;
    const char* range;
  };
  settings_.range_words = {"the", "sea", "\xc3\xa9t\xc3\xa9"};
  for (const Case& c : {Case{"as written", "0", "All"}, Case{"lower-cased", "1", "All"},
                        Case{"stop list", "1", "Stoplist"}, Case{"specific words", "0", "Specific"}}) {
    settings_.set("show_words_convert_case", c.lower);
    settings_.set("wordlist_range_type", c.range);
    const ListRun one = word_list(settings_, 1);
        ASSERT_FALSE(one.rows.empty()) << c.what;
    ASSERT_EQ(one.messages.size(), 2u) << c.what;  // the missing file and the directory
    for (unsigned jobs : {2u, 5u, 16u}) expect_same(word_list(settings_, jobs), one, c.what + std::to_string(jobs));
  }
}

TEST_F(CorpusCountsTest, DispersionOnThreadsIsThatOfOneThread) {
  settings_.set("show_words_convert_case", "1");
  auto dispersion = [&](unsigned jobs) {
    ScopedDefaultJobs scoped(jobs);
    WordlistResult wordlist;
    DispersionResult result;
    RecordingMessages messages;
    test_support::StopAtProgress control(1000);
    EXPECT_TRUE(gen_wordlist_with_dispersion(settings_, LemmaList{}, wordlist, result, messages, control));
    std::vector<std::string> rows;
    for (const WordRow& row : words_sort(wordlist, WordOrder::freq, false, true)) {
      std::string line = row.word + " " + std::to_string(row.freq);
      for (const std::string& cell : dispersion_cells(result, row.word)) line += " " + cell;
      rows.push_back(line);
    }
    for (std::uint64_t size : result.part_sizes) rows.push_back(std::to_string(size));
    for (const std::string& text : messages.texts()) rows.push_back(text);
    for (double p : control.reports) rows.push_back(std::to_string(p));
    return rows;
  };
  const auto one = dispersion(1);
  ASSERT_GT(one.size(), 100u);
  EXPECT_EQ(dispersion(7), one);
}

TEST_F(CorpusCountsTest, KeywordsCountBothCorporaOnThreadsAsOnOne) {
  settings_.ref_files = test_support::write_mixed_corpus(dir_, 40, 7);
  settings_.ref_files.erase(settings_.ref_files.begin(), settings_.ref_files.begin() + 5);
  settings_.set("keywords_threshold", "ALL");
  settings_.set("show_neg_keywords_type", "1");
  auto keywords = [&](unsigned jobs) {
    ScopedDefaultJobs scoped(jobs);
    WordlistResult wordlist;
    KeywordsResult result;
    RecordingMessages messages;
    NullRunControl control;
    EXPECT_TRUE(gen_keywordlist(settings_, LemmaList{}, wordlist, result, messages, control));
    std::vector<std::string> rows;
    for (const KeywordRow& r : keywords_sort(result, wordlist.wordlist, KeywordOrder::keyness, false, true))
      rows.push_back(r.keyword + "\t" + std::to_string(r.freq) + "\t" + r.keyness + (r.negative ? "-" : "+"));
    for (const std::string& text : messages.texts()) rows.push_back(text);
    return rows;
  };
  const auto one = keywords(1);
  ASSERT_GT(one.size(), 10u);
  EXPECT_EQ(keywords(6), one);
}

TEST_F(CorpusCountsTest, AStopOnThreadsKeepsWhatWasCountedAndShowsEachMessageOnce) {
  // Enough files that the threads are still at work when the stop comes.
  settings_.files = test_support::write_mixed_corpus(dir_, 3000, 3);
  const ListRun all = word_list(settings_, 1);
  ScopedDefaultJobs scoped(4);
  WordlistResult result;
  RecordingMessages messages;
  test_support::StopAtProgress control(5);
  ASSERT_TRUE(gen_wordlist(settings_, LemmaList{}, result, messages, control));
  EXPECT_GT(result.total_tokens, 0u);
  EXPECT_LT(result.total_tokens, all.tokens);
  // Progress rose file by file and stopped soon after the stop.
  ASSERT_FALSE(control.reports.empty());
  EXPECT_TRUE(std::is_sorted(control.reports.begin(), control.reports.end()));
  EXPECT_LT(control.reports.back(), 50);
  // The messages are those of the unreadable files that the run came to, once each and in
  // file order: the first of the whole run's, or none (the missing file lies at a third of
  // the files, which threads reach before the stop only when the calling thread is kept
  // waiting for the processor).
  const std::vector<std::string> shown = messages.texts();
  ASSERT_LE(shown.size(), all.messages.size());
  EXPECT_TRUE(std::equal(shown.begin(), shown.end(), all.messages.begin()));
  // No word was counted more often than the whole corpus has it.
  std::map<std::string, std::uint64_t> full(all.rows.begin(), all.rows.end());
  for (const auto& [word, freq] : result.wordlist) EXPECT_LE(freq, full[word]) << word;
}

// A file of many word types (short, 8-byte, long and beyond ASCII), most shared with the
// other files of its seed's kind, so that the threads' tables have thousands of types each.
std::string many_types_text(unsigned seed, std::size_t words) {
  std::string text;
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t w = 0; w < words; ++w) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const std::uint64_t r = state >> 33;
    const std::string number = std::to_string(r % 1000 < 700 ? r % 3000 : r % 40000);
    switch (r % 5) {
      case 0: text += "w" + number; break;
      case 1: text += "Word" + number + "ing"; break;
      case 2: text += std::string(8 - std::min<std::size_t>(7, number.size()), 'k') + number; break;
      case 3: text += "\xc3\xa9t\xc3\xa9" + number; break;
      case 4: text += "x" + std::to_string(seed) + "-" + number; break;
    }
    text += w % 13 == 0 ? "\n" : " ";
  }
  return text;
}

// Few files, more jobs than files, empty files: the words, totals, messages and progress of
// one thread, with the threads' tables merged part by part.
TEST_F(CorpusCountsTest, FewOrEmptyFilesOnManyThreadsListAsOnOne) {
  std::vector<std::string> big;
  for (unsigned k = 0; k < 12; ++k) big.push_back(dir_.write("many" + std::to_string(k) + ".txt", many_types_text(k, 30000)));
  const std::string empty = dir_.write("empty.txt", "");
  struct Case {
    const char* what;
    std::vector<std::string> files;
  };
  const std::vector<Case> cases = {
      {"one file", {big[0]}},
      {"three files", {big[1], big[2], big[3]}},
      {"empty files among them", {empty, big[4], empty, empty, big[5], empty}},
      {"only empty files", {empty, empty, empty}},
      {"twelve files", big},
  };
  settings_.set("show_words_convert_case", "1");
  for (const Case& c : cases) {
    settings_.files = c.files;
    const ListRun one = word_list(settings_, 1);
    for (unsigned jobs : {2u, 5u, 16u}) expect_same(word_list(settings_, jobs), one, c.what + std::to_string(jobs));
  }
}

// A stop that comes as the last file is done reaches the merge of the threads' tables,
// which still adds every table up whole: each word has the count of the whole corpus, not
// the first thread's alone for the words of the hash ranges the merge had not yet reached.
TEST_F(CorpusCountsTest, AStopDuringTheMergeStillAddsUpEveryThreadsCounts) {
  settings_.files.clear();
  for (unsigned k = 0; k < 16; ++k) settings_.files.push_back(dir_.write("m" + std::to_string(k) + ".txt", many_types_text(k, 20000)));
  const ListRun all = word_list(settings_, 1);
  const std::map<std::string, std::uint64_t> full(all.rows.begin(), all.rows.end());
  for (unsigned jobs : {3u, 8u}) {
    ScopedDefaultJobs scoped(jobs);
    WordlistResult result;
    RecordingMessages messages;
    test_support::StopAtProgress control(100);
    ASSERT_TRUE(gen_wordlist(settings_, LemmaList{}, result, messages, control));
    std::map<std::string, std::uint64_t> got;
    for (const auto& [word, freq] : result.wordlist) got[std::string(word)] = freq;
    EXPECT_EQ(got, full) << "jobs " << jobs;
    EXPECT_EQ(result.total_tokens, all.tokens) << "jobs " << jobs;
  }
}

// A text made to be cut: words beyond ASCII and capital sigmas (whose lower case depends on
// the letters beside them) on both sides of every blank, runs without a blank longer than a
// piece, invalid bytes before blanks, line feeds, tabs.
std::string awkward_text() {
  std::string text;
  const char* const parts[] = {"\xce\xa3\xce\x99\xce\xa3", "A\xce\xa3", "\xce\xa3", "Ol\xc3\xa9", "\xff\xfe",
                               "\xe2\x82", "word", "W", "\t", "\n", " ", " ", ".", "'s"};
  for (int i = 0; i < 3000; ++i) {
    text += parts[(i * 7 + i / 13) % 14];
    text += i % 5 == 0 ? "" : " ";
  }
  text += std::string(300, 'x') + " end";
  return text;
}

TEST_F(CorpusCountsTest, AFileReadInPiecesCountsAsTheWholeFile) {
  for (const char* encoding : {"utf8", "iso-8859-1"}) {
    settings_.set("font_encoding", encoding);
    settings_.set("show_words_convert_case", "1");
    settings_.files = {dir_.write("small.txt", "a b c"), dir_.write("awkward.txt", awkward_text()),
                       dir_.write("one_token.txt", std::string(5000, 'y'))};
    const ListRun whole = word_list(settings_, 1);
    for (std::size_t bytes : {std::size_t{64}, std::size_t{97}, std::size_t{1000}}) {
      set_file_piece_bytes(bytes);
      const auto pieces = cut_file_into_pieces(settings_.files[1], bytes);
      ASSERT_GT(pieces.size(), 3u);
      for (unsigned jobs : {1u, 4u})
        expect_same(word_list(settings_, jobs), whole, std::string(encoding) + " " + std::to_string(bytes));
    }
    set_file_piece_bytes(0);
  }
}

TEST_F(CorpusCountsTest, PiecesCoverTheFileAndEachEndsAfterABlankTabOrLineFeed) {
  const std::string text = awkward_text();
  const std::string path = dir_.write("awkward.txt", text);
  const auto pieces = cut_file_into_pieces(path, 100);
  ASSERT_FALSE(pieces.empty());
  EXPECT_EQ(pieces.front().begin, 0u);
  EXPECT_EQ(pieces.back().end, text.size());
  std::string joined;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k > 0) {
      EXPECT_EQ(pieces[k].begin, pieces[k - 1].end);
    }
    const char last = text[pieces[k].end - 1];
    if (k + 1 < pieces.size()) {
      EXPECT_TRUE(last == ' ' || last == '\t' || last == '\n') << k;
    }
    std::string bytes;
    ASSERT_TRUE(read_file_piece(path, pieces[k], bytes));
    joined += bytes;
  }
  EXPECT_EQ(joined, text);
  EXPECT_TRUE(cut_file_into_pieces(path, text.size()).empty());  // not larger than a piece
  EXPECT_TRUE(cut_file_into_pieces(dir_.path("missing.txt"), 100).empty());
}

TEST_F(CorpusCountsTest, PiecesOnlyWhereEveryPieceReadsAsThePartOfTheWhole) {
  auto cls = [](const char* definition) { return TokenClass::compile(definition).value(); };
  EXPECT_TRUE(reads_in_pieces(settings_, cls("\\p{L}")));
  EXPECT_FALSE(reads_in_pieces(settings_, cls("\\p{L} ")));  // a blank inside tokens
  settings_.set("font_encoding", "UTF-16LE");
  EXPECT_FALSE(reads_in_pieces(settings_, cls("\\p{L}")));
  settings_.set("font_encoding", "iso-8859-1");
  settings_.set("show_file_tags", "0");  // tags may run across any cut
  EXPECT_FALSE(reads_in_pieces(settings_, cls("\\p{L}")));
}

// The last files of a run on several threads are cut into pieces of an eighth of a piece
// that threads done with their own files take over, each mapped where its file would have
// been: valid text mapped, invalid bytes read and decoded, one token longer than a piece,
// files larger than a piece among them,
// small files and a missing one last, case folded or not. The words, totals, messages and progress are one thread's.
TEST_F(CorpusCountsTest, TheLastFilesCountedInMappedPiecesListAsOneThread) {
  std::string valid;
  for (int i = 0; valid.size() < 6000; ++i)
    valid += std::string(i % 3 ? "Ol\xc3\xa9" : "\xce\xa3\xce\x91\xce\xa3") + std::to_string(i % 17) +
             (i % 11 ? " " : "\n") + (i % 5 ? "" : "\t");
  const std::string awkward = awkward_text();
  const std::vector<std::string> small = test_support::write_mixed_corpus(dir_, 6);
  struct Case {
    const char* what;
    std::vector<std::string> files;
  };
  const std::string a = dir_.write("valid_a.txt", valid), b = dir_.write("valid_b.txt", valid.substr(700));
  const std::string bad = dir_.write("awkward.txt", awkward);
  const std::string bad_small = dir_.write("awkward_small.txt", awkward.substr(0, 3500));
  const std::string long_token = dir_.write("long_token.txt", std::string(3000, 'y') + " z " + valid.substr(0, 2500));
  const std::vector<Case> cases = {
      {"valid texts last", {small[0], small[1], small[2], a, b, a}},
      {"only large files", {a, b, bad, long_token}},
      {"invalid bytes among them", {small[3], bad, a, bad_small, bad}},
      {"invalid bytes last", {a, b, bad_small}},
      {"small and missing files last", {a, b, small[4], dir_.path("missing.txt"), small[5]}},
      {"a long token", {small[0], long_token, a}},
  };
  set_file_piece_bytes(4000);  // the last files in pieces of 500 bytes; the awkward text in pieces as ever
  set_file_mapping_from(1);
  for (const char* convert : {"0", "1"}) {
    settings_.set("show_words_convert_case", convert);
    for (const Case& c : cases) {
      settings_.files = c.files;
      const ListRun one = word_list(settings_, 1);
      ASSERT_FALSE(one.rows.empty()) << c.what;
      for (unsigned jobs : {2u, 3u, 8u})
        expect_same(word_list(settings_, jobs), one, std::string(c.what) + " " + convert + " " + std::to_string(jobs));
    }
  }
  EXPECT_GT(cut_file_into_pieces(a, 500).size(), 8u);
}

}  // namespace
}  // namespace zindrel
