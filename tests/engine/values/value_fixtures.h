// Short builders of values and types for the value-model tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/values/cells_builder.h"
#include "engine/values/value.h"

namespace zelk::values::testing {

inline Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
inline Value I(int64_t v) { return Value::integer(v); }
inline Value D(std::string_view text) { return Value::decimal(dec(text)); }
inline Value T(std::string_view text) { return Value::text(text); }
inline Value B(bool b) { return Value::boolean(b); }

// The store a load would make of these cells: compact where they fit.
inline ColumnStore built_column(const std::vector<Value>& cells) {
  CellsBuilder builder(cells.size());
  for (const Value& cell : cells) builder.push(cell);
  return builder.finish();
}

// A list a body may change or take, as the evaluator hands a body its
// arguments; it lives to the end of the full expression that makes it.
inline std::vector<Value>& arguments(std::vector<Value>&& list) { return list; }

inline Type flat(std::string_view name) { return Type::flat(name); }
inline Type opt(const Type& t) { return Type::union_of({t, Type::flat("blank")}); }

inline Value array_of(std::vector<Value> values, Type element) {
  return Value::array(Array{std::move(values), std::move(element)});
}

inline Value money(std::string_view amount, std::string_view code) {
  return Value::quantity(Quantity{dec(amount), Unit{Unit::Kind::Money, CurrencyCode{{uint8_t(code[0]), uint8_t(code[1]), uint8_t(code[2])}}}});
}
inline Value quantity(std::string_view amount, Unit::Kind kind) {
  return Value::quantity(Quantity{dec(amount), Unit{kind, {}}});
}

inline Value duration(int64_t months, i128 nanos, std::optional<DurationUnit> unit = std::nullopt) {
  return Value::duration(Duration{months, nanos, unit});
}

inline Value enum_value(std::string type, std::string variant, uint64_t ordinal, bool error_set) {
  return Value::enum_value(EnumValue{std::move(type), std::move(variant), ordinal, error_set});
}

inline Value struct_value(std::string type, std::vector<std::pair<std::string, Value>> fields) {
  return Value::struct_value(StructValue{std::move(type), std::move(fields)});
}

}  // namespace zelk::values::testing
