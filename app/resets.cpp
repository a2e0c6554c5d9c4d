// Resetting named pieces of state (initialize, clear_tool, clear_all_tools) and the rules
// that enable, disable or tint controls from the settings.
#include <map>

#include "app/main_window.h"
#include "app/tk.h"

namespace zindrel {
namespace {

// The pane layouts and the page each one belongs to.
const std::map<std::string, std::string, std::less<>>& pane_layouts() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::map<std::string, std::string, std::less<>> m = {
      {"Conc Panes", "Conc"},   {"Clusters Panes", "Clusters"}, {"Collocates Panes", "Collocates"},
      {"Words Panes", "Word"},  {"Keywords Panes", "Keyword"},
  };
  return m;
}

// The tool resets and the pages that show what they clear.
const std::map<std::string, std::vector<std::string>, std::less<>>& tool_resets() {
  // One reset can reach two pages: ConcPlot clears data that Conc and Plot share, and Wordlist
  // also reaches Keyword, while Keywordlist stays on Keyword alone.
  static const std::map<std::string, std::vector<std::string>, std::less<>> m = {
      {"ConcPlot", {"Conc", "Plot"}},   {"File View", {"ViewFile"}},    {"Clusters", {"Clusters"}},
      {"Collocates", {"Collocates"}},   {"Wordlist", {"Word", "Keyword"}}, {"Keywordlist", {"Keyword"}},
  };
  return m;
}

bool is_colour_reset(std::string_view name) {
  return name == "Highlight Color" || name == "Level 1 Sort Color" || name == "Level 2 Sort Color" ||
         name == "Level 3 Sort Color";
}

}  // namespace

// Handles the names in the order given, and a repeated name is simply reset again. For a tool
// reset the stored results are emptied first and the pages told afterwards, so a page that redraws
// from the results finds them already empty.
void MainWindow::initialize(const std::vector<std::string>& names) {
  ToolResults& r = state_.results;
  for (const std::string& name : names) {
    if (name == "File_list") {
      state_.settings.files.clear();
      show_files_list();
    } else if (name == "Search_term") {
      // The setting and the Tk variable are separate copies of the term, so both are emptied;
      // clearing one alone would leave the entry and the settings disagreeing.
      state_.settings.set("search_term", "");
      tk_.set_var(setting_variable("search_term"), "");
    } else if (name == "File List Path") {
      show_files_list();
    } else if (auto t = tool_resets().find(name); t != tool_resets().end()) {
      if (name == "ConcPlot") r.concordance = ConcordanceResult{};
      else if (name == "File View") r.fileview = FileViewResult{};
      else if (name == "Clusters") r.clusters = ClustersResult{};
      else if (name == "Collocates") r.collocates = CollocatesResult{};
      else if (name == "Wordlist") r.wordlist = WordlistResult{};
      else if (name == "Keywordlist") r.keywords = KeywordsResult{};
      for (const std::string& page : t->second) {
        // The Keyword List's reference-corpus bar belongs to its tool; its progress area
        // bar shows the word list.
        if (!(name == "Keywordlist" && page == "Keyword"))
          if (ProgressBar* bar = progress_bar(page)) bar->set(0);
        // A registered tool page does its own reset and is told which one, since Keyword can get
        // either Wordlist or Keywordlist. Without a tool page the window empties the panes itself,
        // leaving those of Keyword alone.
        if (ToolPage* tool = tool_page(page)) {
          tool->reset(name);
        } else if (PaneGroup* group = pane_group(page); group && name != "Keywordlist" &&
                                                          !(name == "Wordlist" && page == "Keyword")) {
          group->recreate(tk_);
          // Must follow recreate, as layout is what puts the flagged panes into the paned area at
          // their configured widths.
          group->layout(tk_, state_.settings);
        }
      }
    } else if (auto l = pane_layouts().find(name); l != pane_layouts().end()) {
      // A layout reset keeps the results: only the choice and widths of the panes change, and then
      // the tool page is told so that it can follow.
      if (PaneGroup* group = pane_group(l->second)) {
        group->layout(tk_, state_.settings);
        // The size test guards the index: the word column is the third heading, number 2.
        if (name == "Words Panes" && group->headings().size() > 2) {
          // The setting alone is not enough: with the flag on but no lemma list loaded, the
          // heading stays Word.
          bool lemma = state_.settings.flag("wordlist_use_lemma_list") && r.lemmas.loaded;
          tk_.call({group->headings()[2], "configure", "-text", lemma ? "Lemma" : "Word"});
        }
      }
      if (ToolPage* tool = tool_page(l->second)) tool->reset(name);
    } else if (is_colour_reset(name)) {
      // Colours are not tied to one page, so each tool page hears of the change; entries without a
      // tool are skipped.
      for (auto& [page, tool] : tool_pages_)
        if (tool) tool->reset(name);
    }
    // Any other name does nothing.
  }
}

