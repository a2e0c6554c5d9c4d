#include "app/pane_group.h"

#include <map>

#include "app/tk.h"

namespace zindrel {

const std::vector<PaneSpec>& pane_specs(const std::string& page_name) {
  static const std::map<std::string, std::vector<PaneSpec>> specs = {
      {"Conc",
       {{"Hit", "show_conc_line_nos", "conc_pane_linenos_frame_width"},
        {"KWIC", "show_conc_kwic", "conc_pane_kwic_frame_width"},
        {"File", "show_conc_file", "conc_pane_file_frame_width"}}},
      {"Clusters",
       {{"Rank", "show_clusters_rank", "clusters_pane_rank_frame_width"},
        {"Freq", "show_clusters_freq", "clusters_pane_freq_frame_width"},
        {"Prob", "show_clusters_probs", "clusters_pane_probs_frame_width"},
        {"Cluster", "show_clusters_cluster", "clusters_pane_cluster_frame_width"}}},
      {"Collocates",
       {{"Rank", "show_collocates_rank", "collocates_pane_rank_frame_width"},
        {"Freq", "show_collocates_freq", "collocates_pane_freq_frame_width"},
        {"Freq(L)", "show_collocates_freql", "collocates_pane_freql_frame_width"},
        {"Freq(R)", "show_collocates_freqr", "collocates_pane_freqr_frame_width"},
        {"Stat", "show_collocates_dist", "collocates_pane_dist_frame_width"},
        {"Collocate", "show_collocates_collocate", "collocates_pane_collocate_frame_width"}}},
      {"Word",
       {{"Rank", "show_words_rank", "words_pane_rank_frame_width"},
        {"Freq", "show_words_freq", "words_pane_freq_frame_width"},
        {"Word", "show_words_word", "words_pane_word_frame_width"},
        {"Lemma Word Form(s)", "show_words_lemmas", "words_pane_lemmas_frame_width"}}},
      {"Keyword",
       {{"Rank", "show_keywords_rank", "keywords_pane_rank_frame_width"},
        {"Freq", "show_keywords_freq", "keywords_pane_freq_frame_width"},
        {"Keyness", "show_keywords_dist", "keywords_pane_dist_frame_width"},
        {"Keyword", "show_keywords_keyword", "keywords_pane_keyword_frame_width"}}},
  };
  static const std::vector<PaneSpec> none;
  auto it = specs.find(page_name);
  return it == specs.end() ? none : it->second;
}

void PaneGroup::create(tk::Tk& tk, const std::string& parent, const std::vector<PaneSpec>& specs) {
  static int next_id = 0;
  parent_ = parent;
  specs_ = specs;
  id_ = std::to_string(++next_id);
  paned_ = parent + ".pw";
  scrollbar_ = parent + ".sb";
  std::string scroll_cmd = "zdl::panes" + id_ + "_scroll";
  std::string scrolled_cmd = "zdl::panes" + id_ + "_scrolled";
  tk.call({"scrollbar", scrollbar_, "-orient", "vertical", "-command", scroll_cmd});
  tk.call({"panedwindow", paned_, "-orient", "horizontal", "-sashwidth", 4, "-sashrelief", "raised",
           "-borderwidth", 0, "-background", "grey75"});
  tk.call({"pack", scrollbar_, "-side", "right", "-fill", "y"});
  tk.call({"pack", paned_, "-side", "left", "-fill", "both", "-expand", 1});
  // The shared scroll bar moves every pane; a pane that scrolls moves the others to the
  // same fraction, so rows stay level.
  tk.command(scroll_cmd, [this, &tk](const std::vector<std::string>& args) {
    for (const std::string& t : texts_) {
      tk::Args call = {t, "yview"};
      for (const std::string& a : args) call.push_back(a);
      tk.call(call);
    }
    return std::string();
  });
  tk.command(scrolled_cmd, [this, &tk](const std::vector<std::string>& args) {
    static bool moving = false;
    if (args.size() < 3 || moving) return std::string();
    moving = true;
    tk.call({scrollbar_, "set", args[1], args[2]});
    std::size_t from = std::stoul(args[0]);
    for (std::size_t i = 0; i < texts_.size(); ++i)
      if (i != from) tk.call({texts_[i], "yview", "moveto", args[1]});
    moving = false;
    return std::string();
  });
  build_panes(tk);
}

void PaneGroup::build_panes(tk::Tk& tk) {
  ++generation_;
  frames_.clear();
  headings_.clear();
  texts_.clear();
  std::string scrolled_cmd = "zdl::panes" + id_ + "_scrolled";
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    std::string frame = paned_ + ".g" + std::to_string(generation_) + "p" + std::to_string(i);
    tk.call({"frame", frame, "-background", "grey85"});
    tk.call({"label", frame + ".h", "-text", specs_[i].heading, "-font", "pane_header_label_font", "-anchor", "w",
             "-background", "grey85"});
    tk.call({"text", frame + ".t", "-font", "data_font", "-wrap", "none", "-background", "white", "-borderwidth", 1,
             "-relief", "sunken", "-highlightthickness", 0, "-width", 1, "-height", 1, "-state", "disabled",
             "-cursor", "arrow", "-yscrollcommand", tk::Obj::list({scrolled_cmd, static_cast<long>(i)})});
    tk.call({"pack", frame + ".h", "-side", "top", "-fill", "x"});
    tk.call({"pack", frame + ".t", "-side", "top", "-fill", "both", "-expand", 1});
    frames_.push_back(frame);
    headings_.push_back(frame + ".h");
    texts_.push_back(frame + ".t");
  }
}

void PaneGroup::recreate(tk::Tk& tk) {
  for (const std::string& f : frames_) tk.call({"destroy", f});
  build_panes(tk);
}

void PaneGroup::layout(tk::Tk& tk, const Settings& settings) {
  for (const std::string& shown : tk.call_list({paned_, "panes"})) tk.call({paned_, "forget", shown});
  for (std::size_t i = 0; i < specs_.size(); ++i) {
    if (!settings.flag(specs_[i].show_key)) continue;
    tk.call({paned_, "add", frames_[i], "-width", settings.number(specs_[i].width_key), "-stretch", "last",
             "-minsize", 10});
  }
}

std::vector<std::string> PaneGroup::shown_frames(tk::Tk& tk) const { return tk.call_list({paned_, "panes"}); }

}  // namespace zindrel
