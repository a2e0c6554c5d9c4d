#include "tools/wordlist/wordlist.h"

#include <cstring>
#include <memory>
#include <unordered_set>
#include <utility>

#include "corpus/corpus.h"
#include "corpus/text.h"
#include "tools/wordlist/ordering.h"

namespace zindrel {

namespace {

// Stop is asked this often inside a file: often enough to answer within a fraction of a
// second, rarely enough to cost nothing against the counting.
constexpr std::uint64_t kStopCheckMask = (1u << 16) - 1;

std::uint64_t hash_bytes(const char* p, std::size_t n) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
  while (n >= 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
    h ^= h >> 31;
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    h = (h ^ v) * 0x94d049bb133111ebull;
    h ^= h >> 29;
  }
  h ^= h >> 32;
  h *= 0xd6e8feb82a5b7d2dull;
  h ^= h >> 29;
  return h;
}

// Counts tokens by their text. Open addressing with linear probing; each key is copied
// into an arena the first time it is seen, so a lookup of a known token allocates nothing
// and no key points into a text that is freed after its file.
class TokenCounter {
 public:
  struct Slot {
    std::uint64_t hash = 0;
    const char* data = nullptr;  // null: empty slot
    std::uint32_t size = 0;
    bool kept = false;  // the range filter's answer for this type, asked once
    std::uint64_t count = 0;
  };

  TokenCounter() : slots_(1u << 14) {}

  // The slot of token; new reports whether it was just created.
  Slot& find_or_insert(std::string_view token, bool& created) {
    const std::uint64_t h = hash_bytes(token.data(), token.size());
    std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    while (true) {
      Slot& s = slots_[i];
      if (s.data == nullptr) break;
      if (s.hash == h && s.size == token.size() && std::memcmp(s.data, token.data(), token.size()) == 0) {
        created = false;
        return s;
      }
      i = (i + 1) & mask;
    }
    if ((used_ + 1) * 2 > slots_.size()) {
      grow();
      mask = slots_.size() - 1;
      i = h & mask;
      while (slots_[i].data != nullptr) i = (i + 1) & mask;
    }
    Slot& s = slots_[i];
    s.hash = h;
    s.data = store(token);
    s.size = static_cast<std::uint32_t>(token.size());
    ++used_;
    created = true;
    return s;
  }

  template <class F>
  void for_each(F&& f) const {
    for (const auto& s : slots_)
      if (s.data != nullptr) f(s);
  }
  std::size_t size() const { return used_; }

 private:
  static constexpr std::size_t kBlock = 1u << 20;

  const char* store(std::string_view token) {
    if (token.size() > kBlock / 4) {
      big_.push_back(std::make_unique<char[]>(token.size()));
      std::memcpy(big_.back().get(), token.data(), token.size());
      return big_.back().get();
    }
    if (blocks_.empty() || block_used_ + token.size() > kBlock) {
      blocks_.push_back(std::make_unique<char[]>(kBlock));
      block_used_ = 0;
    }
    char* p = blocks_.back().get() + block_used_;
    std::memcpy(p, token.data(), token.size());
    block_used_ += token.size();
    return p;
  }

