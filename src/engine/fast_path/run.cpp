// Running compiled code: one switch per instruction over unboxed scalars.
// Each arithmetic rule is the evaluator's kernel for ints and decimals
// (overflow-checked ints, `values::checked` decimals); what the kernels
// would refuse, and any operand of another kind, gives up (FastBailout) so
// that the evaluator raises the error itself.
#include <algorithm>
#include <compare>
#include <iterator>
#include <cstdint>
#include <optional>

#include "engine/runtime/run_budget.h"
#include "engine/runtime/stack_growth.h"
#include "engine/fast_path/code.h"
#include "engine/fast_path/limits.h"
#include "engine/user_functions/calls.h"
#include "engine/user_functions/limits.h"
#include "engine/user_functions/user_function.h"
#include "engine/values/checked.h"
#include "engine/values/powers_of_ten.h"

namespace zelk::eval {

namespace {

using values::Decimal;
using Kind = Scalar::Kind;

[[noreturn]] void give_up() { throw FastBailout{}; }

bool both_int(const Scalar& a, const Scalar& b) { return a.kind == Kind::Int && b.kind == Kind::Int; }

// An operand of decimal arithmetic: ints are decimals of scale 0.
void numeric(const Scalar& s) {
  if (s.kind == Kind::Bool) give_up();
}

constexpr const auto& kPow10 = values::kInt64Pow10;

// The mantissa of `s` at the larger `scale`.
int64_t rescaled(const Scalar& s, uint8_t scale) {
  const unsigned up = scale - s.scale;
  int64_t r;
  if (up >= std::size(kPow10) || __builtin_mul_overflow(s.i, kPow10[up], &r)) give_up();
  return r;
}

// A sum or difference lands at the larger scale, where it is exact.
template <bool kSubtract>
Scalar add(const Scalar& a, const Scalar& b) {
  numeric(a);
  numeric(b);
  int64_t r;
  if (a.scale == b.scale) {
    const bool overflow = kSubtract ? __builtin_sub_overflow(a.i, b.i, &r) : __builtin_add_overflow(a.i, b.i, &r);
    if (overflow) give_up();
    return both_int(a, b) ? Scalar::integer(r) : Scalar::decimal(r, a.scale);
  }
  const uint8_t scale = std::max(a.scale, b.scale);
  const int64_t x = a.scale == scale ? a.i : rescaled(a, scale);
  const int64_t y = b.scale == scale ? b.i : rescaled(b, scale);
  const bool overflow = kSubtract ? __builtin_sub_overflow(x, y, &r) : __builtin_add_overflow(x, y, &r);
  if (overflow) give_up();
  return Scalar::decimal(r, scale);
}

// A product lands at the sum of the scales, up to the largest scale.
Scalar multiply(const Scalar& a, const Scalar& b) {
  numeric(a);
  numeric(b);
  int64_t r;
  if (__builtin_mul_overflow(a.i, b.i, &r)) give_up();
  if (both_int(a, b)) return Scalar::integer(r);
  const unsigned scale = unsigned(a.scale) + b.scale;
  if (scale > Decimal::kMaxScale) give_up();
  return Scalar::decimal(r, uint8_t(scale));
}

// Quotients rarely stay small: computed as the kernel does, kept when they fit.
Scalar divide(const Scalar& a, const Scalar& b) {
  numeric(a);
  numeric(b);
  const Decimal left = decimal_of(a);
  Scalar out;
  if (!decimal_scalar(values::checked::div(left, decimal_of(b)), out)) give_up();
  return out;
}

Scalar negate(const Scalar& a) {
  numeric(a);
  if (a.i == INT64_MIN) give_up();
  return Scalar{-a.i, a.kind, a.scale};
}

// Numbers compare by value.
std::strong_ordering order(const Scalar& a, const Scalar& b) {
  numeric(a);
  numeric(b);
  if (a.scale == b.scale) return a.i <=> b.i;
  const Decimal left = decimal_of(a);
  return left.cmp(decimal_of(b));
}

Scalar run(const FastInstr& instr, Scalar* slots, const Context& context);

// An operand: parameters, [_], [acc] and constants are read in place.
inline Scalar fetch(const FastInstr& instr, Scalar* slots, const Context& context) {
  if (instr.op == FastOp::Slot) return slots[instr.slot];
  if (instr.op == FastOp::Constant) return instr.constant;
  return run(instr, slots, context);
}

// A user function's call: its own slots on this stack, the evaluator's
// recursion limit counted with the calls outside the fast path, and a fresh
// stack segment when this one runs low.
Scalar call_user(const FastInstr& instr, Scalar* slots, const Context& context) {
  Scalar frame[kMaxFastParams];
  for (size_t i = 0; i < instr.args.size(); ++i) frame[i] = fetch(*instr.args[i], slots, context);
  if (context.depth >= kRecursionLimit) give_up();
  // A stop asked from another thread shows as a budget in place: the
  // evaluator, run again from the start, fails at its first node.
  if (RunBudget::current()) [[unlikely]]
    give_up();
  // The evaluator says that a stub whose function is gone cannot be called.
  if (instr.forward && instr.forward->expired()) give_up();
  const FastCode* code = fast_body(*instr.callee);
  if (!code) give_up();
  if (frame_address() > context.stack_floor) [[likely]]
    return run(*code->root, frame, Context{context.depth + 1, context.stack_floor});
  return with_enough_stack(
      [&] { return run(*code->root, frame, Context{context.depth + 1, stack_floor_here()}); });
}

Scalar compare(FastOp op, const Scalar& left, const Scalar& right) {
  const std::strong_ordering o = order(left, right);
  switch (op) {
    case FastOp::Less: return Scalar::boolean(o < 0);
    case FastOp::LessEqual: return Scalar::boolean(o <= 0);
    case FastOp::Greater: return Scalar::boolean(o > 0);
    case FastOp::GreaterEqual: return Scalar::boolean(o >= 0);
    case FastOp::Equal: return Scalar::boolean(o == 0);
    default: return Scalar::boolean(o != 0);
  }
}

Scalar run(const FastInstr& instr, Scalar* slots, const Context& context) {
  const auto operand = [&](const FastInstr* i) { return fetch(*i, slots, context); };
  switch (instr.op) {
    case FastOp::Constant: return instr.constant;
    case FastOp::Slot: return slots[instr.slot];
    case FastOp::Negate: return negate(operand(instr.first));
    case FastOp::Add: {
      const Scalar left = operand(instr.first);
      return add<false>(left, operand(instr.second));
    }
    case FastOp::Subtract: {
      const Scalar left = operand(instr.first);
      return add<true>(left, operand(instr.second));
    }
    case FastOp::Multiply: {
      const Scalar left = operand(instr.first);
      return multiply(left, operand(instr.second));
    }
    case FastOp::Divide: {
      const Scalar left = operand(instr.first);
      return divide(left, operand(instr.second));
    }
    case FastOp::Less:
    case FastOp::LessEqual:
    case FastOp::Greater:
    case FastOp::GreaterEqual:
    case FastOp::Equal:
    case FastOp::NotEqual: {
      const Scalar left = operand(instr.first);
      return compare(instr.op, left, operand(instr.second));
    }
    case FastOp::If: return operand(operand(instr.first).is_true() ? instr.second : instr.args[2]);
    case FastOp::And:
    case FastOp::Or: {
      const bool stop_at = instr.op == FastOp::Or;
      for (const FastInstr* arg : instr.args)
        if (operand(arg).is_true() == stop_at) return Scalar::boolean(stop_at);
      return Scalar::boolean(!stop_at);
    }
    case FastOp::Not: {
      const Scalar value = operand(instr.first);
      if (value.kind != Kind::Bool) give_up();
      return Scalar::boolean(value.i == 0);
    }
    case FastOp::CallUser: return call_user(instr, slots, context);
    case FastOp::At: {
      const Scalar index = operand(instr.first);
      const std::vector<Value>& elements = *instr.elements;
      if (index.kind != Kind::Int || index.i < 0 || uint64_t(index.i) >= elements.size()) give_up();
      Scalar element;
      if (!to_scalar(elements[size_t(index.i)], element)) give_up();
      return element;
    }
  }
  give_up();
}

}  // namespace

uintptr_t stack_floor_here() {
  const std::optional<size_t> left = remaining_stack();
  if (!left || *left < kStackReserveBytes) return UINTPTR_MAX;
  return frame_address() - (*left - kStackReserveBytes);
}

Scalar run_fast(const FastCode& code, Scalar* slots, const Context& context) {
  // Loops call this once an element: a stop asked meanwhile ends them.
  if (RunBudget::current()) [[unlikely]]
    give_up();
  return fetch(*code.root, slots, context);
}

}  // namespace zelk::eval
