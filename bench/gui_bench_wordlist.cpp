// The Word List and Keyword List tabs in the window: Brown, the 40-file bench corpus, and
// the keywords of Brown against the King James Bible.
#include "bench/gui_bench.h"
#include "tools/keywords/keywords_tab.h"
#include "tools/wordlist/wordlist_tab.h"

using namespace zindrel;
using namespace zindrel::gui_bench;

namespace {

WordListTab& word_tab(Bench& b) { return *dynamic_cast<WordListTab*>(b.h.window.tool_page("Word")); }
KeywordListTab& keyword_tab(Bench& b) { return *dynamic_cast<KeywordListTab*>(b.h.window.tool_page("Keyword")); }

// Presses Stop after_ms into the action and gives the time from that press to the end.
double stop_after(Bench& b, int after_ms, const std::string& stop, const std::function<void()>& action) {
  Clock::time_point pressed{};
  b.h.tk().command("zdl::bench_stop", [&](const std::vector<std::string>&) {
    pressed = Clock::now();
    b.h.tk().call({stop, "invoke"});
    return std::string();
  });
  b.h.tk().call({"after", after_ms, "zdl::bench_stop"});
  action();
  b.h.update();
  if (pressed == Clock::time_point{}) return -1;
  return seconds_since(pressed);
}

void sorts(Bench& b) {
  WordListTab& tab = word_tab(b);
  const std::string sort = b.h.page("Word").sort;
  struct Order {
    const char* label;
    const char* order;
    const char* invert;
  };
  for (const Order& o : {Order{"Sort by Word", "Sort by Word", "0"}, Order{"Sort by Word End", "Sort by Word End", "0"},
                         Order{"Sort by Freq, inverted", "Sort by Freq", "1"},
                         Order{"Sort by Word, inverted", "Sort by Word", "1"}}) {
    b.h.tk().set_var("::zdl_word_ord_type", o.order);
    b.h.window.set_setting("show_words_invert", o.invert);
    double gap = 0;
    double s = b.timed([&] { b.h.invoke(sort); }, &gap);
    row(std::string("re-sort: ") + o.label + " (longest gap " + ms(gap) + ")", secs(s));
  }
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
  double run = b.timed([&] { b.h.invoke(b.h.page("Word").start); }, &gap);
  std::printf("Word list of Brown (%zu files) in the window\n", b.h.state.settings.files.size());
  row("rows", std::to_string(word_tab(b).table().row_count()));
  row("Start to every row on screen", secs(run));
  row("longest time without handling events during the run", ms(gap));
  b.shot("wordlist");
  sorts(b);
  b.h.set_entry(b.h.page("Word").entry, "th*");
  double search = b.timed([&] { b.h.invoke(word_tab(b).search_only_button()); }, &gap);
  row("Search Only th* (" + b.h.tk().get_var("::zdl_word_search_hits") + " matches)", secs(search));
  b.shot("wordlist_search");
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(wordlist_big) {
  (void)shots;
  Bench b;
  b.corpus(files_of(data + "/en40"));
  b.search("Word", "");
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
  double stopped = stop_after(b, 300, b.h.page("Word").stop, [&] { b.h.invoke(b.h.page("Word").start); });
  row("Stop pressed 300 ms into a run: window free again after", secs(stopped));
  b.corpus({data + "/en200.txt"});
  double best = 1e9, worst_gap = 0;
  for (int i = 0; i < 3; ++i) {
    best = std::min(best, b.timed([&] { b.h.invoke(b.h.page("Word").start); }, &gap));
    worst_gap = std::max(worst_gap, gap);
  }
  row("en200.txt (one 200 MB file): Start to every row on screen, best of 3", secs(best));
  row("longest time without handling events during those runs", ms(worst_gap));
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}

ZINDREL_GUI_BENCH(keywords_brown_kjv) {
  Bench b;
  b.shots = shots;
  b.corpus(files_of(data + "/brown"));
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
  double again = b.timed([&] { b.h.invoke(b.h.page("Keyword").start); }, &gap);
  row("Start again (the word list kept, the reference counted)", secs(again));
  b.h.window.set_setting("keyword_ord_type", "Sort by Keyword");
  double sort = b.timed([&] { b.h.invoke(b.h.page("Keyword").sort); }, &gap);
  row("re-sort: Sort by Keyword", secs(sort));
  b.h.window.set_setting("keyword_ord_type", "Sort by Keyness");
  b.h.window.set_setting("show_neg_keywords_type", "1");
  b.h.window.set_setting("keywords_threshold", "ALL");
  b.h.window.set_setting("keywords_threshold_display_value", "All Values");
  run = b.timed([&] { b.h.invoke(b.h.page("Keyword").start); }, &gap);
  row("all values with negative keywords (" + std::to_string(keyword_tab(b).table().row_count()) + " rows)", secs(run));
  b.h.window.set_setting("show_neg_keywords_type", "0");
  b.h.window.set_setting("keywords_threshold", "AVE");
  b.h.window.set_setting("keywords_threshold_display_value", "Average Value");
  b.h.window.initialize({"Wordlist"});
  b.h.invoke(b.h.page("Keyword").start);
  b.h.window.raise_page("Word");
  b.shot("wordlist_after_keywords");
  b.h.window.raise_page("Keyword");
  row("peak memory of the process", std::to_string(peak_rss_mb()) + " MB");
}
