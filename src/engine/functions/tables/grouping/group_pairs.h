// The argument reader that summarize and extend share: an optional list of
// group columns written as array("a", "b"), then pairs of a literal column
// name and an expression.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/parser/node.h"

namespace zelk::eval::table_ops {

// (new column name as written, expression) in argument order.
using NamedExpressions = std::vector<std::pair<std::string, syntax::NodePtr>>;

struct GroupsAndPairs {
  std::vector<std::string> groups;  // as written; possibly none
  NamedExpressions pairs;
};

// Reads the call's arguments after the table for the function `function`
// ("summarize", "extend"). Errors are at the call, without category.
GroupsAndPairs groups_and_pairs(const syntax::Call& call, std::string_view function);

}  // namespace zelk::eval::table_ops
