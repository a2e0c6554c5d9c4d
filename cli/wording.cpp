/*
 * Matches an engine message by its whole text against the engine's message constants and returns
 * the command's wording at the first match, filling in names from the context where the sentence
 * quotes them.
 */
#include "cli/wording.h"

#include "corpus/text.h"
#include "search/search_term.h"
#include "tools/clusters/clusters.h"
#include "tools/collocates/collocates.h"
#include "tools/keywords/keywords.h"
#include "tools/wordlist/lemma.h"

namespace zindrel::cli {

std::string command_wording(std::string_view text, const WordingContext& context) {
  if (text == kJumpToWordlistMessage || text == kWordlistJumpMessage) return "";
  if (text == kNoReferenceFilesMessage) return "No reference corpus: give one with --ref or REF lines in the settings file.\n";
  if (text == kSortByProbRefusal)
    return "clusters_ord_type \"Sort by Prob\" needs the Prob column: add --set show_clusters_probs=1.\n";
  if (text == kSortByStatRefusal)
    return "collocates_ord_type \"Sort by Stat\" needs the statistic: add --set show_collocates_dist=1.\n";
  if (text == kMissingFromWordlistMessage)
    return "Some collocates are not in the word list of the corpus (counted with the word-list settings, such as "
           "show_words_convert_case and wordlist_range_type), so their statistic cannot be calculated: they are "
           "scored -2.\n";
  if (text == kNoLemmaFileMessage) return "No lemma file: give one with --set wordlist_lemma_list_file=FILE.\n";
  // The name is inserted unchanged, so the caller must supply it already in display form; the
  // search term below goes through visible_text here instead.
  if (text == kLemmaFileUnusableMessage) return "The lemma file " + context.lemma_file + " cannot be processed.\n";
  if (text == kInvalidRegexMessage)
    return "The search term \"" + visible_text(context.term) + "\" is not a valid regular expression.\n";
  // A message that differs from its constant by even one character also ends here and keeps the
  // window's wording.
  return std::string(text);
}

}  // namespace zindrel::cli
