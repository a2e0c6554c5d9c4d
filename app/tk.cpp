/*
 * Carries calls, text and callbacks between C++ and one Tcl interpreter. Outgoing words become
 * reference-counted Tcl objects holding UTF-16 and are evaluated as separate words; results are
 * converted back to UTF-8 straight away, because the next command overwrites the interpreter's
 * single result. In the other direction Tcl calls the static dispatch and trace functions with a
 * raw pointer to a heap slot owned by commands_ or links_, so a slot must stay at its address for
 * as long as Tcl knows it. Failures in call, call_list, eval and set_var are collected in errors_.
 */
#include "app/tk.h"

#include <tcl.h>
#include <tk.h>

#include <cstdio>
#include <utility>

namespace zindrel::tk {
namespace {

// The reinterpret_casts between char16_t and Tcl_UniChar below depend on this.
static_assert(sizeof(Tcl_UniChar) == sizeof(char16_t), "Tcl must hold text as UTF-16 units");

// The explicit length lets embedded NULs through. The new object has a reference count of zero, so
// the caller must take a reference or pass it to a Tcl function that does.
Tcl_Obj* new_string(std::string_view utf8) {
  std::u16string u = utf8_to_utf16(utf8);
  return Tcl_NewUnicodeObj(reinterpret_cast<const Tcl_UniChar*>(u.data()), static_cast<int>(u.size()));
}

// The buffer belongs to the object, so the text is copied out before returning. Null gives an
// empty string.
std::string string_of(Tcl_Obj* obj) {
  if (!obj) return {};
  int n = 0;
  const Tcl_UniChar* u = Tcl_GetUnicodeFromObj(obj, &n);
  return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(u), static_cast<std::size_t>(n)));
}

// Decodes one code point of UTF-8 at i; invalid or truncated sequences give U+FFFD and
// consume one byte, so every input terminates.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  // Requires i < s.size(); the callers' loops check it.
  auto b = static_cast<unsigned char>(s[i]);
  // The bounds test comes first, so a sequence cut off at the end of the text is refused without
  // reading past it.
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto bits = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
  if (b < 0x80) {
    ++i;
    return b;
  }
  // Leads 0xC0 and 0xC1 are left out because they could only spell ASCII in overlong form.
  // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
  if (b >= 0xC2 && b < 0xE0 && cont(1)) {
    char32_t c = (static_cast<char32_t>(b & 0x1F) << 6) | bits(1);
    i += 2;
    return c;
  }
  if (b >= 0xE0 && b < 0xF0 && cont(1) && cont(2)) {
    char32_t c = (static_cast<char32_t>(b & 0x0F) << 12) | (bits(1) << 6) | bits(2);
    // Refuses overlong forms and encoded surrogates, which then fall through to the replacement
    // below: ED A0 80 would be 0xD800 and gives three U+FFFD, one for each byte.
    if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) {
      i += 3;
      return c;
    }
  }
  if (b >= 0xF0 && b < 0xF5 && cont(1) && cont(2) && cont(3)) {
    char32_t c = (static_cast<char32_t>(b & 0x07) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    // Refuses overlong forms and values past the end of Unicode. F0 9F 98 80 gives 0x1F000 | 0x600
    // = 0x1F600.
    if (c >= 0x10000 && c <= 0x10FFFF) {
      i += 4;
      return c;
    }
  }
  ++i;
  return 0xFFFD;
}

