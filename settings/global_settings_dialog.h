// The Global Settings dialog: a category list and seven panels (file, tag, wildcard,
// token definition, colour, font and language encoding settings) whose controls edit the
// live settings; the snapshot that Cancel puts back; and Apply, which checks what was
// edited and brings up to date what depends on it (the corpus file list, the token
// definition, the colours of the result panes and the three user fonts).
//
// Widget paths, under kGlobalSettingsDialog (D):
//   D.categories.list            the category list
//   D.p0 ... D.p6                the panels, in category order
//   D.apply, D.cancel
//   D.p0.full_path, D.p0.dir_type                       file settings
//   D.p1.hide, D.p1.start.entry, D.p1.start_label, D.p1.end.entry, D.p1.end_label
//   D.p2.w0.entry ... D.p2.w5.entry, D.p2.l0 ... D.p2.l5  the wildcard marks in settings order
//   D.p3.g0 ... D.p3.g3          letter, number, punctuation, symbol groups, each with
//                                .whole and .s0, .s1 ... for its sub-category boxes
//   D.p3.user.whole, D.p3.user.box.text                 the user-defined class
//   D.p4.swatch0 ... 3, D.p4.edit0 ... 3                 highlight, level 1, 2, 3 colours
//   D.p5.b0 ... D.p5.b2          file, results and entry data fonts, each with .name
//                                (menu .name.menu), .size (menu .size.menu), .bold, .slant,
//                                .underline and .sample.entry
//   D.p6.entry.entry, D.p6.edit (menu D.p6.edit.menu, submenus .m0 ... .m10)
#pragma once
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings.h"

namespace zindrel {

class MainWindow;
namespace tk {
class Tk;
}

inline constexpr const char* kGlobalSettingsDialog = ".main.global";

// The seven categories in list order; their positions are general_settings_index.
const std::array<const char*, 7>& global_settings_categories();

class GlobalSettingsDialog {
 public:
  explicit GlobalSettingsDialog(MainWindow& window);

  // global_settings_menuitems1: takes the snapshot, builds the dialog from the current
  // values and opens it modal over the main window.
  void open();
  bool is_open();
  // Selects a category, remembers it in general_settings_index and raises its panel.
  void choose_category(long index);
  void apply();
  void cancel();

 private:
  void register_commands();
  void build_categories();
  void build_file_panel(const std::string& p);
  void build_tag_panel(const std::string& p);
  void build_wildcard_panel(const std::string& p);
  void build_token_panel(const std::string& p);
  void build_colour_panel(const std::string& p);
  void build_font_panel(const std::string& p);
  void build_encoding_panel(const std::string& p);
  void tag_states();
  void token_states();
  void edit_colour(std::size_t row);
  void show_swatch(std::size_t row);
  bool colour_known(const std::string& colour);
  void show_sample(std::size_t block);
  void encoding_chosen(const std::string& label);
  void show_encoding(const std::string& label);
  void refuse(const std::string& message, long category);
  void close();
  std::string panel(long index) const;

  MainWindow& window_;
  // The snapshot: the values in the order they are put back (empty: no value).
  std::vector<std::pair<std::string_view, std::optional<std::string>>> snapshot_;
  // An encoding chosen that no converter provides; font_encoding keeps the earlier one.
  std::optional<std::string> refused_encoding_;
};

// The four colours of settings read from a file that the toolkit cannot show give way to
// the default settings file's colours; returns a message for each one replaced.
std::vector<std::string> replace_unknown_colours(tk::Tk& tk, Settings& settings);

// Makes the main window's "Global Settings" button open the dialog.
void install_global_settings_dialog(MainWindow& window);

}  // namespace zindrel
