#include "search/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <chrono>

#include "corpus/text.h"
#include "search/search_term.h"

namespace zindrel {

namespace {

// Limits against runaway backtracking. The match limit counts backtracking steps of one
// match call; ordinary search terms need a handful per start position, so these never
// bind on normal searches of any size, while an exponential pattern reaches them within a
// fraction of a second. Over a whole run the matching budget (MatchBudget) binds too.
constexpr uint32_t kMatchLimit = 20'000'000;
constexpr uint32_t kFirstMatchLimit = 1024;
constexpr std::size_t kWindowBytes = 4096;
// Matching ended by a stop request (not one of PCRE2's codes).
constexpr int kStopped = -10'000;
constexpr uint32_t kDepthLimit = 2'000'000;          // interpreter backtracking depth
constexpr PCRE2_SIZE kHeapLimitKiB = 256 * 1024;     // interpreter frame memory
constexpr PCRE2_SIZE kJitStackStart = 64 * 1024;
constexpr PCRE2_SIZE kJitStackMax = 16 * 1024 * 1024;

constexpr uint32_t kCompileOptions = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;

const std::string kInvalidTextMessage = "The search was stopped: the text is not valid UTF-8.\n";

std::string error_text(int code) {
  PCRE2_UCHAR buffer[256];
  pcre2_get_error_message(code, buffer, sizeof buffer);
  return reinterpret_cast<const char*>(buffer);
}

// One JIT stack per thread, handed to PCRE2 at match time: a pattern may be matched on
// several threads at once, and a JIT stack must never be shared by two running matches.
pcre2_jit_stack* thread_jit_stack(void*) {
  thread_local struct Holder {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    ~Holder() { pcre2_jit_stack_free(stack); }
  } holder;
  return holder.stack;  // null falls back to PCRE2's small built-in stack
}

}  // namespace

class Pattern::Impl {
 public:
  ~Impl() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }

  std::string source;
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;  // limits only; read-only while matching
  bool jit = false;
  bool windows = false;  // start positions tried a window at a time (offset limit)
};

Pattern::Pattern(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

Result<Pattern> Pattern::compile(std::string_view pattern) {
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  // The pattern is compiled as it stands, not inside an extra group: group 0 is already
  // the whole match, and an extra group would renumber the user's back-references.
  // A pattern that asks for \G depends on where each call starts, so windows would give
  // it other matches; it is matched in one call from where the last match ended.
  const bool windows = pattern.find("\\G") == std::string_view::npos;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   kCompileOptions | (windows ? PCRE2_USE_OFFSET_LIMIT : 0), &error_code, &error_offset,
                                   nullptr);
  if (!code) {
    const bool too_large = error_code == PCRE2_ERROR_PATTERN_TOO_LARGE || error_code == PCRE2_ERROR_PATTERN_TOO_COMPLICATED ||
                           error_code == PCRE2_ERROR_PATTERN_STRING_TOO_LONG ||
                           error_code == PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP;
    return Error{std::string(too_large ? kSearchTermTooLongMessage : kInvalidRegexMessage)};
  }
  auto impl = std::make_shared<Impl>();
  impl->windows = windows;
  impl->source = std::string(pattern);
  impl->code = code;
  impl->jit = pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) == 0;
  impl->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(impl->context, kMatchLimit);
  pcre2_set_depth_limit(impl->context, kDepthLimit);
  pcre2_set_heap_limit(impl->context, kHeapLimitKiB);
  if (impl->jit) pcre2_jit_stack_assign(impl->context, thread_jit_stack, nullptr);
  return Pattern(std::move(impl));
}

const std::string& Pattern::source() const { return impl_->source; }

std::atomic<std::int64_t> MatchBudget::time_between_questions_us_{
    std::chrono::microseconds(kTimeBetweenQuestions).count()};

void MatchBudget::set_time_between_questions(std::chrono::milliseconds interval) {
  time_between_questions_us_.store(
      std::chrono::microseconds(interval.count() != 0 ? interval : kTimeBetweenQuestions).count(),
      std::memory_order_relaxed);
}

void MatchBudget::charge(std::uint64_t steps) {
  remaining_ -= std::min(steps, remaining_);
  if (control_ == nullptr || stopped_) return;
  // The clock is read after every sixteenth call and after every costly one.
  if ((++calls_ & 15) != 0 && steps <= kFirstMatchLimit) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - last_question_ < std::chrono::microseconds(time_between_questions_us_.load(std::memory_order_relaxed)))
    return;
  last_question_ = now;
  if (control_->stop_requested()) stopped_ = true;
}

Matcher::Matcher(const Pattern& pattern, std::string_view text, MatchBudget& budget)
    : pattern_(pattern.impl_), text_(text), budget_(&budget) {
  budget_->add_text(text.size());
  match_data_ = pcre2_match_data_create_from_pattern(pattern_->code, nullptr);
  match_context_ = pcre2_match_context_copy(pattern_->context);
}

