#include "tools/wordlist/dispersion.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/parallel_files.h"
#include "corpus/corpus.h"
#include "corpus/text.h"

namespace zindrel {

namespace {

std::string five_decimals(double v) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 5);
  std::string text(buf, r.ptr);
  if (text == "-0.00000") text = "0.00000";
  return text;
}

// Token text to a small id, looked up without making a string.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

using PartFrequencies = std::vector<std::pair<std::uint32_t, std::uint64_t>>;

// The sum of the part sizes and the number of parts of size above 0, worked out once for
// all the words of a run.
struct PartTotals {
  std::uint64_t total = 0;
  std::size_t parts = 0;
};

PartTotals totals_of(const std::vector<std::uint64_t>& part_sizes) {
  PartTotals t;
  for (std::uint64_t size : part_sizes) {
    t.total += size;
    if (size > 0) ++t.parts;
  }
  return t;
}

DispersionValues dispersion_with(const PartFrequencies& frequencies, const std::vector<std::uint64_t>& part_sizes,
                                 const PartTotals& totals) {
  DispersionValues out;
  const std::uint64_t total = totals.total;
  const std::size_t parts = totals.parts;
  std::uint64_t f = 0, occupied_size = 0;
  for (const auto& [part, v] : frequencies) {
    if (v == 0 || part >= part_sizes.size()) continue;
    ++out.range;
    f += v;
    occupied_size += part_sizes[part];
  }
  if (f == 0 || total == 0) return out;
  // DP: the parts without the word each add their s_i, together (total - occupied) / total.
  double sum = static_cast<double>(total - occupied_size) / static_cast<double>(total);
  for (const auto& [part, v] : frequencies) {
    if (v == 0 || part >= part_sizes.size()) continue;
    sum += std::fabs(static_cast<double>(v) / static_cast<double>(f) -
                     static_cast<double>(part_sizes[part]) / static_cast<double>(total));
  }
  out.dp = sum / 2;
  if (parts >= 2) {
    // The mean first, then the squared deviations: the parts without the word each deviate
    // by the mean itself.
    double psum = 0;
    std::size_t with_word = 0;
    for (const auto& [part, v] : frequencies) {
      if (v == 0 || part >= part_sizes.size() || part_sizes[part] == 0) continue;
      psum += static_cast<double>(v) / static_cast<double>(part_sizes[part]);
      ++with_word;
    }
    const double n = static_cast<double>(parts);
    const double mean = psum / n;
    double squares = static_cast<double>(parts - with_word) * mean * mean;
    for (const auto& [part, v] : frequencies) {
      if (v == 0 || part >= part_sizes.size() || part_sizes[part] == 0) continue;
      const double dev = static_cast<double>(v) / static_cast<double>(part_sizes[part]) - mean;
      squares += dev * dev;
    }
    const double sd = std::sqrt(squares / n);
    out.juilland_d = 1 - (sd / mean) / std::sqrt(n - 1);
  }
  return out;
}

}  // namespace

DispersionValues dispersion_of(const PartFrequencies& frequencies, const std::vector<std::uint64_t>& part_sizes) {
  return dispersion_with(frequencies, part_sizes, totals_of(part_sizes));
}

