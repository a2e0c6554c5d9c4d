// Matching a compiled search pattern over decoded text with PCRE2 (UTF, UCP, JIT).
// Matches are found left to right without overlap; after an empty match the next match
// may not be empty at the same position. A pattern that runs away hits PCRE2's match,
// depth, heap or JIT stack limit and ends the search with a message instead of hanging.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zindrel {

struct Match {
  std::size_t begin = 0;  // byte offsets into the text
  std::size_t end = 0;
};

inline constexpr std::string_view kSearchTooComplexMessage =
    "The search was stopped: the search term needs too much backtracking on this text.\n";

class Pattern {
 public:
  // Compiles the pattern in UTF and UCP mode, with JIT where available; the whole match
  // (group 0) is the hit. The error is the invalid-regular-expression message.
  static Result<Pattern> compile(std::string_view pattern);

  const std::string& source() const;

  class Impl;

 private:
  explicit Pattern(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
  friend class Matcher;
};

// Iterates the matches of a pattern over one text. The text's UTF-8 validity is checked
// once, by the first call; later calls skip the check.
class Matcher {
 public:
  Matcher(const Pattern& pattern, std::string_view text);
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The next match, or nothing at the end of the text or after an error.
  std::optional<Match> next();
  // Set when matching stopped on an error (match limit, invalid text); the message to show.
  const std::optional<std::string>& error() const { return error_; }

 private:
  std::shared_ptr<Pattern::Impl> pattern_;
  std::string_view text_;
  void* match_data_ = nullptr;
  std::size_t position_ = 0;
  bool last_was_empty_ = false;
  bool checked_ = false;
  bool done_ = false;
  std::optional<std::string> error_;
};

}  // namespace zindrel
