// The compiled form of an expression on the fast path: a tree of typed
// instructions over scalars (int, decimal, boolean, blank, text, array)
// read from numbered slots (a user function's parameters, or [acc] and
// [_]). See README.md.
#pragma once

#include <algorithm>
#include <atomic>
#include <climits>
#include <compare>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/fast_path.h"
#include "engine/parser/node.h"
#include "engine/values/decimal.h"
#include "engine/values/value.h"

namespace zelk::eval {

struct UserFunction;
class ForwardSlot;

// An unboxed value of the fast path, small enough to pass in registers: an
// int, a boolean, a blank, a decimal whose mantissa fits 63 bits (held as
// that signed mantissa and its scale), a text (a view of its bytes) or an
// array (a view of the value). A decimal result that would not fit gives up
// (the evaluator then computes it); one that fits is exactly the decimal
// the evaluator's kernels give, since their results are exact at their
// natural scale whenever they fit.
//
// A text or array views bytes or a value that outlive the run: the code's
// constants, the slots' values, or what the run made (RunArena). The
// numbers come first, so one comparison tells them from the rest.
struct Scalar {
  enum class Kind : uint8_t { Int, Decimal, Bool, Blank, Text, Array };
  // No initialisers: a call's frame of scalars is left unset until its
  // arguments are written.
  union {
    int64_t i;  // the int, the decimal's signed mantissa, or the boolean as 0 or 1
    const char* chars;
    const Value* array;
  };
  // The kind in the low byte, a decimal's scale in the next, a text's
  // length in bytes in the upper half: one word with no padding, so a
  // scalar is copied and returned as its two words, nothing to mask.
  uint64_t tag;

  Kind kind() const { return static_cast<Kind>(tag & 0xFF); }
  uint8_t scale() const { return static_cast<uint8_t>(tag >> 8); }
  uint32_t length() const { return static_cast<uint32_t>(tag >> 32); }

  static constexpr uint64_t tag_of(Kind kind, uint8_t scale = 0, uint32_t length = 0) {
    return static_cast<uint64_t>(kind) | uint64_t{scale} << 8 | uint64_t{length} << 32;
  }
  static Scalar integer(int64_t v) { return Scalar{{v}, tag_of(Kind::Int)}; }
  static Scalar decimal(int64_t mantissa, uint8_t scale) { return Scalar{{mantissa}, tag_of(Kind::Decimal, scale)}; }
  static Scalar boolean(bool v) { return Scalar{{v ? 1 : 0}, tag_of(Kind::Bool)}; }
  static Scalar blank() { return Scalar{{0}, tag_of(Kind::Blank)}; }
  // A text of at most UINT32_MAX bytes, which every text is (a value holds
  // at most kMaxValueBytes).
  static Scalar text(std::string_view t) {
    Scalar s{{0}, tag_of(Kind::Text, 0, static_cast<uint32_t>(t.size()))};
    s.chars = t.data();
    return s;
  }
  static Scalar of_array(const Value& v) {
    Scalar s{{0}, tag_of(Kind::Array)};
    s.array = &v;
    return s;
  }
  bool is_number() const { return kind() <= Kind::Decimal; }
  bool is_true() const { return kind() == Kind::Bool && i != 0; }
  std::string_view text() const { return {chars, length()}; }
};

// A decimal as a scalar when its mantissa fits 63 bits.
inline bool decimal_scalar(const values::Decimal& d, Scalar& out) {
  const values::u128 m = d.mantissa();
  if (m > values::u128(INT64_MAX)) return false;
  out = Scalar::decimal(d.is_negative() ? -int64_t(m) : int64_t(m), uint8_t(d.scale()));
  return true;
}

// The scalar of an int, boolean, blank, small decimal, text or array value
// (viewing the value, which must outlive the scalar); false for any other.
inline bool to_scalar(const Value& value, Scalar& out) {
  if (value.is_int()) {
    out = Scalar::integer(value.as_int());
    return true;
  }
  if (value.is_decimal()) return decimal_scalar(value.as_decimal(), out);
  switch (value.kind()) {
    case values::Kind::Bool: out = Scalar::boolean(value.as_bool()); return true;
    case values::Kind::Blank: out = Scalar::blank(); return true;
    case values::Kind::Text: out = Scalar::text(value.as_text()); return true;
    case values::Kind::Array: out = Scalar::of_array(value); return true;
    default: return false;
  }
}

inline values::Decimal decimal_of(const Scalar& scalar) {
  if (scalar.kind() == Scalar::Kind::Int) return values::Decimal::from_i64(scalar.i);
  return *values::Decimal::from_mantissa_scale(scalar.i, scalar.scale());
}

// The order of two numbers by value: at one scale their mantissas decide.
inline std::strong_ordering number_order(const Scalar& a, const Scalar& b) {
  if (a.scale() == b.scale()) return a.i <=> b.i;
  return decimal_of(a).cmp(decimal_of(b));
}

inline Value value_of(const Scalar& scalar) {
  // Tested in turn, numbers first: most results are numbers.
  if (scalar.kind() == Scalar::Kind::Int) return Value::integer(scalar.i);
  if (scalar.kind() == Scalar::Kind::Decimal) return Value::decimal(decimal_of(scalar));
  if (scalar.kind() == Scalar::Kind::Bool) return Value::boolean(scalar.i != 0);
  if (scalar.kind() == Scalar::Kind::Text) return Value::text(scalar.text());
  if (scalar.kind() == Scalar::Kind::Array) return *scalar.array;
  return Value::blank();
}

// What the runs on one thread make (texts a kernel writes, values a
// built-in gives), kept until the next run starts: a run's texts and
// arrays view them. The lists keep their room from run to run, so a run
// that makes a few short texts allocates nothing once warm.
class RunArena {
 public:
  // A string of the run's own, empty, to append to; it stays put.
  std::string& text() {
    if (texts_used_ == texts_.size()) [[unlikely]]
      texts_.push_back(std::make_unique<std::string>());
    std::string& text = *texts_[texts_used_++];
    text.clear();
    return text;
  }
  // The value, kept for the run; it stays put.
  const Value& keep(Value value);
  // How much is made so far: a user function's call forgets what it made
  // once it returns, so a run's recursion holds no more than its depth.
  struct Mark {
    size_t texts;
    size_t values;
  };
  // Forgets what the last run made; called as a run starts.
  void reset() {
    if (texts_used_ != 0 || values_used_ != 0) drop({0, 0});
  }
  Mark mark() const { return {texts_used_, values_used_}; }
  // Forgets what was made since the mark but the call's result, which is
  // copied to a place of its own when it is a text or an array.
  void release_since(Mark since, Scalar& result) {
    if (texts_used_ != since.texts || values_used_ != since.values) release(since, result);
  }

