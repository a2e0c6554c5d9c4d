#include "tools/clusters/ngram_counter.h"

#include <gtest/gtest.h>

#include <map>
#include <new>
#include <random>
#include <string>

#include "common/messages.h"
#include "common/parallel_files.h"
#include "common/run_control.h"
#include "common/test_support.h"
#include "corpus/text.h"
#include "output/save.h"
#include "tools/clusters/big_array.h"

namespace zindrel {
namespace {

using Counts = std::map<std::string, std::uint64_t>;

Counts counts_of(const TextMap<ClusterEntry>& m) {
  Counts out;
  m.for_each([&](std::string_view k, const ClusterEntry& e) { out.emplace(std::string(k), e.freq); });
  return out;
}

// Lines of random words over a small vocabulary (so that n-grams repeat), with capitals,
// letters outside ASCII, and separators of every kind between and around them.
std::vector<std::string> random_lines(std::mt19937& rng, int count) {
  const std::vector<std::string> words{"the", "The", "THE", "of", "a", "ab", "abc", "été", "Été", "straße",
                                       "İstanbul", "ǅemal", "σοφίας", "ΣΟΦΊΑΣ", "日本", "x", "longerwordthaneight"};
  const std::vector<std::string> seps{" ", "  ", ", ", ". ", "\t", " 12 ", " -- ", "\u00a0", "'"};
  std::vector<std::string> lines;
  for (int l = 0; l < count; ++l) {
    std::string line = rng() % 4 == 0 ? seps[rng() % seps.size()] : "";
    const int n = static_cast<int>(rng() % 14);
    for (int w = 0; w < n; ++w) {
      if (w) line += seps[rng() % seps.size()];
      line += words[rng() % words.size()];
    }
    if (rng() % 3 == 0) line += seps[rng() % seps.size()];
    lines.push_back(line);
  }
  return lines;
}

class NgramCounterTest : public ::testing::Test {
 protected:
  NgramCounterTest() : settings_(default_settings()), cls_(*token_class_for(settings_)) {}
  Settings settings_;
  TokenClass cls_;
  RecordingMessages messages_;
};

// Listed rows as the four panes would be saved, probabilities shown.
std::string rows_text(const ClustersResult& result, const BigArray<ListedCluster>& rows) {
  std::string out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ClusterEntry e;
    e.prob_milli = rows[i].prob_milli;
    out += std::to_string(i + 1) + "\t" + std::to_string(rows[i].freq) + "\t" + cluster_prob_text(e) + "\t";
    append_listed_text(result, rows[i], out);
    out += "\n";
  }
  return out;
}

// The counter gives exactly the counts of the line-by-line text path, for every size
// range, with and without lower-casing, on text with Unicode and mixed case.
TEST_F(NgramCounterTest, SameCountsAsTheTextPath) {
  std::mt19937 rng(11);
  const std::vector<std::string> lines = random_lines(rng, 400);
  for (long lo = 0; lo <= 5; ++lo)
    for (long hi = 0; hi <= 6; ++hi)
      for (bool lower : {false, true}) {
        SCOPED_TRACE("sizes " + std::to_string(lo) + " to " + std::to_string(hi) + (lower ? " lower-cased" : ""));
        settings_.set("min_clusters_size", std::to_string(lo));
        settings_.set("max_clusters_size", std::to_string(hi));
        TextMap<ClusterEntry> generic, fast;
        ClusterCounter text_path(settings_, cls_, generic);
        // A size of 0 is outside the settings' range and reads as the default.
        NgramCounter counter(settings_.number("min_clusters_size"), settings_.number("max_clusters_size"), fast);
        for (const std::string& line : lines) {
          const std::string text = lower ? lower_case(line) : line;
          text_path.count_ngrams(text);
          counter.count_line(text, cls_);
        }
        counter.flush();
        EXPECT_EQ(counts_of(fast), counts_of(generic));
      }
}

// A line of more words than a batch is counted a piece at a time; the n-grams across the
// pieces' ends are counted once, as the text path counts them.
TEST_F(NgramCounterTest, VeryLongLineCountsLikeTheTextPath) {
  std::mt19937 rng(17);
  std::string line;
  for (const std::string& piece : random_lines(rng, 9000)) line += piece + " ";
  for (auto [lo, hi] : {std::pair{1L, 1L}, std::pair{1L, 4L}, std::pair{2L, 2L}, std::pair{3L, 5L}}) {
    SCOPED_TRACE(std::to_string(lo) + " to " + std::to_string(hi));
    settings_.set("min_clusters_size", std::to_string(lo));
    settings_.set("max_clusters_size", std::to_string(hi));
    TextMap<ClusterEntry> generic, fast;
    ClusterCounter text_path(settings_, cls_, generic);
    NgramCounter counter(lo, hi, fast);
    text_path.count_ngrams(line);
    counter.count_text(line, cls_);
    counter.flush();
    // Counted plainly from the whole word sequence.
    Counts plain;
    const std::vector<std::string_view> words = zdl_tokenizer(line, cls_);
    for (std::size_t i = 0; i < words.size(); ++i) {
      std::string ngram;
      for (long len = 1; len <= hi && i + static_cast<std::size_t>(len) <= words.size(); ++len) {
        if (len > 1) ngram += ' ';
        ngram += words[i + static_cast<std::size_t>(len) - 1];
        if (len >= lo) ++plain[ngram];
      }
    }
    ASSERT_GT(words.size(), 40'000u);
    EXPECT_EQ(counts_of(fast), plain);
    EXPECT_EQ(counts_of(generic), plain);
  }
}

// Flushing part-way adds to what the map already holds, as one flush at the end would.
TEST_F(NgramCounterTest, FlushesAddUp) {
  std::mt19937 rng(5);
  const std::vector<std::string> lines = random_lines(rng, 300);
  TextMap<ClusterEntry> once, in_parts;
  NgramCounter whole(1, 3, once), parts(1, 3, in_parts);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    whole.count_line(lines[i], cls_);
    parts.count_line(lines[i], cls_);
    if (i % 37 == 0) parts.flush();
  }
  whole.flush();
  parts.flush();
  parts.flush();  // nothing counted since the last one
  EXPECT_EQ(counts_of(in_parts), counts_of(once));
  EXPECT_FALSE(once.empty());
}

// The counter's table starts as zero bytes (its empty slots): an array that held data
// before, on the heap or mapped, and one grown from the heap into a mapping, read zero
// everywhere after assign_zeros.
TEST(BigArrayZeros, EveryElementIsZeroWhateverTheArrayHeldBefore) {
  struct Case {
    std::size_t before, after;
  };
  const Case cases[] = {{0, 1}, {100, 100}, {1000, 10}, {100, 1 << 20}, {1 << 20, 1 << 20}, {1 << 20, 300}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " then " + std::to_string(c.after));
    BigArray<std::uint64_t> a;
    a.assign(c.before, ~std::uint64_t{0});
    a.assign_zeros(c.after);
    ASSERT_EQ(a.size(), c.after);
    std::size_t nonzero = 0;
    for (std::uint64_t v : a) nonzero += v != 0;
    EXPECT_EQ(nonzero, 0u);
    // Freed heap memory taken again holds what was written to it: the next array must not.
    BigArray<std::uint64_t> b;
    b.assign(c.after, ~std::uint64_t{0});
    b.clear();
    BigArray<std::uint64_t> d;
    d.assign_zeros(c.after);
    for (std::uint64_t v : d) nonzero += v != 0;
    EXPECT_EQ(nonzero, 0u);
  }
}

