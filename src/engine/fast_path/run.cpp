// Running compiled code: one switch per instruction over unboxed scalars.
// Each arithmetic rule is the evaluator's kernel for ints and decimals
// (overflow-checked ints, `values::checked` decimals); what the kernels
// would refuse, and any operand of another kind, gives up (FastBailout) so
// that the evaluator raises the error itself. Built-in calls and casts go
// to builtins.cpp; what they make is kept in the run arena, defined here.
#include <algorithm>
#include <compare>
#include <iterator>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/runtime/run_budget.h"
#include "engine/runtime/stack_growth.h"
#include "engine/fast_path/code.h"
#include "engine/fast_path/limits.h"
#include "engine/operators/number_kernels.h"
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

// The function each active user-function call of a run on this thread
// runs, by the depth its body runs at; none above the innermost call.
thread_local constinit const UserFunction* t_running[kRecursionLimit + 1] = {};

// A run's give-up inside a user function's call (see RunGiveUp): whether
// the run under way on this thread gives up, the depth of its outermost
// calls, and the depth no call may reach, which is 0 while the run gives
// up, so that a call made then stops at the test every call makes.
thread_local constinit bool t_giving_up = false;
thread_local constinit size_t t_first_call = 0;
thread_local constinit size_t t_call_limit = kRecursionLimit;

// What the fast path cannot compute. Inside a user function's call the run
// gives up there: it notes the calls it is inside of (whose marks are all
// in place) and a blank stands for the value, which the operations and
// calls pass on as the run returns to its entry; no native frame is
// unwound. Outside any call it is thrown to the entry, through the few
// frames of the run's own expression.
[[gnu::noinline]] Scalar gave_up() {
  if (!t_giving_up) {
    if (t_first_call > kRecursionLimit || !t_running[t_first_call]) give_up();
    GivenUp& given_up = given_up_calls();
    given_up.functions.clear();
    collect_given_up(t_first_call, given_up);
    t_giving_up = true;
    t_call_limit = 0;
  }
  return Scalar::blank();
}

// Operands of arithmetic that are not both numbers, as a blank is while
// the run gives up.
[[gnu::noinline]] Scalar not_numbers() { return gave_up(); }

// Numbers are the kinds 0 and 1 (Int and Decimal), and a number's tag holds
// no length: two scalars are both numbers when their tags together set no
// other bit of the kind's byte, both ints when their tags are both 0, and
// of one scale when their tags agree on the scale's byte. Arithmetic reads
// the tags whole instead of taking them apart.
constexpr uint64_t kNotNumberBits = 0xFE;
constexpr uint64_t kScaleBits = 0xFF00;

bool both_numbers(const Scalar& a, const Scalar& b) { return ((a.tag | b.tag) & kNotNumberBits) == 0; }

constexpr const auto& kPow10 = values::kInt64Pow10;

// The mantissa of `s` at the larger `scale`, into `r`; false when it does
// not fit.
bool rescaled(const Scalar& s, uint8_t scale, int64_t& r) {
  const unsigned up = scale - s.scale();
  return up < std::size(kPow10) && !__builtin_mul_overflow(s.i, kPow10[up], &r);
}

// A sum or difference lands at the larger scale, where it is exact; at one
// scale it is an int when both are, else a decimal of that scale, the two
// tags together.
template <bool kSubtract>
Scalar add(const Scalar& a, const Scalar& b) {
  if (!both_numbers(a, b)) [[unlikely]]
    return not_numbers();
  int64_t r;
  if (((a.tag ^ b.tag) & kScaleBits) == 0) {
    const bool overflow = kSubtract ? __builtin_sub_overflow(a.i, b.i, &r) : __builtin_add_overflow(a.i, b.i, &r);
    if (overflow) return gave_up();
    return Scalar{{r}, a.tag | b.tag};
  }
  const uint8_t scale = std::max(a.scale(), b.scale());
  int64_t x = a.i;
  int64_t y = b.i;
  if ((a.scale() != scale && !rescaled(a, scale, x)) || (b.scale() != scale && !rescaled(b, scale, y)))
    return gave_up();
  const bool overflow = kSubtract ? __builtin_sub_overflow(x, y, &r) : __builtin_add_overflow(x, y, &r);
  if (overflow) return gave_up();
  return Scalar::decimal(r, scale);
}

