// The Advanced Search window, opened by the "Advanced" button of a tool tab: the shared
// search flags and term with its history, the search-term list (typed or loaded from a
// file) and, for the tools that apply them, the context words with their horizon.
#pragma once
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zindrel {

class MainWindow;

inline constexpr const char* kAdvancedSearchWindow = ".main.advanced";

class AdvancedSearchDialog {
 public:
  AdvancedSearchDialog(MainWindow& window, std::string page);
  void open();
  void apply();
  void cancel();
  // The window manager closed the window: what was changed stays, the list as it was
  // before any typing in its pane.
  void closed();
  void load_file();
  void clear_list();
  void add_word();
  void clear_words();
  void horizon(bool from, bool up);
  void history(bool earlier);

  // Widget paths for tests.
  std::string path(const std::string& name) const { return std::string(kAdvancedSearchWindow) + "." + name; }
  bool has_context_part() const { return context_; }

 private:
  void close();
  void show_horizon();
  void show_words(bool sorted);

  MainWindow& window_;
  std::string page_;
  bool context_;
  std::string use_file_search_, use_context_search_, from_, to_;
  std::vector<std::string> list_;
  std::set<std::string> words_;
};

// advanced_search_menu: opens the window for the tool on the given page.
void advanced_search_menu(MainWindow& window, const std::string& page);
AdvancedSearchDialog* open_advanced_search_dialog();

}  // namespace zindrel
