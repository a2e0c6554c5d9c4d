#include "tools/keywords/keywords.h"

#include <bit>
#include <charconv>
#include <new>
#include <cmath>
#include <cstdio>
#include <set>
#include <unordered_set>

#include "common/run_scope.h"
#include "tools/wordlist/table_memory.h"
#include "tools/wordlist/ordering.h"

namespace zindrel {

namespace {

// Products of two counts need more than 64 bits.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

struct Totals {
  double c = 0;  // corpus tokens
  double d = 0;  // reference tokens
  std::uint64_t ci = 0;
  std::uint64_t di = 0;
};

Totals totals(const FrequencyMap& wordlist, const FrequencyMap& reference) {
  Totals t;
  for (const auto& [w, f] : wordlist) t.ci += f;
  for (const auto& [w, f] : reference) t.di += f;
  t.c = static_cast<double>(t.ci);
  t.d = static_cast<double>(t.di);
  return t;
}

// a/c > b/d, decided on integers so that equal relative frequencies are never split by
// rounding.
bool is_positive(std::uint64_t a, std::uint64_t b, const Totals& t) {
  return static_cast<UInt128>(a) * t.di > static_cast<UInt128>(b) * t.ci;
}

std::string three_decimals(double v) {
  // Both statistics are sums that cannot be negative; rounding can leave a tiny negative
  // remainder, which must not print as "-0.000".
  if (!(v > 0)) v = 0;
  // Correctly rounded like printf's "%.3f", without its locale and format parsing.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
  return std::string(buf, r.ptr);
}

template <class Stat>
KeynessMaps score(const FrequencyMap& wordlist, const FrequencyMap& reference, bool with_negative, Stat stat) {
  KeynessMaps out;
  const Totals t = totals(wordlist, reference);
  if (t.di == 0 || t.ci == 0) return out;
  const double n = t.c + t.d;
  out.positive.reserve(wordlist.size());
  if (with_negative) out.negative.reserve(wordlist.size());
  for (const auto& [word, freq] : wordlist) {
    auto it = reference.find(word);
    const std::uint64_t bi = it == reference.end() ? 0 : it->second;
    const bool positive = is_positive(freq, bi, t);
    if (!positive && !with_negative) continue;
    const double a = static_cast<double>(freq);
    const double b = static_cast<double>(bi);
    const double e1 = t.c * (a + b) / n;
    const double e2 = t.d * (a + b) / n;
    (positive ? out.positive : out.negative).emplace(word, keyness_text(stat(a, b, e1, e2)));
  }
  return out;
}


}  // namespace

namespace {

double log_likelihood(double a, double b, double e1, double e2) {
  double sum = a * std::log(a / e1);
  if (b > 0) sum += b * std::log(b / e2);
  return 2 * sum;
}

double chi_squared(double a, double b, double e1, double e2) {
  return (a - e1) * (a - e1) / e1 + (b - e2) * (b - e2) / e2;
}

}  // namespace

KeynessMaps ll_calc(const FrequencyMap& wordlist, const FrequencyMap& reference, bool with_negative) {
  return score(wordlist, reference, with_negative, log_likelihood);
}

KeynessMaps chi_calc(const FrequencyMap& wordlist, const FrequencyMap& reference, bool with_negative) {
  return score(wordlist, reference, with_negative, chi_squared);
}


std::int64_t keyness_thousandths(std::string_view text) {
  std::int64_t whole = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') whole = whole * 10 + (text[i++] - '0');
  std::int64_t frac = 0;
  int digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && digits < 3 && text[i] >= '0' && text[i] <= '9') {
      frac = frac * 10 + (text[i++] - '0');
      ++digits;
    }
  }
  while (digits++ < 3) frac *= 10;
  return whole * 1000 + frac;
}