TEST_F(NgramCounterTest, NotForAClassThatHoldsTheBlank) {
  EXPECT_TRUE(ngram_counter_fits(cls_));
  Result<TokenClass> with_blank = TokenClass::compile("\\p{L} ");
  ASSERT_TRUE(with_blank);
  EXPECT_FALSE(ngram_counter_fits(*with_blank));
  EXPECT_TRUE(ngram_words_fit(cls_));
  Result<TokenClass> with_tab = TokenClass::compile("\\p{L}\\t");
  ASSERT_TRUE(with_tab);
  EXPECT_TRUE(ngram_counter_fits(*with_tab));
  EXPECT_FALSE(ngram_words_fit(*with_tab));
}

// Rows longer than the writer's buffer holds at once come out whole too.
TEST_F(NgramCounterTest, LongRowsAreWrittenWhole) {
  const std::string huge(9000, 'q'), other(9000, 'r');
  ClustersResult result;
  NgramCounter counter(2, 3, result.map_as_is(), &result.ngram_words);
  counter.count_line(huge + " " + other + " " + huge + " a b", cls_);
  counter.flush();
  Settings settings = default_settings();
  const auto panes = sort_and_list_clusters(result, settings, messages_);
  ASSERT_TRUE(panes);
  const auto written = sort_and_write_clusters(result, settings, messages_);
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, save_text(*panes));
  EXPECT_NE(written->find("\t" + huge + " " + other + " " + huge + "\n"), std::string::npos);
}

