#include "tools/collocates/collocates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <cstdlib>

#include "corpus/corpus.h"
#include "corpus/text.h"
#include "corpus/tokenizer.h"
#include "search/advanced.h"
#include "search/pattern.h"
#include "search/search_term.h"
#include "tools/clusters/row_order.h"

namespace zindrel {

namespace {

constexpr std::string_view kNoFiles = "No files are available for processing.\n";


struct FileOutcome {
  std::optional<std::string> last_hit_word;  // the word of the file's last counted hit
  std::optional<std::string> error;          // matching stopped (runaway pattern)
};

// Collects the collocates of one file's (possibly lower-cased) text.
FileOutcome collect_file(std::string_view whole, const Pattern& pattern, const TokenClass& cls,
                         const Settings& settings, TextMap<CollocateRecord>& collocates) {
  FileOutcome out;
  std::string_view text = remove_leading_separators(whole, cls);
  if (text.empty()) return out;
  Matcher matcher(pattern, text);
  std::optional<Match> hit = matcher.next();
  if (!hit) {
    out.error = matcher.error();
    return out;
  }
  const std::vector<std::string_view> elements = split_tokens_and_separators(text, cls);
  const long size = static_cast<long>(elements.size());
  const long from = settings.number("min_collocates_size");
  const long to = settings.number("max_collocates_size");
  const bool use_context = settings.flag("use_context_search");
  const long horizon_from = settings.number("context_search_min_horizon");
  const long horizon_to = settings.number("context_search_max_horizon");
  TokenLocator locator(elements);
  std::vector<std::uint64_t> hashes(from <= to ? static_cast<std::size_t>(to - from + 1) : 0);
  long last = -1;
  do {
    const long h = static_cast<long>(locator.index_at(hit->begin));
    if (use_context && !context_holds_at_token(elements, h, horizon_from, horizon_to, settings.context_words)) continue;
    if (h >= size || elements[h].empty()) continue;  // an empty match after the last word
    last = h;
    // Nothing is taken beyond either end of the file's words.
    const long first_p = std::max(from, -h / 2);
    const long last_p = std::min(to, (size - 1 - h) / 2);
    // The span's words are hashed and their slots fetched together, so that the lookups
    // overlap instead of waiting on memory one after another.
    for (long p = first_p; p <= last_p; ++p) {
      hashes[static_cast<std::size_t>(p - first_p)] = hash_text(elements[h + 2 * p]);
      collocates.prefetch(hashes[static_cast<std::size_t>(p - first_p)]);
    }
    for (long p = first_p; p <= last_p; ++p) {
      CollocateRecord& r = collocates.insert(elements[h + 2 * p], hashes[static_cast<std::size_t>(p - first_p)]).first;
      ++r.freq;
      if (p < 0)
        ++r.freql;
      else if (p > 0)
        ++r.freqr;
      else
        ++r.freq_node;
    }
  } while ((hit = matcher.next()));
  out.error = matcher.error();
  if (last >= 0) out.last_hit_word = std::string(elements[last]);
  return out;
}


}  // namespace

std::string CollocatesResult::types_label() const {
  return has_totals ? "Total No. of Collocate Types: " + std::to_string(types) : std::string();
}
std::string CollocatesResult::tokens_label() const {
  return has_totals ? "Total No. of Collocate Tokens: " + std::to_string(tokens) : std::string();
}

CollocatesRun gen_collocates(const Settings& settings, CollocatesResult& result, WordlistResult& wordlist,
                             const LemmaList& lemmas, Messages& messages, RunControl& control,
                             const WordlistStepHooks& hooks) {
  if (settings.files.empty()) {
    messages.warning(kNoFiles);
    return CollocatesRun::refused;
  }
  // With the search-term list in use the list is the term, whatever the (then disabled)
  // search entry holds, as in the concordance.
  const std::string term = list_term(settings, settings.get("search_term"));
  if (term.empty()) return CollocatesRun::nothing;
  Result<TokenClass> cls = token_class_for(settings);
  if (!cls) {
    messages.warning(cls.error());
    return CollocatesRun::refused;
  }
  std::optional<std::string> source = convert_to_regex3(term, settings, messages);
  if (!source) return CollocatesRun::refused;
  Result<Pattern> pattern = Pattern::compile(*source);
  if (!pattern) {
    messages.warning(pattern.error());
    return CollocatesRun::refused;
  }

  result.clear();
  const bool scoring = settings.flag("show_collocates_dist");
  if (scoring && wordlist.empty()) {
    messages.warning(kWordlistJumpMessage);
    if (hooks.before) hooks.before();
    gen_wordlist(settings, lemmas, wordlist, messages, control);
    if (hooks.after) hooks.after();
  }

  const bool lower = settings.flag("show_collocates_convert_case");
  bool node_chosen = false;
  bool aborted = false;
  const std::size_t file_count = settings.files.size();
  for (std::size_t f = 0; f < file_count; ++f) {
    if (control.stop_requested()) break;
    if (std::optional<std::string> text = fileread(settings.files[f], settings, messages)) {
      if (lower) *text = lower_case(*text);
      FileOutcome got = collect_file(*text, *pattern, *cls, settings, result.collocates);
      if (!node_chosen && got.last_hit_word) {
        result.hit_token = std::move(*got.last_hit_word);
        node_chosen = true;
      }
      if (got.error) {
        messages.warning(*got.error);
        aborted = true;
        break;
      }
    }
    control.progress(static_cast<double>(f + 1) * 100.0 / static_cast<double>(file_count));
  }

  if (!result.collocates.empty()) {
    const long min_freq = settings.number("collocates_min_freq");
    result.collocates.erase_if(
        [&](std::string_view, const CollocateRecord& r) { return static_cast<long>(r.freq) < min_freq; });
    result.types = result.collocates.size();
    result.collocates.for_each([&](std::string_view, const CollocateRecord& r) { result.tokens += r.freq; });
    result.has_totals = true;
    if (scoring) score_collocates(result, wordlist, settings, messages);
  }
  return aborted ? CollocatesRun::aborted : CollocatesRun::finished;
}

std::string collocate_stat(std::string_view measure, std::uint64_t o, std::uint64_t n, std::uint64_t fn,
                           std::uint64_t fc) {
  double value;
  if (measure == "MI") {
    if (o == 0) return "-1";
    const double x = static_cast<double>(o) * static_cast<double>(n) / (static_cast<double>(fn) * static_cast<double>(fc));
    value = std::log(x) / std::log(2.0);
  } else if (measure == "T-Score") {
    if (o == 0) return "-1";
    const double od = static_cast<double>(o);
    value = (od - static_cast<double>(fn) * static_cast<double>(fc) / static_cast<double>(n)) / std::sqrt(od);
  } else {
    return {};
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.5f", value);
  return buf;
}

void score_collocates(CollocatesResult& result, const WordlistResult& wordlist, const Settings& settings,
                      Messages& messages) {
  const std::string& measure = settings.get("show_collocates_dist_stat_type");
  const std::uint64_t n = wordlist.frequency_sum();
  auto node = wordlist.wordlist.find(result.hit_token);
  bool missing = false;
  std::string key;
  result.collocates.for_each_mutable([&](std::string_view text, CollocateRecord& r) {
    key.assign(text);
    auto c = wordlist.wordlist.find(key);
    if (node == wordlist.wordlist.end() || c == wordlist.wordlist.end()) {
      r.stat = "-2";
      missing = true;
      return;
    }
    r.stat = collocate_stat(measure, r.freql + r.freqr, n, node->second, c->second);
  });
  if (missing) messages.warning(kMissingFromWordlistMessage);
}

std::vector<std::string_view> sorted_collocate_keys(const CollocatesResult& result, const Settings& settings) {
  const std::string& order = settings.get("collocates_ord_type");
  const bool invert = settings.flag("collocates_display_invert");
  const bool case_sensitive = settings.flag("show_collocates_case");
  const bool by_word = order == "Sort by Word";
  const bool by_word_end = order == "Sort by Word End";
  auto value_of = [&](const CollocateRecord& r) -> double {
    if (order == "Sort by Freq(L)") return static_cast<double>(r.freql);
    if (order == "Sort by Freq(R)") return static_cast<double>(r.freqr);
    if (order == "Sort by Stat") return r.stat.empty() ? 0.0 : std::strtod(r.stat.c_str(), nullptr);
    return static_cast<double>(r.freq);
  };
  // The shared orderings' rule (value low to high, then text, then the key's bytes), with
  // comparison texts made without the Unicode library when the key is ASCII.
  BigArray<TextRow> rows;
  rows.reserve(result.collocates.size());
  result.collocates.for_each([&](std::string_view key, const CollocateRecord& r) {
    rows.push_back({by_word || by_word_end ? 0 : ordered_bits(value_of(r)), key});
  });
  BigArray<std::uint32_t> idx = order_text_rows(rows, case_sensitive, by_word_end);
  // The word orders descend when inverted; the value orders descend unless inverted, ties
  // then by descending text, which makes each the exact reverse of the other.
  if ((by_word || by_word_end) ? invert : !invert) std::reverse(idx.begin(), idx.end());
  std::vector<std::string_view> keys;
  keys.reserve(idx.size());
  for (std::uint32_t i : idx) keys.push_back(rows[i].key);
  return keys;
}

std::vector<PaneColumn> collocates_panes(const CollocatesResult& result, const std::vector<std::string_view>& keys,
                                         const Settings& settings) {
  const bool stat = settings.flag("show_collocates_dist");
  std::vector<PaneColumn> panes(6);
  panes[0].shown = settings.flag("show_collocates_rank");
  panes[1].shown = settings.flag("show_collocates_freq");
  panes[2].shown = settings.flag("show_collocates_freql");
  panes[3].shown = settings.flag("show_collocates_freqr");
  panes[4].shown = stat;
  panes[5].shown = settings.flag("show_collocates_collocate");
  for (auto& p : panes) p.lines.reserve(keys.size());
  std::size_t rank = 0;
  for (std::string_view key : keys) {
    const CollocateRecord* r = result.collocates.find(key);
    if (!r) continue;
    panes[0].lines.push_number(++rank);
    panes[1].lines.push_number(r->freq);
    panes[2].lines.push_number(r->freql);
    panes[3].lines.push_number(r->freqr);
    if (stat) panes[4].lines.push_back(r->stat);
    panes[5].lines.emplace_back(key);
  }
  return panes;
}

std::optional<std::vector<PaneColumn>> sort_and_list_collocates(const CollocatesResult& result,
                                                                const Settings& settings, Messages& messages) {
  if (result.collocates.empty()) return std::nullopt;
  if (settings.get("collocates_ord_type") == "Sort by Stat" && !settings.flag("show_collocates_dist")) {
    messages.warning(kSortByStatRefusal);
    return std::nullopt;
  }
  return collocates_panes(result, sorted_collocate_keys(result, settings), settings);
}

void delete_collocates(CollocatesResult& result, const std::vector<std::string>& keys) {
  for (const auto& k : keys) result.collocates.erase(k);
}

void keep_collocates(CollocatesResult& result, const std::vector<std::string>& keys) {
  TextMap<CollocateRecord> kept;
  for (const auto& k : keys)
    if (const CollocateRecord* r = result.collocates.find(k)) kept.insert(k).first = *r;
  result.collocates = std::move(kept);
}

std::vector<std::string> collocates_pane_headings() {
  return {"Rank", "Freq", "Freq(L)", "Freq(R)", "Stat", "Collocate"};
}

void press_span_arrow(Settings& settings, SpanArrow arrow) {
  long lo = settings.number("min_collocates_size");
  long hi = settings.number("max_collocates_size");
  const bool same = settings.flag("collocates_same_size");
  bool lo_changed = false, hi_changed = false;
  switch (arrow) {
    case SpanArrow::from_down:
      --lo;
      lo_changed = true;
      if (same) hi = lo, hi_changed = true;
      break;
    case SpanArrow::from_up:
      ++lo;
      lo_changed = true;
      if (same || hi < lo) hi = lo, hi_changed = true;
      break;
    case SpanArrow::to_down:
      --hi;
      hi_changed = true;
      if (same || lo > hi) lo = hi, lo_changed = true;
      break;
    case SpanArrow::to_up:
      ++hi;
      hi_changed = true;
      if (same) lo = hi, lo_changed = true;
      break;
  }
  if (lo_changed) {
    settings.set("min_collocates_size", std::to_string(lo));
    settings.set("min_collocates_size_label", position_label(lo));
  }
  if (hi_changed) {
    settings.set("max_collocates_size", std::to_string(hi));
    settings.set("max_collocates_size_label", position_label(hi));
  }
}

}  // namespace zindrel
