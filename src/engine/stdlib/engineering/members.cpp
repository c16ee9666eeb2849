// The engineering module's member table: each member's argument check is
// an exact list of plain types (no union, no blank, no quantity), refused
// with "engineering::{} takes {}.".
#include <algorithm>

#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/engineering/engineering.h"
#include "engine/stdlib/math/numbers.h"

namespace zelk::stdlib::engineering {

using values::Type;
using values::Value;

namespace {

using Args = std::vector<Value>;

bool is_text(const Type& type) { return type.name() == "text" && !type.fields() && !type.error_set(); }

// Checks.
std::optional<Type> to_base_check(const ArgTypes& args) {
  if (!std::all_of(args.begin(), args.end(), [](const Type& t) { return is_int(t); })) return std::nullopt;
  return Type::flat("text");
}

std::optional<Type> from_base_check(const ArgTypes& args) {
  if (!is_text(args[0]) || !is_int(args[1])) return std::nullopt;
  return Type::flat("int");
}

std::optional<Type> convert_check(const ArgTypes& args) {
  if (!math::is_number(args[0]) || !is_text(args[1]) || !is_text(args[2])) return std::nullopt;
  return Type::flat("decimal");
}

// Bodies; the checks have fixed every argument's kind.
Value to_base_body(Args& args) {
  const int64_t width = args.size() > 2 ? args[2].as_int() : 0;
  return Value::text(to_base(args[0].as_int(), args[1].as_int(), width));
}

Value from_base_body(Args& args) { return Value::integer(from_base(args[0].as_text(), args[1].as_int())); }

Value convert_body(Args& args) {
  return Value::decimal(convert(decimal_of(args[0]), args[1].as_text(), args[2].as_text()));
}

constexpr MemberRow kRows[] = {
    {"to_base", 2, 3, "(n: int, base: int[, width: int])", to_base_check, to_base_body},
    {"from_base", 2, 2, "(digits: text, base: int)", from_base_check, from_base_body},
    {"convert", 3, 3, "(value: number, from: text, to: text)", convert_check, convert_body},
};

}  // namespace

Members members() { return checked_members("engineering", SpecName::Qualified, kRows); }

}  // namespace zelk::stdlib::engineering
