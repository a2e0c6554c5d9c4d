// Joining the n-grams that several counters counted (one NgramCounter on each thread of a
// run) into one result, as if one counter had counted them all: the vocabularies are
// joined, every n-gram's word numbers renumbered into the joined vocabulary, and the n-grams
// that more than one counter found added up. The n-grams are shared out by the hash of
// their words, so that each share is added up on a thread of its own.
#pragma once
#include <vector>

#include "tools/clusters/clusters.h"

namespace zindrel {

// parts: the counters' results, each with pending n-grams only (each n-gram once in its
// part); their word numbers are rewritten on the way. out gets the joined vocabulary and
// the pending n-grams, each once, with its frequency summed (probabilities not yet made).
void merge_ngram_words(std::vector<NgramWords>& parts, NgramWords& out, unsigned jobs);

}  // namespace zindrel
