// Matching a compiled search pattern over decoded text with PCRE2 (UTF, UCP, JIT).
// Matches are found left to right without overlap; after an empty match the next match
// may not be empty at the same position. A pattern that runs away hits PCRE2's match,
// depth, heap or JIT stack limit, or spends the run's matching budget, and ends the search
// with a message instead of hanging.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/run_control.h"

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
  // (group 0) is the hit. The error is the invalid-regular-expression message, or the
  // too-long message for a valid pattern larger than PCRE2 compiles.
  static Result<Pattern> compile(std::string_view pattern);

  const std::string& source() const;

  class Impl;

 private:
  explicit Pattern(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
  friend class Matcher;
};

// The matching work of one run (a concordance, a cluster or collocate run, a File View):
// PCRE2's limits bind one match call only, so a pattern that backtracks just under them
// at every position would take hours on a large file. A run may spend a number of steps
// in proportion to the text it searches, counted over the whole run: every text a matcher
// of the run takes adds its share, every match call draws on it, and a run that has spent
// it all ends with the too-much-backtracking message. Steps are PCRE2's match-limit
// counts. The budget also asks the run's control whether to stop, every twentieth of a
// second of matching, so Stop works inside one long file.
class MatchBudget {
 public:
  static constexpr std::uint64_t kStepsPerByte = 10'000;

  // With finish_texts, a stop that is asked for lets each text's matching go on to the
  // text's end (stopped() is set all the same): for runs that match many short texts
  // (the lines of a file) and count each one whole or not at all.
  explicit MatchBudget(RunControl* control = nullptr, bool finish_texts = false)
      : control_(control), last_question_(std::chrono::steady_clock::now()), finish_texts_(finish_texts) {}

  // A text of that many bytes is to be searched.
  void add_text(std::size_t bytes) { remaining_ += kStepsPerByte * (static_cast<std::uint64_t>(bytes) + 16); }
  std::uint64_t remaining() const { return remaining_; }
  // Takes the steps a match call was allowed from what is left.
  void charge(std::uint64_t steps);
  bool stopped() const { return stopped_; }
  // True when matching ends at the stop (not at the text's end).
  bool ends_matching() const { return stopped_ && !finish_texts_; }

  // The time between two questions about a stop; tests shorten it, so that a stop reaches
  // a short text under way (0 restores the default).
  static void set_time_between_questions(std::chrono::milliseconds interval);

 private:
  static constexpr std::chrono::milliseconds kTimeBetweenQuestions{50};
  static std::atomic<std::int64_t> time_between_questions_us_;
  RunControl* control_;
  std::chrono::steady_clock::time_point last_question_;
  std::uint64_t remaining_ = 0;
  std::uint64_t calls_ = 0;
  bool finish_texts_;
  bool stopped_ = false;
};

// Iterates the matches of a pattern over one text. The text's UTF-8 validity is checked
// once, by the first call; later calls skip the check.
class Matcher {
 public:
  // Draws on the run's budget; the budget must outlive the matcher.
  Matcher(const Pattern& pattern, std::string_view text, MatchBudget& budget);
  // A budget of this text alone, never stopped.
  Matcher(const Pattern& pattern, std::string_view text);
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // The next match, or nothing at the end of the text or after an error.
  std::optional<Match> next();
  // Set when matching stopped on an error (match limit, budget spent, invalid text); the
  // message to show.
  const std::optional<std::string>& error() const { return error_; }
  // True when matching ended because the run's control asked it to stop.
  bool stopped() const { return budget_->ends_matching(); }

 private:
  // One pcre2_match call with limits that grow until the call is decided or the budget
  // or the call limit is reached.
  int match_within_budget(std::size_t start, std::uint32_t options);

  std::shared_ptr<Pattern::Impl> pattern_;
  std::string_view text_;
  std::unique_ptr<MatchBudget> own_budget_;
  MatchBudget* budget_;
  void* match_data_ = nullptr;
  void* match_context_ = nullptr;
  std::size_t position_ = 0;
  bool last_was_empty_ = false;
  bool checked_ = false;
  bool done_ = false;
  std::optional<std::string> error_;
};

}  // namespace zindrel
