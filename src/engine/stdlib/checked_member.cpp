// The shared constructor and readers of the numeric modules' members.
#include "engine/stdlib/checked_member.h"

#include <fmt/format.h>

#include "engine/error/error.h"

namespace zelk::stdlib {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Type;
using values::Value;

// Builds module members around an argument check that answers with a result type or nothing, and
// gives their checks and bodies small readers for types and numbers. The overload taking a
// MemberCheck wraps it so that the call node is dropped, then forwards to the CallCheck overload.
// There the check becomes the result function of the spec, and an empty answer turns into a Type
// error at the call's position.
ModuleMember checked_member(std::string_view module, std::string_view member, SpecName spec_name,
                            size_t min_args, size_t max_args, std::string_view signature, MemberCheck check,
                            eval::EagerFn body) {
  return checked_member(
      module, member, spec_name, min_args, max_args, signature,
      CallCheck([check = std::move(check)](const ArgTypes& args, const syntax::Call&) { return check(args); }),
      std::move(body));
}

ModuleMember checked_member(std::string_view module, std::string_view member, SpecName spec_name,
                            size_t min_args, size_t max_args, std::string_view signature, CallCheck check,
                            eval::EagerFn body) {
  // The refusal is formatted once, while the views passed in are still valid. The closure owns the
  // finished text, so it can outlive module, member and signature.
  auto result = [refusal = fmt::format("{}::{} takes {}.", module, member, signature), check = std::move(check)](
                    const ArgTypes& args, const syntax::Call& call) -> Type {
    if (std::optional<Type> type = check(args, call)) return *type;
    throw ExpressionError::with_category(refusal, ErrorCategory::Type, call.position);
  };
  std::string name = spec_name == SpecName::Qualified ? fmt::format("{}::{}", module, member) : std::string(member);
  return ModuleMember{std::string(member), eval::FunctionSpec::new_eager(std::move(name), min_args, max_args,
                                                                         std::move(result), std::move(body))};
}

bool is_int(const Type& type) { return !type.error_set() && !type.fields() && type.name() == "int"; }

std::optional<Type> element_of(const Type& type) {
  if (type.name() != "array" && type.name() != "column") return std::nullopt;
  const auto& fields = type.fields();
  // front() below needs a field to read, so an array or column type without exactly one yields
  // none.
  if (!fields || fields->size() != 1) return std::nullopt;
  return fields->front().type;
}

Decimal decimal_of(const Value& value) {
  if (value.is_int()) return Decimal::from_i64(value.as_int());
  if (value.is_decimal()) return value.as_decimal();
  if (value.is(values::Kind::Quantity)) return value.as_quantity().value;
  return Decimal::zero();
}

}  // namespace zelk::stdlib
