// How evenly each word of the word list is spread over the corpus files: its range, Juilland's
// D and Gries' DP, with the corpus files as the parts.
//
// The parts are the entries of the corpus file list, in order (a file listed twice is two
// parts). A part's size is its number of tokens as the word list cuts them (after
// lower-casing when show_words_convert_case is 1, before the range filter): the file's
// length in words. A file that cannot be read, or holds no token, is a part of size 0.
// For a word with frequency v_i in part i (the sum over its forms for a lemma headword),
// f = the sum of the v_i, and s_i = size_i / the sum of all sizes:
//
// - Range: the number of parts with v_i > 0.
// - Juilland's D: over the n parts of size above 0, with p_i = v_i / size_i, their mean m
//   and population standard deviation sd (divided by n): D = 1 - (sd / m) / sqrt(n - 1).
//   It runs from 0 (all in one part) to 1 (the same relative frequency in every part), and
//   is undefined for fewer than two parts: then its cell is empty.
// - DP: 0.5 * the sum over all parts of |v_i / f - s_i|; 0 when the word is spread exactly
//   as the parts' sizes are, approaching 1 when it sits in one small part. Parts of size 0
//   add nothing.
// D and DP are written as "%.5f" writes them.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/messages.h"
#include "common/run_control.h"
#include "settings/settings.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {

struct DispersionValues {
  std::uint64_t range = 0;
  std::optional<double> juilland_d;  // none with fewer than two parts of size above 0
  double dp = 0;
};

// The dispersion of one word from its frequencies (part index, v_i > 0; each part at most
// once) and the sizes of all parts. A word that occurs nowhere has range 0, no D and DP 0.
DispersionValues dispersion_of(const std::vector<std::pair<std::uint32_t, std::uint64_t>>& frequencies,
                               const std::vector<std::uint64_t>& part_sizes);

struct DispersionResult {
  std::vector<std::uint64_t> part_sizes;                    // tokens of each corpus file
  std::unordered_map<std::string, DispersionValues> words;  // by word-list entry
};

// The word list exactly as gen_wordlist makes it (the same refusals, messages, stop and
// progress), and in the same pass over the files each entry's dispersion. A stop keeps
// what was counted: the files not reached are left out of the parts.
bool gen_wordlist_with_dispersion(const Settings& settings, const LemmaList& lemmas, WordlistResult& wordlist,
                                  DispersionResult& dispersion, Messages& messages, RunControl& control);

// The three cells of a word: range, D ("" when undefined) and DP; three empty cells for a
// word that is not in the result.
std::vector<std::string> dispersion_cells(const DispersionResult& dispersion, const std::string& word);

}  // namespace zindrel