// Does no checking of its own: surrogates must have been replaced by the caller. Example: 0x20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::u16string utf8_to_utf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, since units never outnumber bytes: four bytes give at most two units
  // when valid, and an invalid byte gives one.
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t c = decode_utf8(utf8, i);
    if (c >= 0x10000) {
      // Splits into a surrogate pair: 0x1F600 leaves 0xF600, whose top bits 0x3D give D83D and low
      // ten bits 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::string utf16_to_utf8(std::u16string_view u) {
  std::string out;
  out.reserve(u.size());
  for (std::size_t i = 0; i < u.size(); ++i) {
    char32_t c = u[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      // Skips the low half just used, which would otherwise be taken for a lone surrogate.
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    append_utf8(out, c);
  }
  return out;
}

// An offset beyond the end stops at the full width of the line.
long text_column(std::string_view line, std::size_t cp) {
  long column = 0;
  std::size_t i = 0;
  for (std::size_t n = 0; n < cp && i < line.size(); ++n) column += decode_utf8(line, i) >= 0x10000 ? 2 : 1;
  return column;
}

// A column inside a surrogate pair rounds up past the character: for "a" followed by an emoji,
// column 2 gives 2 code points, as column 3 does. Zero or a negative column gives 0.
std::size_t code_points_at_column(std::string_view line, long column) {
  std::size_t cp = 0;
  std::size_t i = 0;
  long at = 0;
  while (at < column && i < line.size()) {
    at += decode_utf8(line, i) >= 0x10000 ? 2 : 1;
    ++cp;
  }
  return cp;
}

std::string text_index(long line, std::string_view line_text, std::size_t cp) {
  return std::to_string(line) + "." + std::to_string(text_column(line_text, cp));
}

// ---- Obj

Obj::Obj(const char* utf8) : Obj(std::string_view(utf8)) {}
// Tcl creates objects with a count of zero; this increment makes the Obj an owner, matched by the
// decrement in the destructor.
Obj::Obj(std::string_view utf8) : obj_(new_string(utf8)) { Tcl_IncrRefCount(obj_); }
Obj::Obj(const std::string& utf8) : Obj(std::string_view(utf8)) {}
Obj::Obj(int n) : obj_(Tcl_NewLongObj(n)) { Tcl_IncrRefCount(obj_); }
Obj::Obj(long n) : obj_(Tcl_NewLongObj(n)) { Tcl_IncrRefCount(obj_); }
Obj::Obj(double d) : obj_(Tcl_NewDoubleObj(d)) { Tcl_IncrRefCount(obj_); }

Obj Obj::adopt(Tcl_Obj* obj) {
  Obj o;
  o.obj_ = obj;
  if (obj) Tcl_IncrRefCount(obj);
  return o;
}

Obj Obj::list(std::initializer_list<Obj> items) { return list(std::vector<Obj>(items)); }

Obj Obj::list(const std::vector<Obj>& items) {
  std::vector<Tcl_Obj*> objs;
  objs.reserve(items.size());
  // A Tcl list cannot hold null, so an empty Obj becomes an empty string. The list takes its own
  // references, so the items may be destroyed afterwards.
  for (const Obj& item : items) objs.push_back(item.get() ? item.get() : Tcl_NewObj());
  return adopt(Tcl_NewListObj(static_cast<int>(objs.size()), objs.data()));
}

Obj Obj::list(const std::vector<std::string>& items) {
  std::vector<Obj> objs(items.begin(), items.end());
  return list(objs);
}

Obj::Obj(const Obj& other) : obj_(other.obj_) {
  if (obj_) Tcl_IncrRefCount(obj_);
}
Obj::Obj(Obj&& other) noexcept : obj_(std::exchange(other.obj_, nullptr)) {}
// The parameter is already a copy or a moved value, so swapping is enough: the old reference is
// released when the parameter dies, and self-assignment works.
Obj& Obj::operator=(Obj other) noexcept {
  std::swap(obj_, other.obj_);
  return *this;
}
Obj::~Obj() {
  if (obj_) Tcl_DecrRefCount(obj_);
}

std::string Obj::str() const { return string_of(obj_); }

// ---- Tk

Result<std::unique_ptr<Tk>> Tk::create() {
  // Tcl expects this before any interpreter is created.
  Tcl_FindExecutable(nullptr);
  Tcl_Interp* interp = Tcl_CreateInterp();
  if (Tcl_Init(interp) != TCL_OK || Tk_Init(interp) != TCL_OK) {
    // Copied first, because the result string dies with the interpreter.
    std::string message = Tcl_GetStringResult(interp);
    Tcl_DeleteInterp(interp);
    return Error{message};
  }
  std::unique_ptr<Tk> tk(new Tk(interp));
  tk->call({"wm", "withdraw", "."});
  return tk;
}

Tk::Tk(Tcl_Interp* interp) : interp_(interp) {}

// Traces and commands are removed while the interpreter still exists, and the slots they point to
// outlive this body because members are destroyed after it. Tcl_UntraceVar2 needs the same flags,
// function and pointer that link_var passed.
Tk::~Tk() {
  for (auto& [name, link] : links_) {
    std::size_t paren = name.find('(');
    std::string part1 = name.substr(0, paren);
    // Splits "name(key)" without the closing parenthesis: "::zdl_test_link(key)" has 20 characters
    // with the parenthesis at 15, so 20 - 15 - 2 = 3 characters, "key".
    std::string part2 = paren == std::string::npos ? "" : name.substr(paren + 1, name.size() - paren - 2);
    Tcl_UntraceVar2(interp_, part1.c_str(), paren == std::string::npos ? nullptr : part2.c_str(),
                    TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &Tk::trace, link.get());
  }
  for (auto& [name, fn] : commands_) Tcl_DeleteCommand(interp_, name.c_str());
  Tcl_DeleteInterp(interp_);
}

void Tk::record_error(const std::string& what) {
  errors_.push_back(what);
  std::fprintf(stderr, "zindrel: Tcl error: %s\n", what.c_str());
}

Result<std::string> Tk::try_call(const Args& args) {
  std::vector<Tcl_Obj*> objv;
  objv.reserve(args.size());
  for (const Obj& a : args) objv.push_back(a.get() ? a.get() : Tcl_NewObj());
  // Keep a reference on each word for the duration of the call (empty Objs included).
  for (Tcl_Obj* o : objv) Tcl_IncrRefCount(o);
  // The words are not parsed again, so brackets and dollar signs stay plain text. The global flag
  // keeps the call independent of any Tcl procedure that is running.
  int code = Tcl_EvalObjv(interp_, static_cast<int>(objv.size()), objv.data(), TCL_EVAL_GLOBAL);
  for (Tcl_Obj* o : objv) Tcl_DecrRefCount(o);
  std::string result = string_of(Tcl_GetObjResult(interp_));
  if (code != TCL_OK && code != TCL_RETURN) return Error{result};
  return result;
}

std::string Tk::call(const Args& args) {
  Result<std::string> r = try_call(args);
  if (!r) {
    std::string words;
    for (const Obj& a : args) words += (words.empty() ? "" : " ") + a.str();
    record_error(r.error() + " (in: " + words + ")");
    return {};
  }
  return std::move(r).value();
}

std::vector<std::string> Tk::call_list(const Args& args) {
  Result<std::string> r = try_call(args);
  std::vector<std::string> out;
  if (!r) {
    record_error(r.error());
    return out;
  }
  // Splits the result object that try_call left in the interpreter, so no other Tcl call may come
  // in between. The extra reference keeps it alive should the split replace the result with an
  // error message.
  Tcl_Obj* list = Tcl_GetObjResult(interp_);
  Tcl_IncrRefCount(list);
  int n = 0;
  Tcl_Obj** items = nullptr;
  if (Tcl_ListObjGetElements(interp_, list, &n, &items) == TCL_OK)
    for (int i = 0; i < n; ++i) out.push_back(string_of(items[i]));
  Tcl_DecrRefCount(list);
  return out;
}

std::string Tk::eval(std::string_view script) {
  std::string s(script);
  int code = Tcl_EvalEx(interp_, s.c_str(), static_cast<int>(s.size()), TCL_EVAL_GLOBAL);
  std::string result = string_of(Tcl_GetObjResult(interp_));
  if (code != TCL_OK) {
    record_error(result + " (in script: " + s.substr(0, 80) + ")");
    return {};
  }
  return result;
}

// Word 0 is the command name and is dropped. The status is always TCL_OK, so a handler cannot
// raise a Tcl error through its return value.
int Tk::dispatch(void* data, Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) {
  auto* fn = static_cast<Command*>(data);
  std::vector<std::string> args;
  args.reserve(objc > 0 ? objc - 1 : 0);
  for (int i = 1; i < objc; ++i) args.push_back(string_of(objv[i]));
  std::string result = (*fn)(args);
  Tcl_SetObjResult(interp, new_string(result));
  return TCL_OK;
}

void Tk::command(const std::string& name, Command fn) {
  auto& slot = commands_[name];
  // Replaces the function inside the existing slot, because Tcl already holds that slot's address.
  if (slot) {
    *slot = std::move(fn);
    return;
  }
  slot = std::make_unique<Command>(std::move(fn));
  Tcl_CreateObjCommand(interp_, name.c_str(), &Tk::dispatch, slot.get(), nullptr);
}

void Tk::delete_command(const std::string& name) {
  auto it = commands_.find(name);
  if (it == commands_.end()) return;
  // Tcl must forget the pointer before erase frees the slot.
  Tcl_DeleteCommand(interp_, name.c_str());
  commands_.erase(it);
}

// With a null second part Tcl itself resolves "name(key)". Write traces fire here too, so a linked
// handler runs before this returns.
void Tk::set_var(const std::string& name, const Obj& value) {
  Tcl_Obj* n = new_string(name);
  Tcl_IncrRefCount(n);
  if (!Tcl_ObjSetVar2(interp_, n, nullptr, value.get() ? value.get() : Tcl_NewObj(),
                      TCL_GLOBAL_ONLY | TCL_LEAVE_ERR_MSG))
    record_error(Tcl_GetStringResult(interp_));
  Tcl_DecrRefCount(n);
}

// An unset variable reads as an empty string, the same as one set to "".
std::string Tk::get_var(const std::string& name) const {
  Tcl_Obj* n = new_string(name);
  Tcl_IncrRefCount(n);
  Tcl_Obj* v = Tcl_ObjGetVar2(interp_, n, nullptr, TCL_GLOBAL_ONLY);
  std::string out = string_of(v);
  Tcl_DecrRefCount(n);
  return out;
}

char* Tk::trace(void* data, Tcl_Interp* interp, const char* name1, const char* name2, int flags) {
  auto* link = static_cast<Link*>(data);
  // The variable can no longer be read once the interpreter is going away. Returning null means
  // success to Tcl.
  if (flags & TCL_INTERP_DESTROYED) return nullptr;
  Tcl_Obj* v = Tcl_GetVar2Ex(interp, name1, name2, TCL_GLOBAL_ONLY);
  if (link->handler) link->handler(string_of(v));
  return nullptr;
}

void Tk::link_var(const std::string& name, VariableHandler handler) {
  auto& slot = links_[name];
  if (slot) {
    slot->handler = std::move(handler);
    return;
  }
  slot = std::make_unique<Link>(Link{this, name, std::move(handler)});
  std::size_t paren = name.find('(');
  std::string part1 = name.substr(0, paren);
  std::string part2 = paren == std::string::npos ? "" : name.substr(paren + 1, name.size() - paren - 2);
  // A trace needs the variable to exist so that it is not lost with an unset.
  if (Tcl_GetVar2Ex(interp_, part1.c_str(), paren == std::string::npos ? nullptr : part2.c_str(), TCL_GLOBAL_ONLY) ==
      nullptr)
    Tcl_SetVar2Ex(interp_, part1.c_str(), paren == std::string::npos ? nullptr : part2.c_str(), Tcl_NewObj(),
                  TCL_GLOBAL_ONLY);
  // Installed after the variable was given its empty start value, so that first write does not
  // reach the handler.
  Tcl_TraceVar2(interp_, part1.c_str(), paren == std::string::npos ? nullptr : part2.c_str(),
                TCL_GLOBAL_ONLY | TCL_TRACE_WRITES, &Tk::trace, slot.get());
}

void Tk::update() { call({"update"}); }

void Tk::process_pending_events() {
  while (Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_ALL_EVENTS)) {
  }
}

void Tk::do_one_event() { Tcl_DoOneEvent(TCL_ALL_EVENTS); }

// A failed call returns "", which counts as not existing.
bool Tk::exists(const std::string& window) { return call({"winfo", "exists", window}) == "1"; }

}  // namespace zindrel::tk
