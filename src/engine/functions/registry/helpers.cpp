// Value order, row maps, schema matching, public types and call errors.
#include "engine/functions/registry/helpers.h"

#include "engine/values/unicode.h"

namespace zelk::eval {

using values::Decimal;
using values::Kind;
using values::i128;

namespace {

// Compares values, turns tables into row maps, matches types against schemas and builds call
// errors, keeping no state between calls. compare_values chooses by the kind of its left operand
// and returns unordered for a pair it has no rule for. row_dicts relies on row_keys_of for the
// shared keys and the column behind each, and row_matches adds a struct test to fields_match.
std::partial_ordering weak(std::strong_ordering o) { return o; }

// Fractions and integers compare by cross products, exact in 128 bits since
// denominators are positive.
std::partial_ordering cross(i128 a_num, i128 a_den, i128 b_num, i128 b_den) {
  // For 1/2 against 2/3 this compares 1 * 3 with 2 * 2, and 3 < 4 gives less. A negative
  // denominator would turn the result round.
  return weak(a_num * b_den <=> b_num * a_den);
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Bytes outside A to Z pass through unchanged, so accented letters must agree byte for byte.
    // Comparing sizes first is enough, as this folding never changes a length.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::partial_ordering compare_values(const Value& a, const Value& b) {
  constexpr auto none = std::partial_ordering::unordered;
  if (a.is_int()) {
    if (b.is_int()) return weak(a.as_int() <=> b.as_int());
    // The integer is raised to a decimal, here and in the mirrored case below, so swapping the
    // operands only reverses the order.
    if (b.is_decimal()) return weak(Decimal::from_i64(a.as_int()) <=> b.as_decimal());
    if (b.is(Kind::Fraction)) {
      auto f = b.as_fraction();
      return cross(a.as_int(), 1, f.numerator, f.denominator);
    }
    return none;
  }
  if (a.is_decimal()) {
    if (b.is_decimal()) return weak(a.as_decimal() <=> b.as_decimal());
    if (b.is_int()) return weak(a.as_decimal() <=> Decimal::from_i64(b.as_int()));
    // A fraction on the right ends here, and a fraction on the left with a decimal on the right
    // also ends in none, so both directions agree.
    return none;
  }
  switch (a.kind()) {
    case Kind::Fraction: {
      auto f = a.as_fraction();
      if (b.is(Kind::Fraction)) return weak(f <=> b.as_fraction());
      if (b.is_int()) return cross(f.numerator, f.denominator, b.as_int(), 1);
      return none;
    }
    case Kind::Text:
      if (!b.is_text()) return none;
      // compare gives an int of which only the sign counts; comparing it with 0 turns that sign
      // into an ordering.
      return weak(a.as_text().compare(b.as_text()) <=> 0);
    case Kind::Date:
      return b.is(Kind::Date) ? weak(a.as_date() <=> b.as_date()) : none;
    case Kind::DateTime:
      return b.is(Kind::DateTime) ? weak(a.as_datetime() <=> b.as_datetime()) : none;
    case Kind::Time:
      return b.is(Kind::Time) ? weak(a.as_time() <=> b.as_time()) : none;
    case Kind::Quantity:
      return b.is(Kind::Quantity) ? weak(a.as_quantity().value <=> b.as_quantity().value) : none;
    default:
      return none;
  }
}

std::pair<std::shared_ptr<const RowKeys>, std::vector<size_t>> row_keys_of(const values::Table& table) {
  std::vector<std::string> names;
  names.reserve(table.schema.size());
  for (const auto& [name, type] : table.schema) names.push_back(values::unicode::to_lower(name));
  auto keys = std::make_shared<const RowKeys>(names);
  // Each key reads the last column whose name lower-cases to it.
  std::vector<size_t> source(keys->size(), 0);
  // Columns A, B, a become the names a, b, a: the slot of a is first set to 0 and then overwritten
  // with 2. The lookup can be dereferenced because the keys were built from these same names.
  for (size_t c = 0; c < names.size(); ++c) source[*keys->slot(names[c])] = c;
  return {std::move(keys), std::move(source)};
}

std::vector<RowMap> row_dicts(const values::Table& table) {
  std::vector<RowMap> rows;
  // Must come before front() below, which is undefined on an empty vector.
  if (table.columns.empty()) return rows;
  auto [keys, source] = row_keys_of(table);
  // The first column sets the row count, so every other column read must be at least as long.
  const size_t count = table.columns.front().size();
  rows.reserve(count);
  for (size_t r = 0; r < count; ++r) {
    std::vector<Value> cells;
    cells.reserve(source.size());
    for (size_t column : source) cells.push_back(table.columns[column][r]);
    // Each row shares the key list by pointer and owns only its cells, which stand in the order of
    // the keys' slots.
    rows.emplace_back(keys, std::move(cells));
  }
  return rows;
}

bool fields_match(const Type& type, const std::vector<values::TypeParam>& expected) {
  const auto& fields = type.fields();
  // A type without a field list never matches, not even an empty schema.
  if (!fields || fields->size() != expected.size()) return false;
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& have = (*fields)[i];
    const auto& want = expected[i];
    // A missing label counts as an empty one, so two unlabelled fields agree. Fields are paired by
    // position, so the same columns in another order do not match.
    if (!equal_ignoring_ascii_case(have.label.value_or(""), want.label.value_or(""))) return false;
    if (!(have.type == want.type)) return false;
  }
  return true;
}

bool row_matches(const Type& type, const std::vector<values::TypeParam>& expected) {
  // Only a struct is a row: a table or a column of the same columns is no
  // row at run time, whatever its labels.
  return values::is_struct_type(type) && fields_match(type, expected);
}

Type public_type_of(const Value& value) {
  if (value.is(Kind::Column)) return Type::make("column", std::vector<values::TypeParam>{value.as_column().element_type});
  return values::type_of(value);
}

ExpressionError fail(const syntax::Call& call, std::string message) {
  return ExpressionError(std::move(message), call.position);
}

std::string as_str(const Type& type) { return type.to_string(); }

Type enum_type(std::string name, bool error_set) { return Type::make(std::move(name), std::nullopt, error_set); }

}  // namespace zelk::eval
