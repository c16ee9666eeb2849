// ExpressionError: the one error of the engine, its categories, the
// per-thread warning list and the capture of internal failures.
//
// Engine operations report failure by throwing an ExpressionError; it is not
// a std::exception, so a generic handler never swallows it by accident. Any
// other exception escaping a guarded entry point becomes the Internal error
// (see catch_internal).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::values {

class Value;

// A warning list keeps its first texts while they come to kKeptWarningBytes,
// each counted as its bytes (at most kCountedWarningBytes of them) and three
// more, what it takes in a JSON list besides. An answer lists no more than
// that, and a run of loads of thousands of columns, each warning once a
// column, keeps a few thousand texts, not every one.
inline constexpr std::size_t kKeptWarningBytes = std::size_t{128} << 10;
inline constexpr std::size_t kCountedWarningBytes = std::size_t{32} << 10;

// Warning texts in the order they first came, never the same text twice.
// While they come to kKeptWarningBytes they are kept; from the first that
// does not fit on, texts are only counted, once each. Whether a text came
// before is looked up by its hash, so a list of n texts costs about n
// comparisons to make, not n squared; a text left out is known by its hash
// alone.
class Warnings {
 public:
  // Adds the text unless the same text came before: kept while there is
  // room, else counted.
  void add(std::string text);
  // Adds the other list's texts after these, kept ones and left-out ones
  // alike; a left-out one stays left out.
  void add_all(Warnings other);

  // The texts kept, in the order they came.
  const std::vector<std::string>& texts() const { return texts_; }
  // The texts kept, moved out; the list is left empty.
  std::vector<std::string> take_texts();
  // Distinct texts that came after the room ran out.
  std::size_t left_out() const { return left_out_; }
  std::size_t size() const { return texts_.size() + left_out_; }
  bool empty() const { return size() == 0; }

  // Earlier texts looked at by adds on the calling thread so far (an
  // entry of the same hash, in the table's probe order): about one an add.
  static uint64_t comparisons();

 private:
  // An entry of the hash table: a text's hash and where it is kept
  // (kLeftOut when it was counted, not kept).
  struct Slot {
    uint64_t hash = 0;
    uint32_t kept = kEmpty;
  };
  static constexpr uint32_t kEmpty = UINT32_MAX;
  static constexpr uint32_t kLeftOut = UINT32_MAX - 1;

  // Whether a text of this hash came before; `text` is compared with a
  // kept one of the same hash, a left-out one is taken as the same.
  bool seen(uint64_t hash, std::string_view text) const;
  void insert(uint64_t hash, uint32_t kept);
  void grow();
  void count_left_out(uint64_t hash);

  std::vector<std::string> texts_;
  std::vector<Slot> slots_;  // open addressing, a power of two, at most half full
  std::size_t entries_ = 0;
  std::size_t kept_bytes_ = 0;
  std::size_t left_out_ = 0;
  bool full_ = false;  // a text did not fit: nothing is kept from then on
};

enum class ErrorCategory : uint8_t {
  Syntax,
  Type,
  Name,
  Import,
  LoadSchema,
  Cast,
  Value,
  Index,
  Overflow,
  DivisionByZero,
  Constraint,
  RecursionLimit,
  Internal,
};

// "Syntax", "Type", ...: the category's name, also its debug text.
std::string_view category_name(ErrorCategory c);
// "SyntaxError", "TypeError", ...: the name followed by "Error".
std::string category_display(ErrorCategory c);

inline constexpr std::string_view kOverflowMessage = "The result is too large to represent.";
inline constexpr std::string_view kDivisionByZeroMessage = "Cannot divide by zero.";
inline constexpr std::string_view kInternalMessage =
    "zelk hit an internal error. This is a bug in zelk; please report it.";
// What a run or check that ran out of memory reports (a Value error): no
// bug, but a value too large for the machine.
inline constexpr std::string_view kOutOfMemoryMessage =
    "Memory ran out: a value the script makes is too large to hold.";

