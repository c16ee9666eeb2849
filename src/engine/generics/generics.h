// Type variables of generic user functions and what is done with them:
// building and reading the "typevar" type that carries one, finding and
// replacing them inside other types, matching a declared signature against
// the argument types of a call (unify), the capabilities a type has, and the
// operators on a type-variable operand.
//
// A type variable is an ordinary Type named "typevar" with three labelled
// parameters: "name" (a flat type named by the variable), "supports" (a
// "list" of flat capability words, sorted, without duplicates, "ordered"
// always bringing "equal") and "accepts" (a "list" of the accepted types in
// written order). So it may stand anywhere a type can (array{T}, T?, a table
// column) and displays as its name.
//
// Everything here is a pure function of its arguments. Failures come back
// as message texts; the callers add the position and category.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/runtime/string_map.h"
#include "engine/values/type.h"

namespace zelk::eval {

using values::Type;

// Type-variable name to the type a call bound it to.
struct TypeBindings : StringMap<Type> {
  using Map = StringMap<Type>;
  using Map::Map;
  TypeBindings() = default;

  // The variables bound where a function type names them (a parameter or
  // the result of a function value's type): the function takes and gives
  // exactly that type, so such a variable never widens from int to
  // decimal, as one bound by plain values may.
  std::vector<std::string> exact;
};

// What a "typevar" type says about its variable.
struct TypeVarReading {
  std::string name;
  std::vector<std::string> supports;
  std::vector<Type> accepts;
};

Type type_var(std::string_view name, std::vector<std::string> supports, std::vector<Type> accepts);
// The reading of a type named "typevar" with parameters; none otherwise.
std::optional<TypeVarReading> as_type_var(const Type& t);
// Whether the type is, or holds at any depth, a type variable.
bool mentions_type_var(const Type& t);
// Appends every type variable the type mentions, once each (structural
// equality), without looking inside a type variable.
void type_vars_in(const Type& t, std::vector<Type>& out);
// Whether `t` mentions the type variable `variable`.
bool mentions(const Type& t, const Type& variable);
// A type variable's name; any other type's display text.
std::string display(const Type& t);

// The type with the bound variables replaced; an unbound variable becomes
// a flat type named by it.
Type substitute(const Type& t, const TypeBindings& bindings);
// Matches the declared type against the actual one, binding (or widening
// int to decimal) the variables met on the way; inside a function type the
// variables bind exactly (a function value does not widen), and a table's
// from the actual columns of their names, never by position. A message on
// failure; the bindings may then be partly extended.
std::optional<std::string> unify(const Type& declared, const Type& actual, TypeBindings& bindings);

// One of "add", "subtract", "multiply", "divide", "equal", "ordered": for a
// type variable, whether it declares the word; for any other type, whether
// the operator rules give it that operation.
bool has_capability(const Type& t, std::string_view word);
// Whether a value of `source` may be taken as `target` (a type variable:
// one of its accepted types, or itself).
bool accepts_source(const Type& target, const Type& source);
// Why `bound` cannot stand for the type variable, or none.
std::optional<std::string> satisfies(const Type& variable, const Type& bound);

// An operator with a type-variable operand: nothing when neither operand is
// one (the rule tables decide), else the result type or the refusal, which
// names the operator as the script wrote it (`written`).
struct NotGeneric {};
using GenericOutcome = std::variant<NotGeneric, Type, std::string>;
GenericOutcome generic_binary(std::string_view op, std::string_view written, const Type& left, const Type& right);
inline GenericOutcome generic_binary(std::string_view op, const Type& left, const Type& right) {
  return generic_binary(op, op, left, right);
}

// A table type without its open-schema marker; any other type unchanged.
Type known_columns(const Type& t);

}  // namespace zelk::eval
