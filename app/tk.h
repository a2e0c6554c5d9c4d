// The one layer between Zindrel and the Tcl/Tk C library. It owns the interpreter, turns
// UTF-8 text into Tcl objects and back, calls Tcl commands with object lists (so data is
// never parsed as script), registers C++ callbacks as Tcl commands and links Tcl
// variables to C++ handlers through write traces.
//
// Strings cross the boundary as UTF-16 (Tcl_NewUnicodeObj / Tcl_GetUnicodeFromObj):
// this Tcl has TCL_UTF_MAX 3, so raw UTF-8 with a NUL or a character outside the Basic
// Multilingual Plane would be cut short or mangled. Text widget indices count UTF-16
// units for the same reason; the index helpers below convert code-point offsets.
#pragma once
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct Tcl_Interp;
struct Tcl_Obj;

namespace zindrel::tk {

// An owned reference to a Tcl object.
class Obj {
 public:
  Obj() = default;
  Obj(const char* utf8);
  Obj(std::string_view utf8);
  Obj(const std::string& utf8);
  Obj(int n);
  Obj(long n);
  Obj(double d);
  // Takes a new reference to an existing object (nullptr gives an empty Obj).
  static Obj adopt(Tcl_Obj* obj);
  // A Tcl list of the items.
  static Obj list(std::initializer_list<Obj> items);
  static Obj list(const std::vector<Obj>& items);
  static Obj list(const std::vector<std::string>& items);

  Obj(const Obj& other);
  Obj(Obj&& other) noexcept;
  Obj& operator=(Obj other) noexcept;
  ~Obj();

  Tcl_Obj* get() const { return obj_; }
  bool empty() const { return obj_ == nullptr; }
  // The value as UTF-8 (NULs and supplementary characters intact).
  std::string str() const;

 private:
  Tcl_Obj* obj_ = nullptr;
};

using Args = std::vector<Obj>;

// UTF-8 <-> UTF-16 as Tcl holds text. Invalid UTF-8 bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// Text widget column (UTF-16 units) of the code-point offset cp in line text, and back.
long text_column(std::string_view line, std::size_t cp);
std::size_t code_points_at_column(std::string_view line, long column);
// "line.column" for a 1-based line and a code-point offset into that line's text.
std::string text_index(long line, std::string_view line_text, std::size_t cp);

class Tk {
 public:
  using Command = std::function<std::string(const std::vector<std::string>& args)>;
  using VariableHandler = std::function<void(const std::string& value)>;

  // Creates the interpreter and loads Tk (needs DISPLAY). The root window is withdrawn.
  static Result<std::unique_ptr<Tk>> create();
  ~Tk();
  Tk(const Tk&) = delete;
  Tk& operator=(const Tk&) = delete;

  Tcl_Interp* interp() const { return interp_; }

  // Calls one command: each element of args is one word, passed as data. Errors are
  // recorded (see errors()) and printed to standard error; the result is then "".
  std::string call(const Args& args);
  Result<std::string> try_call(const Args& args);
  // The result as a list of strings.
  std::vector<std::string> call_list(const Args& args);
  // Evaluates a fixed script written in this program. Never pass data through here.
  std::string eval(std::string_view script);

  // Registers a C++ function as a Tcl command; registering a name again replaces it.
  // Its arguments arrive without the command name.
  void command(const std::string& name, Command fn);
  // Removes a command registered with command(). Never from inside that command itself.
  void delete_command(const std::string& name);

  // Sets a global Tcl variable (array elements as "name(key)").
  void set_var(const std::string& name, const Obj& value);
  std::string get_var(const std::string& name) const;
  // Calls handler with the new value whenever Tcl code (a widget, a script) writes the
  // variable. Linking a name again replaces the handler; the trace is installed once.
  void link_var(const std::string& name, VariableHandler handler);

  // Processes every pending event and idle callback (like the "update" command).
  void update();
  // Processes pending events without idle callbacks, then returns.
  void process_pending_events();
  // Waits for and handles one event.
  void do_one_event();

  bool exists(const std::string& window);

  // Every command error recorded since the last clear; tests assert that it stays empty.
  const std::vector<std::string>& errors() const { return errors_; }
  void clear_errors() { errors_.clear(); }

 private:
  explicit Tk(Tcl_Interp* interp);
  static int dispatch(void* data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);
  static char* trace(void* data, Tcl_Interp* interp, const char* name1, const char* name2, int flags);
  void record_error(const std::string& what);

  Tcl_Interp* interp_;
  std::map<std::string, std::unique_ptr<Command>> commands_;
  struct Link {
    Tk* owner;
    std::string name;
    VariableHandler handler;
  };
  std::map<std::string, std::unique_ptr<Link>> links_;
  std::vector<std::string> errors_;
};

}  // namespace zindrel::tk
