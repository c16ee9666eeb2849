// The built-ins and casts the fast path computes on unboxed operands. Each
// kernel here takes the operand kinds its built-in's body handles without
// boxing and calls the same kernel that body calls (../functions/kernels/,
// the cast table's readers and the display text); for operands of any
// other kind it answers false, and the body runs on boxed operands
// instead. What a kernel refuses it throws, so the evaluator runs the
// expression again and raises the error at its position.
#include <algorithm>
#include <iterator>

#include "engine/casts/cast_table.h"
#include "engine/casts/text_converters.h"
#include "engine/casts/value_converters.h"
#include "engine/fast_path/code.h"
#include "engine/formatting/format.h"
#include "engine/functions/kernels/number_kernels.h"
#include "engine/functions/kernels/text_kernels.h"

namespace zelk::eval {

namespace {

using Kind = Scalar::Kind;

[[noreturn]] void give_up() { throw FastBailout{}; }

bool texts(const Scalar* args, size_t count) {
  return std::all_of(args, args + count, [](const Scalar& s) { return s.kind() == Kind::Text; });
}

// A text the kernel `append` writes, kept for the run.
template <class Append>
Scalar made_text(Append&& append) {
  std::string& out = run_arena().text();
  append(out);
  return Scalar::text(out);
}

bool len(const Scalar* a, size_t, Scalar& out) {
  if (a[0].kind() == Kind::Text) {
    out = Scalar::integer(kernels::length(a[0].text()));
    return true;
  }
  if (a[0].kind() != Kind::Array) return false;
  out = Scalar::integer(static_cast<int64_t>(a[0].array->as_array().values.size()));
  return true;
}

template <bool (*kTest)(std::string_view, std::string_view)>
bool text_test(const Scalar* a, size_t count, Scalar& out) {
  if (!texts(a, count)) return false;
  out = Scalar::boolean(kTest(a[0].text(), a[1].text()));
  return true;
}

template <void (*kAppend)(std::string&, std::string_view)>
bool case_mapped(const Scalar* a, size_t, Scalar& out) {
  if (a[0].kind() != Kind::Text) return false;
  out = made_text([&](std::string& text) { kAppend(text, a[0].text()); });
  return true;
}

bool trim(const Scalar* a, size_t, Scalar& out) {
  if (a[0].kind() != Kind::Text) return false;
  out = Scalar::text(kernels::trim(a[0].text()));
  return true;
}

// left and right: the text and a character count, 1 when not given.
template <std::string_view (*kSlice)(std::string_view, int64_t)>
bool end_slice(const Scalar* a, size_t count, Scalar& out) {
  if (a[0].kind() != Kind::Text || (count > 1 && a[1].kind() != Kind::Int)) return false;
  out = Scalar::text(kSlice(a[0].text(), count > 1 ? a[1].i : 1));
  return true;
}

bool mid(const Scalar* a, size_t, Scalar& out) {
  if (a[0].kind() != Kind::Text || a[1].kind() != Kind::Int || a[2].kind() != Kind::Int) return false;
  out = Scalar::text(kernels::mid(a[0].text(), a[1].i, a[2].i));
  return true;
}

bool replace(const Scalar* a, size_t count, Scalar& out) {
  if (!texts(a, count)) return false;
  std::string& text = run_arena().text();
  out = kernels::replace(text, a[0].text(), a[1].text(), a[2].text()) ? Scalar::text(text) : a[0];
  return true;
}

// Texts and blanks, after a separator and a skip flag when three or more
// lead with a text and a boolean; collections go to the body.
bool concat(const Scalar* a, size_t count, Scalar& out) {
  std::string_view separator;
  bool skip_empty = false;
  size_t first = 0;
  if (count >= 3 && a[0].kind() == Kind::Text && a[1].kind() == Kind::Bool) {
    separator = a[0].text();
    skip_empty = a[1].i != 0;
    first = 2;
  }
  for (size_t k = first; k < count; ++k)
    if (a[k].kind() != Kind::Text && a[k].kind() != Kind::Blank) return false;
  out = made_text([&](std::string& text) {
    kernels::append_concat(text, separator, [&](auto&& visit) {
      for (size_t k = first; k < count; ++k) {
        const std::string_view piece = a[k].kind() == Kind::Text ? a[k].text() : std::string_view();
        if (!(skip_empty && piece.empty())) visit(piece);
      }
    });
  });
  return true;
}

// The array the last split made is taken back once nothing but this holds
// it (the run that used it has ended and kept none of it): a loop of
// splits fills the one array's room again instead of making and freeing an
// array an element. An array another value still holds is never changed;
// a long one is not kept.
bool split(const Scalar* a, size_t count, Scalar& out) {
  if (!texts(a, count)) return false;
  constexpr size_t kKeptPieces = 64;
  thread_local Value last;
  if (last.is(values::Kind::Array) && last.held_alone()) {
    kernels::split_into(last.mutable_array().values, a[0].text(), a[1].text());
  } else {
    last = kernels::split(a[0].text(), a[1].text());
  }
  out = Scalar::of_array(run_arena().keep(last));
  if (last.as_array().values.capacity() > kKeptPieces) last = Value();
  return true;
}

// at of an array the run holds (a split's pieces, say); an index it does
// not have goes to the body, which raises the error.
bool at(const Scalar* a, size_t, Scalar& out) {
  if (a[0].kind() != Kind::Array || a[1].kind() != Kind::Int) return false;
  const std::vector<Value>& elements = a[0].array->as_array().values;
  if (a[1].i < 0 || static_cast<uint64_t>(a[1].i) >= elements.size()) return false;
  return to_scalar(elements[static_cast<size_t>(a[1].i)], out);
}

bool abs(const Scalar* a, size_t, Scalar& out) {
  switch (a[0].kind()) {
    case Kind::Int: out = Scalar::integer(kernels::abs_int(a[0].i)); return true;
    // The mantissa of a decimal scalar is above INT64_MIN, so it negates.
    case Kind::Decimal: out = Scalar::decimal(a[0].i < 0 ? -a[0].i : a[0].i, a[0].scale()); return true;
    default: return false;
  }
}

bool round(const Scalar* a, size_t count, Scalar& out) {
  if (!a[0].is_number() || (count > 1 && a[1].kind() != Kind::Int) || (count > 2 && a[2].kind() != Kind::Text))
    return false;
  if (count == 1) {
    out = a[0].kind() == Kind::Int ? a[0] : Scalar::integer(kernels::round_to_int(decimal_of(a[0])));
    return true;
  }
  const kernels::RoundMode mode =
      count > 2 ? kernels::round_mode(a[2].text()) : kernels::RoundMode::HalfAwayFromZero;
  if (a[0].kind() == Kind::Int) {
    out = Scalar::integer(kernels::round_int(a[0].i, a[1].i, mode));
    return true;
  }
  if (!decimal_scalar(kernels::round_decimal(decimal_of(a[0]), a[1].i, mode), out)) give_up();
  return true;
}

// min and max of numbers or of texts, blanks passed over: the first of
// equal minima and the last of equal maxima, an int made a decimal when a
// decimal is among the values, as the body chooses.
template <bool kMax>
bool min_max(const Scalar* a, size_t count, Scalar& out) {
  const Scalar* chosen = nullptr;
  bool numbers = true, any_decimal = false;
  for (size_t k = 0; k < count; ++k) {
    const Scalar& s = a[k];
    if (s.kind() == Kind::Blank) continue;
    if (s.kind() != Kind::Text && !s.is_number()) return false;
    if (chosen && (s.kind() == Kind::Text) != (chosen->kind() == Kind::Text)) return false;
    numbers = s.kind() != Kind::Text;
    any_decimal = any_decimal || s.kind() == Kind::Decimal;
    if (!chosen) {
      chosen = &s;
      continue;
    }
    const std::strong_ordering o = numbers ? number_order(*chosen, s) : values::text_order(chosen->text(), s.text());
    if (kMax ? o <= 0 : o > 0) chosen = &s;
  }
  if (!chosen) return false;
  out = *chosen;
  if (any_decimal && out.kind() == Kind::Int) out = Scalar::decimal(out.i, 0);
  return true;
}

bool coalesce(const Scalar* a, size_t count, Scalar& out) {
  const Scalar* chosen = std::find_if(a, a + count - 1, [](const Scalar& s) { return s.kind() != Kind::Blank; });
  out = *chosen;
  return true;
}

// The text module's index_of: a position, or a blank when the search is
// not found.
bool index_of(const Scalar* a, size_t count, Scalar& out) {
  if (!texts(a, 2) || (count > 2 && a[2].kind() != Kind::Int)) return false;
  const std::optional<int64_t> at = kernels::index_of(a[0].text(), a[1].text(), count > 2 ? a[2].i : 0);
  out = at ? Scalar::integer(*at) : Scalar::blank();
  return true;
}

// By the kernel a built-in's spec names, in FastKernel's order.
constexpr BuiltinFn kKernels[] = {
    nullptr,
    len,
    text_test<kernels::contains>,
    text_test<kernels::starts_with>,
    text_test<kernels::ends_with>,
    case_mapped<kernels::append_upper>,
    case_mapped<kernels::append_lower>,
    trim,
    end_slice<kernels::left>,
    end_slice<kernels::right>,
    mid,
    replace,
    concat,
    split,
    at,
    abs,
    round,
    min_max<false>,
    min_max<true>,
    coalesce,
    index_of,
};
static_assert(std::size(kKernels) == static_cast<size_t>(FastKernel::IndexOf) + 1);

}  // namespace

BuiltinFn fast_builtin(FastKernel kernel) { return kKernels[static_cast<size_t>(kernel)]; }

Scalar fast_cast(CastTarget target, const Scalar& operand) {
  Scalar out;
  switch (target) {
    case CastTarget::Text:
      if (operand.kind() == Kind::Text) return operand;
      if (operand.is_number())
        return made_text([&](std::string& text) { values::append_result(text, value_of(operand)); });
      break;
    case CastTarget::Int:
      if (operand.kind() == Kind::Text) return Scalar::integer(ops::int_of_text(operand.text()));
      if (operand.kind() == Kind::Int) return operand;
      if (operand.kind() == Kind::Decimal) return Scalar::integer(ops::decimal_to_int(value_of(operand)).as_int());
      break;
    case CastTarget::Decimal:
      if (operand.kind() == Kind::Text) {
        if (!decimal_scalar(ops::decimal_of_text(operand.text()), out)) give_up();
        return out;
      }
      if (operand.kind() == Kind::Int) return Scalar::decimal(operand.i, 0);
      if (operand.kind() == Kind::Decimal) return operand;
      break;
  }
  // Any other operand through the cast table's row for its type, as the
  // evaluator finds it.
  const Value value = value_of(operand);
  std::optional<values::Type> owned;
  const ops::CastRule* rule =
      ops::find_cast(values::type_of(value, owned).to_string(), kCastTargetNames[static_cast<size_t>(target)]);
  if (!rule) give_up();
  return scalar_made((*rule->converter)(value));
}

}  // namespace zelk::eval
