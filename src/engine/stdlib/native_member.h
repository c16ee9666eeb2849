// native_member: the one constructor of module members whose argument check
// is nothing but a list of parameter kinds. The check runs in the static
// pass; the body may then rely on every argument having the checked type.
#pragma once

#include <string_view>
#include <vector>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib {

// The kind of one parameter. The type name must outlive every spec built
// with it (a string literal).
struct Param {
  enum class Kind {
    Exact,     // exactly the plain type of that name
    Elements,  // an array or column whose one element type is exactly that plain type
  };
  Kind kind;
  std::string_view type_name;

  static constexpr Param exact(std::string_view type_name) { return Param{Kind::Exact, type_name}; }
  static constexpr Param elements(std::string_view type_name) { return Param{Kind::Elements, type_name}; }

  // Whether an argument of this check-time type passes. Nothing widens: an
  // int is no decimal, and a union (an optional type), a blank, a type
  // variable, an error-flagged type or a matrix never passes.
  bool accepts(const values::Type& type) const;
};

// A member named `member` (also its spec's name) taking `params` in order,
// at least `min_args` of them; with `last_repeats` the last parameter takes
// any number of further arguments. A call whose argument types the
// parameters refuse fails in the static pass with
// "{module}::{member} takes {signature}, not ({argument types})." (Type, at
// the call). Otherwise its type is `result`, and at run time `body` gets the
// evaluated arguments in call order (trailing optional ones left out).
//
// The signature is the text the message shows: "(value: blob, count: int)",
// "(value: blob[, on_error: text])", "(values: many blob)",
// "(values: array or column of int[, min: int, max: int])", "()".
ModuleMember native_member(std::string_view module, std::string_view member, std::string_view signature,
                           std::vector<Param> params, size_t min_args, bool last_repeats, values::Type result,
                           eval::EagerFn body);

}  // namespace zelk::stdlib