namespace {

// A keyword before the cut: its word and its keyness in exact thousandths.
struct Scored {
  std::string_view word;
  std::int64_t thousandths;
  double value;
  std::uint64_t freq;  // in the corpus
};
// As many as the word list has words, in memory that comes at a huge page's cost rather
// than at a fault for each of its pages.
using ScoredList = std::vector<Scored, TableAllocator<Scored>>;

// The thousandths that "%.3f" would print for v (0 for a value that is not above 0). The
// product with 1000 is rounded once, so unless it lies within a few units in the last place
// of a half it rounds to the same integer as the exact value; the rare value that close to
// a half is formatted and read back.
std::int64_t rounded_thousandths(double v) {
  if (!(v > 0)) return 0;
  const double x = v * 1000.0;
  if (x < 4.0e15) {
    const double whole = std::floor(x);
    const double frac = x - whole;
    // The distance to the next double up, as nextafter(x, 8e15) - x gives it for this x.
    const double ulp = std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + 1) - x;
    if (std::fabs(frac - 0.5) > 4 * ulp) return static_cast<std::int64_t>(whole) + (frac > 0.5 ? 1 : 0);
  }
  return keyness_thousandths(three_decimals(v));
}

// The keyness text of exact thousandths, as "%.3f" prints it.
std::string thousandths_text(std::int64_t t) {
  std::string text = std::to_string(t / 1000);
  const auto frac = static_cast<int>(t % 1000);
  const char digits[4] = {'.', static_cast<char>('0' + frac / 100), static_cast<char>('0' + frac / 10 % 10),
                          static_cast<char>('0' + frac % 10)};
  text.append(digits, 4);
  return text;
}

// The threshold rule on one set: AVE removes the values strictly below the set's mean, N
// keeps the N highest (ties by keyword), ALL and anything else keep every keyword. The
// survivors keep their order for AVE and come ranked for N.
void cut(ScoredList& set, std::string_view threshold, bool case_sensitive) {
  if (set.empty() || threshold == "ALL") return;
  if (threshold == "AVE") {
    // v < sum / n, compared as v * n < sum on exact thousandths: a value equal to the
    // mean always stays.
    Int128 sum = 0;
    for (const auto& k : set) sum += k.thousandths;
    const Int128 n = static_cast<Int128>(set.size());
    std::erase_if(set, [&](const Scored& k) { return k.thousandths * n < sum; });
    return;
  }
  std::size_t keep = 0;
  auto [ptr, ec] = std::from_chars(threshold.data(), threshold.data() + threshold.size(), keep);
  if (ec != std::errc() || ptr != threshold.data() + threshold.size()) return;
  if (set.size() <= keep) return;
  std::vector<KeyValue> items;
  items.reserve(set.size());
  for (const auto& k : set) items.push_back({k.word, static_cast<double>(k.thousandths) / 1000.0});
  const auto order = sort_hl_by_freq_and_key_abc(items, case_sensitive);
  ScoredList kept;
  kept.reserve(keep);
  for (std::size_t pos = 0; pos < keep; ++pos) kept.push_back(set[order[pos]]);
  set = std::move(kept);
}

}  // namespace

std::string keyness_text(double v) {
  // Beyond some 10^12 the thousandths are left to the general formatting.
  return v < 4.0e12 ? thousandths_text(rounded_thousandths(v)) : three_decimals(v);
}

