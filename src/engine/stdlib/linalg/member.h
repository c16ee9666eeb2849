// How a linalg member is made: its check-time rule over the argument types,
// the kinds its body gets with the argument values, and the types of its
// results.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/linalg/field.h"

namespace zelk::stdlib::linalg {

// Every member made by `member` takes one or two arguments.
inline constexpr size_t kMaxArity = 2;

// The kind of each argument value, in argument order.
using Kinds = std::array<Kind, kMaxArity>;

using Body = values::Value (*)(const std::vector<values::Value>& args, const Kinds& kinds);

// A member of exactly `arity` arguments whose spec bears the bare member
// name. The check applies `rule` to the argument types and refuses the call
// when it gives none: "linalg::{member} takes {signature}." (Type, at the
// call). The body gets the argument values and their kinds.
ModuleMember member(std::string_view name, size_t arity, std::string_view signature, MemberCheck rule, Body body);

// The kind of an argument value: an int number is int, a decimal one
// decimal; an array, column or matrix by its element type's name ("int",
// "fraction", and decimal for any other name); every other value, a lone
// fraction too, decimal.
Kind kind_of(const values::Value& value);

enum class Shape { Vector, Matrix };

// The kind of an argument type of this shape: an array or column type (for
// a vector) or a matrix type with one parameter, whatever its label, whose
// type is exactly int, decimal or fraction. Anything else, a union such as
// decimal? among them, has no kind.
std::optional<Kind> kind_of(const values::Type& type, Shape shape);

// int, decimal or fraction; and the array and matrix types of them.
values::Type kind_type(Kind kind);
values::Type array_type(Kind kind);
values::Type matrix_type(Kind kind);

// The kind arithmetic on two arguments takes: decimal when either is
// decimal, else fraction when either is fraction, else int.
Kind joined(Kind a, Kind b);

// The matrix value of an argument: "Expected a matrix." (Value) for any
// other value, which the checks keep from arising.
const values::Matrix& matrix_of(const values::Value& value);

}  // namespace zelk::stdlib::linalg
