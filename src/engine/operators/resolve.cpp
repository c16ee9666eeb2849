// Resolution: exact rule lookup, then column lifting, then array and matrix
// lifting, each level a full resolution of the element types.
#include "engine/operators/resolve.h"

#include "engine/operators/lift.h"
#include "engine/operators/matmul.h"
#include "engine/operators/rule_table.h"

namespace zelk::ops {

namespace {

// An operator outside this list needs an exact rule for its operand types, or it is undefined.
constexpr std::string_view kLiftingBinary[] = {"+", "-", "*", "/", "%", "//", "**"};

// Runs only after the exact lookup has missed. It strips one layer from each side that has one,
// resolves the element types, and wraps the type and kernel it gets back. A side without a layer
// is passed down as it is.
std::optional<BinaryResolution> lift_binary(std::string_view op, const Type& left, const Type& right) {
  const auto lc = get_column_info(left), rc = get_column_info(right);
  const auto la = get_collection_info(left), ra = get_collection_info(right);
  if (lc || rc) {
    // A column never combines with an array or a matrix.
    if ((lc && ra) || (rc && la)) return std::nullopt;
    // With columns on both sides the result takes the name of the left one.
    const std::string& name = lc ? lc->first : rc->first;
    // Going back through resolve_binary, not just the table, lets nested types lift again. The
    // recursion ends because at least one side loses a layer each time.
    auto element = resolve_binary(op, lc ? lc->second : left, rc ? rc->second : right);
    if (!element) return std::nullopt;
    return BinaryResolution{Type::column_of(name, element->result),
                            lift_column(name, std::move(element->kernel), element->result)};
  }
  // Two plain types without a rule end the recursion here, as an undefined operator.
  if (!la && !ra) return std::nullopt;
  // An array never pairs with a matrix, but either may pair with a plain type.
  if (la && ra && la->first != ra->first) return std::nullopt;
  const std::string& kind = la ? la->first : ra->first;
  auto element = resolve_binary(op, la ? la->second : left, ra ? ra->second : right);
  if (!element) return std::nullopt;
  const bool matrix = kind == "matrix";
  Type result = matrix ? Type::matrix_of(element->result) : Type::array_of(element->result);
  BinaryKernel kernel = matrix ? lift_matrix(std::move(element->kernel), element->result)
                               : lift_array(std::move(element->kernel), element->result);
  return BinaryResolution{std::move(result), std::move(kernel)};
}

}  // namespace

bool lifts_binary(std::string_view op) {
  for (std::string_view l : kLiftingBinary) {
    if (op == l) return true;
  }
  return false;
}

// The remaining unary operators work only where the table has an exact row.
bool lifts_unary(std::string_view op) { return op == "+" || op == "-"; }

std::optional<BinaryResolution> resolve_binary(std::string_view op, const Type& left, const Type& right) {
  // This comes before the lookup, so a table row for "@" would never be consulted.
  if (op == "@") return resolve_matmul(left, right);
  const std::string& l = left.to_string();
  const std::string& r = right.to_string();
  // The display names serve as the lookup key and as input to type_for, so a computed result sees
  // the same operand order as the lookup. A row for a whole collection type would win over
  // lifting.
  if (const BinaryRule* rule = find_binary(op, l, r)) return BinaryResolution{rule->result.type_for(l, r), rule->function};
  if (!lifts_binary(op)) return std::nullopt;
  return lift_binary(op, left, right);
}

// Follows the same path as the binary form with one operand. For "-" on a column of int arrays
// with no exact row, the column is stripped first, then the array, then the int rule is found, and
// its kernel is wrapped for the array and then for the column.
std::optional<UnaryResolution> resolve_unary(std::string_view op, const Type& operand) {
  if (const UnaryRule* rule = find_unary(op, operand.to_string())) return UnaryResolution{rule->result, rule->function};
  if (!lifts_unary(op)) return std::nullopt;
  if (auto column = get_column_info(operand)) {
    auto element = resolve_unary(op, column->second);
    if (!element) return std::nullopt;
    return UnaryResolution{Type::column_of(column->first, element->result),
                           lift_unary_column(column->first, std::move(element->kernel), element->result)};
  }
  if (auto collection = get_collection_info(operand)) {
    auto element = resolve_unary(op, collection->second);
    if (!element) return std::nullopt;
    const bool matrix = collection->first == "matrix";
    Type result = matrix ? Type::matrix_of(element->result) : Type::array_of(element->result);
    return UnaryResolution{std::move(result),
                           lift_unary_collection(collection->first, std::move(element->kernel), element->result)};
  }
  // A plain type with no rule ends the recursion.
  return std::nullopt;
}

}  // namespace zelk::ops