bool gen_wordlist_with_dispersion(const Settings& settings, const LemmaList& lemmas, WordlistResult& wordlist,
                                  DispersionResult& dispersion, Messages& messages, RunControl& control) {
  const std::optional<TokenClass> cls = word_list_token_class(settings, messages);
  if (!cls) return false;
  wordlist.clear();
  dispersion = DispersionResult{};
  const bool lower = settings.flag("show_words_convert_case");
  const RangeType range = range_type_from(settings.get("wordlist_range_type"));
  const TokenScanner scanner(*cls);
  // Each file is counted into a table of its own (on the thread that reads it; several
  // threads read files side by side); its types then go into the run's table and, by id,
  // into each type's list of (file, frequency), file by file in order.
  TokenCounts all;
  std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>> ids;
  std::vector<PartFrequencies> by_type;
  std::uint64_t kept = 0;
  const std::size_t count = settings.files.size();
  struct FileTypes {
    std::uint64_t size = 0;  // tokens, before the range filter
    std::uint64_t kept = 0;
    bool stopped = false;
    std::string texts;  // the file's types end to end, with their lengths and counts
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint64_t> counts;
  };
  struct Reader {
    TokenCounts file;
    std::string buffer;
    std::uint64_t seen = 0;
  };
  const unsigned jobs = static_cast<unsigned>(std::min<std::size_t>(default_jobs(), count));
  std::vector<Reader> readers(std::max(jobs, 1u));
  run_parallel_files<FileTypes>(
      count, ParallelFilesOptions{jobs}, control, messages,
      [&](FileJob<FileTypes>& job) {
        Reader& r = readers[job.worker()];
        FileTypes out;
        // An unreadable file has shown its message and counts as empty text.
        if (std::optional<std::string> text =
                fileread(settings.files[job.file()], settings, job.messages(), std::move(r.buffer))) {
          if (lower) lower_case_in_place(*text);
          const std::uint64_t before = r.seen;
          const CountOutcome counted =
              count_tokens(*text, scanner, r.file, range, settings.range_words, job.control(), r.seen);
          out.size = r.seen - before;
          out.kept = counted.kept;
          out.stopped = counted.stopped;
          r.file.for_each([&](std::string_view token, std::uint64_t n) {
            out.texts += token;
            out.lengths.push_back(static_cast<std::uint32_t>(token.size()));
            out.counts.push_back(n);
          });
          r.file.clear();
          r.buffer = std::move(*text);
        }
        job.emit(std::move(out));
      },
      [&](std::size_t f, FileTypes&& got) {
        kept += got.kept;
        std::size_t at = 0;
        for (std::size_t k = 0; k < got.lengths.size(); ++k) {
          const std::string_view token(got.texts.data() + at, got.lengths[k]);
          at += got.lengths[k];
          auto it = ids.find(token);
          if (it == ids.end()) {
            it = ids.emplace(std::string(token), static_cast<std::uint32_t>(by_type.size())).first;
            by_type.emplace_back();
          }
          by_type[it->second].emplace_back(static_cast<std::uint32_t>(f), got.counts[k]);
          all.add(token, got.counts[k]);
        }
        dispersion.part_sizes.push_back(got.size);
        return !got.stopped;
      },
      [&](std::size_t f) {
        control.progress(100.0 * static_cast<double>(f + 1) / static_cast<double>(count));
        return true;
      });
  finish_wordlist(settings, lemmas, all, kept, wordlist);

  // A headword's frequencies are the sums of its forms' (the headword itself among them when
  // it occurs).
  PartFrequencies merged;
  auto of_type = [&](const std::string& type) -> const PartFrequencies* {
    auto it = ids.find(type);
    return it == ids.end() ? nullptr : &by_type[it->second];
  };
  dispersion.words.reserve(wordlist.wordlist.size());
  const PartTotals totals = totals_of(dispersion.part_sizes);
  for (const auto& [word, freq] : wordlist.wordlist) {
    const PartFrequencies* frequencies = nullptr;
    auto forms = wordlist.wordlist_lemmas.find(word);
    if (forms == wordlist.wordlist_lemmas.end()) {
      frequencies = of_type(word);
    } else {
      merged.clear();
      for (const auto& [form, n] : forms->second)
        if (const PartFrequencies* p = of_type(form)) merged.insert(merged.end(), p->begin(), p->end());
      std::sort(merged.begin(), merged.end());
      std::size_t out = 0;
      for (std::size_t i = 0; i < merged.size(); ++i) {
        if (out > 0 && merged[out - 1].first == merged[i].first)
          merged[out - 1].second += merged[i].second;
        else
          merged[out++] = merged[i];
      }
      merged.resize(out);
      frequencies = &merged;
    }
    dispersion.words.emplace(word, frequencies ? dispersion_with(*frequencies, dispersion.part_sizes, totals)
                                               : DispersionValues{});
  }
  return true;
}

std::vector<std::string> dispersion_cells(const DispersionResult& dispersion, const std::string& word) {
  auto it = dispersion.words.find(word);
  if (it == dispersion.words.end()) return {"", "", ""};
  const DispersionValues& v = it->second;
  return {std::to_string(v.range), v.juilland_d ? five_decimals(*v.juilland_d) : std::string(),
          five_decimals(v.dp)};
}

}  // namespace zindrel