// A product lands at the sum of the scales, up to the largest scale; the
// tags' sum holds that sum in the scale's byte.
Scalar multiply(const Scalar& a, const Scalar& b) {
  if (!both_numbers(a, b)) [[unlikely]]
    return not_numbers();
  int64_t r;
  if (__builtin_mul_overflow(a.i, b.i, &r)) return gave_up();
  if ((a.tag | b.tag) == 0) return Scalar::integer(r);
  const uint64_t scales = (a.tag + b.tag) & kScaleBits;
  if (scales > uint64_t{Decimal::kMaxScale} << 8) return gave_up();
  return Scalar{{r}, scales | Scalar::tag_of(Kind::Decimal)};
}

// Quotients rarely stay small: computed as the kernel does, kept when they fit.
Scalar divide(const Scalar& a, const Scalar& b) {
  if (!both_numbers(a, b)) [[unlikely]]
    return not_numbers();
  const Decimal left = decimal_of(a);
  Scalar out;
  if (!decimal_scalar(values::checked::div(left, decimal_of(b)), out)) return gave_up();
  return out;
}

// a // b and a % b: two ints in 64 bits by the operators' own int kernels
// (a zero divisor and the most negative int // -1 raise there), other
// numbers by the decimal kernels, kept when the result fits.
template <bool kFloor>
Scalar divide_whole(const Scalar& a, const Scalar& b) {
  if (!both_numbers(a, b)) [[unlikely]]
    return not_numbers();
  if ((a.tag | b.tag) == 0) return Scalar::integer(kFloor ? ops::int_floordiv(a.i, b.i) : ops::int_modulo(a.i, b.i));
  const Decimal left = decimal_of(a);
  const Decimal result = kFloor ? values::checked::div(left, decimal_of(b)).floor() : values::checked::rem(left, decimal_of(b));
  Scalar out;
  if (!decimal_scalar(result, out)) return gave_up();
  return out;
}

Scalar negate(const Scalar& a) {
  if (!both_numbers(a, a)) [[unlikely]]
    return not_numbers();
  if (a.i == INT64_MIN) return gave_up();
  return Scalar{{-a.i}, a.tag};
}

// Texts compare by their bytes, as the value model orders them; any other
// pair but two numbers gives up, and the order given then stands for
// nothing.
[[gnu::noinline]] std::strong_ordering text_order(const Scalar& a, const Scalar& b) {
  if (a.kind() != Kind::Text || b.kind() != Kind::Text) {
    gave_up();
    return std::strong_ordering::equal;
  }
  return values::text_order(a.text(), b.text());
}

// Numbers compare by value.
std::strong_ordering order(const Scalar& a, const Scalar& b) {
  if (!both_numbers(a, b)) [[unlikely]]
    return text_order(a, b);
  if (((a.tag ^ b.tag) & kScaleBits) == 0) return a.i <=> b.i;
  return number_order(a, b);
}

Scalar run(const FastInstr& instr, Scalar* slots, const Context& context);

// An operand: parameters, [_], [acc] and constants are read in place.
inline Scalar fetch(const FastInstr& instr, Scalar* slots, const Context& context) {
  if (instr.op == FastOp::Slot) return slots[instr.slot];
  if (instr.op == FastOp::Constant) return instr.constant;
  return run(instr, slots, context);
}

// A user function's body on its frame, one call deeper: on a fresh stack
// segment when this one runs low.
[[gnu::always_inline]] inline Scalar run_body(const FastCode& code, Scalar* frame, const Context& context) {
  if (frame_address() > context.stack_floor) [[likely]]
    return run(*code.root, frame, Context{context.depth + 1, context.stack_floor});
  return with_enough_stack([&] { return run(*code.root, frame, Context{context.depth + 1, stack_floor_here()}); });
}