// Turns a page name into its reset and the message about what else was lost. An unknown page is
// ignored. The search term is not touched here.
void MainWindow::clear_tool(const std::string& page_name, bool quiet) {
  static const std::map<std::string, std::pair<std::string, std::string>, std::less<>> table = {
      {"Conc", {"ConcPlot", "All data for the Concordance Plot Tool has also been cleared!\n"}},
      {"Plot", {"ConcPlot", "All data for the Concordance Tool has also been cleared!\n"}},
      {"ViewFile", {"File View", ""}},
      {"Clusters", {"Clusters", ""}},
      {"Collocates", {"Collocates", ""}},
      {"Word", {"Wordlist", ""}},
      {"Keyword", {"Keywordlist", ""}},
  };
  auto it = table.find(page_name);
  if (it == table.end()) return;
  // The data is gone before the message appears; the warning informs and does not ask.
  initialize({it->second.first});
  if (!quiet && !it->second.second.empty()) warning(it->second.second);
}

// Goes page by page, so shared resets run more than once: ConcPlot for Conc and again for Plot.
// This does no harm, since emptying an empty result changes nothing. Quiet mode drops the
// messages, which would be pointless when everything goes.
void MainWindow::clear_all_tools() {
  for (const PageInfo& p : pages()) clear_tool(p.name, true);
}

// While the search term is a regular expression, the words and case boxes are disabled. Call it
// again after regex_flag changes, as nothing here watches the setting.
void MainWindow::checkbutton_disable() {
  const char* state = state_.settings.flag("regex_flag") ? "disabled" : "normal";
  auto apply = [&](const std::string& w) {
    // Skips names that are empty and widgets that no longer exist, because configuring a missing
    // widget is a Tk error.
    if (!w.empty() && tk_.exists(w)) tk_.call({w, "configure", "-state", state});
  };
  for (const auto& [name, p] : page_widgets_) {
    apply(p.words);
    apply(p.case_box);
  }
  for (const auto& [words, case_box] : extra_word_case_boxes) {
    apply(words);
    apply(case_box);
  }
}

void MainWindow::widget_disable_for_tag_options(const std::string& start_label, const std::string& end_label,
                                                const std::string& start_entry, const std::string& end_entry,
                                                const std::string& show_file_tags) {
  // Only the exact text "1" disables the four widgets; an empty string or any other value enables
  // them.
  const char* state = show_file_tags == "1" ? "disabled" : "normal";
  for (const std::string& w : {start_label, end_label, start_entry, end_entry})
    if (!w.empty() && tk_.exists(w)) tk_.call({w, "configure", "-state", state});
}

void MainWindow::file_search_entry_disable(const std::string& extra_entry) {
  // With the search terms taken from a list, typing a single term has no use, so the entry on each
  // page is disabled along with the optional extra one.
  const char* state = state_.settings.flag("use_file_search") ? "disabled" : "normal";
  for (const auto& [name, p] : page_widgets_)
    if (tk_.exists(p.entry)) tk_.call({p.entry, "configure", "-state", state});
  if (!extra_entry.empty() && tk_.exists(extra_entry)) tk_.call({extra_entry, "configure", "-state", state});
}

void MainWindow::context_search_button_highlight() {
  const char* colour = state_.settings.flag("use_context_search") ? "#e6dae7" : "#f4f4ff";
  // Word and Keyword are left out, so their advanced buttons keep their colour whatever the flag
  // says.
  for (const char* page : {"Conc", "Plot", "ViewFile", "Clusters", "Collocates"})
    if (const PageWidgets* p = page_widgets(page); p && tk_.exists(p->advanced))
      tk_.call({p->advanced, "configure", "-background", colour});
}

}  // namespace zindrel