namespace {

// A keyword of a measure beyond the original two, before the cut: its text, and its
// strength within its set (exact thousandths for the measures written with three
// decimals, else the value).
struct Measured {
  std::string_view word;
  std::string text;
  std::int64_t thousandths;
  double strength;
};

void score_measured(const FrequencyMap& wordlist, const TokenCounts& reference, bool with_negative,
                    KeynessMeasure measure, std::vector<Measured>& positive, std::vector<Measured>& negative) {
  Totals t;
  for (const auto& [word, freq] : wordlist) t.ci += freq;
  t.di = reference.total();
  if (t.di == 0 || t.ci == 0) return;
  for (const auto& [word, freq] : wordlist) {
    const std::uint64_t b = reference.find(word);
    const bool is_pos = is_positive(freq, b, t);
    if (!is_pos && !with_negative) continue;
    std::string text = keyness_measure_text(measure, keyness_measure_value(measure, {freq, b, t.ci, t.di}));
    Measured m{word, std::move(text), 0, 0};
    if (keyness_in_thousandths(measure)) {
      m.thousandths = keyness_strength_thousandths(measure, m.text, !is_pos);
      m.strength = static_cast<double>(m.thousandths) / 1000.0;
    } else {
      m.strength = keyness_strength(measure, m.text, !is_pos);
    }
    (is_pos ? positive : negative).push_back(std::move(m));
  }
}

// The threshold rule of cut() on strengths: AVE removes the strengths strictly below the
// set's mean (exact on thousandths; for p within a relative 1e-12 of the mean, far below
// the four digits it is written with, so that equal texts are never split), N keeps the N
// strongest (ties by keyword).
void cut_measured(std::vector<Measured>& set, KeynessMeasure measure, std::string_view threshold,
                  bool case_sensitive) {
  if (set.empty() || threshold == "ALL") return;
  if (threshold == "AVE") {
    const Int128 n = static_cast<Int128>(set.size());
    if (keyness_in_thousandths(measure)) {
      Int128 sum = 0;
      for (const auto& k : set) sum += k.thousandths;
      std::erase_if(set, [&](const Measured& k) { return k.thousandths * n < sum; });
    } else {
      long double sum = 0;
      for (const auto& k : set) sum += k.strength;
      const long double mean = sum / static_cast<long double>(set.size());
      const long double slack = std::fabs(mean) * 1e-12L;
      std::erase_if(set, [&](const Measured& k) { return k.strength < mean - slack; });
    }
    return;
  }
  std::size_t keep = 0;
  auto [ptr, ec] = std::from_chars(threshold.data(), threshold.data() + threshold.size(), keep);
  if (ec != std::errc() || ptr != threshold.data() + threshold.size()) return;
  if (set.size() <= keep) return;
  std::vector<KeyValue> items;
  items.reserve(set.size());
  for (const auto& k : set) items.push_back({k.word, k.strength});
  const auto order = sort_hl_by_freq_and_key_abc(items, case_sensitive);
  std::vector<Measured> kept;
  kept.reserve(keep);
  for (std::size_t pos = 0; pos < keep; ++pos) kept.push_back(std::move(set[order[pos]]));
  set = std::move(kept);
}

KeynessMap keyness_map(std::vector<Measured>& set) {
  KeynessMap map;
  map.reserve(set.size());
  for (auto& k : set) map.emplace(k.word, std::move(k.text));
  return map;
}

KeynessMap keyness_map(const ScoredList& set) {
  KeynessMap map;
  map.reserve(set.size());
  for (const auto& k : set) map.emplace(k.word, keyness_text(k.value));
  return map;
}

// A word of the corpus and its frequency there.
struct WordFreq {
  std::string_view word;
  std::uint64_t freq;
};
using WordFreqs = std::vector<WordFreq, TableAllocator<WordFreq>>;

WordFreqs word_freqs(const FrequencyMap& wordlist) {
  WordFreqs words;
  words.reserve(wordlist.size());
  for (const auto& [word, freq] : wordlist) words.push_back({word, freq});
  return words;
}

// Scores every word of the corpus against the reference counts, each value rounded to
// thousandths at once; the texts are made later, only for the keywords that survive the cut.
template <class Stat>
void score_all(const WordFreqs& words, const TokenCounts& reference, bool with_negative, Stat stat,
               ScoredList& positive, ScoredList& negative) {
  Totals t;
  // The scoring runs over a plain array, fetching the reference slots of the words a few
  // places ahead, and their texts further ahead.
  for (const WordFreq& w : words) t.ci += w.freq;
  t.di = reference.total();
  t.c = static_cast<double>(t.ci);
  t.d = static_cast<double>(t.di);
  if (t.di == 0 || t.ci == 0) return;
  const double n = t.c + t.d;
  positive.reserve(words.size());
  constexpr std::size_t kAhead = 16;
  TokenCounts::Key keys[kAhead];
  const std::size_t count = words.size();
  for (std::size_t i = 0; i < count && i < kAhead; ++i) {
    keys[i] = TokenCounts::make_key(words[i].word);
    reference.prefetch(keys[i]);
  }
  for (std::size_t i = 0; i < count; ++i) {
    const TokenCounts::Key key = keys[i % kAhead];
    if (i + kAhead < count) {
      if (i + 2 * kAhead < count) __builtin_prefetch(words[i + 2 * kAhead].word.data());
      keys[i % kAhead] = TokenCounts::make_key(words[i + kAhead].word);
      reference.prefetch(keys[i % kAhead]);
    }
    const auto& [word, freq] = words[i];
    const std::uint64_t bi = reference.find(key);
    const bool is_pos = is_positive(freq, bi, t);
    if (!is_pos && !with_negative) continue;
    const double a = static_cast<double>(freq);
    const double b = static_cast<double>(bi);
    const double e1 = t.c * (a + b) / n;
    const double e2 = t.d * (a + b) / n;
    const double value = stat(a, b, e1, e2);
    (is_pos ? positive : negative).push_back({word, rounded_thousandths(value), value, freq});
  }
}

// The positive and negative keywords of a log-likelihood or chi-squared run, scored and
// cut by the threshold.
void score_and_cut(const WordFreqs& words, const TokenCounts& reference, KeynessMeasure measure,
                   bool with_negative, std::string_view threshold, bool case_sensitive, ScoredList& positive,
                   ScoredList& negative) {
  if (measure == KeynessMeasure::chi) {
    score_all(words, reference, with_negative, chi_squared, positive, negative);
  } else {
    score_all(words, reference, with_negative, log_likelihood, positive, negative);
  }
  cut(positive, threshold, case_sensitive);
  cut(negative, threshold, case_sensitive);
}

}  // namespace

