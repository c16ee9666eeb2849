// The aggregate built-ins sum, count and avg. The bodies of sum and avg are
// also called directly by the table verbs with one group's cells.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval {

// sum over the values, one array or column argument spread into its
// elements (one level); blank values are passed over. Fails on an empty
// list, a first value that cannot be summed, overflow and mixed units.
values::Value sum_impl(std::vector<values::Value>& args);
// avg likewise; blanks are passed over and do not count in the divisor.
values::Value avg_impl(std::vector<values::Value>& args);
// The same two over a list of values as it is (no argument spread): what
// sum and avg of a column give, from the column's cells.
values::Value sum_values(std::span<const values::Value> list);
values::Value avg_values(std::span<const values::Value> list);

// Whether an expression reads the element, [_], outside any closure.
bool reads_element(const syntax::Node& node);

// The non-blank values a value holds: arrays and columns count their
// elements (nested ones theirs), a blank 0, anything else 1.
uint64_t non_blank_count(const values::Value& value);

}  // namespace zelk::eval
