// From launch to a running main window and back out: the settings read at start-up (the
// user settings file in the working directory, else the defaults carried inside the
// program), the splash window, the token definition, and the rebuild loop.
#pragma once
#include <string>

namespace zindrel {

namespace tk {
class Tk;
}
struct AppState;
class MainWindow;

inline constexpr const char* kSplashWindow = ".splash";

struct StartupOutcome {
  bool user_settings = false;  // the user settings file was found (and the splash shown)
  std::string problem;         // a message to show once the window stands, or empty
};

// Fills state.settings: from "zindrel_settings_320.zdl" in directory when that file can
// be opened (showing the splash window before reading it), else from the default
// settings; then rebuilds token_def from the token class flags.
StartupOutcome startup_settings(tk::Tk& tk, AppState& state, const std::string& directory);

void show_splash(tk::Tk& tk);
void destroy_splash(tk::Tk& tk);

// Builds the main window, drops the splash, runs the event loop until the window is
// destroyed, and builds it again while a rebuild was requested.
void main_loop(tk::Tk& tk, MainWindow& window, AppState& state, const StartupOutcome& outcome);

// The whole program; returns the exit status.
int run_zindrel();

}  // namespace zindrel
