/*
 * Puts message boxes and file, directory and colour choosers behind one interface, with one
 * implementation that calls Tk and another that replays loaded answers. The Tk side builds an
 * argument list, adds the optional type and parent, runs the command and turns a cancelled or
 * failed dialog into an empty result. File names leave it as system-encoded bytes, while colours
 * stay as Tcl text. The scripted side records a request, calls the hook and then takes the next
 * answer from the queue of that kind. The engine's messages reach either one through a small
 * adapter that picks the buttons from the icon.
 */
#include "app/dialogs.h"

#include <tcl.h>

#include "app/tk.h"

namespace zindrel {
namespace {

const char* icon_name(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::warning: return "warning";
    case MessageIcon::info: return "info";
    case MessageIcon::question: return "question";
  }
  // Reached only by a value outside the enumerators; the box still gets an icon name that Tk
  // accepts.
  return "warning";
}

// A name as Tcl holds it, in the system encoding: the bytes Tcl's own file commands use.
std::string native_of(Tcl_Obj* obj) {
  int n = 0;
  const char* s = Tcl_GetStringFromObj(obj, &n);
  Tcl_DString ds;
  // A null encoding selects Tcl's current system encoding. The call initialises ds itself, and ds
  // has to be freed once its bytes are copied out.
  Tcl_UtfToExternalDString(nullptr, s, n, &ds);
  std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return out;
}

// Builds the nested list that -filetypes expects, one {label {patterns}} pair per type, for
// example {{HTML Files} {.html .htm}}. Lists rather than joined text keep the space in a label
// from splitting it.
tk::Obj type_list(const std::vector<FileType>& types) {
  std::vector<tk::Obj> items;
  for (const FileType& t : types) items.push_back(tk::Obj::list({t.label, tk::Obj::list(t.patterns)}));
  return tk::Obj::list(items);
}

// Shows a file dialog's files of the type labelled initial_type first. The dialog takes the
// label through a variable, which it also sets to the type the user ends on.
void add_initial_type(tk::Tk& tk, tk::Args& args, std::string_view initial_type) {
  // Without a label the option is left out altogether, so a choice remembered in the variable from
  // an earlier dialog has no effect.
  if (initial_type.empty()) return;
  static const char* kTypeVariable = "::zdl_dialog_file_type";
  tk.set_var(kTypeVariable, initial_type);
  args.push_back("-typevariable");
  args.push_back(kTypeVariable);
}

// Owns a dialog by the given window when that window exists.
void add_parent(tk::Tk& tk, tk::Args& args, const std::string& parent) {
  // Tk rejects a -parent that names no window, so a window that has gone away costs the dialog its
  // owner but does not stop it from opening.
  if (parent.empty() || !tk.exists(parent)) return;
  args.push_back("-parent");
  args.push_back(parent);
}

}  // namespace

const std::vector<FileType>& open_file_types() {
  static const std::vector<FileType> types = {
      {"Text Files", {".txt", ".text", ".TXT"}}, {"HTML Files", {".html", ".htm"}}, {"XML Files", {".xml"}},
      {"Zindrel Files", {".zdl"}},               {"All Files", {"*"}},
  };
  return types;
}

// Differs from the open list in the text type, which has no ".TXT" pattern here.
const std::vector<FileType>& save_file_types() {
  static const std::vector<FileType> types = {
      {"Text Files", {".txt", ".text"}}, {"HTML Files", {".html", ".htm"}}, {"XML Files", {".xml"}},
      {"Zindrel Files", {".zdl"}},       {"All Files", {"*"}},
  };
  return types;
}

// Needs no interpreter, because the system encoding belongs to the Tcl library as a whole.
std::string native_path(tk::Tk&, std::string_view name) {
  tk::Obj obj(name);
  return native_of(obj.get());
}

std::string path_for_tcl(tk::Tk&, std::string_view native) {
  Tcl_DString ds;
  Tcl_ExternalToUtfDString(nullptr, native.data(), static_cast<int>(native.size()), &ds);
  // Tcl_NewStringObj copies the bytes, which is why ds can be freed before the object is read.
  tk::Obj obj = tk::Obj::adopt(Tcl_NewStringObj(Tcl_DStringValue(&ds), Tcl_DStringLength(&ds)));
  Tcl_DStringFree(&ds);
  return obj.str();
}

