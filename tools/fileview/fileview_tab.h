// The File View tab: one corpus file whole with every hit of the search term marked and
// linked back to a concordance, the Hit Location box stepping through them, and the view
// of a concordance hit or plot mark.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/tk.h"
#include "app/tool_page.h"
#include "tools/fileview/fileview.h"

namespace zindrel {

class MainWindow;

void register_fileview_tab();

// Text widget indices of code-point offsets of one text (whose characters outside the
// Basic Multilingual Plane count twice in the widget).
class TextIndexer {
 public:
  explicit TextIndexer(std::string_view text);
  std::string index(std::size_t cp) const;
  // The code-point offset of a "line.column" index.
  std::size_t offset(std::string_view index) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> line_cp_;    // code-point offset of each line's start
  std::vector<std::size_t> line_byte_;  // byte offset of each line's start
  bool wide_ = false;                   // holds a character outside the BMP
};

class FileViewTab : public ToolPage {
 public:
  explicit FileViewTab(MainWindow& window);
  void build(const PageWidgets& p) override;
  void reset(std::string_view what) override;
  void start() override;
  void file_list_clicked() override;

  // view_file3 of a path with a term, drawn into the pane.
  void view(const std::string& term, const std::string& path);
  // conc_view_file_bind2: the concordance hit in its file.
  void show_concordance_hit(long hit_number);
  // The Hit Location arrows.
  void step(bool next);
  // Makes hit n current (white on black) and scrolls it into view.
  void make_current(long n);

  const std::string& text_pane() const { return text_; }
  std::string hit_box() const { return hit_box_; }
  std::string count_label() const { return count_; }
  std::string file_label() const { return file_; }

 private:
  class Sink;
  std::string command(const std::vector<std::string>& args);
  void show_header();

  MainWindow& window_;
  std::string text_, count_, file_, header_, hit_box_, hit_var_;
  std::vector<tk::Obj> pending_;  // hit index pairs not yet tagged
  std::optional<TextIndexer> indexer_;  // of the text on show
};

}  // namespace zindrel