void apply_threshold(KeynessMap& set, std::string_view threshold, bool case_sensitive) {
  if (set.empty() || threshold == "ALL") return;
  ScoredList scored;
  scored.reserve(set.size());
  for (const auto& [word, text] : set) scored.push_back({word, keyness_thousandths(text), 0, 0});
  cut(scored, threshold, case_sensitive);
  if (scored.size() == set.size()) return;
  std::unordered_set<std::string_view> kept;
  kept.reserve(scored.size());
  for (const auto& k : scored) kept.insert(k.word);
  std::erase_if(set, [&](const auto& entry) { return kept.count(entry.first) == 0; });
}

bool keyword_run_possible(const Settings& settings, Messages& messages) {
  if (settings.files.empty()) {
    messages.warning(kNoFilesMessage);
    return false;
  }
  if (settings.ref_files.empty()) {
    messages.warning(kNoReferenceFilesMessage);
    return false;
  }
  if (std::set<std::string>(settings.ref_files.begin(), settings.ref_files.end()) ==
      std::set<std::string>(settings.files.begin(), settings.files.end())) {
    messages.warning(kReferenceIsCorpusMessage);
    return false;
  }
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return false;
  }
  return true;
}

namespace {
bool make_keywordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& wordlist,
                      KeywordsResult& result, Messages& messages, RunControl& control, const KeywordRunHooks& hooks);
}  // namespace

bool gen_keywordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& wordlist,
                     KeywordsResult& result, Messages& messages, RunControl& control, const KeywordRunHooks& hooks) {
  if (!keyword_run_possible(settings, messages)) return false;
  RunScope scope;
  // The previous keywords stay aside until the new ones are made, so that a run that runs
  // out of memory can put them back; a word list made on the way is a result of its own.
  KeywordsResult earlier = std::move(result);
  result.clear();
  try {
    return make_keywordlist(settings, lemmas, wordlist, result, messages, control, hooks);
  } catch (const std::bad_alloc&) {
    result = std::move(earlier);
    if (!scope.outermost()) throw;
    messages.warning(kOutOfMemoryMessage);
    return false;
  }
}