// The call of a body that makes texts or arrays: what it made but its
// result is forgotten once it returns.
Scalar call_making(const FastCode& code, Scalar* frame, const Context& context) {
  RunArena& arena = run_arena();
  const RunArena::Mark made = arena.mark();
  Scalar result = run_body(code, frame, context);
  arena.release_since(made, result);
  return result;
}

// The call of a body that is no plain call: one whose blocks bind names
// runs on a frame with room for them too, and what one that makes texts
// or arrays made is forgotten after it.
[[gnu::noinline]] Scalar call_unplain(const FastCode& code, Scalar* args, size_t count, const Context& context) {
  if (code.slots <= kMaxFastParams) return call_making(code, args, context);
  Scalar frame[kMaxFastSlots];
  std::copy_n(args, count, frame);
  if (code.makes_values) return call_making(code, frame, context);
  return run_body(code, frame, context);
}

// The callee's compiled body, read in place once it is compiled (every
// call but the first), compiled by fast_body otherwise.
inline const FastCode* body_of(const UserFunction& callee) {
  const FastBody& body = *callee.fast;
  if (body.ready.load(std::memory_order_acquire)) [[likely]]
    return body.code.get();
  return fast_body(callee);
}

// Whether a call at this depth is one of the run's outermost calls.
bool outermost(const Context& context) { return context.depth + 1 == t_first_call; }

// A call past the recursion limit gives up; while the run gives up, a
// call returns a blank at once, but for one of the run's outermost calls,
// which throws the give-up to the entry: a loop over elements stops at the
// next element.
[[gnu::noinline]] Scalar refused_call(const Context& context) {
  if (t_giving_up && outermost(context)) give_up();
  return gave_up();
}

// A user function's call: its own slots on this stack, and the evaluator's
// recursion limit counted with the calls outside the fast path.
Scalar call_user(const FastInstr& instr, Scalar* slots, const Context& context) {
  Scalar frame[kMaxFastParams];
  for (size_t i = 0; i < instr.args.size(); ++i) frame[i] = fetch(*instr.args[i], slots, context);
  if (context.depth >= t_call_limit) [[unlikely]]
    return refused_call(context);
  // A stop asked from another thread shows as a budget in place: the
  // evaluator, run again from the start, fails at its first node.
  if (RunBudget::current()) [[unlikely]]
    give_up();
  // The evaluator says that a stub whose function is gone cannot be called.
  if (instr.forward && instr.forward->expired()) give_up();
  const FastCode* code = body_of(*instr.callee);
  if (!code) give_up();
  t_running[context.depth + 1] = instr.callee;
  const Scalar result = code->plain_call ? run_body(*code, frame, context)
                                         : call_unplain(*code, frame, instr.args.size(), context);
  t_running[context.depth + 1] = nullptr;
  return result;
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

// A pure body on the operands boxed.
Scalar call_boxed(const FastInstr& instr, const Scalar* operands, size_t count) {
  Value args[kMaxBuiltinArgs];
  for (size_t k = 0; k < count; ++k) args[k] = value_of(operands[k]);
  return scalar_made(instr.pure(std::span<Value>(args, count)));
}

// A built-in call, out of run's frame: a deep expression nests run once a
// level.
[[gnu::noinline]] Scalar call_builtin(const FastInstr& instr, Scalar* slots, const Context& context) {
  Scalar args[kMaxBuiltinArgs];
  const size_t count = instr.args.size();
  for (size_t k = 0; k < count; ++k) args[k] = fetch(*instr.args[k], slots, context);
  Scalar out;
  if (instr.builtin && instr.builtin(args, count, out)) return out;
  return call_boxed(instr, args, count);
}

// A do block: its bindings' values into their slots, in order, then its
// result; out of run's frame, which every instruction shares.
[[gnu::noinline]] Scalar run_block(const FastInstr& instr, Scalar* slots, const Context& context) {
  const size_t bindings = instr.args.size() - 1;
  for (size_t k = 0; k < bindings; ++k) slots[instr.slot + k] = fetch(*instr.args[k], slots, context);
  return fetch(*instr.args[bindings], slots, context);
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
    case FastOp::FloorDivide: {
      const Scalar left = operand(instr.first);
      return divide_whole<true>(left, operand(instr.second));
    }
    case FastOp::Modulo: {
      const Scalar left = operand(instr.first);
      return divide_whole<false>(left, operand(instr.second));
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
      if (value.kind() != Kind::Bool) return gave_up();
      return Scalar::boolean(value.i == 0);
    }
    case FastOp::CallUser: return call_user(instr, slots, context);
    case FastOp::At: {
      const Scalar index = operand(instr.first);
      const std::vector<Value>& elements = *instr.elements;
      if (index.kind() != Kind::Int || index.i < 0 || uint64_t(index.i) >= elements.size()) return gave_up();
      Scalar element;
      if (!to_scalar(elements[size_t(index.i)], element)) return gave_up();
      return element;
    }
    case FastOp::Builtin: return call_builtin(instr, slots, context);
    case FastOp::Cast: return fast_cast(instr.cast, operand(instr.first));
    case FastOp::Block: return run_block(instr, slots, context);
  }
  give_up();
}

}  // namespace

