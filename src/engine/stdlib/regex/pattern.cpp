// Compiling, match iteration and replacement expansion over PCRE2.
//
// Every PCRE2 object of the module takes its memory through operator new,
// like the rest of the engine, so that allocation counts include PCRE2's
// own (the compiled code, the match data and the backtracking frames).
#include "engine/stdlib/regex/pattern.h"

#include <fmt/format.h>

#include <algorithm>
#include <new>

#include "engine/error/error.h"
#include "engine/stdlib/limits.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::regex {

using values::ExpressionError;
namespace unicode = values::unicode;

namespace {

void* allocate(size_t size, void*) { return ::operator new(size, std::nothrow); }
void release(void* block, void*) { ::operator delete(block); }

// The budget of the walk whose search runs on this thread; set before each
// search, since the callout reaches it through the shared match context.
thread_local Matches::Budget* current_budget = nullptr;

// The callout before each item of a pattern: one step, and one more for each
// character the search has moved past since the previous callout (a repeat
// that runs over many characters is one item). A negative answer abandons
// the search with that code.
int count_step(pcre2_callout_block* block, void*) {
  Matches::Budget& budget = *current_budget;
  const size_t at = block->current_position;
  const uint64_t steps = 1 + (at > budget.position ? at - budget.position : 0);
  budget.position = at;
  if (steps > budget.allowed - budget.taken) {
    budget.taken = budget.allowed;
    return PCRE2_ERROR_CALLOUT;
  }
  budget.taken += steps;
  if (budget.taken >= budget.next_poll) [[unlikely]] {
    budget.next_poll = budget.taken + values::kPollElements;
    try {
      values::poll_work();
    } catch (...) {
      budget.stopped = std::current_exception();
      return PCRE2_ERROR_CALLOUT;
    }
  }
  return 0;
}

struct Contexts {
  pcre2_general_context* general;
  pcre2_compile_context* compile;
  pcre2_match_context* match;
};

// Built once and only read afterwards, so every thread may share them.
const Contexts& contexts() {
  static const Contexts shared = [] {
    Contexts c{};
    c.general = pcre2_general_context_create(allocate, release, nullptr);
    c.compile = pcre2_compile_context_create(c.general);
    c.match = pcre2_match_context_create(c.general);
    if (c.match) {
      pcre2_set_match_limit(c.match, kMatchLimit);
      pcre2_set_heap_limit(c.match, kBacktrackingHeapKiB);
      pcre2_set_callout(c.match, count_step, nullptr);
    }
    return c;
  }();
  return shared;
}

// Automatic callouts let a walk count its steps (count_step).
constexpr uint32_t kCompileOptions =
    PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C | PCRE2_AUTO_CALLOUT;

std::string message_of(int error_code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(error_code, buffer, sizeof buffer);
  if (length < 0) return fmt::format("error {}", error_code);
  return std::string(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
}

// Compile failures that say nothing about the pattern's syntax: its size or
// complexity, memory, and PCRE2's internal checks.
bool outside_syntax(int error_code) {
  switch (error_code) {
    case PCRE2_ERROR_PATTERN_TOO_LARGE:
    case PCRE2_ERROR_HEAP_FAILED:
    case PCRE2_ERROR_PARENTHESES_STACK_CHECK:
    case PCRE2_ERROR_PATTERN_TOO_COMPLICATED:
    case PCRE2_ERROR_PATTERN_STRING_TOO_LONG:
    case PCRE2_ERROR_INTERNAL_UNEXPECTED_REPEAT:
    case PCRE2_ERROR_INTERNAL_CODE_OVERFLOW:
    case PCRE2_ERROR_INTERNAL_STUDY_ERROR:
    case PCRE2_ERROR_INTERNAL_OVERRAN_WORKSPACE:
    case PCRE2_ERROR_INTERNAL_MISSING_SUBPATTERN:
    case PCRE2_ERROR_INTERNAL_UNKNOWN_NEWLINE:
    case PCRE2_ERROR_INTERNAL_PARSED_OVERFLOW:
    case PCRE2_ERROR_INTERNAL_BAD_CODE_LOOKBEHINDS:
    case PCRE2_ERROR_INTERNAL_BAD_CODE_AUTO_POSSESS:
    case PCRE2_ERROR_INTERNAL_BAD_CODE:
    case PCRE2_ERROR_INTERNAL_BAD_CODE_IN_SKIP:
      return true;
    default:
      return false;
  }
}

// A name character of a "$name" reference: a letter or digit of any
// script, or "_".
bool name_char(const unicode::Decoded& c) {
  return c.valid &&
         (c.code_point == '_' || unicode::is_alphabetic(c.code_point) || unicode::is_decimal_digit(c.code_point));
}

// The group number written by `name` when it is all ASCII digits; a number
// too large for any group reads as the largest.
std::optional<uint32_t> group_number(std::string_view name) {
  uint64_t number = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(c - '0'), UINT32_MAX);
  }
  return static_cast<uint32_t>(number);
}

}  // namespace