struct ExpressionError {
  std::string message;
  std::optional<uint64_t> position;
  std::optional<ErrorCategory> category;
  std::optional<std::string> detail;
  std::vector<std::string> trace;  // user functions being called, outermost first
  // The error value that `try` carries out of a user function. Values are
  // immutable once built, so sharing it is the same as owning a copy.
  std::shared_ptr<const Value> propagated;
  std::optional<uint64_t> first_defined;
  // The warnings a run raised before it failed with this error, set as the
  // error leaves the run.
  Warnings warnings;

  ExpressionError() = default;
  explicit ExpressionError(std::string msg, std::optional<uint64_t> pos = std::nullopt)
      : message(std::move(msg)), position(pos) {}

  static ExpressionError with_category(std::string msg, ErrorCategory cat,
                                       std::optional<uint64_t> pos = std::nullopt) {
    ExpressionError e(std::move(msg), pos);
    e.category = cat;
    return e;
  }
  // "The result is too large to represent." (Overflow).
  static ExpressionError overflow(std::optional<uint64_t> pos = std::nullopt);
  // "Cannot divide by zero." (DivisionByZero).
  static ExpressionError division_by_zero(std::optional<uint64_t> pos = std::nullopt);
  // The error that carries `value` out of a user function: its message is the
  // value's error text (empty when it has none).
  static ExpressionError propagate(const Value& value, uint64_t pos);

  // The category's display text (ValueError when none is set), ": ", the message.
  std::string headline() const;
  // Record form: ExpressionError { message: "...", position: Some(14), ... }
  std::string debug_text() const;

  // Fill the position or the category only when the raiser left them empty.
  ExpressionError& at_if_unset(std::optional<uint64_t> pos) {
    if (!position) position = pos;
    return *this;
  }
  ExpressionError& category_if_unset(ErrorCategory cat) {
    if (!category) category = cat;
    return *this;
  }
};

// Throw helpers keep call sites short: `throw_error(ErrorCategory::Value, "...")`.
[[noreturn]] void throw_error(std::string message, std::optional<uint64_t> pos = std::nullopt);
[[noreturn]] void throw_error(ErrorCategory cat, std::string message,
                              std::optional<uint64_t> pos = std::nullopt);

// The text of a caught internal failure: the exception's own text, or
// "unknown panic" when it carries none.
std::string panic_message(std::exception_ptr failure);

// Runs `op`; an ExpressionError passes through unchanged, memory running out
// (std::bad_alloc, or a list or text asked to pass its largest size) becomes
// the Value error kOutOfMemoryMessage, and any other exception the Internal
// error with the failure's text as detail.
template <class F>
auto catch_internal(F&& op) -> decltype(op());

ExpressionError internal_error(std::exception_ptr failure);

template <class F>
auto catch_internal(F&& op) -> decltype(op()) {
  try {
    return op();
  } catch (ExpressionError&) {
    throw;
  } catch (...) {
    throw internal_error(std::current_exception());
  }
}

// Per-thread warnings (a Warnings list): appended in first-seen order,
// never twice the same text, counted rather than kept once the list is full.
void warn(std::string text);
// The calling thread's warnings.
const Warnings& current_warnings();
// Empties the list and returns what it held.
Warnings take_warnings();
void clear_warnings();
// Puts `warnings` in place of the calling thread's list, which it returns.
Warnings exchange_warnings(Warnings warnings);

// Takes the calling thread's warnings away on construction, leaving the
// list empty, and puts them back on destruction, so a run nested inside
// another on the same thread does not lose the outer run's warnings.
class WarningScope {
 public:
  WarningScope();
  ~WarningScope();
  WarningScope(const WarningScope&) = delete;
  WarningScope& operator=(const WarningScope&) = delete;

 private:
  Warnings saved_;
};

}  // namespace zelk::values