namespace {
bool make_keywordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& wordlist,
                      KeywordsResult& result, Messages& messages, RunControl& control, const KeywordRunHooks& hooks) {
  auto cls = token_class_for(settings);
  // When the word list is made here, the reference corpus is counted into its table.
  TokenCounts table;
  if (wordlist.empty()) {
    messages.warning(kJumpToWordlistMessage);
    if (hooks.before_wordlist) hooks.before_wordlist();
    gen_wordlist(settings, lemmas, wordlist, messages, hooks.wordlist_control ? *hooks.wordlist_control : control,
                 table);
    table.clear();
    if (hooks.after_wordlist) hooks.after_wordlist();
  }
  FileCounts reference = count_file_tokens(settings.ref_files, settings, *cls,
                                           settings.flag("show_keywords_convert_case"), RangeType::all, {},
                                           messages, control, std::move(table));
  result.types_before_cut = wordlist.wordlist.size();
  if (reference.total_tokens == 0) {
    // Without reference tokens the expected reference frequency is zero and no word can
    // be classed; a stopped count says nothing, so only a complete one is reported.
    if (!reference.stopped) messages.warning(kEmptyReferenceMessage);
    return false;
  }
  const bool with_negative = settings.flag("show_neg_keywords_type");
  // The reference counts are looked up where the count left them, never copied into a map,
  // and only the keywords that survive the cut are written as text into the result maps.
  // Any keyword_method that names no measure scores log-likelihood, as it always has.
  const KeynessMeasure measure =
      keyness_measure_of_method(settings.get("keyword_method")).value_or(KeynessMeasure::ll);
  const std::string& threshold = settings.get("keywords_threshold");
  const bool case_sensitive = settings.flag("show_keywords_case");
  if (measure == KeynessMeasure::ll || measure == KeynessMeasure::chi) {
    ScoredList positive, negative;
    score_and_cut(word_freqs(wordlist.wordlist), reference.counts, measure, with_negative, threshold, case_sensitive,
                  positive, negative);
    result.keywords = keyness_map(positive);
    result.neg_keywords = keyness_map(negative);
  } else {
    std::vector<Measured> positive, negative;
    score_measured(wordlist.wordlist, reference.counts, with_negative, measure, positive, negative);
    cut_measured(positive, measure, threshold, case_sensitive);
    cut_measured(negative, measure, threshold, case_sensitive);
    result.keywords = keyness_map(positive);
    result.neg_keywords = keyness_map(negative);
  }
  result.measure = measure;
  result.corpus_tokens = wordlist.frequency_sum();
  result.reference_tokens = reference.counts.total();
  result.reference = std::make_shared<const TokenCounts>(std::move(reference.counts));
  result.generated = true;
  return true;
}
}  // namespace

std::string keyword_types_before_label(const KeywordsResult& result) {
  return "Keyword Types Before Cut: " + std::to_string(result.types_before_cut);
}

std::string keyword_types_after_label(const KeywordsResult& result) {
  return "Keyword Types After Cut: " + std::to_string(result.types_after_cut());
}

KeywordOrder keyword_order_from(std::string_view type) {
  if (type == "Sort by Keyness") return KeywordOrder::keyness;
  if (type == "Sort by Keyword") return KeywordOrder::keyword;
  if (type == "Sort by Keyword End") return KeywordOrder::keyword_end;
  return KeywordOrder::freq;
}

namespace {

// A keyword as a listing takes it: its keyness text and its frequency in the corpus.
struct Listed {
  std::string_view word;
  std::string_view keyness;
  std::uint64_t freq;
};

// The rows of one set of keywords in the order asked for, ranked from 1.
void append_listed(const std::vector<Listed>& listed, KeynessMeasure measure, KeywordOrder order, bool invert,
                   bool case_sensitive, bool negative, std::vector<KeywordRow>& rows) {
  std::vector<KeyValue> items;
  items.reserve(listed.size());
  for (const Listed& k : listed) {
    double value = 0;
    if (order == KeywordOrder::freq)
      value = static_cast<double>(k.freq);
    else if (measure == KeynessMeasure::ll || measure == KeynessMeasure::chi)
      value = static_cast<double>(keyness_thousandths(k.keyness)) / 1000.0;
    else
      value = keyness_strength(measure, k.keyness, negative);
    items.push_back({k.word, value});
  }
  std::vector<std::size_t> idx;
  switch (order) {
    case KeywordOrder::freq:
    case KeywordOrder::keyness:
      idx = invert ? sort_lh_by_freq_and_key_abc(items, case_sensitive)
                   : sort_hl_by_freq_and_key_abc(items, case_sensitive);
      break;
    case KeywordOrder::keyword:
      idx = sort_by_key(items, case_sensitive, false, invert);
      break;
    case KeywordOrder::keyword_end:
      idx = sort_by_key(items, case_sensitive, true, invert);
      break;
  }
  std::size_t rank = 0;
  for (std::size_t i : idx) {
    const Listed& k = listed[i];
    rows.push_back({++rank, k.freq, std::string(k.keyness), std::string(k.word), negative});
  }
}

void append_sorted(const KeynessMap& set, const FrequencyMap& wordlist, KeynessMeasure measure, KeywordOrder order,
                   bool invert, bool case_sensitive, bool negative, std::vector<KeywordRow>& rows) {
  if (set.empty()) return;
  // Each keyword's frequency is looked up once, for the order and for its row, all of them
  // in one batch.
  std::vector<std::string_view> words;
  words.reserve(set.size());
  for (const auto& entry : set) words.push_back(entry.first);
  std::vector<std::uint64_t> freqs(set.size());
  wordlist.counts_of(words.data(), words.size(), freqs.data());
  std::vector<Listed> listed;
  listed.reserve(set.size());
  std::size_t i = 0;
  for (const auto& entry : set) {
    listed.push_back({entry.first, entry.second, freqs[i]});
    ++i;
  }
  append_listed(listed, measure, order, invert, case_sensitive, negative, rows);
}

}  // namespace

