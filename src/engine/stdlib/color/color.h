// The color module: colour arithmetic (hex, rgb, hsl, named, mix, lighten,
// darken, with_alpha, palette, contrast, readable_text, the channels,
// opacity, interpolate) and the cell-style rules a table carries
// (highlight, highlight_row, scale_column, bars, clear).
//
// Every member's entry is named "color::" and the member name; the module
// has no source text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/runtime/function_spec.h"
#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::color {

using values::Type;
using values::Value;

// The 21 members in declaration order: the fifteen colour functions,
// interpolate, then the five rule members.
Members members();

// A check of the argument types: whether the call is accepted.
using TypeCheck = std::function<bool(const std::vector<Type>& args)>;

// A member taking min_args to max_args arguments whose types `check`
// accepts, typed `result`; any other types fail with
// "color::{member} takes {signature}." (Type, at the call). The body gets
// the evaluated arguments.
ModuleMember member(std::string_view name, size_t min_args, size_t max_args, std::string_view signature,
                    TypeCheck check, Type result, eval::EagerFn body);

// The colour functions 1 to 15, in declaration order.
Members function_members();

// interpolate(value, lo, hi, colors): the colour for a number on a colour scale.
ModuleMember interpolate_member();

// highlight, highlight_row, scale_column, bars and clear.
Members rule_members();

// The column a rule call names by its second argument, a literal text
// matched ignoring ASCII case: the name as the table spells it, and its type.
std::pair<std::string, Type> rule_column(const syntax::Call& call, const Type& table);

// Whether scales and bars can place a column of this type on a numeric
// axis; blank is stripped from a union first, so int? counts as int.
bool is_scalable(const Type& type);

// A highlight predicate and where it came from.
struct Predicate {
  std::shared_ptr<const values::RowPredicate> function;
  std::shared_ptr<const values::PredicateSource> source;
};

// The predicate of the row expression `node`, keeping the environment as it
// is now. It is run on every row of the table first; its first error is
// thrown and no predicate is made.
Predicate predicate(const syntax::NodePtr& node, const eval::Environment& env, const values::Table& table,
                    eval::EvaluateCallback evaluate);

}  // namespace zelk::stdlib::color
