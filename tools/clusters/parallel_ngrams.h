// N-grams on several threads without counting any n-gram twice. First the files are read
// and cut into words on all cores, each word written as a number (one vocabulary per
// thread, joined afterwards); then the n-grams are shared out by their first word, the
// shares weighed by how often their words occur, and each share counts its n-grams over
// every file with an NgramCounter of its own. The shares' n-grams are all different, so
// they are put together as they are: the memory of one counter, split over the threads,
// and no adding up at the end.
#pragma once
#include "common/messages.h"
#include "common/run_control.h"
#include "corpus/tokenizer.h"
#include "settings/settings.h"
#include "tools/clusters/clusters.h"

namespace zindrel {

// Whether count_ngrams_on_cores can count the n-grams of this class (they must have word
// numbers: ngram_words_fit).
bool ngrams_count_on_cores(const TokenClass& cls);

// Counts the n-grams of settings.files (min_clusters_size to max_clusters_size, lower-cased
// when lower) on `jobs` threads into result's n-gram words (pending n-grams) or, after a
// counter had to hand its n-grams over on the way, into its map. The files are read in
// file order with their messages, progress reported after each; a stop starts no further
// file, and the files read are counted, unless the stop comes while they are counted: the
// count then ends at a file boundary, the files before it counted whole.
void count_ngrams_on_cores(const Settings& settings, const TokenClass& cls, bool lower, unsigned jobs,
                           ClustersResult& result, Messages& messages, RunControl& control);

}  // namespace zindrel