RunGiveUp::RunGiveUp(size_t first_call)
    : saved_giving_up_(t_giving_up), saved_first_call_(t_first_call), saved_call_limit_(t_call_limit) {
  t_giving_up = false;
  t_first_call = first_call;
  t_call_limit = kRecursionLimit;
}

RunGiveUp::~RunGiveUp() {
  t_giving_up = saved_giving_up_;
  t_first_call = saved_first_call_;
  t_call_limit = saved_call_limit_;
}

bool RunGiveUp::given_up() const { return t_giving_up; }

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

Scalar scalar_made(Value value) {
  Scalar out;
  if (value.is_text() || value.is(values::Kind::Array)) {
    to_scalar(run_arena().keep(std::move(value)), out);
    return out;
  }
  if (!to_scalar(value, out)) give_up();
  return out;
}

const Value& RunArena::keep(Value value) {
  if (values_used_ == values_.size()) values_.emplace_back();
  Value& kept = values_[values_used_++];
  kept = std::move(value);
  return kept;
}

void RunArena::drop(Mark since) {
  // A long text's room goes back; short ones keep theirs for the texts made
  // next.
  for (size_t k = since.texts; k < texts_used_; ++k)
    if (texts_[k]->capacity() > kKeptTextBytes) std::string().swap(*texts_[k]);
  texts_used_ = since.texts;
  for (size_t k = since.values; k < values_used_; ++k) values_[k] = Value();
  values_used_ = since.values;
}

void RunArena::release(Mark since, Scalar& result) {
  Value carried_value;
  if (result.kind() == Scalar::Kind::Text) carried_.assign(result.text());
  if (result.kind() == Scalar::Kind::Array) carried_value = *result.array;
  drop(since);
  if (result.kind() == Scalar::Kind::Text) {
    std::string& text = this->text();
    text.swap(carried_);
    result = Scalar::text(text);
  }
  if (result.kind() == Scalar::Kind::Array) result = Scalar::of_array(keep(std::move(carried_value)));
}

GivenUp& given_up_calls() {
  thread_local GivenUp given_up;
  return given_up;
}

void collect_given_up(size_t from, GivenUp& given_up) {
  for (size_t depth = from; depth <= kRecursionLimit && t_running[depth]; ++depth) {
    given_up.note(*t_running[depth]);
    t_running[depth] = nullptr;
  }
}

RunArena& run_arena() {
  thread_local RunArena arena;
  return arena;
}

}  // namespace zelk::eval