// ---- TkDialogs

std::string TkDialogs::message(MessageIcon icon, MessageButtons buttons, std::string_view text,
                               const std::string& parent) {
  tk::Args args = {"tk_messageBox", "-title", "Message", "-icon", icon_name(icon),
                   "-type", buttons == MessageButtons::ok ? "ok" : "yesno", "-message", text};
  add_parent(tk_, args, parent);
  std::string reply = tk_.call(args);
  // An empty reply becomes "ok" or "no", so a question that got no answer is never taken as a yes.
  return reply.empty() ? (buttons == MessageButtons::ok ? "ok" : "no") : reply;
}

std::vector<std::string> TkDialogs::open_files(bool multiple, std::string_view default_extension,
                                               const std::vector<FileType>& types, const std::string& parent,
                                               std::string_view initial_type) {
  tk::Args args = {"tk_getOpenFile", "-defaultextension", default_extension, "-filetypes", type_list(types),
                   "-multiple", multiple ? 1 : 0};
  add_initial_type(tk_, args, initial_type);
  add_parent(tk_, args, parent);
  std::vector<std::string> out;
  // A dialog that fails is treated like a cancelled one: the caller gets an empty list.
  Result<std::string> r = tk_.try_call(args);
  if (!r) return out;
  Tcl_Obj* result = Tcl_GetObjResult(tk_.interp());
  // Holds the result while its elements are read. Tcl_ListObjGetElements reports an error by
  // replacing the interpreter's result, which could otherwise free this object.
  Tcl_IncrRefCount(result);
  // With -multiple the result is a Tcl list and each element is converted by itself. Without it
  // the result is one bare path that must not be split: "/tmp/my file.txt" would come apart into
  // two names.
  if (multiple) {
    int n = 0;
    Tcl_Obj** items = nullptr;
    if (Tcl_ListObjGetElements(tk_.interp(), result, &n, &items) == TCL_OK)
      for (int i = 0; i < n; ++i) out.push_back(native_of(items[i]));
  } else if (!r->empty()) {
    out.push_back(native_of(result));
  }
  Tcl_DecrRefCount(result);
  return out;
}

std::optional<std::string> TkDialogs::save_file(std::string_view initial_file, std::string_view default_extension,
                                                const std::vector<FileType>& types, const std::string& parent,
                                                std::string_view initial_type) {
  tk::Args args = {"tk_getSaveFile", "-initialfile", initial_file, "-defaultextension", default_extension,
                   "-filetypes", type_list(types)};
  add_initial_type(tk_, args, initial_type);
  add_parent(tk_, args, parent);
  Result<std::string> r = tk_.try_call(args);
  if (!r || r->empty()) return std::nullopt;
  // Reads the interpreter's result directly, so no other Tcl command may run between the dialog
  // and this line.
  return native_of(Tcl_GetObjResult(tk_.interp()));
}

std::optional<std::string> TkDialogs::choose_directory(std::string_view title, const std::string& parent) {
  tk::Args args = {"tk_chooseDirectory", "-title", title, "-mustexist", 1};
  add_parent(tk_, args, parent);
  Result<std::string> r = tk_.try_call(args);
  if (!r || r->empty()) return std::nullopt;
  return native_of(Tcl_GetObjResult(tk_.interp()));
}

std::optional<std::string> TkDialogs::choose_colour(std::string_view title, std::string_view initial,
                                                    const std::string& parent) {
  tk::Args args = {"tk_chooseColor", "-title", title};
  // With no initial colour the option is omitted and the toolkit picks its own starting colour.
  if (!initial.empty()) {
    args.push_back("-initialcolor");
    args.push_back(initial);
  }
  add_parent(tk_, args, parent);
  Result<std::string> r = tk_.try_call(args);
  if (!r || r->empty()) return std::nullopt;
  // A colour is plain text and not a file name, so it skips the conversion to system bytes.
  return std::move(r).value();
}