std::vector<KeywordRow> keywords_sort(const KeywordsResult& result, const FrequencyMap& wordlist, KeywordOrder order,
                                      bool invert, bool case_sensitive) {
  std::vector<KeywordRow> rows;
  rows.reserve(result.keywords.size() + result.neg_keywords.size());
  append_sorted(result.keywords, wordlist, result.measure, order, invert, case_sensitive, false, rows);
  append_sorted(result.neg_keywords, wordlist, result.measure, order, invert, case_sensitive, true, rows);
  return rows;
}

std::vector<KeywordRow> keywords_sort(const KeywordsResult& result, const FrequencyMap& wordlist,
                                      const Settings& settings) {
  return keywords_sort(result, wordlist, keyword_order_from(settings.get("keyword_ord_type")),
                       settings.flag("keyword_display_invert"), settings.flag("show_keywords_case"));
}

bool gen_keyword_rows(const Settings& settings, const LemmaList& lemmas, std::vector<KeywordRow>& rows,
                      Messages& messages, RunControl& control) {
  const KeynessMeasure measure =
      keyness_measure_of_method(settings.get("keyword_method")).value_or(KeynessMeasure::ll);
  const bool merged = settings.flag("wordlist_use_lemma_list") && !lemmas.headword_of.empty();
  if (merged || (measure != KeynessMeasure::ll && measure != KeynessMeasure::chi)) {
    WordlistResult wordlist;
    KeywordsResult result;
    if (!gen_keywordlist(settings, lemmas, wordlist, result, messages, control)) return false;
    rows = keywords_sort(result, wordlist.wordlist, settings);
    return true;
  }
  if (!keyword_run_possible(settings, messages)) return false;
  RunScope scope;
  try {
    // The steps and messages of gen_keywordlist with an empty word list: the corpus counted
    // as the word list counts it, then the reference corpus, each into a table of its own.
    auto cls = token_class_for(settings);
    messages.warning(kJumpToWordlistMessage);
    const FileCounts corpus =
        count_file_tokens(settings.files, settings, *cls, settings.flag("show_words_convert_case"),
                          range_type_from(settings.get("wordlist_range_type")), settings.range_words, messages, control);
    const FileCounts reference = count_file_tokens(settings.ref_files, settings, *cls,
                                                   settings.flag("show_keywords_convert_case"), RangeType::all, {},
                                                   messages, control);
    if (reference.total_tokens == 0) {
      if (!reference.stopped) messages.warning(kEmptyReferenceMessage);
      return false;
    }
    WordFreqs words;
    words.reserve(corpus.counts.size());
    corpus.counts.for_each([&](std::string_view text, std::uint64_t n) { words.push_back({text, n}); });
    const bool with_negative = settings.flag("show_neg_keywords_type");
    const std::string& threshold = settings.get("keywords_threshold");
    const bool case_sensitive = settings.flag("show_keywords_case");
    ScoredList positive, negative;
    score_and_cut(words, reference.counts, measure, with_negative, threshold, case_sensitive, positive, negative);
    const KeywordOrder order = keyword_order_from(settings.get("keyword_ord_type"));
    const bool invert = settings.flag("keyword_display_invert");
    rows.clear();
    rows.reserve(positive.size() + negative.size());
    auto append = [&](const ScoredList& set, bool is_negative) {
      if (set.empty()) return;
      std::vector<std::string> texts;
      texts.reserve(set.size());
      for (const Scored& k : set) texts.push_back(keyness_text(k.value));
      std::vector<Listed> listed;
      listed.reserve(set.size());
      for (std::size_t i = 0; i < set.size(); ++i) listed.push_back({set[i].word, texts[i], set[i].freq});
      append_listed(listed, measure, order, invert, case_sensitive, is_negative, rows);
    };
    append(positive, false);
    append(negative, true);
  } catch (const std::bad_alloc&) {
    rows.clear();
    if (!scope.outermost()) throw;
    messages.warning(kOutOfMemoryMessage);
    return false;
  }
  return true;
}

