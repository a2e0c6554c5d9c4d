// A tool's result columns: side-by-side read-only text panes in a resizable paned area,
// each under a heading, scrolled together by one scroll bar. Line n of every pane is row n.
#pragma once
#include <string>
#include <vector>

#include "settings/settings.h"

namespace zindrel {

namespace tk {
class Tk;
}

struct PaneSpec {
  std::string heading;    // e.g. "Hit"
  std::string show_key;   // flag setting that shows the pane, e.g. show_conc_line_nos
  std::string width_key;  // width setting in pixels, e.g. conc_pane_linenos_frame_width
};

// The panes of each tool in their fixed order ("Conc", "Clusters", "Collocates", "Word",
// "Keyword"); empty for a page without a pane group.
const std::vector<PaneSpec>& pane_specs(const std::string& page_name);

class PaneGroup {
 public:
  // Creates the paned area and its panes inside parent (which must exist and be empty of
  // an earlier group). Panes are created but not yet added: call layout().
  void create(tk::Tk& tk, const std::string& parent, const std::vector<PaneSpec>& specs);
  // Discards the panes and makes new, empty ones (which take the current fonts).
  void recreate(tk::Tk& tk);
  // Removes every pane from the paned area, then adds those whose show flag is 1, in
  // order, each at its configured width (dragged widths are lost).
  void layout(tk::Tk& tk, const Settings& settings);

  const std::vector<std::string>& texts() const { return texts_; }
  const std::vector<std::string>& headings() const { return headings_; }
  const std::string& paned() const { return paned_; }
  const std::string& scrollbar() const { return scrollbar_; }
  // The panes currently added to the paned area, in order.
  std::vector<std::string> shown_frames(tk::Tk& tk) const;

 private:
  void build_panes(tk::Tk& tk);

  std::string parent_, paned_, scrollbar_, id_;
  std::vector<PaneSpec> specs_;
  std::vector<std::string> frames_, headings_, texts_;
  int generation_ = 0;
};

}  // namespace zindrel
