// Pictures of the dialogs, taken only with --shots DIR: over the main window with Brown
// as the corpus, the King James Bible as the reference corpus and the concordance of
// 'the' on screen, the Global Settings dialog with each category selected in its list,
// the Tool Preferences dialog with each of its panels, and the Advanced Search window of
// the Concordance tab with a search-term list and context words typed in. Each dialog is
// opened with its button and left with Cancel, as a person would.
#include <cctype>

#include "bench/gui_bench.h"
#include "search/advanced_search_dialog.h"
#include "settings/global_settings_dialog.h"
#include "settings/tool_preferences_dialog.h"
#include "tools/concordance/concordance_tab.h"

using namespace zindrel;
using namespace zindrel::gui_bench;

namespace {

// "Token (Word) Definition" -> "token_word_definition".
std::string file_name_of(const std::string& label) {
  std::string out;
  for (char c : label) {
    if (std::isalnum(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!out.empty() && out.back() != '_') out += '_';
  }
  while (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

// A click on a line of a category list: the selection moves there and the list says so.
void select_line(Bench& b, const std::string& list, long line) {
  b.h.tk().call({list, "selection", "clear", 0, "end"});
  b.h.tk().call({list, "selection", "set", line});
  b.h.tk().call({list, "activate", line});
  b.h.tk().call({"event", "generate", list, "<<ListboxSelect>>"});
  b.h.update();
}

void picture(Bench& b, const std::string& window, const std::string& name) {
  const std::string png = b.shots + "/" + name + ".png";
  b.h.screenshot(window, png);
  row(name + ".png", std::to_string(std::filesystem::file_size(png) / 1000) + " kB");
}

}  // namespace

ZINDREL_GUI_BENCH(dialogs_brown) {
  if (shots.empty()) {
    std::printf("Pictures of the dialogs: only with --shots DIR\n");
    return;
  }
  Bench b;
  ConcordanceTab::flash_ms = 1;
  b.shots = shots;
  std::filesystem::create_directories(shots);
  b.corpus(files_of(data + "/brown"));
  b.h.state.settings.ref_files = {data + "/kjv.txt"};
  b.h.window.set_setting("ref_corpus_loaded", "1");
  b.search("Conc", "the");
  b.h.invoke(b.h.page("Conc").start);
  std::printf("Pictures of the dialogs over Brown's concordance of 'the' (%zu lines), in %s\n",
              b.h.state.results.concordance.rows.size(), shots.c_str());

  b.h.invoke(kGlobalSettingsButton);
  const std::string global = kGlobalSettingsDialog;
  const auto& categories = global_settings_categories();
  for (std::size_t i = 0; i < categories.size(); ++i) {
    select_line(b, global + ".categories.list", static_cast<long>(i));
    picture(b, global, "global_settings_" + std::to_string(i + 1) + "_" + file_name_of(categories[i]));
  }
  b.h.invoke(global + ".cancel");

  b.h.invoke(kToolPreferencesButton);
  const std::string prefs = kToolPreferencesWindow;
  const auto& panels = ToolPreferencesDialog::categories();
  for (std::size_t i = 0; i < panels.size(); ++i) {
    select_line(b, prefs + ".cat", static_cast<long>(i));
    picture(b, prefs, "tool_preferences_" + std::to_string(i + 1) + "_" + file_name_of(panels[i]));
  }
  b.h.invoke(prefs + ".cancel");

  b.h.window.raise_page("Conc");
  b.h.invoke(b.h.page("Conc").advanced);
  AdvancedSearchDialog* advanced = open_advanced_search_dialog();
  if (!advanced) {
    std::printf("  the Advanced Search window did not open\n");
    return;
  }
  b.h.invoke(advanced->path("uselist"));
  b.h.tk().call({advanced->path("list"), "insert", "end", "the\nof\nand\n"});
  if (advanced->has_context_part()) {
    b.h.invoke(advanced->path("usecontext"));
    for (const char* word : {"jury", "county", "city"}) {
      b.h.set_entry(advanced->path("word"), word);
      b.h.invoke(advanced->path("add"));
    }
  }
  picture(b, kAdvancedSearchWindow, "advanced_search_concordance");
  b.h.invoke(advanced->path("cancel"));
  picture(b, kMainWindow, "dialogs_closed_main_window");
}
