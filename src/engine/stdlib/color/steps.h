// The small pure steps the colour members run: collecting the colours of a
// list, unpacking and sampling stored palettes, the two name-to-value maps of
// a highlight predicate, clear's rule filter and interpolate's conversion of
// numbers to one axis.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/values/value.h"

namespace zelk::stdlib::color {

using values::Color;
using values::Value;

// The elements of an Array or the values of a Column; nothing for any other value.
std::span<const Value> items_of(const Value& list);

// The colours among the values, in order; other values are skipped.
std::vector<Color> colors(std::span<const Value> values);

// A stored palette word 0xRRGGBB as an opaque colour.
Color unpack(uint32_t word);
std::vector<Color> unpack_palette(std::span<const uint32_t> words);

// n >= 2 colours along the gradient through the stops, colour i at i / (n - 1):
// the first is the first stop, the last the last stop.
std::vector<Color> sample_gradient(std::span<const Color> stops, size_t n);

// Each of the names that is a variable, with a copy of its value.
std::map<std::string, Value> captured_variables(std::span<const std::string> names,
                                                const eval::Variables& variables);

// One row as a highlight predicate reads it: each (already lower-cased)
// column name to a copy of its cell in that row.
values::RowMap row_map(std::span<const std::string> names, std::span<const values::ColumnStore> columns,
                       size_t row);

// The rules without those of the column (names equal ignoring ASCII case);
// rules of other columns and rules without a column keep their order.
values::Rules without_column_rules(const values::Rules& rules, std::string_view column);

// A number, quantity, duration (in seconds, a month being 30.436875 days) or
// fraction as a 64-bit float; 0.0 for any other value.
double axis_position(const Value& value);

}  // namespace zelk::stdlib::color
