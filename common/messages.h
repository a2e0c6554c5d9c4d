// The one way the program tells the user something or asks a question. The window shows
// a modal box titled "Message"; zindrel-cli writes to standard error; tests record.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace zindrel {

enum class MessageIcon { warning, info, question };

class Messages {
 public:
  virtual ~Messages() = default;
  // Shows the text and waits for an answer. Returns "ok" for warning and info boxes,
  // "yes" or "no" for a question.
  virtual std::string show(MessageIcon icon, std::string_view text) = 0;

  void warning(std::string_view text) { show(MessageIcon::warning, text); }
  void info(std::string_view text) { show(MessageIcon::info, text); }
  bool ask(std::string_view text) { return show(MessageIcon::question, text) == "yes"; }
};

// Keeps every message in order; answers questions with a fixed reply. For tests.
class RecordingMessages : public Messages {
 public:
  struct Entry {
    MessageIcon icon;
    std::string text;
  };
  std::string show(MessageIcon icon, std::string_view text) override {
    entries.push_back({icon, std::string(text)});
    return icon == MessageIcon::question ? question_reply : "ok";
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.text);
    return out;
  }
  std::vector<Entry> entries;
  std::string question_reply = "yes";
};

}  // namespace zindrel