  void grow() {
    std::vector<Slot> bigger(slots_.size() * 2);
    const std::size_t mask = bigger.size() - 1;
    for (const auto& s : slots_) {
      if (s.data == nullptr) continue;
      std::size_t i = s.hash & mask;
      while (bigger[i].data != nullptr) i = (i + 1) & mask;
      bigger[i] = s;
    }
    slots_.swap(bigger);
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::vector<std::unique_ptr<char[]>> big_;
  std::size_t block_used_ = 0;
};

bool range_keeps(RangeType range, const std::set<std::string>& words, std::string_view token) {
  switch (range) {
    case RangeType::all:
      return true;
    case RangeType::specific:
      return words.find(std::string(token)) != words.end();
    case RangeType::stoplist:
      return words.find(std::string(token)) == words.end();
    case RangeType::none:
      return false;
  }
  return false;
}

}  // namespace

std::uint64_t WordlistResult::frequency_sum() const {
  std::uint64_t sum = 0;
  for (const auto& [word, freq] : wordlist) sum += freq;
  return sum;
}

RangeType range_type_from(std::string_view type) {
  if (type == "All") return RangeType::all;
  if (type == "Specific") return RangeType::specific;
  if (type == "Stoplist") return RangeType::stoplist;
  return RangeType::none;
}

FileCounts count_file_tokens(const std::vector<std::string>& files, const Settings& settings, const TokenClass& cls,
                             bool lower, RangeType range, const std::set<std::string>& range_words,
                             Messages& messages, RunControl& control) {
  FileCounts out;
  TokenCounter counter;
  std::uint64_t seen = 0;
  for (const auto& path : files) {
    if (control.stop_requested()) {
      out.stopped = true;
      break;
    }
    std::optional<std::string> text = fileread(path, settings, messages);
    if (text && lower) *text = lower_case(*text);
    if (text) {
      bool stop = false;
      for_each_token(*text, cls, [&](std::string_view token) {
        if (stop) return;
        if ((++seen & kStopCheckMask) == 0 && control.stop_requested()) {
          stop = true;
          return;
        }
        bool created = false;
        TokenCounter::Slot& slot = counter.find_or_insert(token, created);
        if (created) slot.kept = range_keeps(range, range_words, token);
        if (slot.kept) {
          ++slot.count;
          ++out.total_tokens;
        }
      });
      if (stop) {
        out.stopped = true;
        break;
      }
    }
    ++out.files_done;
    control.progress(100.0 * static_cast<double>(out.files_done) / static_cast<double>(files.size()));
  }
  out.counts.reserve(counter.size());
  counter.for_each([&](const TokenCounter::Slot& s) {
    if (s.count > 0) out.counts.emplace(std::string(s.data, s.size), s.count);
  });
  return out;
}

bool gen_wordlist(const Settings& settings, const LemmaList& lemmas, WordlistResult& result, Messages& messages,
                  RunControl& control) {
  if (settings.files.empty()) {
    messages.warning(kNoFilesMessage);
    return false;
  }
  auto cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return false;
  }
  result.clear();
  FileCounts counts = count_file_tokens(settings.files, settings, *cls, settings.flag("show_words_convert_case"),
                                        range_type_from(settings.get("wordlist_range_type")), settings.range_words,
                                        messages, control);
  result.total_tokens = counts.total_tokens;
  result.generated = true;
  if (settings.flag("wordlist_use_lemma_list") && !lemmas.headword_of.empty()) {
    FrequencyMap merged;
    merged.reserve(counts.counts.size());
    for (auto& [word, freq] : counts.counts) {
      auto it = lemmas.headword_of.find(word);
      if (it == lemmas.headword_of.end()) {
        merged[word] += freq;
      } else {
        result.wordlist_lemmas[it->second][word] = freq;
        merged[it->second] += freq;
      }
    }
    result.wordlist = std::move(merged);
  } else {
    result.wordlist = std::move(counts.counts);
  }
  return true;
}

std::string word_types_label(const WordlistResult& result) {
  return "Total No. of Word Types: " + std::to_string(result.total_types());
}

std::string word_tokens_label(const WordlistResult& result) {
  return "Total No. of Word Tokens: " + std::to_string(result.total_tokens);
}

WordOrder word_order_from(std::string_view type) {
  if (type == "Sort by Word") return WordOrder::word;
  if (type == "Sort by Word End") return WordOrder::word_end;
  return WordOrder::freq;
}

std::string lemma_forms_cell(const WordlistResult& result, const std::string& word) {
  auto it = result.wordlist_lemmas.find(word);
  if (it == result.wordlist_lemmas.end() || it->second.empty()) return " ";
  // std::map orders by bytes, which for UTF-8 is code-point order.
  std::string cell;
  for (const auto& [form, freq] : it->second) {
    cell += form;
    cell += '\t';
    cell += std::to_string(freq);
    cell += '\t';
  }
  return cell;
}

