// checked_member: module members whose argument check is a function of the
// argument types, refused with the signature alone:
// "{module}::{member} takes {signature}." (Type, at the call). Unlike
// native_member's refusal, the message does not list the argument types.
// The numeric modules (random, stats, math, linalg, calculus, engineering,
// finance) and a few others build their members through it, most from a
// table of rows, and share the small type and value readers below.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib {

using ArgTypes = std::vector<values::Type>;

// The result type of a call with these argument types, or none to refuse it.
using MemberCheck = std::function<std::optional<values::Type>(const ArgTypes&)>;
// The same for a member that also reads the call's argument nodes (a
// direction it accepts only as a literal text, say).
using CallCheck = std::function<std::optional<values::Type>(const ArgTypes&, const syntax::Call&)>;

// How the member's spec is named: "{module}::{member}" or the bare member
// name. The name shows in the messages the call machinery raises for it
// (argument counts, for one).
enum class SpecName { Qualified, Bare };

// A member taking `min_args` to `max_args` arguments (the count is the call
// check's business and is tested first). The check runs in the static pass;
// the body may then rely on every argument having a type the check passed.
ModuleMember checked_member(std::string_view module, std::string_view member, SpecName spec_name,
                            size_t min_args, size_t max_args, std::string_view signature, MemberCheck check,
                            eval::EagerFn body);
ModuleMember checked_member(std::string_view module, std::string_view member, SpecName spec_name,
                            size_t min_args, size_t max_args, std::string_view signature, CallCheck check,
                            eval::EagerFn body);

// One row of a module's member table, its check and body plain functions.
struct MemberRow {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  std::string_view signature;
  std::optional<values::Type> (*check)(const ArgTypes&);
  values::Value (*body)(std::vector<values::Value>&);
};

// A row whose check only says yes or no; a call it accepts has the flat
// type `result`.
struct AcceptsRow {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  std::string_view signature;
  bool (*accepts)(const ArgTypes&);
  std::string_view result;
  values::Value (*body)(std::vector<values::Value>&);
};

// The members of a table, in its order, through checked_member.
Members checked_members(std::string_view module, SpecName spec_name, std::span<const MemberRow> rows);
Members checked_members(std::string_view module, SpecName spec_name, std::span<const AcceptsRow> rows);

// Exactly the plain type int: that name, no parameter list, no error-set flag.
bool is_int(const values::Type& type);

// The element type of an array or column type (its label ignored), or none
// for any other type.
std::optional<values::Type> element_of(const values::Type& type);

// A run-time int's value; any other value reads as 0.
int64_t int_of(const values::Value& value);

// The values of an array or column, in order; none for any other value.
const std::vector<values::Value>& elements_of(const values::Value& list);

// A run-time number as a decimal: an int as the equal decimal, a decimal as
// it is, a quantity by its amount (25% as 0.25). Any other value (a blank
// cell, for one) reads as 0.
values::Decimal decimal_of(const values::Value& value);

}  // namespace zelk::stdlib