// The listing of an n-gram run, ordered by word ranks, holds exactly the rows of the
// order by texts, in every order with and without Invert and case, and after rows were
// deleted and kept. Entries counted after a flush (without word numbers) fall back.
TEST_F(NgramCounterTest, RankedListingEqualsTheTextOrder) {
  std::mt19937 rng(31);
  const std::vector<std::string> lines = random_lines(rng, 600);
  Settings settings = default_settings();
  settings.set("show_clusters_probs", "1");
  auto expect_same_listing = [&](const ClustersResult& result, const std::string& what) {
    for (const char* order : {"Sort by Freq", "Sort by Prob", "Sort by Word", "Sort by Word End"})
      for (const char* invert : {"0", "1"})
        for (const char* with_case : {"0", "1"}) {
          SCOPED_TRACE(what + ", " + order + ", invert " + invert + ", case " + with_case);
          settings.set("clusters_ord_type", order);
          settings.set("clusters_display_invert", invert);
          settings.set("show_clusters_case", with_case);
          RecordingMessages messages;
          const auto panes = sort_and_list_clusters(result, settings, messages);
          ASSERT_TRUE(panes);
          // The text order over a copy: asking for keys gives pending n-grams their texts.
          const ClustersResult texts = result;
          const std::string expected =
              save_text(clusters_panes(texts, sorted_cluster_keys(texts, settings), settings));
          EXPECT_EQ(save_text(*panes), expected);
          EXPECT_EQ(sort_and_write_clusters(result, settings, messages), expected);
          const auto rows = sort_clusters(result, settings, messages);
          ASSERT_TRUE(rows);
          EXPECT_EQ(rows_text(result, *rows), expected);
        }
  };
  for (long lo : {1, 2}) {
    ClustersResult result;
    NgramCounter counter(lo, 5, result.map_as_is(), &result.ngram_words);
    for (const auto& line : lines) counter.count_line(line, cls_);
    counter.flush();
    compute_cluster_probs(result, cls_);
    ASSERT_FALSE(result.ngram_words.empty());
    ASSERT_FALSE(result.ngram_words.pending.empty());
    // Probabilities of pending n-grams are those of their texts.
    ClustersResult by_text = result;
    compute_cluster_probs(by_text.clusters(), cls_);
    settings.set("clusters_ord_type", "Sort by Prob");
    EXPECT_EQ(save_text(*sort_and_list_clusters(by_text, settings, messages_)),
              save_text(*sort_and_list_clusters(result, settings, messages_)));
    ClustersResult wide = result;
    wide.ngram_words.packed_rank_limit = 0;  // as with millions of words: two ranks in the key
    expect_same_listing(wide, "sizes " + std::to_string(lo) + " to 5, ranks not packed");
    expect_same_listing(result, "sizes " + std::to_string(lo) + " to 5, texts not made");
    // Every order, word end included, was listed from the word numbers alone.
    EXPECT_FALSE(result.ngram_words.pending.empty());
    result.clusters();
    EXPECT_TRUE(result.ngram_words.pending.empty());
    expect_same_listing(result, "sizes " + std::to_string(lo) + " to 5, with texts");

    std::vector<std::string> keys;
    const auto all = sorted_cluster_keys(result, settings);
    for (std::size_t i = 0; i < all.size(); i += 3) keys.emplace_back(all[i]);
    delete_clusters(result, keys);
    expect_same_listing(result, "after deleting");
    keys.clear();
    const auto left = sorted_cluster_keys(result, settings);
    for (std::size_t i = 0; i < left.size(); i += 2) keys.emplace_back(left[i]);
    // Rows listed before keeping still read their texts after it.
    settings.set("clusters_ord_type", "Sort by Word End");
    const auto before = *sort_clusters(result, settings, messages_);
    keep_clusters(result, keys);
    std::string texts_before;
    for (const ListedCluster& row : before) {
      std::string text;
      append_listed_text(result, row, text);
      if (result.clusters().contains(text)) texts_before += text + "\n";
    }
    std::string texts_now;
    const auto now = sort_clusters(result, settings, messages_);
    for (const ListedCluster& row : *now) {
      append_listed_text(result, row, texts_now);
      texts_now += "\n";
    }
    EXPECT_EQ(texts_before, texts_now);
    expect_same_listing(result, "after keeping");
    const ClustersResult copy = result;
    expect_same_listing(copy, "a copy");
  }
  ClustersResult twice;
  NgramCounter counter(2, 4, twice.map_as_is(), &twice.ngram_words);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    counter.count_line(lines[i], cls_);
    if (i == lines.size() / 2) counter.flush();
  }
  counter.flush();
  EXPECT_TRUE(twice.ngram_words.pending.empty());
  compute_cluster_probs(twice, cls_);
  expect_same_listing(twice, "two flushes");
}