// ---- ScriptedDialogs

std::string ScriptedDialogs::message(MessageIcon icon, MessageButtons buttons, std::string_view text,
                                     const std::string& parent) {
  Request req{"message", icon, buttons, std::string(text), "", false, parent, {}};
  // The request is stored before the hook runs and the answer is taken after it, so the hook can
  // find the request in the record and can still load the reply. It receives the local copy, which
  // stays valid even if it clears the record.
  requests.push_back(req);
  if (on_request) on_request(req);
  if (!message_replies.empty()) {
    std::string reply = std::move(message_replies.front());
    message_replies.pop_front();
    return reply;
  }
  return buttons == MessageButtons::ok ? "ok" : no_reply;
}

std::vector<std::string> ScriptedDialogs::open_files(bool multiple, std::string_view default_extension,
                                                     const std::vector<FileType>& types, const std::string& parent,
                                                     std::string_view initial_type) {
  Request req{"open", MessageIcon::info, MessageButtons::ok, "", std::string(default_extension), multiple, parent,
              types, std::string(initial_type)};
  requests.push_back(req);
  if (on_request) on_request(req);
  if (open_replies.empty()) return {};
  std::vector<std::string> reply = std::move(open_replies.front());
  open_replies.pop_front();
  // A single-choice dialog can return only one path, so a longer loaded answer is cut to its
  // first: {"/a", "/b"} gives "/a".
  if (!multiple && reply.size() > 1) reply.resize(1);
  return reply;
}

std::optional<std::string> ScriptedDialogs::save_file(std::string_view initial_file,
                                                      std::string_view default_extension,
                                                      const std::vector<FileType>& types, const std::string& parent,
                                                      std::string_view initial_type) {
  Request req{"save", MessageIcon::info, MessageButtons::ok, std::string(initial_file),
              std::string(default_extension), false, parent, types, std::string(initial_type)};
  requests.push_back(req);
  if (on_request) on_request(req);
  // Cancel can come about in two ways: no answer is loaded, or the loaded answer is itself
  // nullopt, which uses up its place in the queue.
  if (save_replies.empty()) return std::nullopt;
  auto reply = std::move(save_replies.front());
  save_replies.pop_front();
  return reply;
}

std::optional<std::string> ScriptedDialogs::choose_directory(std::string_view title, const std::string& parent) {
  Request req{"directory", MessageIcon::info, MessageButtons::ok, std::string(title), "", false, parent, {}};
  requests.push_back(req);
  if (on_request) on_request(req);
  if (directory_replies.empty()) return std::nullopt;
  auto reply = std::move(directory_replies.front());
  directory_replies.pop_front();
  return reply;
}

std::optional<std::string> ScriptedDialogs::choose_colour(std::string_view title, std::string_view initial,
                                                          const std::string& parent) {
  // The initial colour is recorded in default_extension, since Request has no field of its own for
  // it.
  Request req{"colour", MessageIcon::info, MessageButtons::ok, std::string(title), std::string(initial), false,
              parent, {}};
  requests.push_back(req);
  if (on_request) on_request(req);
  if (colour_replies.empty()) return std::nullopt;
  auto reply = std::move(colour_replies.front());
  colour_replies.pop_front();
  return reply;
}

std::vector<std::string> ScriptedDialogs::messages() const {
  std::vector<std::string> out;
  for (const Request& r : requests)
    if (r.kind == "message") out.push_back(r.text);
  return out;
}

// ---- DialogMessages

std::string DialogMessages::show(MessageIcon icon, std::string_view text) {
  // The parent is asked for once, before the box opens, so after_ receives the same window even if
  // the current one changes meanwhile.
  std::string parent = parent_ ? parent_() : std::string();
  // Only the question icon gets Yes and No; with other icons the reply carries no choice.
  std::string reply = dialogs_.message(icon, icon == MessageIcon::question ? MessageButtons::yes_no : MessageButtons::ok,
                                       text, parent);
  if (after_) after_(parent);
  return reply;
}

}  // namespace zindrel
