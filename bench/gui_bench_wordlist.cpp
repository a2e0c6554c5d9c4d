// The Word List and Keyword List tabs in the window: Brown, the 40-file bench corpus, and
// the keywords of Brown against the King James Bible.
#include "bench/gui_bench.h"
#include "tools/keywords/keywords_tab.h"
#include "tools/wordlist/wordlist_tab.h"

using namespace zindrel;
using namespace zindrel::gui_bench;

namespace {

// The cast result is dereferenced at once, so "Word" must name a page that exists and is a
// WordListTab.
WordListTab& word_tab(Bench& b) { return *dynamic_cast<WordListTab*>(b.h.window.tool_page("Word")); }
KeywordListTab& keyword_tab(Bench& b) { return *dynamic_cast<KeywordListTab*>(b.h.window.tool_page("Keyword")); }

// Times re-sorts of the list already in the table, so a Start has to come before it. Each round
// sets an order and invokes the page's sort control; at the end the list is back in plain
// frequency order.
void sorts(Bench& b) {
  WordListTab& tab = word_tab(b);
  const std::string sort = b.h.page("Word").sort;
  struct Order {
    const char* label;
    const char* order;
    const char* invert;
  };
  // label is only printed, while order and invert are what the window gets: "Sort by Freq,
  // inverted" becomes the order "Sort by Freq" with invert "1".
  for (const Order& o : {Order{"Sort by Word", "Sort by Word", "0"}, Order{"Sort by Word End", "Sort by Word End", "0"},
                         Order{"Sort by Freq, inverted", "Sort by Freq", "1"},
                         Order{"Sort by Word, inverted", "Sort by Word", "1"}}) {
    // Order and direction are set before the timed call, so the sort runs under them and the
    // figure leaves out the setting itself.
    b.h.tk().set_var("::zdl_word_ord_type", o.order);
    b.h.window.set_setting("show_words_invert", o.invert);
    double gap = 0;
    double s = b.timed([&] { b.h.invoke(sort); }, &gap);
    row(std::string("re-sort: ") + o.label + " (longest gap " + ms(gap) + ")", secs(s));
  }
  // An untimed sort puts the list back, so the steps after this function do not depend on the last
  // order tried.
  b.h.tk().set_var("::zdl_word_ord_type", "Sort by Freq");
  b.h.window.set_setting("show_words_invert", "0");
  b.h.invoke(sort);
  (void)tab;
}

}  // namespace

