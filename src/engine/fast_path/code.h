// The compiled form of an expression on the fast path: a tree of typed
// instructions over scalars (int, decimal, boolean) read from numbered
// slots (a user function's parameters, or [acc] and [_]). See README.md.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/fast_path.h"
#include "engine/parser/node.h"
#include "engine/values/decimal.h"
#include "engine/values/value.h"

namespace zelk::eval {

struct UserFunction;
class ForwardSlot;

// An unboxed value of the fast path, small enough to pass in registers: an
// int, a boolean, or a decimal whose mantissa fits 63 bits, held as that
// signed mantissa and its scale. A decimal result that would not fit gives
// up (the evaluator then computes it); one that fits is exactly the decimal
// the evaluator's kernels give, since their results are exact at their
// natural scale whenever they fit.
struct Scalar {
  enum class Kind : uint8_t { Int, Decimal, Bool };
  // No initialisers: a call's frame of scalars is left unset until its
  // arguments are written.
  int64_t i;  // the int, the decimal's signed mantissa, or the boolean as 0 or 1
  Kind kind;
  uint8_t scale;  // decimals only

  static Scalar integer(int64_t v) { return Scalar{v, Kind::Int, 0}; }
  static Scalar decimal(int64_t mantissa, uint8_t scale) { return Scalar{mantissa, Kind::Decimal, scale}; }
  static Scalar boolean(bool v) { return Scalar{v ? 1 : 0, Kind::Bool, 0}; }
  bool is_true() const { return kind == Kind::Bool && i != 0; }
};

// A decimal as a scalar when its mantissa fits 63 bits.
inline bool decimal_scalar(const values::Decimal& d, Scalar& out) {
  const values::u128 m = d.mantissa();
  if (m > values::u128(INT64_MAX)) return false;
  out = Scalar::decimal(d.is_negative() ? -int64_t(m) : int64_t(m), uint8_t(d.scale()));
  return true;
}

// The scalar of an int, boolean or small decimal value; false for any other.
inline bool to_scalar(const Value& value, Scalar& out) {
  if (value.is_int()) {
    out = Scalar::integer(value.as_int());
    return true;
  }
  if (value.is_decimal()) return decimal_scalar(value.as_decimal(), out);
  if (value.is(values::Kind::Bool)) {
    out = Scalar::boolean(value.as_bool());
    return true;
  }
  return false;
}

inline values::Decimal decimal_of(const Scalar& scalar) {
  if (scalar.kind == Scalar::Kind::Int) return values::Decimal::from_i64(scalar.i);
  return *values::Decimal::from_mantissa_scale(scalar.i, scalar.scale);
}

inline Value value_of(const Scalar& scalar) {
  switch (scalar.kind) {
    case Scalar::Kind::Int: return Value::integer(scalar.i);
    case Scalar::Kind::Decimal: return Value::decimal(decimal_of(scalar));
    case Scalar::Kind::Bool: return Value::boolean(scalar.i != 0);
  }
  return Value::blank();
}

enum class FastOp : uint8_t {
  Constant,
  Slot,
  Negate,
  Add,
  Subtract,
  Multiply,
  Divide,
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
  At,  // an element of an array the expression reads from a variable, by its int index
};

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
};

// One compiled expression; its instructions live as long as it does.
struct FastCode {
  std::deque<FastInstr> instrs;
  std::deque<Value> held;  // the arrays At instructions read (a deque: they never move)
  const FastInstr* root = nullptr;
  size_t slots = 0;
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
// beyond its calls.
Scalar run_fast(const FastCode& code, Scalar* slots, const Context& context);

// The entries the evaluator and the built-ins call are declared in
// engine/runtime/fast_path.h.

}  // namespace zelk::eval