// A listing of many rows over a vocabulary of thousands of words, so that the rows are
// radix-sorted, runs of equal keys go to later rounds, and on several threads the rows are
// dealt into buckets: on one thread and on eight, the ranked listing holds the rows of the
// order by texts, ties of case and n-grams that are prefixes of others among them.
TEST_F(NgramCounterTest, LargeRankedListingEqualsTheTextOrder) {
  std::mt19937 rng(47);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    const int letters = 1 + static_cast<int>(rng() % 7);
    for (int k = 0; k < letters; ++k) w += static_cast<char>('a' + rng() % 5);
    vocabulary.push_back(w);
    if (i % 5 == 0) vocabulary.push_back(std::string(1, static_cast<char>(w[0] - 'a' + 'A')) + w.substr(1));
    if (i % 97 == 0) vocabulary.push_back(w + "\u00e9");
  }
  ClustersResult result;
  NgramCounter counter(1, 6, result.map_as_is(), &result.ngram_words);
  for (int l = 0; l < 4000; ++l) {
    std::string line;
    const int n = static_cast<int>(rng() % 16);
    for (int w = 0; w < n; ++w) {
      // Most words from a few, so that long runs share their first words.
      const std::size_t pick = rng() % 3 ? rng() % 8 : rng() % vocabulary.size();
      line += (w ? " " : "") + vocabulary[pick];
    }
    counter.count_line(line, cls_);
  }
  counter.flush();
  ASSERT_GT(result.ngram_words.pending.size(), std::size_t{70000});
  Settings settings = default_settings();
  for (const char* order : {"Sort by Freq", "Sort by Word", "Sort by Word End"})
    for (const char* invert : {"0", "1"})
      for (const char* with_case : {"0", "1"}) {
        SCOPED_TRACE(std::string(order) + ", invert " + invert + ", case " + with_case);
        settings.set("clusters_ord_type", order);
        settings.set("clusters_display_invert", invert);
        settings.set("show_clusters_case", with_case);
        const ClustersResult texts = result;
        const std::string expected = save_text(clusters_panes(texts, sorted_cluster_keys(texts, settings), settings));
        for (unsigned jobs : {1u, 8u}) {
          SCOPED_TRACE("jobs " + std::to_string(jobs));
          ScopedDefaultJobs scoped(jobs);
          const auto written = sort_and_write_clusters(result, settings, messages_);
          ASSERT_TRUE(written);
          EXPECT_TRUE(*written == expected);
        }
      }
  // A sink that fails part of the way ends the writing on every thread with its failure,
  // and no piece after the failed one reaches it.
  struct FailingSink : RowSink {
    int writes = 0;
    std::string text;
    void write(std::string_view rows) override {
      if (++writes == 2) throw std::bad_alloc();
      text += rows;
    }
  };
  ScopedDefaultJobs scoped(8);
  FailingSink failing;
  EXPECT_THROW(sort_and_write_clusters(result, settings, messages_, failing), std::bad_alloc);
  const std::string whole = *sort_and_write_clusters(result, settings, messages_);
  EXPECT_EQ(failing.writes, 2);
  EXPECT_TRUE(whole.starts_with(failing.text));
}

// A whole n-gram run gives the counts of the text path over the same lines, lower-casing
// included (the run lower-cases whole files).
TEST_F(NgramCounterTest, RunCountsAsTheTextPath) {
  const test_support::TempDir dir;
  std::mt19937 rng(23);
  Settings settings = default_settings();
  settings.set("font_encoding", "utf8");
  settings.set("ngrams_flag", "1");
  settings.set("min_clusters_size", "2");
  settings.set("max_clusters_size", "4");
  std::vector<std::string> all_lines;
  for (int f = 0; f < 3; ++f) {
    const std::vector<std::string> lines = random_lines(rng, 150);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    settings.files.push_back(dir.write("f" + std::to_string(f) + ".txt", text));
    all_lines.insert(all_lines.end(), lines.begin(), lines.end());
    all_lines.push_back("");  // the empty line after the last line feed
  }
  for (const char* lower : {"0", "1"}) {
    SCOPED_TRACE(std::string("lower-case ") + lower);
    settings.set("show_clusters_convert_case", lower);
    ClustersResult result;
    RecordingMessages messages;
    NullRunControl control;
    ASSERT_EQ(gen_clusters(settings, result, messages, control), ClustersRun::finished);
    TextMap<ClusterEntry> expected;
    ClusterCounter text_path(settings, cls_, expected);
    for (const auto& l : all_lines) text_path.count_ngrams(lower[0] == '1' ? lower_case(l) : l);
    EXPECT_EQ(counts_of(result.clusters()), counts_of(expected));
  }
}

}  // namespace
}  // namespace zindrel
