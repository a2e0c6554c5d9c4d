/*
 * Makes one Tk interpreter for the process, starting a display server first if there is none, and
 * drives a main window on it the way a user would. Actions are sent as Tk commands and generated
 * events, each followed by a full update so that its effects are there when the call returns. The
 * reading methods ask the widgets themselves, not the program's state. The destructor clears the
 * shared interpreter for the next harness.
 */
#include "app/gui_harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "app/tk.h"

extern char** environ;

namespace zindrel {
namespace {

pid_t xvfb_pid = 0;

void stop_xvfb() {
  if (xvfb_pid > 0) {
    ::kill(xvfb_pid, SIGTERM);
    ::waitpid(xvfb_pid, nullptr, 0);
    xvfb_pid = 0;
  }
}

// Without a display the harness starts its own Xvfb on a free display number.
void ensure_display() {
  const char* display = std::getenv("DISPLAY");
  if (display && *display) return;
  // The first number tried depends on the process id, so test processes running side by side
  // mostly start at different ones: pid 1234 gives 150 + 34 = 184. Numbers whose lock file or
  // socket exists are passed over.
  for (int n = 150 + ::getpid() % 200; n < 400; ++n) {
    std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    if (std::filesystem::exists(lock) || std::filesystem::exists(socket)) continue;
    std::string name = ":" + std::to_string(n);
    std::vector<std::string> argv_s = {"Xvfb", name, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    // argv only points into argv_s, which has to stay alive and unchanged until the spawn.
    for (std::string& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return;
    // Waits at most 100 times 50 ms, five seconds, for the server's socket to appear.
    for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // waitpid gives 0 while the child still runs. The socket alone would not prove that, since
    // another server may have taken the same number in between.
    if (::waitpid(pid, nullptr, WNOHANG) == 0 && std::filesystem::exists(socket)) {
      xvfb_pid = pid;
      // Registered while test_tk's static is still being made, so at exit it runs after the
      // interpreter's destructor and the display outlives Tk.
      std::atexit(stop_xvfb);
      ::setenv("DISPLAY", name.c_str(), 1);
      return;
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
}

}  // namespace

tk::Tk& test_tk() {
  // Made once and kept to the end of the process. If creation throws, the static stays unset and
  // the next call tries again.
  static std::unique_ptr<tk::Tk> tk = [] {
    ensure_display();
    Result<std::unique_ptr<tk::Tk>> created = tk::Tk::create();
    if (!created) throw std::runtime_error("cannot start Tk: " + created.error());
    return std::move(created).value();
  }();
  return *tk;
}

std::string make_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zindrel_gui_XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so tmpl then holds the real path.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void write_file(const std::string& path, std::string_view bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {
// Every harness starts with the program's own tool tabs, whatever an earlier test registered.
tk::Tk& tk_with_builtin_pages() {
  register_builtin_tool_pages();
  return test_tk();
}
}  // namespace

// window is declared before tk_ and so is initialised first; that is why it takes the interpreter
// from the function and not from tk_. Exit is counted instead of ending the test process, and
// errors left by an earlier test are dropped.
GuiHarness::GuiHarness() : window(tk_with_builtin_pages(), state, dialogs), tk_(test_tk()) {
  window.exit_program = [this] { ++exit_calls; };
  dir = make_temp_dir();
  tk_.clear_errors();
}

// The window is destroyed while the MainWindow object still exists. The error_code form of
// remove_all keeps a failed removal from throwing out of the destructor.
GuiHarness::~GuiHarness() {
  if (tk_.exists(kMainWindow)) tk_.call({"destroy", kMainWindow});
  destroy_splash(tk_);
  delete_named_fonts(tk_);
  tk_.update();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void GuiHarness::start_settings(const std::string& directory) { outcome = startup_settings(tk_, state, directory); }

void GuiHarness::build() {
  window.create_main_window();
  destroy_splash(tk_);
  update();
}

void GuiHarness::start() {
  std::string empty = dir + "/start";
  std::filesystem::create_directories(empty);
  start_settings(empty);
  build();
}

// Builds only when the old window is gone and state.rebuild asks for a new one, as after
// restore_main_window.
void GuiHarness::rebuild() {
  update();
  if (!window.exists() && state.rebuild) build();
}

void GuiHarness::update() { tk_.update(); }

void GuiHarness::menu(const std::string& label) {
  std::string last = tk_.call({kFileMenu, "index", "end"});
  for (long i = 0; i <= std::atol(last.c_str()); ++i) {
    // Separators have no -label, and asking one for it would be a Tcl error.
    if (tk_.call({kFileMenu, "type", i}) != "command") continue;
    if (tk_.call({kFileMenu, "entrycget", i, "-label"}) == label) {
      tk_.call({kFileMenu, "invoke", i});
      update();
      // The search ends here because the command may have destroyed the menu.
      return;
    }
  }
  throw std::runtime_error("no File menu entry " + label);
}

void GuiHarness::invoke(const std::string& button) {
  tk_.call({button, "invoke"});
  update();
}

void GuiHarness::set_entry(const std::string& entry, const std::string& text) {
  tk_.call({entry, "delete", 0, "end"});
  tk_.call({entry, "insert", 0, text});
  update();
}

void GuiHarness::key(const std::string& widget, const std::string& keysym) {
  // Keys reach only a mapped window that has the focus, and focus -force takes effect
  // after a full update.
  tk_.call({"focus", "-force", widget});
  update();
  // "Control-f" is the modifier, then the key.
  std::size_t dash = keysym.rfind('-');
  // In "Control-f" the dash is at index 7, so the modifiers are "Control-", the key is "f" and the
  // press event is Control-KeyPress-f. A string that ends in a dash is taken whole as the key.
  std::string modifiers = dash == std::string::npos || dash + 1 == keysym.size() ? "" : keysym.substr(0, dash + 1);
  std::string key = modifiers.empty() ? keysym : keysym.substr(dash + 1);
  tk_.call({"event", "generate", widget, "<" + modifiers + "KeyPress-" + key + ">"});
  tk_.call({"event", "generate", widget, "<" + modifiers + "KeyRelease-" + key + ">"});
  update();
}

void GuiHarness::click_file_line(long line, const std::string& modifier) {
  // bbox gives x, y, width and height, or nothing for a line out of view. This method does not
  // scroll; the click lands 2 pixels in, at half the line's height.
  std::vector<std::string> box = tk_.call_list({kFileList, "bbox", std::to_string(line) + ".0"});
  if (box.size() < 4) throw std::runtime_error("line not visible");
  long x = std::atol(box[0].c_str()) + 2;
  long y = std::atol(box[1].c_str()) + std::atol(box[3].c_str()) / 2;
  tk::Args press = {"event", "generate", kFileList, "<ButtonRelease-1>", "-x", x, "-y", y};
  if (modifier == "Control") press[3] = "<Control-ButtonRelease-1>";
  if (modifier == "Shift") press[3] = "<Shift-ButtonRelease-1>";
  tk_.call(press);
  update();
}

void GuiHarness::click_text_line(const std::string& text, long line, const std::string& modifier, long column) {
  // Scrolls first, and updates, so that bbox measures the text where it now stands.
  tk_.call({text, "see", std::to_string(line) + "." + std::to_string(column)});
  update();
  std::vector<std::string> box = tk_.call_list({text, "bbox", std::to_string(line) + "." + std::to_string(column)});
  if (box.size() < 4) throw std::runtime_error("line not visible");
  long x = std::atol(box[0].c_str()) + 1;
  long y = std::atol(box[1].c_str()) + std::atol(box[3].c_str()) / 2;
  std::string event = modifier.empty() ? "<ButtonRelease-1>" : "<" + modifier + "-ButtonRelease-1>";
  // The pointer must be over the text for its tag bindings to see the release.
  tk_.call({"event", "generate", text, "<Motion>", "-x", x, "-y", y});
  tk_.call({"event", "generate", text, "<ButtonPress-1>", "-x", x, "-y", y});
  tk_.call({"event", "generate", text, event, "-x", x, "-y", y});
  update();
}

std::string GuiHarness::add_file(const std::string& name, std::string_view text) {
  std::string path = dir + "/" + name;
  write_file(path, text);
  state.settings.files.push_back(path);
  window.show_files_list();
  return path;
}

void GuiHarness::search(const std::string& page, const std::string& term) {
  window.raise_page(page);
  set_entry(this->page(page).entry, term);
  invoke(this->page(page).start);
}

std::vector<std::string> GuiHarness::text_lines(const std::string& text_widget) {
  std::string all = text_content(text_widget);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (!all.empty()) {
    std::size_t nl = all.find('\n', start);
    // With no newline left, nl - start is larger than the rest and substr stops at the end. "a\n"
    // gives "a" and then an empty last line.
    lines.push_back(all.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::vector<std::string> GuiHarness::tagged(const std::string& text_widget, const std::string& tag) {
  std::vector<std::string> out;
  std::vector<std::string> ranges = tk_.call_list({text_widget, "tag", "ranges", tag});
  // Tk lists the ranges flat, start then end, so they are read in pairs.
  for (std::size_t i = 0; i + 1 < ranges.size(); i += 2)
    out.push_back(tk_.call({text_widget, "get", ranges[i], ranges[i + 1]}));
  return out;
}

void GuiHarness::screenshot(const std::string& window, const std::string& png) {
  update();
  std::string id = tk_.call({"winfo", "id", window});
  std::string command = "import -window " + id + " " + png;
  if (std::system(command.c_str()) != 0) throw std::runtime_error("import failed");
}

std::string GuiHarness::label_text(const std::string& widget) { return tk_.call({widget, "cget", "-text"}); }

std::string GuiHarness::option(const std::string& widget, const std::string& name) {
  return tk_.call({widget, "cget", name});
}

std::string GuiHarness::text_content(const std::string& text_widget) {
  // end-1c leaves out the newline that a Tk text widget keeps after its last character.
  return tk_.call({text_widget, "get", "1.0", "end-1c"});
}

std::vector<std::string> GuiHarness::file_list_lines() {
  std::string all = text_content(kFileList);
  std::vector<std::string> lines;
  // Without this an empty widget would be reported as one empty line.
  if (all.empty()) return lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t nl = all.find('\n', start);
    lines.push_back(all.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string GuiHarness::page_of_tab(const std::string& page_name) { return page(page_name).page; }

bool GuiHarness::busy(const std::string& widget) { return tk_.call({"tk", "busy", "status", widget}) == "1"; }

}  // namespace zindrel