Matcher::Matcher(const Pattern& pattern, std::string_view text)
    : pattern_(pattern.impl_), text_(text), own_budget_(std::make_unique<MatchBudget>()), budget_(own_budget_.get()) {
  budget_->add_text(text.size());
  match_data_ = pcre2_match_data_create_from_pattern(pattern_->code, nullptr);
  match_context_ = pcre2_match_context_copy(pattern_->context);
}

Matcher::~Matcher() {
  pcre2_match_context_free(static_cast<pcre2_match_context*>(match_context_));
  pcre2_match_data_free(static_cast<pcre2_match_data*>(match_data_));
}

int Matcher::match_within_budget(std::size_t start, uint32_t options) {
  auto* md = static_cast<pcre2_match_data*>(match_data_);
  auto* context = static_cast<pcre2_match_context*>(match_context_);
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text_.data());
  // A call is tried with a small limit first, which ordinary searches never reach; a
  // call that reaches it is tried again with eight times the limit, up to the limit of
  // one call or what the budget has left. A call is charged the limit it was given, so
  // the steps counted are never fewer than the steps done, and the calls given up on
  // cost at most a seventh more than the one that decides.
  std::uint64_t limit = kFirstMatchLimit;
  for (;;) {
    if (budget_->ends_matching()) return kStopped;
    const std::uint64_t cap = std::min<std::uint64_t>(kMatchLimit, budget_->remaining());
    if (cap == 0) return PCRE2_ERROR_MATCHLIMIT;
    limit = std::min(limit, cap);
    pcre2_set_match_limit(context, static_cast<uint32_t>(limit));
    int rc = pcre2_match(pattern_->code, subject, text_.size(), start, options | PCRE2_NO_UTF_CHECK, md, context);
    budget_->charge(limit);
    if (rc != PCRE2_ERROR_MATCHLIMIT) return rc;
    if (limit == cap) return budget_->ends_matching() ? kStopped : PCRE2_ERROR_MATCHLIMIT;
    limit *= 8;
  }
}

std::optional<Match> Matcher::next() {
  if (done_) return std::nullopt;
  auto* md = static_cast<pcre2_match_data*>(match_data_);
  const std::size_t size = text_.size();

  // The text is checked once, on the first call; every call then skips PCRE2's own check,
  // which would otherwise make a search quadratic in the text size. Our check reads eight
  // ASCII bytes at a time, several times faster than PCRE2's.
  if (!checked_) {
    if (!is_valid_utf8(text_)) {
      done_ = true;
      error_ = kInvalidTextMessage;
      return std::nullopt;
    }
    checked_ = true;
  }
  auto run = [&](std::size_t start, uint32_t options) { return match_within_budget(start, options); };
  auto fail = [&](int rc) -> std::optional<Match> {
    done_ = true;
    switch (rc) {
      case kStopped:
        break;
      case PCRE2_ERROR_MATCHLIMIT:
      case PCRE2_ERROR_DEPTHLIMIT:
      case PCRE2_ERROR_HEAPLIMIT:
      case PCRE2_ERROR_JIT_STACKLIMIT:
        error_ = std::string(kSearchTooComplexMessage);
        break;
      default:
        if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21)
          error_ = kInvalidTextMessage;
        else
          error_ = "The search was stopped: " + error_text(rc) + ".\n";
    }
    return std::nullopt;
  };
  auto accept = [&]() -> std::optional<Match> {
    PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    Match m{ov[0], ov[1]};
    if (m.end < m.begin) m.end = m.begin;  // guards against \K tricks
    if (m.end < position_) m.end = position_;
    position_ = m.end;
    last_was_empty_ = m.begin == m.end;
    return m;
  };

  if (position_ > size) {
    done_ = true;
    return std::nullopt;
  }
  if (last_was_empty_) {
    int rc = run(position_, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED);
    if (rc >= 0) return accept();
    if (rc != PCRE2_ERROR_NOMATCH) return fail(rc);
    last_was_empty_ = false;
    if (position_ >= size) {
      done_ = true;
      return std::nullopt;
    }
    // Step over one whole code point; the text is valid UTF-8 by now.
    ++position_;
    while (position_ < size && (static_cast<unsigned char>(text_[position_]) & 0xC0) == 0x80) ++position_;
  }
  // The start positions are tried a window at a time, each window one match call, so that
  // no single call runs long: between calls the budget is drawn on and Stop is asked. A
  // match found may run on past its window; the subject is always the whole text.
  auto* context = static_cast<pcre2_match_context*>(match_context_);
  for (std::size_t start = position_;;) {
    std::size_t window_end = size;
    if (pattern_->windows && size - start > kWindowBytes) {
      window_end = start + kWindowBytes;
      while (window_end < size && (static_cast<unsigned char>(text_[window_end]) & 0xC0) == 0x80) ++window_end;
    }
    // Starts before window_end only; the last window has no limit.
    if (pattern_->windows) pcre2_set_offset_limit(context, window_end < size ? window_end - 1 : PCRE2_UNSET);
    int rc = run(start, 0);
    if (rc >= 0) return accept();
    if (rc != PCRE2_ERROR_NOMATCH) return fail(rc);
    if (window_end >= size) break;
    start = window_end;
  }
  done_ = true;
  return std::nullopt;
}

}  // namespace zindrel
