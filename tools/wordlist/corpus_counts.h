// The counting pass of the word list and of the keyword list's reference corpus on several
// threads: the files (and the pieces of the large ones, corpus/file_pieces.h) are counted
// into a table per thread, which are added up at the end. The counts are those of one
// thread counting the files in order, so every listing made from them is the same. The
// tables are added up on the run's threads as well, each thread taking the keys of some
// hash ranges (TokenCounts::merge).
#pragma once
#include <set>
#include <string>
#include <vector>

#include "common/messages.h"
#include "common/run_control.h"
#include "corpus/tokenizer.h"
#include "settings/settings.h"
#include "tools/wordlist/token_counts.h"
#include "tools/wordlist/wordlist.h"

namespace zindrel {

// count_file_tokens on `jobs` threads (one: on the calling thread, as it always was). The
// messages of unreadable files come in file order, once each; progress is reported as the
// files are done, in order. A stop starts no further file and ends the files under way
// within their next 65536 tokens; the counts keep what every thread had counted (the
// threads' tables are always added up whole). A file larger than a piece is read a piece
// at a time where the settings allow it.
FileCounts count_corpus_tokens(const std::vector<std::string>& files, const Settings& settings, const TokenClass& cls,
                               bool lower, RangeType range, const std::set<std::string>& range_words,
                               Messages& messages, RunControl& control, TokenCounts table, unsigned jobs);

}  // namespace zindrel