ZINDREL_GUI_BENCH(wordlist_brown) {
  Bench b;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
  b.search("Word", "");
  double gap = 0;
  // The return value is in seconds and gap in milliseconds, hence secs() for one and ms() for the
  // other below.
  double run = b.timed([&] { b.h.invoke(b.h.page("Word").start); }, &gap);
  std::printf("Word list of Brown (%zu files) in the window\n", b.h.state.settings.files.size());
  row("rows", std::to_string(word_tab(b).table().row_count()));
  row("Start to every row on screen", secs(run));
  // Has to be printed before the search further down, which hands the same gap variable to timed
  // again.
  row("longest time without handling events during the run", ms(gap));
  b.shot("wordlist");
  sorts(b);
  b.h.set_entry(b.h.page("Word").entry, "th*");
  double search = b.timed([&] { b.h.invoke(word_tab(b).search_only_button()); }, &gap);
  // The match count is read from the Tcl variable after the timed call, so it belongs to this
  // search.
  row("Search Only th* (" + b.h.tk().get_var("::zdl_word_search_hits") + " matches)", secs(search));
  b.shot("wordlist_search");
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(wordlist_big) {
  (void)shots;
  Bench b;
  b.corpus(files_of(data + "/en40"));
  b.search("Word", "");
  // run starts far above a real time, so the first round replaces it. Fastest time and longest gap
  // are kept apart and may come from different rounds: 0.4, 0.3 and 0.5 s with gaps of 12, 9 and
  // 20 ms give 0.3 s and 20 ms.
  double gap = 0, run = 1e9, worst = 0;
  for (int i = 0; i < 3; ++i) {
    run = std::min(run, b.timed([&] { b.h.invoke(b.h.page("Word").start); }, &gap));
    worst = std::max(worst, gap);
  }
  std::printf("Word list of the 40-file bench corpus in the window\n");
  row("rows", std::to_string(word_tab(b).table().row_count()));
  row("Start to every row on screen, best of 3", secs(run));
  row("longest time without handling events during those runs", ms(worst));
  sorts(b);
  // Stop pressed while the run is under way (a run of the 40 files ends in a few tenths of
  // a second): once the bar shows a tenth of the files counted.
  StopTimes stopped = stop_during(b, "Word", first_block(b, "Word"));
  // into is in seconds and ms() takes milliseconds: 0.05 becomes 50. The row count is read once
  // the stopped run is over, so it tells how much of the list that run left.
  stop_row("Stop pressed at a tenth of the files (" + ms(1000 * stopped.into) + " in, " +
               std::to_string(word_tab(b).table().row_count()) + " rows)",
           stopped);
  // From here on the corpus is this single file. best and worst_gap are new variables, so no
  // figure of the 40 files carries over.
  b.corpus({data + "/en200.txt"});
  double best = 1e9, worst_gap = 0;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, b.timed([&] { b.h.invoke(b.h.page("Word").start); }, &gap));
    worst_gap = std::max(worst_gap, gap);
  }
  row("en200.txt (one 200 MB file): Start to every row on screen, best of 3", secs(best));
  row("longest time without handling events during those runs", ms(worst_gap));
  // In one file: the bar has nothing to show before its end.
  stopped = stop_during(b, "Word", after_ms(100));
  stop_row("en200.txt: Stop 100 ms into a run (" + std::to_string(word_tab(b).table().row_count()) + " rows)",
           stopped);
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(keywords_brown_kjv) {
  Bench b;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
  // The reference file goes straight into the state, not through a control, so the flag that goes
  // with it is set by hand. Both must be in place before Start.
  b.h.state.settings.ref_files = {data + "/kjv.txt"};
  b.h.window.set_setting("ref_corpus_loaded", "1");
  b.search("Keyword", "");
  double gap = 0;
  double run = b.timed([&] { b.h.invoke(b.h.page("Keyword").start); }, &gap);
  std::printf("Keywords of Brown against the King James Bible in the window (both word lists made in the run)\n");
  row("keywords", std::to_string(keyword_tab(b).table().row_count()));
  row("Start to every keyword on screen (word list drawn too)", secs(run));
  row("longest time without handling events during the run", ms(gap));
  b.shot("keywords");
  // Nothing is changed since the first Start, so the difference between the two times is roughly
  // the cost of making and drawing the word list: 5 s, then 2 s, would put it near 3 s.
  double again = b.timed([&] { b.h.invoke(b.h.page("Keyword").start); }, &gap);
  row("Start again (the word list kept, the reference counted)", secs(again));
  // Stop pressed while the reference corpus is counted (a Stop while the word list is made
  // on the way only shortens the word list: the run goes on).
  const StopTimes stopped = stop_during(b, "Keyword", after_ms(20));
  stop_row("the same, Stop 20 ms in (" + std::to_string(keyword_tab(b).table().row_count()) + " keywords)", stopped);
  // The stopped run may have left a short list; this untimed full run fills the table again, so
  // that the sort below is measured on all keywords.
  b.h.invoke(b.h.page("Keyword").start);
  b.h.window.set_setting("keyword_ord_type", "Sort by Keyword");
  double sort = b.timed([&] { b.h.invoke(b.h.page("Keyword").sort); }, &gap);
  row("re-sort: Sort by Keyword", secs(sort));
  // The sort order goes back to keyness first. The threshold takes two settings, the value and the
  // text displayed for it, which have to be changed together; the Start below then runs under
  // them.
  b.h.window.set_setting("keyword_ord_type", "Sort by Keyness");
  b.h.window.set_setting("show_neg_keywords_type", "1");
  b.h.window.set_setting("keywords_threshold", "ALL");
  b.h.window.set_setting("keywords_threshold_display_value", "All Values");
  run = b.timed([&] { b.h.invoke(b.h.page("Keyword").start); }, &gap);
  row("all values with negative keywords (" + std::to_string(keyword_tab(b).table().row_count()) + " rows)", secs(run));
  // Back to the average threshold without negative keywords, so the last picture does not come
  // from the "ALL" run.
  b.h.window.set_setting("show_neg_keywords_type", "0");
  b.h.window.set_setting("keywords_threshold", "AVE");
  b.h.window.set_setting("keywords_threshold_display_value", "Average Value");
  // The name here is "Wordlist", whereas page() and raise_page() take "Word"; the two spellings
  // are not interchangeable.
  b.h.window.initialize({"Wordlist"});
  b.h.invoke(b.h.page("Keyword").start);
  // The Word page is brought to the front for the picture, which is of the word list after a
  // keyword run; the Keyword page is raised again afterwards.
  b.h.window.raise_page("Word");
  b.shot("wordlist_after_keywords");
  b.h.window.raise_page("Keyword");
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}
