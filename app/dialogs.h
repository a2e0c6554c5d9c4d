// Every message box and every file, directory and colour dialog of the window goes
// through Dialogs, so that tests answer them instead of a person. TkDialogs shows the
// toolkit's dialogs; ScriptedDialogs hands out answers loaded by a test and records what
// was asked. DialogMessages is the engine's Messages on top of either.
#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/messages.h"

namespace zindrel {

namespace tk {
class Tk;
}

enum class MessageButtons { ok, yes_no };

struct FileType {
  std::string label;                  // e.g. "Text Files"
  std::vector<std::string> patterns;  // e.g. ".txt", ".TXT", "*"
};

// The file types of every open dialog, in the order they are offered.
const std::vector<FileType>& open_file_types();
// The file types of every save dialog, in the order they are offered.
const std::vector<FileType>& save_file_types();
// The type of settings files, which the import and export dialogs open on.
inline constexpr std::string_view kSettingsFileType = "Zindrel Files";

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows a modal box titled "Message" over parent; returns "ok", "yes" or "no".
  virtual std::string message(MessageIcon icon, MessageButtons buttons, std::string_view text,
                              const std::string& parent) = 0;
  // Paths chosen in the open dialog, as file-system bytes; empty when cancelled. The
  // dialog shows the files of initial_type (a label of types) first, or of the first type.
  virtual std::vector<std::string> open_files(bool multiple, std::string_view default_extension,
                                              const std::vector<FileType>& types, const std::string& parent,
                                              std::string_view initial_type = {}) = 0;
  // The path chosen in the save dialog, as file-system bytes, or nothing when cancelled.
  virtual std::optional<std::string> save_file(std::string_view initial_file, std::string_view default_extension,
                                               const std::vector<FileType>& types, const std::string& parent,
                                               std::string_view initial_type = {}) = 0;
  // The directory chosen, as file-system bytes, or nothing when cancelled.
  virtual std::optional<std::string> choose_directory(std::string_view title, const std::string& parent) = 0;
  // The colour chosen (e.g. "#ff0000"), or nothing when cancelled.
  virtual std::optional<std::string> choose_colour(std::string_view title, std::string_view initial,
                                                   const std::string& parent) = 0;
};

// The toolkit's own dialogs. Names that the dialogs return are converted to bytes with
// the file system's encoding (the one Tcl itself opens files with), so every file a user
// picks can be opened again.
class TkDialogs : public Dialogs {
 public:
  explicit TkDialogs(tk::Tk& tk) : tk_(tk) {}
  std::string message(MessageIcon icon, MessageButtons buttons, std::string_view text,
                      const std::string& parent) override;
  std::vector<std::string> open_files(bool multiple, std::string_view default_extension,
                                      const std::vector<FileType>& types, const std::string& parent,
                                      std::string_view initial_type = {}) override;
  std::optional<std::string> save_file(std::string_view initial_file, std::string_view default_extension,
                                       const std::vector<FileType>& types, const std::string& parent,
                                       std::string_view initial_type = {}) override;
  std::optional<std::string> choose_directory(std::string_view title, const std::string& parent) override;
  std::optional<std::string> choose_colour(std::string_view title, std::string_view initial,
                                           const std::string& parent) override;

 private:
  tk::Tk& tk_;
};

// Converts a name as Tcl holds it (UTF-8 here) to the file system's bytes, and back.
std::string native_path(tk::Tk& tk, std::string_view name);
std::string path_for_tcl(tk::Tk& tk, std::string_view native);

// Answers loaded by a test, in order; records every request. A request with no answer
// loaded gets the default: "ok" for OK boxes, no_reply for questions, cancel for dialogs.
class ScriptedDialogs : public Dialogs {
 public:
  struct Request {
    std::string kind;  // "message", "open", "save", "directory", "colour"
    MessageIcon icon = MessageIcon::warning;
    MessageButtons buttons = MessageButtons::ok;
    std::string text;  // message text, directory title, colour title, initial file name
    std::string default_extension;
    bool multiple = false;
    std::string parent;
    std::vector<FileType> types;
    std::string initial_type;  // open and save: the file type shown first
  };

  void answer_message(std::string reply) { message_replies.push_back(std::move(reply)); }
  void answer_open(std::vector<std::string> paths) { open_replies.push_back(std::move(paths)); }
  void answer_save(std::optional<std::string> path) { save_replies.push_back(std::move(path)); }
  void answer_directory(std::optional<std::string> dir) { directory_replies.push_back(std::move(dir)); }
  void answer_colour(std::optional<std::string> colour) { colour_replies.push_back(std::move(colour)); }

  std::string message(MessageIcon icon, MessageButtons buttons, std::string_view text,
                      const std::string& parent) override;
  std::vector<std::string> open_files(bool multiple, std::string_view default_extension,
                                      const std::vector<FileType>& types, const std::string& parent,
                                      std::string_view initial_type = {}) override;
  std::optional<std::string> save_file(std::string_view initial_file, std::string_view default_extension,
                                       const std::vector<FileType>& types, const std::string& parent,
                                       std::string_view initial_type = {}) override;
  std::optional<std::string> choose_directory(std::string_view title, const std::string& parent) override;
  std::optional<std::string> choose_colour(std::string_view title, std::string_view initial,
                                           const std::string& parent) override;

  // The texts of the message boxes shown, in order.
  std::vector<std::string> messages() const;
  void clear() { requests.clear(); }

  std::vector<Request> requests;
  std::deque<std::string> message_replies;
  std::deque<std::vector<std::string>> open_replies;
  std::deque<std::optional<std::string>> save_replies;
  std::deque<std::optional<std::string>> directory_replies;
  std::deque<std::optional<std::string>> colour_replies;
  std::string no_reply = "no";
  // Called when a message is shown (before it returns), e.g. to look at the screen.
  std::function<void(const Request&)> on_request;
};

// The engine's Messages: a warning or info box with OK, or a question with Yes and No,
// over the window that parent() names at the moment of the message.
class DialogMessages : public Messages {
 public:
  DialogMessages(Dialogs& dialogs, std::function<std::string()> parent,
                 std::function<void(const std::string&)> after = {})
      : dialogs_(dialogs), parent_(std::move(parent)), after_(std::move(after)) {}
  std::string show(MessageIcon icon, std::string_view text) override;

 private:
  Dialogs& dialogs_;
  std::function<std::string()> parent_;
  std::function<void(const std::string&)> after_;
};

}  // namespace zindrel