std::vector<std::string> keyword_measure_column(const KeywordsResult& result, const std::vector<KeywordRow>& rows,
                                                KeynessMeasure measure) {
  std::vector<std::string> column;
  column.reserve(rows.size());
  for (const KeywordRow& row : rows) {
    const std::uint64_t b = result.reference ? result.reference->find(row.keyword) : 0;
    if (result.corpus_tokens == 0 || result.reference_tokens == 0) {
      column.emplace_back();
      continue;
    }
    column.push_back(keyness_measure_text(
        measure, keyness_measure_value(measure, {row.freq, b, result.corpus_tokens, result.reference_tokens})));
  }
  return column;
}

std::string keyness_heading(KeynessMeasure measure) {
  return "Keyness (" + std::string(keyness_method(measure)) + ")";
}

namespace {

std::vector<PaneColumn> keyword_panes(std::size_t rows, const Settings& settings) {
  std::vector<PaneColumn> panes(4);
  panes[0].shown = settings.flag("show_keywords_rank");
  panes[1].shown = settings.flag("show_keywords_freq");
  panes[2].shown = settings.flag("show_keywords_dist");
  panes[3].shown = settings.flag("show_keywords_keyword");
  for (auto& p : panes) p.lines.reserve(rows);
  return panes;
}

}  // namespace

std::vector<PaneColumn> keywords_listing(const std::vector<KeywordRow>& rows, const Settings& settings) {
  auto panes = keyword_panes(rows.size(), settings);
  for (const auto& row : rows) {
    panes[0].lines.push_number(row.rank);
    panes[1].lines.push_number(row.freq);
    panes[2].lines.push_back(row.keyness);
    panes[3].lines.push_back(row.keyword);
  }
  return panes;
}

std::vector<PaneColumn> keywords_listing(std::vector<KeywordRow>&& rows, const Settings& settings) {
  auto panes = keyword_panes(rows.size(), settings);
  for (auto& row : rows) {
    panes[0].lines.push_number(row.rank);
    panes[1].lines.push_number(row.freq);
    panes[2].lines.push_back(std::move(row.keyness));
    panes[3].lines.push_back(std::move(row.keyword));
  }
  rows.clear();
  return panes;
}

void delete_keywords(KeywordsResult& result, const std::vector<std::string>& keys) {
  for (const auto& k : keys) {
    result.keywords.erase(k);
    result.neg_keywords.erase(k);
  }
}

void keep_keywords(KeywordsResult& result, const std::vector<std::string>& keys) {
  KeynessMap pos, neg;
  for (const auto& k : keys) {
    if (auto it = result.keywords.find(k); it != result.keywords.end()) pos.insert(*it);
    if (auto it = result.neg_keywords.find(k); it != result.neg_keywords.end()) neg.insert(*it);
  }
  result.keywords = std::move(pos);
  result.neg_keywords = std::move(neg);
}

void delete_keyword_rows(std::vector<KeywordRow>& rows, const std::vector<std::string>& keys) {
  std::unordered_set<std::string_view> gone(keys.begin(), keys.end());
  std::erase_if(rows, [&](const KeywordRow& r) { return gone.count(r.keyword) > 0; });
}

void keep_keyword_rows(std::vector<KeywordRow>& rows, const std::vector<std::string>& keys) {
  std::unordered_set<std::string_view> kept(keys.begin(), keys.end());
  std::erase_if(rows, [&](const KeywordRow& r) { return kept.count(r.keyword) == 0; });
}

}  // namespace zindrel
