// The stats members' type rules and their readers of number lists.
#include "engine/stdlib/stats/numbers.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/checked_member.h"
#include "engine/stdlib/math/numbers.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::stats {

using values::Decimal;
using values::ErrorCategory;
using values::throw_error;
using values::Type;
using values::Value;

// Blanks are removed from a union before the number test, so an element type of decimal or blank
// passes as decimal. Elements that are nothing but blank leave `kept` empty and fail.
bool is_numbers(const Type& type) {
  const std::optional<Type> element = element_of(type);
  if (!element) return false;
  if (!element->is_union()) return math::is_number(*element);
  std::vector<Type> kept;
  for (Type& member : element->members())
    if (member.name() != Type::kBlank) kept.push_back(std::move(member));
  return !kept.empty() && math::is_number(Type::union_of(kept));
}

bool seq1(const Types& args) { return !args.empty() && is_numbers(args[0]); }

// The size is tested first, so a shorter argument list gives false instead of a read past its end.
bool seq2(const Types& args) { return args.size() >= 2 && is_numbers(args[0]) && is_numbers(args[1]); }

// The span is a view of the value's own storage, so the value must outlive it.
std::span<const Value> elements(const Value& value) {
  if (value.is(values::Kind::Array)) return value.as_array().values;
  if (value.is(values::Kind::Column)) return value.as_column().values;
  return {};
}

// Positions are lost here: 1, blank, 3 becomes 1, 3. Callers that pair two lists must therefore
// compare the blanks on the original values, as pairs() does.
Decimals numbers(const Value& value) {
  const std::span<const Value> cells = elements(value);
  Decimals list;
  list.reserve(cells.size());
  for (const Value& cell : cells)
    if (!cell.is_blank()) list.push_back(decimal_of(cell));
  return list;
}

// Equal counts aren't enough: 1, blank, 3 and 4, 5, blank both shrink to two numbers, yet 3 would
// be paired with 5 from another row. The mismatch at index 1 raises the error.
void require_aligned_blanks(const Value& a, const Value& b, std::string_view name) {
  const std::span<const Value> left = elements(a);
  const std::span<const Value> right = elements(b);
  if (left.size() != right.size()) return;
  for (size_t i = 0; i < left.size(); ++i)
    if (left[i].is_blank() != right[i].is_blank())
      throw_error(ErrorCategory::Value,
                  fmt::format("stats::{} needs blanks at the same positions in both sequences.", name));
}

// Lengths are compared after blanks are dropped, and those counts are the ones the message gives.
// Two empty lists get past the first two checks and fail the last.
Pairs pairs(const Value& a, const Value& b, std::string_view name) {
  Pairs lists{numbers(a), numbers(b)};
  if (lists.first.size() != lists.second.size())
    throw_error(ErrorCategory::Value, fmt::format("stats::{} needs two sequences of the same length ({} vs {}).", name,
                                                  lists.first.size(), lists.second.size()));
  require_aligned_blanks(a, b, name);
  if (lists.first.size() < 2) throw_error(ErrorCategory::Value, fmt::format("stats::{} needs at least 2 pairs.", name));
  return lists;
}

}  // namespace zelk::stdlib::stats