std::vector<WordRow> words_sort(const WordlistResult& result, WordOrder order, bool invert, bool case_sensitive) {
  std::vector<WordRow> rows;
  if (result.wordlist.empty()) return rows;
  std::vector<const std::pair<const std::string, std::uint64_t>*> entries;
  entries.reserve(result.wordlist.size());
  std::vector<KeyValue> items;
  items.reserve(result.wordlist.size());
  for (const auto& entry : result.wordlist) {
    entries.push_back(&entry);
    items.push_back({entry.first, static_cast<double>(entry.second)});
  }
  std::vector<std::size_t> idx;
  switch (order) {
    case WordOrder::freq:
      idx = invert ? sort_lh_by_freq_and_key_abc(items, case_sensitive)
                   : sort_hl_by_freq_and_key_abc(items, case_sensitive);
      break;
    case WordOrder::word:
      idx = sort_by_key(items, case_sensitive, false, invert);
      break;
    case WordOrder::word_end:
      idx = sort_by_key(items, case_sensitive, true, invert);
      break;
  }
  rows.reserve(idx.size());
  std::size_t rank = 0;
  for (std::size_t i : idx) {
    const auto& [word, freq] = *entries[i];
    rows.push_back({++rank, freq, word, lemma_forms_cell(result, word)});
  }
  return rows;
}

std::vector<WordRow> words_sort(const WordlistResult& result, const Settings& settings,
                                std::string_view word_ord_type) {
  return words_sort(result, word_order_from(word_ord_type), settings.flag("show_words_invert"),
                    settings.flag("show_words_case"));
}

std::string word_pane_heading(const Settings& settings, const LemmaList& lemmas) {
  return settings.flag("wordlist_use_lemma_list") && lemmas.loaded ? "Lemma" : "Word";
}

std::vector<PaneColumn> wordlist_listing(const std::vector<WordRow>& rows, const Settings& settings) {
  std::vector<PaneColumn> panes(4);
  panes[0].shown = settings.flag("show_words_rank");
  panes[1].shown = settings.flag("show_words_freq");
  panes[2].shown = settings.flag("show_words_word");
  panes[3].shown = settings.flag("show_words_lemmas");
  for (auto& p : panes) p.lines.reserve(rows.size());
  for (const auto& row : rows) {
    panes[0].lines.push_back(std::to_string(row.rank));
    panes[1].lines.push_back(std::to_string(row.freq));
    panes[2].lines.push_back(row.word);
    panes[3].lines.push_back(row.lemma_forms);
  }
  return panes;
}

void delete_words(WordlistResult& result, const std::vector<std::string>& words) {
  for (const auto& w : words) {
    result.wordlist.erase(w);
    result.wordlist_lemmas.erase(w);
  }
}

void keep_words(WordlistResult& result, const std::vector<std::string>& words) {
  WordlistResult kept;
  kept.total_tokens = result.total_tokens;
  kept.generated = result.generated;
  for (const auto& w : words) {
    auto it = result.wordlist.find(w);
    if (it == result.wordlist.end()) continue;
    kept.wordlist.insert(*it);
    auto lem = result.wordlist_lemmas.find(w);
    if (lem != result.wordlist_lemmas.end()) kept.wordlist_lemmas.insert(*lem);
  }
  result = std::move(kept);
}

void delete_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words) {
  std::unordered_set<std::string_view> gone(words.begin(), words.end());
  std::erase_if(rows, [&](const WordRow& r) { return gone.count(r.word) > 0; });
}

void keep_word_rows(std::vector<WordRow>& rows, const std::vector<std::string>& words) {
  std::unordered_set<std::string_view> kept(words.begin(), words.end());
  std::erase_if(rows, [&](const WordRow& r) { return kept.count(r.word) == 0; });
}

}  // namespace zindrel