 private:
  void drop(Mark since);
  void release(Mark since, Scalar& result);

  std::vector<std::unique_ptr<std::string>> texts_;
  size_t texts_used_ = 0;
  std::deque<Value> values_;
  size_t values_used_ = 0;
  std::string carried_;  // a released call's text result on its way to its own place
};

// This thread's arena.
RunArena& run_arena();

// A value a run made, as a scalar (a text or array kept in the arena for
// the run); gives up (FastBailout) on a value no scalar holds.
Scalar scalar_made(Value value);

enum class FastOp : uint8_t {
  Constant,
  Slot,
  Negate,
  Add,
  Subtract,
  Multiply,
  Divide,
  FloorDivide,
  Modulo,
  Less,
  LessEqual,
  Greater,
  GreaterEqual,
  Equal,
  NotEqual,
  If,
  And,
  Or,
  Not,
  CallUser,
  At,       // an element of an array the expression reads from a variable, by its int index
  Builtin,  // a pure built-in: its kernel on unboxed operands (`builtin`), else its body boxed (`pure`)
  Cast,     // `operand::TEXT`, `::INT` or `::DECIMAL` (`cast`)
  Block,    // a do block: its bindings' values into the slots from `slot` on, in order, then its result
};

// The kernel of a built-in on its evaluated operands, `count` of them:
// false when it does not take operands of their kinds, and the built-in's
// body is to run on them boxed.
using BuiltinFn = bool (*)(const Scalar* args, size_t count, Scalar& out);

// The targets of the casts the fast path makes, and their names as the
// cast table keys them.
enum class CastTarget : uint8_t { Text, Int, Decimal };
inline constexpr std::string_view kCastTargetNames[] = {"text", "int", "decimal"};

struct FastInstr {
  FastOp op = FastOp::Constant;
  uint32_t slot = 0;
  Scalar constant = Scalar::integer(0);
  std::vector<const FastInstr*> args;  // operands in evaluation order
  const FastInstr* first = nullptr;    // args[0] and args[1], read without the vector
  const FastInstr* second = nullptr;
  // The function called. Its spec lives as long as the calling code's table
  // when the call names it directly; through a stub it is held weakly, and
  // `forward` (the stub's slot, which that table keeps) says whether it
  // still lives.
  const UserFunction* callee = nullptr;
  const ForwardSlot* forward = nullptr;
  // At: the array's elements, kept alive by the code's `held` values.
  const std::vector<Value>* elements = nullptr;
  BuiltinFn builtin = nullptr;
  PureFn pure = nullptr;
  CastTarget cast = CastTarget::Text;
};

// The most operands a built-in call on the fast path takes; a call with
// more runs through the evaluator.
inline constexpr size_t kMaxBuiltinArgs = 8;

// The kernel the fast path runs for a call of a built-in whose spec names
// this one, or null: such a call runs its pure body on boxed operands.
BuiltinFn fast_builtin(FastKernel kernel);

// operand::TEXT, ::INT or ::DECIMAL through the cast table's converters.
Scalar fast_cast(CastTarget target, const Scalar& operand);

// One compiled expression; its instructions live as long as it does.
struct FastCode {
  std::deque<FastInstr> instrs;
  // The arrays At instructions read and the texts constants view (a deque:
  // they never move).
  std::deque<Value> held;
  const FastInstr* root = nullptr;
  // The slots a run reads and writes: the parameters or the row's cells
  // first, then the names its blocks bind (at most kMaxFastSlots).
  size_t slots = 0;
  // Whether a run may make texts or arrays (it calls a built-in, a cast or
  // a user function): only then has the arena to be cleared for it.
  bool makes_values = false;
  // Whether a call of this body runs on the caller's frame of kMaxFastParams
  // slots with nothing to forget after it: it makes no texts or arrays and
  // its blocks bind no names.
  bool plain_call = false;
  // A function body's parameters (bit i: parameter i) that it reads once,
  // as the first piece of a concat or as an argument a body it calls grows
  // so: a text handed over there grows in place on the evaluator, where
  // this code would copy it whole.
  uint64_t grows = 0;
};

// How a user function's body compiles, decided at its first call.
struct FastBody {
  std::atomic<bool> ready{false};  // set once `code` is final
  std::mutex compiling;
  std::unique_ptr<const FastCode> code;  // null: the body does not compile
};

// The compiled body of a user function, compiled on first use; null when it
// does not compile (then every call runs through the evaluator).
const FastCode* fast_body(const UserFunction& function);

// A row expression over the slots named `columns` (row keys, lower case),
// reading the scalar variables of `env` as constants; null when it does not
// compile.
std::unique_ptr<const FastCode> compile_row_expression(const syntax::Node& node, const Environment& env,
                                                        std::span<const std::string_view> columns);

// Why the fast path gave up: the caller runs the evaluator instead.
struct FastBailout {};

// The user-function calls a give-up passed through on its way out of a run:
// their functions, each once, and how many calls there were since the
// thread started.
struct GivenUp {
  std::vector<const UserFunction*> functions;
  size_t calls = 0;