Pattern Pattern::compile(std::string_view source) {
  const Contexts& shared = contexts();
  int error_code = 0;
  PCRE2_SIZE offset = 0;
  pcre::Code code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source.data()), source.size(), kCompileOptions,
                                &error_code, &offset, shared.compile));
  if (!code) {
    if (!shared.compile) error_code = PCRE2_ERROR_HEAP_FAILED;
    throw ExpressionError(
        fmt::format("Invalid regex pattern {}: {}", values::debug_quoted(source), compile_failure(error_code, offset)));
  }
  uint32_t group_count = 0;
  pcre2_pattern_info(code.get(), PCRE2_INFO_CAPTURECOUNT, &group_count);
  return Pattern(std::move(code), group_count);
}

size_t Pattern::append_groups_named(std::string_view name, std::vector<uint32_t>& groups) const {
  // The look-up reads the name up to its first NUL; no group name holds one.
  if (name.find('\0') != std::string_view::npos) return 0;
  const std::string terminated(name);
  PCRE2_SPTR first = nullptr;
  PCRE2_SPTR last = nullptr;
  const int entry_size =
      pcre2_substring_nametable_scan(code_.get(), reinterpret_cast<PCRE2_SPTR>(terminated.c_str()), &first, &last);
  if (entry_size <= 0) return 0;
  // Each entry begins with its group number, two bytes, high byte first.
  size_t count = 0;
  for (PCRE2_SPTR entry = first; entry <= last; entry += entry_size, ++count)
    groups.push_back(static_cast<uint32_t>(entry[0]) << 8 | entry[1]);
  return count;
}

std::string compile_failure(int error_code, size_t offset) {
  if (outside_syntax(error_code)) return "Error compiling regex: " + message_of(error_code);
  return fmt::format("Parsing error at position {}: {}", offset, message_of(error_code));
}

std::string run_failure(int error_code) {
  switch (error_code) {
    case PCRE2_ERROR_MATCHLIMIT:
      return "Max limit for backtracking count exceeded";
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
      return "Max stack size exceeded for backtracking";
    case PCRE2_ERROR_CALLOUT:
      return "Max limit for steps in one call exceeded";
    default:
      return "Error executing regex: " + message_of(error_code);
  }
}

uint64_t step_budget(size_t bytes) {
  // A text's length is far below 2^64 / 100, so the product cannot wrap.
  return kRegexCallSteps + kRegexStepsPerTextByte * uint64_t{bytes};
}

Matches::Matches(const Pattern& pattern, std::string_view text) : Matches(pattern, text, step_budget(text.size())) {}

Matches::Matches(const Pattern& pattern, std::string_view text, uint64_t step_budget)
    : pattern_(pattern),
      text_(text),
      data_(pcre2_match_data_create_from_pattern(pattern.code(), contexts().general)),
      budget_{step_budget, 0, 0, 0, nullptr} {}

