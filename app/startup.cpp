#include "app/startup.h"

#include <cstdio>
#include <fstream>

#include "app/app_state.h"
#include "app/dialogs.h"
#include "app/images.h"
#include "app/main_window.h"
#include "app/tk.h"
#include "common/resources.h"
#include "corpus/corpus.h"
#include "corpus/tokenizer.h"
#include "settings/global_settings_dialog.h"
#include "settings/settings_file.h"

namespace zindrel {

void show_splash(tk::Tk& tk) {
  if (tk.exists(kSplashWindow)) return;
  tk.call({"image", "create", "photo", "zdl_splash", "-format", "gif", "-data", splash_gif_base64()});
  tk.call({"toplevel", kSplashWindow, "-borderwidth", 0, "-highlightthickness", 0});
  tk.call({"wm", "overrideredirect", kSplashWindow, 1});
  tk.call({"wm", "title", kSplashWindow, "splash_screen"});
  tk.call({"label", std::string(kSplashWindow) + ".image", "-image", "zdl_splash", "-borderwidth", 0});
  tk.call({"pack", std::string(kSplashWindow) + ".image"});
  long x = std::atol(tk.call({"winfo", "screenwidth", "."}).c_str()) / 2 - 150;
  long y = std::atol(tk.call({"winfo", "screenheight", "."}).c_str()) / 2 - 100;
  tk.call({"wm", "geometry", kSplashWindow, "+" + std::to_string(x) + "+" + std::to_string(y)});
  tk.update();
}

void destroy_splash(tk::Tk& tk) {
  if (!tk.exists(kSplashWindow)) return;
  tk.call({"destroy", kSplashWindow});
  tk.call({"image", "delete", "zdl_splash"});
}

StartupOutcome startup_settings(tk::Tk& tk, AppState& state, const std::string& directory) {
  StartupOutcome outcome;
  std::string user_file = directory + "/" + std::string(kUserSettingsFileName);
  bool opens = std::ifstream(user_file, std::ios::binary).is_open();
  if (opens) {
    show_splash(tk);
    Result<Settings> read = load_settings_file(user_file);
    if (read) {
      state.settings = std::move(read).value();
      outcome.user_settings = true;
    } else {
      // A user file that cannot be read leaves the program on its defaults, and says so.
      state.settings = load_default_settings_record();
      outcome.problem = read.error();
      destroy_splash(tk);
    }
  } else {
    state.settings = load_default_settings_record();
  }
  // The class flags decide the token definition at each launch. Flags that select nothing
  // would leave no words at all; the definition read from the file is kept then.
  std::string built = build_token_def(state.settings);
  if (!built.empty()) state.settings.set("token_def", built);
  else if (state.settings.get("token_def").empty()) state.settings.set("token_def", default_settings().get("token_def"));
  // A colour the toolkit cannot show gives way to the default, and the user is told once
  // the window stands.
  for (const std::string& replaced : replace_unknown_colours(tk, state.settings)) outcome.problem += replaced;
  return outcome;
}

void main_loop(tk::Tk& tk, MainWindow& window, AppState& state, const StartupOutcome& outcome) {
  bool first = true;
  for (;;) {
    window.create_main_window();
    destroy_splash(tk);
    if (first && !outcome.problem.empty()) window.warning(outcome.problem);
    first = false;
    while (window.exists()) tk.do_one_event();
    if (!state.rebuild) break;
  }
}

int run_zindrel() {
  Result<std::unique_ptr<tk::Tk>> created = tk::Tk::create();
  if (!created) {
    std::fprintf(stderr, "zindrel: %s\n", created.error().c_str());
    return 1;
  }
  tk::Tk& tk = **created;
  AppState state;
  StartupOutcome outcome = startup_settings(tk, state, ".");
  TkDialogs dialogs(tk);
  register_builtin_tool_pages();
  MainWindow window(tk, state, dialogs);
  main_loop(tk, window, state, outcome);
  return 0;
}

}  // namespace zindrel
