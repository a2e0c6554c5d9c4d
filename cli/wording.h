// The messages of the engine are the window's: some point to a tab, a menu or a dialog.
// zindrel-cli says the same in its own terms, naming the option or setting to use and the
// file concerned; a message about jumping to the Word List tab is not shown at all.
#pragma once
#include <string>
#include <string_view>

namespace zindrel::cli {

// What the messages of a run refer to.
struct WordingContext {
  std::string term;        // the search term of the run, as given
  std::string lemma_file;  // the lemma file's name as shown
};

// The text to show for a message of the engine: its own text when it needs no change,
// "" for one the command does not show.
std::string command_wording(std::string_view text, const WordingContext& context);

}  // namespace zindrel::cli