bool Matches::next() {
  while (from_ <= text_.size()) {
    if (!data_ || !contexts().match)
      throw ExpressionError("The regex failed to run: " + run_failure(PCRE2_ERROR_NOMEMORY));
    budget_.position = from_;
    current_budget = &budget_;
    const int found = pcre2_match(pattern_.code(), reinterpret_cast<PCRE2_SPTR>(text_.data()), text_.size(), from_,
                                  options_, data_.get(), contexts().match);
    // The first search checks that the whole text is UTF-8; checking it
    // again at each later start would make a walk quadratic.
    options_ = PCRE2_NO_UTF_CHECK;
    if (budget_.stopped) std::rethrow_exception(budget_.stopped);
    if (found == PCRE2_ERROR_NOMATCH) break;
    if (found < 0) throw ExpressionError("The regex failed to run: " + run_failure(found));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
    const size_t start = ovector[0];
    const size_t end = ovector[1];
    if (start == end) {
      from_ = end < text_.size() ? end + unicode::decode(text_, end).length : text_.size() + 1;
      if (last_end_ == end) continue;
    } else {
      from_ = end;
    }
    last_end_ = end;
    start_ = start;
    end_ = end;
    return true;
  }
  from_ = text_.size() + 1;
  return false;
}

std::optional<std::string_view> Matches::group(uint32_t group) const {
  if (group > pattern_.group_count()) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
  const PCRE2_SIZE begin = ovector[2 * group];
  const PCRE2_SIZE end = ovector[2 * group + 1];
  if (begin == PCRE2_UNSET || end < begin) return std::nullopt;
  return text_.substr(begin, end - begin);
}

Replacement::Replacement(const Pattern& pattern, std::string_view source) {
  // Each "$" adds at most one piece and, but for duplicate names, one group.
  const auto dollars = static_cast<size_t>(std::count(source.begin(), source.end(), '$'));
  pieces_.reserve(dollars + 1);
  groups_.reserve(dollars);
  size_t literal = 0;  // where the literal run being read began
  size_t at = source.find('$');
  while (at != std::string_view::npos && at + 1 < source.size()) {
    const char next = source[at + 1];
    if (next == '$') {
      // The run keeps the first "$" and resumes after the second.
      pieces_.push_back(Piece{source.substr(literal, at + 1 - literal)});
      literal = at + 2;
      at = source.find('$', literal);
      continue;
    }
    size_t name_begin = at + 1;
    size_t name_end = name_begin;
    size_t resume = name_begin;
    if (next == '{') {
      const size_t close = source.find('}', at + 2);
      if (close != std::string_view::npos && close > at + 2) {
        name_begin = at + 2;
        name_end = close;
        resume = close + 1;
      }
    } else {
      while (name_end < source.size()) {
        const unicode::Decoded c = unicode::decode(source, name_end);
        if (!name_char(c)) break;
        name_end += c.length;
      }
      resume = name_end;
    }
    if (name_end == name_begin) {  // a "$" that stands for itself
      at = source.find('$', at + 1);
      continue;
    }
    pieces_.push_back(Piece{source.substr(literal, at - literal)});
    add_reference(pattern, source.substr(name_begin, name_end - name_begin));
    literal = resume;
    at = source.find('$', literal);
  }
  if (literal < source.size()) pieces_.push_back(Piece{source.substr(literal)});
}

void Replacement::add_reference(const Pattern& pattern, std::string_view name) {
  Piece& piece = pieces_.back();
  piece.first_group = static_cast<uint32_t>(groups_.size());
  size_t count = pattern.append_groups_named(name, groups_);
  const std::optional<uint32_t> number = count == 0 ? group_number(name) : std::nullopt;
  if (number && *number <= pattern.group_count()) {
    groups_.push_back(*number);
    count = 1;
  }
  piece.group_count = static_cast<uint32_t>(count);
}

std::optional<std::string_view> Replacement::inserted(const Piece& piece, const Matches& match) const {
  for (uint32_t i = 0; i < piece.group_count; ++i)
    if (const std::optional<std::string_view> text = match.group(groups_[piece.first_group + i])) return text;
  return std::nullopt;
}

size_t Replacement::length(const Matches& match) const {
  size_t total = 0;
  for (const Piece& piece : pieces_) total += piece.literal.size() + inserted(piece, match).value_or("").size();
  return total;
}

void Replacement::append(std::string& out, const Matches& match) const {
  for (const Piece& piece : pieces_) {
    out.append(piece.literal);
    if (const std::optional<std::string_view> text = inserted(piece, match)) out.append(*text);
  }
}

}  // namespace zelk::stdlib::regex
