// Small operations that built-ins, standard modules and the evaluator share:
// the order of two values, the row maps of a table, schema comparison, the
// user-visible type of a value, and the standard misuse error of a call.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/runtime/row_map.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval {

using values::ExpressionError;
using values::Type;
using values::Value;

// The order used for sorting and ranking: numbers exactly (integers with
// integers, decimals and fractions; a decimal and a fraction are unordered),
// text bytewise, dates, date-times and times in time order, quantities by
// amount whatever their units. Every other pair is unordered.
std::partial_ordering compare_values(const Value& a, const Value& b);

// One row map per row of the table, in row order, keyed by the lower-case
// column names; when two names lower-case alike, the later column's cell
// is the one kept. All maps share one key list.
std::vector<RowMap> row_dicts(const values::Table& table);
// The shared key list of a table's row maps, and the column each key reads.
std::pair<std::shared_ptr<const RowKeys>, std::vector<size_t>> row_keys_of(const values::Table& table);

// Whether a table type's parameters match a declared schema: same length,
// labels equal ignoring ASCII case, parameter types equal.
bool fields_match(const Type& type, const std::vector<values::TypeParam>& expected);

// Whether a type is that of a row of a declared schema: a struct type whose
// fields match it.
bool row_matches(const Type& type, const std::vector<values::TypeParam>& expected);

// type_of, except that a column's type leaves out the column's name.
Type public_type_of(const Value& value);

// The error a built-in reports for misuse of a call: at the call, no
// category.
ExpressionError fail(const syntax::Call& call, std::string message);

// The display text of a type.
std::string as_str(const Type& type);

// The flat type of an enum or error set.
Type enum_type(std::string name, bool error_set);

}  // namespace zelk::eval
