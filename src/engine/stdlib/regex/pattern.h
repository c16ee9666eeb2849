// The regex module's own code around PCRE2: compiling a pattern with the
// module's options, walking its matches by the module's iteration rules, and
// expanding a replacement template for one match. Failures are thrown with
// the module's messages: "Invalid regex pattern {}: {}" for a pattern that
// does not compile and "The regex failed to run: {}" for a search that
// fails, each ending with PCRE2's description in the module's wording.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pcre/handles.h"

namespace zelk::stdlib::regex {

// The most backtracking steps one search may take before it fails.
inline constexpr uint32_t kMatchLimit = 1'000'000;
// The most memory, in KiB, one search may hold for its backtracking frames
// before it fails (64 MiB). The step limit alone would let a search of a
// long text hold hundreds of megabytes (^(.)*$ over 300,000 characters
// needs more than this, over 200,000 less), and a pattern with many groups
// far more.
inline constexpr uint32_t kBacktrackingHeapKiB = 64 * 1024;

// A compiled pattern. Compiled in UTF mode with Unicode classes: \d, \w, \s
// and \b (and the POSIX classes) go by Unicode properties, as the text
// built-ins do, so "٣" is a digit and "é" a word character. "$" without the
// multi-line flag matches only at the very end of the text, not before a
// final line feed: a text's last line break is data like any other
// character. \C, which matches one byte inside a character, is refused,
// since every position the iteration steps to must be a character
// boundary.
class Pattern {
 public:
  // Throws "Invalid regex pattern {}: {}" (no category) when the source does
  // not compile.
  static Pattern compile(std::string_view source);

  const pcre2_code* code() const { return code_.get(); }
  // The number of capturing groups; group 0 is the whole match.
  uint32_t group_count() const { return group_count_; }
  // Appends the groups named `name` to `groups`, in number order (several
  // only where the pattern allows duplicate names); none when no group has
  // that name. Returns how many it appended.
  size_t append_groups_named(std::string_view name, std::vector<uint32_t>& groups) const;

 private:
  Pattern(pcre::Code code, uint32_t group_count) : code_(std::move(code)), group_count_(group_count) {}
  pcre::Code code_;
  uint32_t group_count_;
};

// PCRE2's description of a compile failure at byte `offset` of the pattern:
// "Parsing error at position {}: {}" for the pattern's syntax, "Error
// compiling regex: {}" for a pattern too large or complex, or memory.
std::string compile_failure(int error_code, size_t offset);
// PCRE2's description of a failed search: "Max limit for backtracking count
// exceeded", "Max stack size exceeded for backtracking", "Max limit for
// steps in one call exceeded" (the call's step budget, below) or "Error
// executing regex: {}".
std::string run_failure(int error_code);

// The steps a walk over a text of `bytes` bytes may take in all:
// kRegexCallSteps plus kRegexStepsPerTextByte a byte (../limits.h).
uint64_t step_budget(size_t bytes);

// The matches of a pattern in a text, left to right, without overlap. Each
// search finds the leftmost match (the first alternative that matches wins).
// After a match the next search starts at its end; after an empty match it
// starts one character further; an empty match that begins where the
// previous match ended is not reported. The text must outlive the walk.
//
// Besides PCRE2's limits on each search, the walk's searches share one
// budget of steps (by default step_budget of the text's length). A step is
// counted at each callout PCRE2 makes, before every item of the pattern it
// reaches (patterns are compiled with automatic callouts), together with
// the characters moved past since the previous one. Every kPollElements
// steps the callout asks the thread's work watch (values/work_poll.h), so a
// search through a long text ends inside one call once its time is up.
class Matches {
 public:
  Matches(const Pattern& pattern, std::string_view text);
  Matches(const Pattern& pattern, std::string_view text, uint64_t step_budget);

  // Moves to the next match; false when there is none. Throws "The regex
  // failed to run: {}" when a search fails or the budget runs out.
  bool next();

  // The steps the walk's searches have taken so far.
  uint64_t steps() const { return budget_.taken; }

  // What the callout counts for a walk.
  struct Budget {
    uint64_t allowed;
    uint64_t taken = 0;
    size_t position = 0;  // where the last callout saw the search
    // The steps at which the callout next asks the thread's work watch, and
    // what the watch threw: PCRE2 is C, so the callout abandons the search
    // and next() throws it once PCRE2 has returned.
    uint64_t next_poll = 0;
    std::exception_ptr stopped;
  };

  // The current match's byte range.
  size_t start() const { return start_; }
  size_t end() const { return end_; }
  std::string_view matched() const { return text_.substr(start_, end_ - start_); }
  // Group `group` of the current match; none when the group does not exist
  // or did not take part in the match.
  std::optional<std::string_view> group(uint32_t group) const;

 private:
  const Pattern& pattern_;
  std::string_view text_;
  pcre::MatchData data_;
  size_t from_ = 0;  // where the next search begins; past the end when done
  std::optional<size_t> last_end_;
  size_t start_ = 0;
  size_t end_ = 0;
  uint32_t options_ = 0;
  Budget budget_;
};

// A replacement template, read once for a pattern and expanded per match:
// "$$" is one "$"; "${name}" and "$name" (the longest run of letters,
// digits and "_") name a group, looked up first as a group name and then,
// when all ASCII digits, as a group number (0 the whole match); a group that
// does not exist or did not take part inserts nothing. Any other "$" is
// itself.
class Replacement {
 public:
  Replacement(const Pattern& pattern, std::string_view source);

  // Appends the expansion for the current match of `match`.
  void append(std::string& out, const Matches& match) const;
  // The length in bytes of that expansion.
  size_t length(const Matches& match) const;

 private:
  // A literal run of the source, then the first of its groups that took
  // part in the match (none: a reference to no group, inserting nothing).
  struct Piece {
    std::string_view literal;
    uint32_t first_group = 0;
    uint32_t group_count = 0;
  };
  void add_reference(const Pattern& pattern, std::string_view name);
  // The text a piece's reference inserts for the match: its first group
  // that took part; none when no group did.
  std::optional<std::string_view> inserted(const Piece& piece, const Matches& match) const;

  std::vector<Piece> pieces_;
  std::vector<uint32_t> groups_;
};

}  // namespace zelk::stdlib::regex
