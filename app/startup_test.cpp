/*
 * Runs the launch sequence against a real Tk and checks what reaches the state, the outcome and
 * the widgets. A test that needs user settings exports them into the harness directory first,
 * since start_settings reads them from there; build then makes the window from whatever the state
 * holds at that moment. TearDown adds one more check to each test: no Tcl error may have been
 * recorded on the way.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/gui_harness.h"
#include "app/tk.h"
#include "settings/settings_file.h"

namespace zindrel {
namespace {

class StartupTest : public ::testing::Test {
 protected:
  // The streamed front() is evaluated only when the expectation fails, that is when errors() holds
  // at least one entry.
  void TearDown() override { EXPECT_TRUE(h.tk().errors().empty()) << h.tk().errors().front(); }
  GuiHarness h;
};

TEST_F(StartupTest, WithoutUserSettingsTheDefaultsAreUsedAndNoSplashShows) {
  h.start_settings(h.dir);
  EXPECT_FALSE(h.outcome.user_settings);
  EXPECT_FALSE(h.tk().exists(kSplashWindow));
  EXPECT_EQ(h.state.settings.get("notebook_page"), "Conc");
  EXPECT_EQ(h.state.settings.get("token_def"), "\\p{L}");
  h.build();
  EXPECT_EQ(h.window.raised_page(), "Conc");
  EXPECT_EQ(h.label_text(kFileCount), "0");
}

// The file itself is valid, so only the one colour is replaced, and the message must quote the
// rejected value.
TEST_F(StartupTest, ColoursTheToolkitCannotShowGiveWayToTheDefaults) {
  Settings user = load_default_settings_record();
  user.set("highlight_color", "no such colour");
  ASSERT_TRUE(export_settings_file(h.dir + "/" + std::string(kUserSettingsFileName), user, "Conc").ok());
  h.start_settings(h.dir);
  EXPECT_EQ(h.state.settings.get("highlight_color"), "blue");
  EXPECT_NE(h.outcome.problem.find("no such colour"), std::string::npos);
  // A bad colour that slipped through would be recorded as a Tcl error while widgets are made, and
  // TearDown would fail.
  h.build();
}

TEST_F(StartupTest, UserSettingsShowTheSplashUntilTheWindowStands) {
  Settings user = load_default_settings_record();
  user.set("notebook_page", "Keyword");
  // The term is also valid Tcl: if it were ever evaluated instead of passed as data, it would end
  // the test process.
  user.set("search_term", "[exit 3]");
  // This flag pair must give \p{Lu}, which differs from the \p{L} of the defaults, so the check
  // below can tell a rebuild from a value left alone.
  user.set("Letter", "0");
  user.set("UppercaseLetter", "1");
  user.files = {h.dir + "/first.txt", h.dir + "/second.txt"};
  user.ref_files = {h.dir + "/ref.txt"};
  ASSERT_TRUE(export_settings_file(h.dir + "/" + std::string(kUserSettingsFileName), user, "Keyword").ok());

  h.start_settings(h.dir);
  EXPECT_TRUE(h.outcome.user_settings);
  ASSERT_TRUE(h.tk().exists(kSplashWindow));
  EXPECT_EQ(h.tk().call({"wm", "title", kSplashWindow}), "splash_screen");
  EXPECT_EQ(h.tk().call({"wm", "overrideredirect", kSplashWindow}), "1");
  EXPECT_EQ(h.tk().call({"image", "width", "zdl_splash"}), "300");
  EXPECT_EQ(h.tk().call({"image", "height", "zdl_splash"}), "300");
  // Token definition rebuilt from the class flags at launch.
  EXPECT_EQ(h.state.settings.get("token_def"), "\\p{Lu}");

  // Building is what removes the splash; until then it has to stay up, as asserted above.
  h.build();
  EXPECT_FALSE(h.tk().exists(kSplashWindow));
  EXPECT_EQ(h.window.raised_page(), "Keyword");
  EXPECT_EQ(h.file_list_lines(), (std::vector<std::string>{"first.txt", "second.txt"}));
  EXPECT_EQ(h.label_text(kFileCount), "2");
  EXPECT_EQ(h.state.settings.ref_files, user.ref_files);
  EXPECT_EQ(h.tk().call({h.page("Conc").entry, "get"}), "[exit 3]");
}

// With Letter off no class is selected, and an empty definition would match nothing, so \p{N} from
// the file must survive the rebuild.
TEST_F(StartupTest, FlagsThatSelectNothingKeepTheDefinitionRead) {
  Settings user = load_default_settings_record();
  user.set("Letter", "0");
  user.set("token_def", "\\p{N}");
  ASSERT_TRUE(export_settings_file(h.dir + "/" + std::string(kUserSettingsFileName), user, "Conc").ok());
  h.start_settings(h.dir);
  EXPECT_EQ(h.state.settings.get("token_def"), "\\p{N}");
}

TEST_F(StartupTest, WindowCarriesTheIconAndFontsFromTheSettings) {
  h.start_settings(h.dir);
  // Set after the settings were read, so these values reach the fonts through the state alone.
  h.state.settings.set("font_data_size", "17");
  // Tk substitutes another font for an unknown family, so this must not lead to a recorded error.
  h.state.settings.set("font_file_family", "no such family name at all");
  h.state.settings.set("font_search_weight", "bold");
  h.build();
  EXPECT_EQ(h.tk().call({"image", "width", "zdl_icon"}), "32");
  EXPECT_EQ(h.tk().call({"image", "height", "zdl_icon"}), "32");
  // A blue square corner and a white disc near the top centre.
  std::vector<std::string> corner = h.tk().call_list({"zdl_icon", "get", 1, 1});
  // The pixel comes back as red, green, blue; the size is asserted first because the next line
  // indexes up to 2.
  ASSERT_EQ(corner.size(), 3u);
  EXPECT_GT(std::stoi(corner[2]), std::stoi(corner[0]) + 60);
  EXPECT_EQ(h.tk().call_list({"zdl_icon", "get", 16, 4}), (std::vector<std::string>{"255", "255", "255"}));
  EXPECT_EQ(h.tk().call({"font", "configure", "data_font", "-size"}), "17");
  EXPECT_EQ(h.tk().call({"font", "configure", "search_font", "-weight"}), "bold");
  EXPECT_EQ(h.tk().call({"font", "configure", "header_label_font", "-weight"}), "bold");
  EXPECT_EQ(h.tk().call({"font", "configure", "checkbutton_label_font", "-size"}), "10");
  EXPECT_EQ(h.option(kFileList, "-font"), "file_font");
}

TEST_F(StartupTest, ApplyFontChangesOnlyAnExistingWidget) {
  h.start();
  h.window.apply_font(kFilesHeading, "courier", "14", "bold", "italic", true, false);
  EXPECT_EQ(h.tk().call({"font", "actual", h.option(kFilesHeading, "-font"), "-slant"}), "italic");
  EXPECT_EQ(h.tk().call({"font", "actual", h.option(kFilesHeading, "-font"), "-underline"}), "1");
  // A missing widget must be skipped without a Tcl error, which TearDown verifies.
  h.window.apply_font(".main.nothing_here", "courier", "14", "bold", "roman", false, false);
}

}  // namespace
}  // namespace zindrel
