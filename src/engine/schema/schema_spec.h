// Schema texts: comma-separated name:type items, the form a load's schema
// argument and a schema made from inferred columns take.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zelk::table_workbench {

// One column of a table as the editor holds it: a name, a type name (with
// "?" for the optional form) and a formula, empty for an input column.
struct ColumnSpec {
  std::string name;
  std::string type;
  std::string formula;

  bool operator==(const ColumnSpec&) const = default;
};

// The columns of a schema text, in order: names in snake_case form, type
// names lower-cased. Empty items are skipped. Throws ExpressionError (message
// only) at the first bad item, or when there is no item at all.
std::vector<ColumnSpec> parse_schema_spec(std::string_view text);

}  // namespace zelk::table_workbench
