// The linalg member wrapper, the kinds of arguments and the result types.
#include "engine/stdlib/linalg/member.h"

#include "engine/error/error.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::linalg {

using values::Type;
using values::Value;

namespace {

// Compares against the same strings that kind_name returns, so a renamed kind has to change in
// both places.
Kind kind_named(const std::string& name) {
  if (name == "int") return Kind::Int;
  if (name == "fraction") return Kind::Fraction;
  return Kind::Decimal;
}

}  // namespace

// The body is a plain function pointer and is captured by value, so the wrapper keeps no reference
// to the table row it was made from.
ModuleMember member(std::string_view name, size_t arity, std::string_view signature, MemberCheck rule, Body body) {
  return checked_member("linalg", name, SpecName::Bare, arity, arity, signature, std::move(rule),
                        [body](std::vector<Value>& args) {
                          // Slots without an argument stay at the zero enumerator, Int: a member
                          // of one argument sees Int in kinds[1], which says nothing about its
                          // call.
                          Kinds kinds{};
                          // The second bound keeps the writes inside the array should a member
                          // ever get more than kMaxArity arguments.
                          for (size_t i = 0; i < args.size() && i < kMaxArity; ++i) kinds[i] = kind_of(args[i]);
                          return body(args, kinds);
                        });
}

Kind kind_of(const Value& value) {
  switch (value.kind()) {
    case values::Kind::Number: return value.is_int() ? Kind::Int : Kind::Decimal;
    case values::Kind::Array: return kind_named(value.as_array().element_type.name());
    case values::Kind::Column: return kind_named(value.as_column().element_type.name());
    case values::Kind::Matrix: return kind_named(value.as_matrix().element_type.name());
    default: return Kind::Decimal;
  }
}

// Stricter than the overload for values: that one falls back to decimal for an unknown element
// type, while this one gives none, which makes the rules in members.cpp refuse the call.
std::optional<Kind> kind_of(const Type& type, Shape shape) {
  const bool named = shape == Shape::Matrix ? type.name() == "matrix"
                                            : type.name() == "array" || type.name() == "column";
  // The order matters: fields() is tested before its size is read through it.
  if (!named || !type.fields() || type.fields()->size() != 1) return std::nullopt;
  const Type& element = type.fields()->front().type;
  // The name alone is not enough: a type that is not flat, or that carries an error set, is turned
  // away before the names are compared.
  if (!element.is_flat() || element.error_set()) return std::nullopt;
  if (element.name() == "int") return Kind::Int;
  if (element.name() == "decimal") return Kind::Decimal;
  if (element.name() == "fraction") return Kind::Fraction;
  return std::nullopt;
}

Type kind_type(Kind kind) { return Type::flat(kind_name(kind)); }
Type array_type(Kind kind) { return Type::array_of(kind_type(kind)); }
Type matrix_type(Kind kind) { return Type::matrix_of(kind_type(kind)); }

// Decimal has to be tested first. Fraction with decimal gives decimal; with the two tests swapped
// it would give fraction. Int with fraction falls through to the second test and gives fraction.
Kind joined(Kind a, Kind b) {
  if (a == Kind::Decimal || b == Kind::Decimal) return Kind::Decimal;
  if (a == Kind::Fraction || b == Kind::Fraction) return Kind::Fraction;
  return Kind::Int;
}

const values::Matrix& matrix_of(const Value& value) {
  if (!value.is(values::Kind::Matrix)) values::throw_error(values::ErrorCategory::Value, "Expected a matrix.");
  return value.as_matrix();
}

}  // namespace zelk::stdlib::linalg
