// The value key and the blank-free type.
#include "engine/functions/table_helpers.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace zelk::eval {

using values::Kind;
using values::Type;
using values::Value;

namespace {

std::string i128_text(values::i128 v) {
  // The digit loop runs zero times for 0 and would leave the text empty.
  if (v == 0) return "0";
  const bool negative = v < 0;
  std::string digits;
  while (v != 0) {
    const int d = static_cast<int>(v % 10);
    // The remainder takes the sign of v, so a negative v yields digits 0 to -9, negated one at a
    // time. Negating v itself would overflow for the smallest i128. For -120 the loop collects 0,
    // 2, 1, and the reversal after the sign gives "-120".
    digits.push_back(static_cast<char>('0' + (negative ? -d : d)));
    v /= 10;
  }
  if (negative) digits.push_back('-');
  std::reverse(digits.begin(), digits.end());
  return digits;
}

}  // namespace

std::string value_key(const Value& value) {
  switch (value.kind()) {
    case Kind::Number:
      if (value.is_int()) return fmt::format("i{}", value.as_int());
      return fmt::format("d{}", value.as_decimal().normalize().to_string());
    case Kind::Duration: {
      const values::Duration d = value.as_duration();
      // The colon keeps the two numbers apart: 1 month with 23 nanoseconds is u1:23, 12 months
      // with 3 is u12:3.
      return fmt::format("u{}:{}", d.months, i128_text(d.nanos));
    }
    case Kind::Quantity: {
      const values::Quantity& q = value.as_quantity();
      return fmt::format("q{}{}", q.unit.debug_text(), q.value.normalize().to_string());
    }
    case Kind::Blank: return "b";
    default: return value.debug_text();
  }
}

Type strip_blank(const Type& type) {
  if (!type.is_union()) return type;
  std::vector<Type> kept;
  for (Type& member : type.members())
    if (!member.is_flat_blank()) kept.push_back(std::move(member));
  // For a union of int, text and blank, kept holds int and text in their original order.
  return Type::union_of(kept);
}

}  // namespace zelk::eval
