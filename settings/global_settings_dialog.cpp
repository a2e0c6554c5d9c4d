/*
 * Builds and runs a Tk window that edits the program's settings in place. Most widgets are tied to
 * a setting through bind_setting(), while colours, encodings and the user-defined class text are
 * stored by methods. Because edits reach the settings before Apply, open() first copies the values
 * under snapshot_keys() and cancel() writes them back. Widget callbacks arrive through one Tcl
 * command whose first argument selects the method. apply() runs the checks in a fixed order; the
 * first refusal brings up the panel concerned with a warning and leaves the window open.
 */
#include "settings/global_settings_dialog.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "app/main_window.h"
#include "app/tk.h"
#include "corpus/encoding.h"
#include "settings/global_settings.h"

namespace zindrel {
namespace {

constexpr const char* kButtonColour = "#f4f4ff";
constexpr const char* kButtonActiveColour = "#e0e0e0";
// The single Tcl command behind the dialog's widgets. Words that follow it in a -command list
// arrive as the argument vector: the Edit button of colour row 2 calls back with {"colour", "2"}.
constexpr const char* kCommand = "zdl::global";

// The Token (Word) Definition panel's four groups of class boxes.
struct ClassBox {
  // The settings key tells boxes apart where labels repeat: "Other" is the label of OtherLetter,
  // OtherNumber, OtherPunctuation and OtherSymbol.
  const char* key;
  const char* label;
};
struct ClassGroup {
  const char* title;
  // While this box is checked, token_states() disables the members' boxes.
  ClassBox whole;
  std::vector<ClassBox> members;
};
// Positions in this table become widget names: group g is ".g0" to ".g3" and its members are ".s0"
// onwards. build_token_panel() creates those names and token_states() rebuilds them from the same
// table, so both must keep walking it in the same way.
const std::array<ClassGroup, 4>& class_groups() {
  static const std::array<ClassGroup, 4> groups = {{
      {"Letter Token Classes",
       {"Letter", "Letter"},
       {{"UppercaseLetter", "Uppercase"}, {"LowercaseLetter", "Lowercase"}, {"ModifierLetter", "Modifier"},
        {"OtherLetter", "Other"}}},
      {"Number Token Classes",
       {"Number", "Number"},
       {{"DecimalNumber", "Decimal"}, {"LetterNumber", "Letter"}, {"OtherNumber", "Other"}}},
      {"Punctuation Token Classes",
       {"Punctuation", "Punctuation"},
       {{"ConnectorPunctuation", "Connector"}, {"DashPunctuation", "Dash"}, {"OpenPunctuation", "Open"},
        {"ClosePunctuation", "Close"}, {"InitialPunctuation", "Initial"}, {"FinalPunctuation", "Final"},
        {"OtherPunctuation", "Other"}}},
      {"Symbol Token Classes",
       {"Symbol", "Symbol"},
       {{"MathSymbol", "Math"}, {"CurrencySymbol", "Currency"}, {"ModifierSymbol", "Modifier"},
        {"OtherSymbol", "Other"}}},
  }};
  return groups;
}

struct ColourRow {
  const char* label;
  const char* key;
  const char* title;  // of the colour chooser
  const char* reset;  // the colour reset that repaints the result panes
};
// The row number is used in the label, swatch and button paths and as the argument of the "colour"
// command. replace_unknown_colours() walks the same rows, so a colour added here is also checked
// there, but snapshot_keys() lists its colour keys separately.
const std::array<ColourRow, 4>& colour_rows() {
  static const std::array<ColourRow, 4> rows = {{
      {"Highlight color", "highlight_color", "Choose a Highlight Color", "Highlight Color"},
      {"Level 1 sort color", "arrange_color", "Choose a Level 1 Sort Color", "Level 1 Sort Color"},
      {"Level 2 sort color", "arrange2_color", "Choose a Level 2 Sort Color", "Level 2 Sort Color"},
      {"Level 3 sort color", "arrange3_color", "Choose a Level 3 Sort Color", "Level 3 Sort Color"},
  }};
  return rows;
}

// Runs parallel to wildcard_keys(): label i describes key i, so a change of order in one needs the
// same change in the other.
const std::array<const char*, 6>& wildcard_labels() {
  static const std::array<const char*, 6> labels = {"zero or more characters", "zero or one character",
                                                    "any one character",       "zero or one word",
                                                    "any one word",            "search term 'OR' search term"};
  return labels;
}

// Joined to the three font prefixes in snapshot_keys(), these suffixes give 18 keys, for example
// "font_data_" + "size".
const std::array<const char*, 6>& font_attributes() {
  static const std::array<const char*, 6> a = {"family", "size", "weight", "slant", "underline", "overstrike"};
  return a;
}

// Headings of the panels, in the same order as global_settings_categories(). The wording differs
// in places, so the two lists are matched by position and not by text.
const std::array<const char*, 7>& panel_titles() {
  static const std::array<const char*, 7> t = {"File Settings",          "Tag Settings",  "Wildcard Settings",
                                                "Token Definition Settings", "Color Settings", "Font Settings",
                                                "Language Encoding Settings"};
  return t;
}

// The keys of the snapshot, in the order Cancel assigns them back.
std::vector<std::string_view> snapshot_keys() {
  std::vector<std::string_view> keys = {"general_settings_index", "show_full_path", "file_menu_show_dir_type",
                                        "show_file_tags",         "start_file_tag", "end_file_tag"};
  for (std::string_view k : wildcard_keys()) keys.push_back(k);
  keys.push_back("token_def");
  const auto& all = setting_keys();
  // Takes the class keys as one slice of setting_keys(), so a class setting added between these
  // two names is restored by Cancel with no change here. Both names must be present and in this
  // order; the last + 1 below makes the slice include ParagraphSeparator itself.
  auto first = std::find(all.begin(), all.end(), "Letter");
  auto last = std::find(all.begin(), all.end(), "ParagraphSeparator");
  keys.insert(keys.end(), first, last + 1);
  for (std::string_view k : {"user_defined", "user_defined_class", "highlight_color", "arrange_color",
                             "arrange2_color", "arrange3_color"})
    keys.push_back(k);
  // The result holds views, so these joined strings need storage that outlives the call. The
  // static vector is complete before a view of it is taken and does not change afterwards.
  static const std::vector<std::string> font_keys = [] {
    std::vector<std::string> out;
    for (const char* prefix : {"font_file_", "font_data_", "font_search_"})
      for (const char* a : font_attributes()) out.push_back(std::string(prefix) + a);
    return out;
  }();
  for (const std::string& k : font_keys) keys.push_back(k);
  keys.push_back("font_encoding");
  return keys;
}

// The entry's label for an encoding name: the last menu item in menu order that stores it,
// or the name itself when no item does.
std::string encoding_label(const std::string& name) {
  std::string label = name;
  for (const EncodingMenu& menu : encoding_menus())
    for (const EncodingItem& item : menu.items)
      if (item.name == name) label = item.label;
  return label;
}

// The way back from a menu label to the name to store: the first item with that label wins, and
// text that is no label is returned as it came.
std::string encoding_of_label(const std::string& label) {
  for (const EncodingMenu& menu : encoding_menus())
    for (const EncodingItem& item : menu.items)
      if (item.label == label) return item.name;
  return label;
}

// The Tcl variable of the encoding radio items: it is not bound to font_encoding, since an
// encoding that no converter provides must not reach the settings.
constexpr const char* kEncodingVariable = "::zdl_global_encoding";

}  // namespace

// The position in this list is the category number used throughout: by the list box, by panel(),
// by choose_category() and as the value of general_settings_index.
const std::array<const char*, 7>& global_settings_categories() {
  static const std::array<const char*, 7> c = {"File Settings",           "Tag Settings",   "Wildcard Settings",
                                               "Token (Word) Definition", "Color Settings", "Font Settings",
                                               "Language Encodings"};
  return c;
}

// Creates no widgets; that waits for open(). The window is held by reference and must outlive the
// dialog.
GlobalSettingsDialog::GlobalSettingsDialog(MainWindow& window) : window_(window) {}

// Panel 3, for example, is the dialog's path followed by ".p3". The state and display methods and
// the refuse() calls in apply() use fixed numbers, so moving a category means changing those
// numbers as well as the two title lists.
std::string GlobalSettingsDialog::panel(long index) const {
  return std::string(kGlobalSettingsDialog) + ".p" + std::to_string(index);
}

// Asks Tk instead of keeping a flag, so the answer stays right however the window was destroyed.
bool GlobalSettingsDialog::is_open() { return window_.tk().exists(kGlobalSettingsDialog); }

// Binds the Tcl command to this object by a raw pointer, so the object must live as long as the
// command can be called. install_global_settings_dialog() sees to that with a shared pointer.
void GlobalSettingsDialog::register_commands() {
  window_.tk().command(kCommand, [this](const std::vector<std::string>& a) {
    // A callback may be run when the window has gone; the methods below would then address widgets
    // that no longer exist.
    if (a.empty() || !is_open()) return std::string();
    const std::string& what = a[0];
    if (what == "category") {
      std::vector<std::string> sel =
          window_.tk().call_list({std::string(kGlobalSettingsDialog) + ".categories.list", "curselection"});
      // With nothing selected in the list the current category stays.
      if (!sel.empty()) choose_category(std::atol(sel[0].c_str()));
    } else if (what == "tags") {
      tag_states();
    } else if (what == "token") {
      token_states();
    } else if (what == "colour" && a.size() == 2) {
      // A number past the table is turned away by the row test in edit_colour(). A negative one
      // becomes a very large unsigned value in the cast and fails the same test.
      edit_colour(static_cast<std::size_t>(std::atol(a[1].c_str())));
    } else if (what == "font" && a.size() == 2) {
      show_sample(static_cast<std::size_t>(std::atol(a[1].c_str())));
    } else if (what == "encoding" && a.size() == 2) {
      encoding_chosen(a[1]);
    } else if (what == "apply") {
      apply();
    } else if (what == "cancel") {
      cancel();
    }
    return std::string();
  });
}

// The order matters: snapshot first, then the window, the category list with its empty panels, the
// panel contents, and last the choice of a category. The window is shown once it is complete.
void GlobalSettingsDialog::open() {
  tk::Tk& tk = window_.tk();
  if (!window_.exists()) return;
  // Tk refuses to create a second toplevel under the same path, so one that is still there is
  // destroyed before the new one is built.
  if (is_open()) tk.call({"destroy", kGlobalSettingsDialog});
  register_commands();
  Settings& s = window_.settings();
  snapshot_.clear();
  // Copied before a panel exists that could change a value. Each key must be a known setting,
  // since the index is dereferenced without a test; cancel() uses the same route to put the values
  // back.
  for (std::string_view key : snapshot_keys()) snapshot_.emplace_back(key, s.values[*setting_index(key)]);
  refused_encoding_.reset();

  const std::string d = kGlobalSettingsDialog;
  tk.call({"toplevel", d});
  // Hidden while it is being built, so the panels are not seen piling up on one another; deiconify
  // below shows the finished window.
  tk.call({"wm", "withdraw", d});
  tk.call({"wm", "geometry", d, "700x500+100+0"});
  tk.call({"wm", "resizable", d, 0, 0});
  tk.call({"wm", "title", d, "Global Settings"});
  tk.call({"wm", "transient", d, kMainWindow});
  window_.attach_icon(d);
  // Closing the window through the window manager discards the edits, as Cancel does.
  tk.call({"wm", "protocol", d, "WM_DELETE_WINDOW", tk::Obj::list({kCommand, "cancel"})});

  // Must come before the panel builders: it creates the seven frames whose paths panel() returns,
  // and a Tk widget cannot be created under a missing parent.
  build_categories();
  build_file_panel(panel(0));
  build_tag_panel(panel(1));
  build_wildcard_panel(panel(2));
  build_token_panel(panel(3));
  build_colour_panel(panel(4));
  build_font_panel(panel(5));
  build_encoding_panel(panel(6));

  // The place options fix the size in pixels, which the button's own -width, counted in
  // characters, could not do. Apply covers x 582 to 632 and Cancel 640 to 690, leaving 10 pixels
  // to the edge of the 700 pixel window.
  auto button = [&](const std::string& path, const char* text, const char* what, int x) {
    tk.call({"button", path, "-text", text, "-font", "normal_button_label_font", "-background", kButtonColour,
             "-activebackground", kButtonActiveColour, "-relief", "ridge", "-borderwidth", 2, "-padx", 0, "-pady",
             0, "-highlightthickness", 0, "-command", tk::Obj::list({kCommand, what})});
    tk.call({"place", path, "-x", x, "-y", 466, "-width", 50, "-height", 22});
  };
  button(d + ".apply", "Apply", "apply", 582);
  button(d + ".cancel", "Cancel", "cancel", 640);

  // The stored number may come from a settings file. One outside 0 to 6, such as 9, opens the
  // first category instead.
  long index = s.number("general_settings_index");
  choose_category(index >= 0 && index < 7 ? index : 0);

  // Tk refuses a grab on a window that is not viewable, so the window is shown and its pending
  // layout work done before the grab is tried.
  tk.call({"wm", "deiconify", d});
  tk.call({"raise", d});
  tk.call({"update", "idletasks"});
  // A grab can fail while another application holds one; the dialog is then merely not modal.
  (void)tk.try_call({"grab", "set", d});
  tk.call({"focus", d + ".categories.list"});
}

// Makes the category list and also the empty frames of the panels, which the build_..._panel()
// methods then fill.
void GlobalSettingsDialog::build_categories() {
  tk::Tk& tk = window_.tk();
  const std::string d = kGlobalSettingsDialog;
  tk.call({"label", d + ".category_heading", "-text", "Category", "-font", "header_label_font"});
  tk.call({"place", d + ".category_heading", "-x", 10, "-y", 10});
  const std::string frame = d + ".categories";
  const std::string list = frame + ".list";
  tk.call({"frame", frame, "-borderwidth", 1, "-relief", "sunken"});
  // With -exportselection on, selecting text in one of the panels' entries would clear the
  // highlighted category, because the list would share the one X selection with them. Hence the 0.
  tk.call({"listbox", list, "-selectmode", "browse", "-exportselection", 0, "-height", 7, "-font",
           "sub_header_label_font", "-borderwidth", 0, "-highlightthickness", 0, "-activestyle", "none",
           "-background", "white", "-yscrollcommand", tk::Obj::list({frame + ".ys", "set"})});
  tk.call({"scrollbar", frame + ".ys", "-orient", "vertical", "-width", 10, "-command",
           tk::Obj::list({list, "yview"})});
  for (const char* c : global_settings_categories()) tk.call({list, "insert", "end", c});
  // Packed ahead of the list so that the scroll bar gets its room first and the list takes what is
  // left.
  tk.call({"pack", frame + ".ys", "-side", "right", "-fill", "y"});
  tk.call({"pack", list, "-side", "left", "-fill", "both", "-expand", 1});
  tk.call({"place", frame, "-x", 8, "-y", 34, "-width", 136, "-height", 150});
  tk.call({"bind", list, "<<ListboxSelect>>", tk::Obj::list({kCommand, "category"})});

  // The panels lie on the same spot with the same size. They stay placed for the life of the
  // window, and choose_category() shows one by raising it above the others.
  for (long i = 0; i < 7; ++i) {
    tk.call({"labelframe", panel(i), "-text", panel_titles()[i], "-font", "header_label_font", "-padx", 8, "-pady",
             4});
    tk.call({"place", panel(i), "-x", 150, "-y", 10, "-width", 540, "-height", 430});
  }
}

// Used by the list's callback, by open() and by refuse(), so it sets the list's highlight itself.
// Changing the selection from code does not generate <<ListboxSelect>>, so this does not call
// itself through the binding.
void GlobalSettingsDialog::choose_category(long index) {
  if (index < 0 || index >= 7 || !is_open()) return;
  tk::Tk& tk = window_.tk();
  const std::string list = std::string(kGlobalSettingsDialog) + ".categories.list";
  tk.call({list, "selection", "clear", 0, "end"});
  tk.call({list, "selection", "set", index});
  tk.call({list, "see", index});
  // Stored at once, so the next open() starts in the category last looked at. Cancel puts back the
  // earlier number, as the key is part of the snapshot.
  window_.settings().set("general_settings_index", std::to_string(index));
  tk.call({"raise", panel(index)});
}

// ---- Panels

namespace {

// A label in the panels' font.
void text_label(tk::Tk& tk, const std::string& path, const std::string& text) {
  tk.call({"label", path, "-text", text, "-font", "sub_header_label_font"});
}

// A white entry, its text centred, in a frame of a fixed pixel size; the entry is
// path + ".entry".
void fixed_entry(tk::Tk& tk, const std::string& path, int width, const std::string& variable,
                 const char* justify = "center") {
  tk.call({"frame", path, "-width", width, "-height", 24});
  // Without this the frame would shrink or grow to the size the entry asks for and the fixed width
  // would be lost.
  tk.call({"pack", "propagate", path, 0});
  tk.call({"entry", path + ".entry", "-textvariable", variable, "-justify", justify, "-background", "white",
           "-font", "entry_label_font", "-disabledbackground", "grey90"});
  tk.call({"pack", path + ".entry", "-fill", "both", "-expand", 1});
}

// Gives widget (a child of a grid-managed panel) a fixed pixel size: it fills a frame of
// that size, which the caller places; returns the frame.
std::string sized(tk::Tk& tk, const std::string& widget, int width, int height) {
  // The frame is a sibling of the widget, not its parent, so the widget keeps the path its caller
  // gave it; pack's -in puts it inside the frame all the same.
  std::string box = widget + "_box";
  tk.call({"frame", box, "-width", width, "-height", height});
  tk.call({"pack", "propagate", box, 0});
  tk.call({"pack", widget, "-in", box, "-fill", "both", "-expand", 1});
  // The frame was created after the widget and so lies above it in the stacking order; without the
  // raise it would cover the widget.
  tk.call({"raise", widget, box});
  return box;
}

// on and off are the values stored for a checked and an unchecked box. They need not be 1 and 0:
// the tag panel swaps them, and the font panel stores words such as "bold" and "normal".
void check_box(tk::Tk& tk, const std::string& path, const std::string& text, const std::string& variable,
               const tk::Obj& on, const tk::Obj& off, const tk::Obj& command) {
  tk::Args args = {"checkbutton", path,        "-text",     text, "-font",    "checkbutton_label_font",
                   "-variable",   variable,    "-onvalue",  on,   "-offvalue", off,
                   "-anchor",     "w",         "-highlightthickness", 0};
  // An empty command means the box needs no follow-up; the option is then left out altogether.
  if (!command.empty()) {
    args.push_back("-command");
    args.push_back(command);
  }
  tk.call(args);
}

}  // namespace

void GlobalSettingsDialog::build_file_panel(const std::string& p) {
  tk::Tk& tk = window_.tk();
  check_box(tk, p + ".full_path", "Show full pathname", window_.bind_setting("show_full_path"), 1, 0, {});
  tk.call({"pack", p + ".full_path", "-anchor", "w", "-pady", tk::Obj::list({10, 6})});
  text_label(tk, p + ".dir_type_label", "Default file type to use with \"OpenDir\"");
  tk.call({"pack", p + ".dir_type_label", "-anchor", "w", "-pady", tk::Obj::list({6, 2})});
  std::string var = window_.bind_setting("file_menu_show_dir_type");
  tk.call({"tk_optionMenu", p + ".dir_type", var, ".txt", ".html", ".htm", ".xml", "ALL"});
  // tk_optionMenu creates both the button and a menu below it, and each has a font option of its
  // own, so both are set.
  tk.call({p + ".dir_type", "configure", "-font", "option_menu_label_font", "-width", 6, "-highlightthickness", 0});
  tk.call({p + ".dir_type.menu", "configure", "-font", "option_menu_label_font"});
  tk.call({"pack", p + ".dir_type", "-anchor", "w", "-padx", 4});
}

void GlobalSettingsDialog::build_tag_panel(const std::string& p) {
  tk::Tk& tk = window_.tk();
  // The box says "hide" while the setting says "show", so the values are swapped: checking it
  // stores 0 in show_file_tags.
  check_box(tk, p + ".hide", "Hide tags (if any)", window_.bind_setting("show_file_tags"), 0, 1,
            tk::Obj::list({kCommand, "tags"}));
  tk.call({"grid", p + ".hide", "-row", 0, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady",
           tk::Obj::list({10, 8})});
  int row = 1;
  // The first item of each tuple names the widgets. tag_states() spells the same names out, as in
  // ".start_label" and ".start.entry", so they must be changed together.
  for (const auto& [id, key, text] : {std::tuple{"start", "start_file_tag", "File Tag Start"},
                                      std::tuple{"end", "end_file_tag", "File Tag End"}}) {
    fixed_entry(tk, p + "." + id, 40, window_.bind_setting(key));
    text_label(tk, p + "." + id + "_label", text);
    tk.call({"grid", p + "." + id, "-row", row, "-column", 0, "-sticky", "w", "-padx", tk::Obj::list({4, 8}),
             "-pady", 3});
    tk.call({"grid", p + "." + id + "_label", "-row", row, "-column", 1, "-sticky", "w"});
    ++row;
  }
  // Needs the widgets made above; it gives them the state that fits the stored setting before the
  // first click.
  tag_states();
}

// Run when the panel is built and again on each click of the hide box. The setting, not the box,
// is read, so both cases take the same path.
void GlobalSettingsDialog::tag_states() {
  const std::string p = panel(1);
  window_.widget_disable_for_tag_options(p + ".start_label", p + ".end_label", p + ".start.entry", p + ".end.entry",
                                         window_.settings().get("show_file_tags"));
}

// Row i pairs key i with label i. What is typed is not checked here: two entries may hold "*" for
// a while, for instance when two marks are being swapped, and apply() refuses them if they are
// still equal.
void GlobalSettingsDialog::build_wildcard_panel(const std::string& p) {
  tk::Tk& tk = window_.tk();
  for (std::size_t i = 0; i < wildcard_keys().size(); ++i) {
    std::string entry = p + ".w" + std::to_string(i);
    std::string label = p + ".l" + std::to_string(i);
    fixed_entry(tk, entry, 40, window_.bind_setting(wildcard_keys()[i]));
    text_label(tk, label, wildcard_labels()[i]);
    int row = static_cast<int>(i);
    tk.call({"grid", entry, "-row", row, "-column", 0, "-sticky", "w", "-padx", tk::Obj::list({4, 8}), "-pady",
             tk::Obj::list({i == 0 ? 10 : 3, 3})});
    tk.call({"grid", label, "-row", row, "-column", 1, "-sticky", "w", "-pady", tk::Obj::list({i == 0 ? 10 : 3, 3})});
  }
}

void GlobalSettingsDialog::build_token_panel(const std::string& p) {
  tk::Tk& tk = window_.tk();
  // Shared by the group boxes and the user-defined box, since a click on a whole category or on
  // the user-defined box changes which other boxes can be used.
  const tk::Obj rule = tk::Obj::list({kCommand, "token"});
  for (std::size_t g = 0; g < class_groups().size(); ++g) {
    const ClassGroup& group = class_groups()[g];
    std::string frame = p + ".g" + std::to_string(g);
    tk.call({"labelframe", frame, "-text", group.title, "-font", "sub_header_label_font", "-padx", 4, "-pady", 0});
    tk.call({"pack", frame, "-fill", "x", "-pady", tk::Obj::list({0, 3})});
    check_box(tk, frame + ".whole", group.whole.label, window_.bind_setting(group.whole.key), 1, 0, rule);
    tk.call({"grid", frame + ".whole", "-row", 0, "-column", 0, "-columnspan", 2, "-sticky", "w"});
    for (std::size_t m = 0; m < group.members.size(); ++m) {
      std::string box = frame + ".s" + std::to_string(m);
      check_box(tk, box, group.members[m].label, window_.bind_setting(group.members[m].key), 1, 0, rule);
      tk.call({"grid", box, "-row", 1, "-column", static_cast<int>(m), "-sticky", "w", "-padx", tk::Obj::list({0, 6})});
    }
  }
  std::string user = p + ".user";
  tk.call({"labelframe", user, "-text", "User-Defined Token Classes", "-font", "sub_header_label_font", "-padx", 4,
           "-pady", 0});
  tk.call({"pack", user, "-fill", "x"});
  check_box(tk, user + ".whole", "Use Edited Definition", window_.bind_setting("user_defined"), 1, 0, rule);
  tk.call({"pack", user + ".whole", "-anchor", "w"});
  tk.call({"frame", user + ".box", "-height", 50});
  tk.call({"pack", "propagate", user + ".box", 0});
  // A Tk text widget has no -textvariable, so the class cannot be bound like the other settings.
  // It is inserted here, and apply() reads it back by this widget's path. The width of 1 is just a
  // minimum; packing stretches the widget to its frame.
  tk.call({"text", user + ".box.text", "-font", "entry_label_font", "-background", "white", "-wrap", "char",
           "-height", 2, "-width", 1, "-undo", 1});
  tk.call({user + ".box.text", "insert", "1.0", window_.settings().get("user_defined_class")});
  tk.call({"pack", user + ".box.text", "-fill", "both", "-expand", 1});
  tk.call({"pack", user + ".box", "-fill", "x", "-pady", tk::Obj::list({0, 4})});
  token_states();
}

// Changes which boxes can be clicked, not what they hold, so earlier choices reappear when a box
// is unchecked. With Letter checked and the user-defined class off, ".g0.whole" stays usable and
// ".g0.s0" to ".g0.s3" are disabled; with the user-defined class on, the four whole boxes are
// disabled too.
void GlobalSettingsDialog::token_states() {
  tk::Tk& tk = window_.tk();
  const Settings& s = window_.settings();
  const bool user = s.flag("user_defined");
  for (std::size_t g = 0; g < class_groups().size(); ++g) {
    const ClassGroup& group = class_groups()[g];
    std::string frame = panel(3) + ".g" + std::to_string(g);
    // Checked, a whole category makes its members' boxes meaningless; the user-defined
    // class replaces all four groups.
    const bool members_off = user || s.flag(group.whole.key);
    tk.call({frame + ".whole", "configure", "-state", user ? "disabled" : "normal"});
    for (std::size_t m = 0; m < group.members.size(); ++m)
      tk.call({frame + ".s" + std::to_string(m), "configure", "-state", members_off ? "disabled" : "normal"});
  }
}

void GlobalSettingsDialog::build_colour_panel(const std::string& p) {
  tk::Tk& tk = window_.tk();
  for (std::size_t i = 0; i < colour_rows().size(); ++i) {
    const ColourRow& row = colour_rows()[i];
    std::string n = std::to_string(i);
    int r = static_cast<int>(i);
    text_label(tk, p + ".label" + n, row.label);
    tk.call({"frame", p + ".swatch" + n, "-width", 50, "-height", 22, "-relief", "sunken", "-borderwidth", 2});
    tk.call({"button", p + ".edit" + n, "-text", "Edit", "-font", "normal_button_label_font", "-background",
             kButtonColour, "-activebackground", kButtonActiveColour, "-relief", "ridge", "-borderwidth", 2, "-padx",
             0, "-pady", 0, "-highlightthickness", 0, "-command", tk::Obj::list({kCommand, "colour", n})});
    tk::Obj pady = tk::Obj::list({i == 0 ? 12 : 6, 6});
    tk.call({"grid", p + ".label" + n, "-row", r, "-column", 0, "-sticky", "w", "-padx", tk::Obj::list({4, 16}),
             "-pady", pady});
    tk.call({"grid", p + ".swatch" + n, "-row", r, "-column", 1, "-pady", pady});
    // A text button measures -width in characters, so a frame of 50 by 22 pixels gives it the
    // exact size.
    tk.call({"grid", sized(tk, p + ".edit" + n, 50, 22), "-row", r, "-column", 2, "-padx", 10, "-pady", pady});
    show_swatch(i);
  }
}

bool GlobalSettingsDialog::colour_known(const std::string& colour) {
  // winfo rgb raises a Tcl error for a colour it cannot parse, and try_call() turns that into a
  // result to test. The dialog's path is part of the query, so the answer is also false once the
  // window is gone.
  return !colour.empty() && window_.tk().try_call({"winfo", "rgb", kGlobalSettingsDialog, colour}).ok();
}

// Paints from the stored setting, so a new colour must be stored before this is called, as
// edit_colour() does.
void GlobalSettingsDialog::show_swatch(std::size_t row) {
  const std::string& colour = window_.settings().get(colour_rows()[row].key);
  std::string swatch = panel(4) + ".swatch" + std::to_string(row);
  // A colour the toolkit cannot show (from a settings file) leaves the swatch blank.
  std::string shown = colour_known(colour) ? colour : window_.tk().call({panel(4), "cget", "-background"});
  window_.tk().call({swatch, "configure", "-background", shown});
}

void GlobalSettingsDialog::edit_colour(std::size_t row) {
  if (row >= colour_rows().size()) return;
  const ColourRow& r = colour_rows()[row];
  Settings& s = window_.settings();
  // A copy, because a default may replace it as the chooser's start colour without changing the
  // setting.
  std::string current = s.get(r.key);
  // The chooser refuses a start colour it cannot parse; start such a colour from its default.
  if (!colour_known(current)) current = default_settings().get(r.key);
  std::optional<std::string> chosen = window_.dialogs().choose_colour(r.title, current, kGlobalSettingsDialog);
  // The grab and the focus are claimed again once the chooser returns. The dialog may have been
  // closed in the meantime, hence the test.
  if (is_open()) {
    (void)window_.tk().try_call({"grab", "set", kGlobalSettingsDialog});
    window_.tk().call({"focus", kGlobalSettingsDialog});
  }
  // No choice leaves the setting alone. If the dialog has gone, colour_known() is false as well,
  // so show_swatch() is not reached with its widget missing.
  if (!chosen || !colour_known(*chosen)) return;
  s.set(r.key, *chosen);
  // Repaints with the new colour straight away, before Apply; cancel() repeats the reset after
  // putting the old value back.
  window_.initialize({r.reset});
  show_swatch(row);
}

void GlobalSettingsDialog::build_font_panel(const std::string& p) {
  tk::Tk& tk = window_.tk();
  // Every family the system offers, in byte order, once each.
  std::vector<std::string> families = tk.call_list({"font", "families"});
  // unique() drops equal neighbours only, so the names have to be sorted before it.
  std::sort(families.begin(), families.end());
  families.erase(std::unique(families.begin(), families.end()), families.end());
  static const std::array<const char*, 3> headings = {"Font settings for file data", "Font settings for results data",
                                                      "Font settings for entry data"};
  // The three sample entries share this one variable: text typed into one appears in the others,
  // each in its own font.
  std::string sample_var = window_.bind_setting("font_stext");
  for (std::size_t b = 0; b < user_fonts().size(); ++b) {
    const std::string prefix(user_fonts()[b].prefix);
    const std::string block = p + ".b" + std::to_string(b);
    // Carries the block number back to show_sample(), so a change in one block redraws that
    // block's sample alone.
    const tk::Obj refresh = tk::Obj::list({kCommand, "font", static_cast<long>(b)});
    tk.call({"frame", block});
    tk.call({"pack", block, "-fill", "x", "-pady", tk::Obj::list({b == 0 ? 4 : 10, 0})});
    tk.call({"label", block + ".heading", "-text", headings[b], "-font", "header_label_font"});
    tk.call({"grid", block + ".heading", "-row", 0, "-column", 0, "-columnspan", 7, "-sticky", "w"});

    auto option_menu = [&](const std::string& path, const std::string& var, const std::vector<std::string>& values,
                           int width, std::size_t per_column) {
      tk.call({"menubutton", path, "-textvariable", var, "-menu", path + ".menu", "-indicatoron", 1, "-relief",
               "raised", "-borderwidth", 1, "-font", "option_menu_label_font", "-width", width, "-anchor", "w",
               "-highlightthickness", 0, "-padx", 4, "-pady", 2});
      tk.call({"menu", path + ".menu", "-tearoff", 0, "-font", "option_menu_label_font"});
      // A new menu column starts at each multiple of per_column except 0, which keeps long lists
      // from running off the screen. With 30 families to a column, items 30 and 60 start new ones;
      // with sizes 1 to 32 and 16 to a column, the second begins at size 17.
      for (std::size_t i = 0; i < values.size(); ++i)
        tk.call({path + ".menu", "add", "radiobutton", "-label", values[i], "-variable", var, "-value", values[i],
                 "-command", refresh, "-columnbreak", i > 0 && i % per_column == 0 ? 1 : 0});
    };
    text_label(tk, block + ".name_label", "Name");
    option_menu(block + ".name", window_.bind_setting(prefix + "family"), families, 20, 30);
    text_label(tk, block + ".size_label", "Size");
    std::vector<std::string> sizes;
    // Offers exactly the sizes of the setting's own range, so a size picked from this menu passes
    // check_font_sizes() at Apply. The size key must have a range, since the result is
    // dereferenced untested.
    const SettingRange range = *setting_range(prefix + "size");
    for (long size = range.min; size <= range.max; ++size) sizes.push_back(std::to_string(size));
    option_menu(block + ".size", window_.bind_setting(prefix + "size"), sizes, 3, 16);
    check_box(tk, block + ".bold", "Bold", window_.bind_setting(prefix + "weight"), "bold", "normal", refresh);
    check_box(tk, block + ".slant", "Slant", window_.bind_setting(prefix + "slant"), "italic", "roman", refresh);
    check_box(tk, block + ".underline", "Underline", window_.bind_setting(prefix + "underline"), 1, 0, refresh);
    int column = 0;
    for (const char* w : {".name_label", ".name", ".size_label", ".size", ".bold", ".slant", ".underline"}) {
      tk.call({"grid", block + w, "-row", 1, "-column", column, "-sticky", "w", "-padx", tk::Obj::list({0, 6}),
               "-pady", 3});
      ++column;
    }
    text_label(tk, block + ".sample_label", "Sample");
    fixed_entry(tk, block + ".sample", 400, sample_var, "left");
    tk.call({"grid", block + ".sample_label", "-row", 2, "-column", 0, "-sticky", "w"});
    tk.call({"grid", block + ".sample", "-row", 2, "-column", 1, "-columnspan", 6, "-sticky", "w"});
    // Comes last because it configures the sample entry and its frame, which must exist by then.
    show_sample(b);
  }
}

// Redraws one block's sample from the settings, both when the panel is built and after each
// choice. A weight other than "bold" counts as normal and a slant other than "italic" as roman, so
// odd text in a settings file still gives a usable font.
void GlobalSettingsDialog::show_sample(std::size_t block) {
  if (block >= user_fonts().size()) return;
  const Settings& s = window_.settings();
  const std::string prefix(user_fonts()[block].prefix);
  const std::string sample = panel(5) + ".b" + std::to_string(block) + ".sample";
  // A size out of range (from a settings file) would make the sample unusable; number()
  // gives the default size for it until a size is chosen.
  std::string size = std::to_string(s.number(prefix + "size"));
  // A sample a little taller than the entry still shows whole: the entry's frame grows.
  window_.apply_font(sample + ".entry", s.get(prefix + "family"), size,
                     s.get(prefix + "weight") == "bold" ? "bold" : "normal",
                     s.get(prefix + "slant") == "italic" ? "italic" : "roman", s.flag(prefix + "underline"),
                     s.flag(prefix + "overstrike"));
  // Asked for after the font is set, since the height the entry wants follows from it. The frame
  // does not adjust by itself: a font needing 41 pixels makes it 41 high, while one needing 17
  // leaves it at 24.
  long height = std::atol(window_.tk().call({"winfo", "reqheight", sample + ".entry"}).c_str());
  window_.tk().call({sample, "configure", "-height", std::max(24L, height)});
}

void GlobalSettingsDialog::build_encoding_panel(const std::string& p) {
  tk::Tk& tk = window_.tk();
  text_label(tk, p + ".label", "Chosen Language Encoding");
  tk.call({"grid", p + ".label", "-row", 0, "-column", 0, "-columnspan", 2, "-sticky", "w", "-pady",
           tk::Obj::list({10, 4})});
  // The empty variable name leaves this entry unbound; show_encoding() writes its text.
  fixed_entry(tk, p + ".entry", 300, "", "left");
  // The entry is for display, so typing is blocked, but black on white keeps it as readable as an
  // active one.
  tk.call({p + ".entry.entry", "configure", "-state", "disabled", "-disabledbackground", "white",
           "-disabledforeground", "black"});
  tk.call({"grid", p + ".entry", "-row", 1, "-column", 0, "-sticky", "w"});
  tk.call({"menubutton", p + ".edit", "-text", "Edit", "-menu", p + ".edit.menu", "-font", "normal_button_label_font",
           "-background", kButtonColour, "-activebackground", kButtonActiveColour, "-relief", "ridge", "-borderwidth",
           2, "-highlightthickness", 0, "-padx", 0, "-pady", 0, "-direction", "below", "-anchor", "center"});
  tk.call({"grid", sized(tk, p + ".edit", 50, 22), "-row", 1, "-column", 1, "-sticky", "w", "-padx", 10});

  // font_encoding_menuitems: the eleven submenus of radio items sharing one variable, so
  // every item that stores the chosen name shows as selected.
  const std::string& encoding = window_.settings().get("font_encoding");
  // Selects the stored encoding in the menus: a radio item shows as chosen when its value equals
  // this variable.
  tk.set_var(kEncodingVariable, encoding);
  const std::string menu = p + ".edit.menu";
  tk.call({"menu", menu, "-tearoff", 0, "-font", "option_menu_label_font"});
  const auto& menus = encoding_menus();
  // An item's value is the encoding name, but its callback passes the label. Several items may
  // store the same name, and the label tells which of them was clicked, so the entry can show that
  // very text.
  for (std::size_t m = 0; m < menus.size(); ++m) {
    std::string sub = menu + ".m" + std::to_string(m);
    tk.call({"menu", sub, "-tearoff", 0, "-font", "option_menu_label_font"});
    for (const EncodingItem& item : menus[m].items)
      tk.call({sub, "add", "radiobutton", "-label", item.label, "-variable", kEncodingVariable, "-value", item.name,
               "-command", tk::Obj::list({kCommand, "encoding", item.label})});
    tk.call({menu, "add", "cascade", "-label", menus[m].title, "-menu", sub});
  }
  show_encoding(encoding_label(encoding));
}

void GlobalSettingsDialog::show_encoding(const std::string& label) {
  std::string entry = panel(6) + ".entry.entry";
  tk::Tk& tk = window_.tk();
  // A disabled Tk entry ignores insert and delete, so it is enabled for the change and disabled
  // again afterwards.
  tk.call({entry, "configure", "-state", "normal"});
  tk.call({entry, "delete", 0, "end"});
  tk.call({entry, "insert", 0, label});
  tk.call({entry, "configure", "-state", "disabled"});
}

// Shows the clicked label in either case, but stores the name only if a converter provides it. An
// unavailable one is kept aside in refused_encoding_, and font_encoding stays as it was.
void GlobalSettingsDialog::encoding_chosen(const std::string& label) {
  std::string name = encoding_of_label(label);
  show_encoding(label);
  if (!check_encoding(name)) {
    // Refused at Apply; until then what is read and shown keeps the encoding in force.
    refused_encoding_ = name;
    return;
  }
  // A usable choice replaces an earlier refused one, which would otherwise still stop the next
  // Apply.
  refused_encoding_.reset();
  window_.settings().set("font_encoding", name);
  window_.initialize({"File List Path"});
}

// ---- Apply and Cancel

void GlobalSettingsDialog::refuse(const std::string& message, long category) {
  // The panel is switched first, so the values complained about are in view while the warning is
  // up. The dialog stays open for another try.
  choose_category(category);
  window_.warning(message, kGlobalSettingsDialog);
}

// The steps that store values run between the checks, so a late refusal does not undo the earlier
// ones: if a colour is refused, the new token_def is already in the settings. Cancel still
// restores it, since it is in the snapshot.
void GlobalSettingsDialog::apply() {
  if (!is_open()) return;
  tk::Tk& tk = window_.tk();
  Settings& s = window_.settings();
  window_.initialize({"File List Path"});
  // Reports the refused choice once and then drops it. The menu and the entry go back to the
  // encoding in force, so a second Apply gets past this step.
  if (refused_encoding_) {
    std::string message = check_encoding(*refused_encoding_).error();
    refused_encoding_.reset();
    tk.set_var(kEncodingVariable, s.get("font_encoding"));
    show_encoding(encoding_label(s.get("font_encoding")));
    refuse(message, 6);
    return;
  }
  // The entries are bound to the settings, so the check sees what was typed without reading the
  // widgets.
  if (Status marks = check_wildcards(s); !marks) return refuse(marks.error(), 2);
  if (Status tags = check_tag_marks(s); !tags) return refuse(tags.error(), 1);

  // "end-1c" leaves out the newline that a Tk text widget keeps after its last character.
  std::string user_class = tk.call({panel(3) + ".user.box.text", "get", "1.0", "end-1c"});
  // The class is one line of pattern text, and a line break typed for looks would become part of
  // it: "ab", a line break and "cd" are stored as "abcd".
  std::erase_if(user_class, [](char c) { return c == '\n' || c == '\r'; });
  // Has to be stored before the check, which builds the definition from the settings and not from
  // the widget.
  s.set("user_defined_class", user_class);
  Result<std::string> token_def = checked_token_def(s);
  // A refused definition leaves the one in force.
  if (!token_def) return refuse(token_def.error(), 3);
  s.set("token_def", *token_def);

  // The chooser's results were tested before being stored, so what this catches is a colour that
  // came in some other way, such as from a settings file. It needs Tk to parse the names, which is
  // why it is not among the checks in global_settings.cpp.
  for (std::size_t i = 0; i < colour_rows().size(); ++i) {
    const std::string& colour = s.get(colour_rows()[i].key);
    if (!colour_known(colour))
      return refuse("The " + std::string(colour_rows()[i].label) + " \"" + colour +
                        "\" is not a color name or #RRGGBB value!\n",
                    4);
  }
  // The last test; from here on the dialog's values are put into use and the window closes.
  if (Status sizes = check_font_sizes(s); !sizes) return refuse(sizes.error(), 5);

  window_.initialize({"Highlight Color", "Level 1 Sort Color", "Level 2 Sort Color", "Level 3 Sort Color"});
  // The named fonts take the dialog's values; every widget drawn in them follows.
  create_named_fonts(tk, s);
  close();
}

void GlobalSettingsDialog::cancel() {
  if (!is_open()) return;
  Settings& s = window_.settings();
  // Restores the copied values under the same indexes they were read from. This must precede the
  // resets below, so that they repaint with the old colours and encoding.
  for (const auto& [key, value] : snapshot_) s.values[*setting_index(key)] = value;
  refused_encoding_.reset();
  // Colour edits and encoding choices took effect at once: undo them on screen too.
  window_.initialize({"Highlight Color", "Level 1 Sort Color", "Level 2 Sort Color", "Level 3 Sort Color",
                      "File List Path"});
  // The named fonts need no undoing, because in this dialog they are changed only by a successful
  // apply().
  close();
}

void GlobalSettingsDialog::close() {
  tk::Tk& tk = window_.tk();
  (void)tk.try_call({"grab", "release", kGlobalSettingsDialog});
  // Takes the whole tree of panels with it, and is_open() is false from here on.
  tk.call({"destroy", kGlobalSettingsDialog});
  // The main window may be gone already, and then there is nothing to give the focus to.
  if (window_.exists()) {
    // Returns the focus to the widget that last had it in the main window, so typing continues
    // where it left off. An empty answer falls back to the window itself.
    std::string last = tk.call({"focus", "-lastfor", kMainWindow});
    tk.call({"focus", last.empty() ? std::string(kMainWindow) : last});
  }
}

// Works without the dialog: it asks about colours through the root window ".", where
// colour_known() needs the dialog's path. It returns one message per replaced colour, and an empty
// list when the four were usable.
std::vector<std::string> replace_unknown_colours(tk::Tk& tk, Settings& settings) {
  std::vector<std::string> messages;
  for (const ColourRow& row : colour_rows()) {
    // A copy, since set() below overwrites the value that the message still quotes.
    const std::string held = settings.get(row.key);
    if (!held.empty() && tk.try_call({"winfo", "rgb", ".", held}).ok()) continue;
    const std::string& used = default_settings().get(row.key);
    settings.set(row.key, used);
    messages.push_back("The " + std::string(row.key) + " setting \"" + held + "\" is not a color; " + used +
                       " is used instead.\n");
  }
  return messages;
}

void install_global_settings_dialog(MainWindow& window) {
  // The shared pointer captured by the lambda keeps the dialog alive after this function returns,
  // for as long as the window holds the hook. The window is thereby tied to one dialog object,
  // which rebuilds its widgets at each open().
  auto dialog = std::make_shared<GlobalSettingsDialog>(window);
  window.open_global_settings = [dialog] { dialog->open(); };
}

}  // namespace zindrel