  void note(const UserFunction& function) {
    ++calls;
    if (std::find(functions.begin(), functions.end(), &function) == functions.end()) functions.push_back(&function);
  }
};
// This thread's.
GivenUp& given_up_calls();

// Notes in `given_up` the user-function calls a run that gave up was
// inside of, those whose bodies ran at depth `from` and deeper, and
// forgets them for the next run. A call marks its depth as it starts and
// clears the mark as it returns, so a give-up finds its way out of the run
// past no handler (one at every level would throw it again at each) and
// the calls it passed through stay marked.
void collect_given_up(size_t from, GivenUp& given_up);

// A give-up inside a user function's call, over one run on this thread
// (an entry makes one around each run; one made inside another run keeps
// that run's for its end). What the fast path's own operations cannot
// compute there (an int or a decimal past 63 bits, operands of other
// kinds, a call past the recursion limit) makes the run note the calls it
// is inside of (given_up_calls) and give a blank in place of the value;
// from then on every call returns a blank at once and arithmetic on a
// blank gives one, so the run gets back to its entry by returning rather
// than by unwinding the native frames of every level of a deep recursion,
// and the entry gives up for it. A give-up outside any call, a call of the
// run's outermost ones made while it gives up (a loop over elements stops
// there), and what a built-in or a kernel refuses are thrown to the entry.
class RunGiveUp {
 public:
  // `first_call`: the depth the run's outermost calls mark (collect_given_up).
  explicit RunGiveUp(size_t first_call);
  ~RunGiveUp();
  RunGiveUp(const RunGiveUp&) = delete;
  RunGiveUp& operator=(const RunGiveUp&) = delete;
  // Whether a call of the run gave up: the run's value stands for nothing.
  bool given_up() const;

 private:
  bool saved_giving_up_;
  size_t saved_first_call_;
  size_t saved_call_limit_;
};

// Where a run stands: the active user-function calls (for the recursion
// limit) and the lowest frame address that still leaves the evaluator's
// stack reserve on the current stack or segment (calls below it move to a
// fresh segment).
struct Context {
  size_t depth;
  uintptr_t stack_floor;
};
inline uintptr_t frame_address() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }
// The floor for runs started from here; unknown bounds count as low, as they
// do for the evaluator.
uintptr_t stack_floor_here();

// Runs compiled code over the slots (at least code.slots of them). Throws
// FastBailout, or an ExpressionError of a kernel, when it gives up. The
// code's nesting is bounded (kMaxFastNesting), so a run needs little stack
// beyond its calls. A text or array it gives may view the thread's arena:
// the caller boxes it before it resets the arena for its next run.
Scalar run_fast(const FastCode& code, Scalar* slots, const Context& context);

// The entries the evaluator and the built-ins call are declared in
// engine/runtime/fast_path.h.

}  // namespace zelk::eval
