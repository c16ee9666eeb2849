// The style records a table carries: conditional cell-style rules
// (highlight, colour scale, data bars) kept as data and evaluated only when
// a consumer needs the look of the cells.
//
// value.h defines Value and then includes this file; including this file
// first goes through value.h, so the records always see a complete Value.
#include "engine/values/value.h"

#ifndef ZELK_ENGINE_VALUES_STYLES_H
#define ZELK_ENGINE_VALUES_STYLES_H

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/values/color.h"
#include "engine/values/type.h"

namespace zelk::syntax {
struct Node;
}

namespace zelk::values {

// One table row as a highlight predicate reads it: lower-cased column name
// to a copy of the row's cell.
using RowMap = std::unordered_map<std::string, Value>;

// A highlight predicate: true when the row is to be highlighted; an
// evaluation failure is thrown as an ExpressionError.
using RowPredicate = std::function<bool(const RowMap&)>;

// Where a highlight predicate came from: its row-expression node and the
// values of the names it captured. Shared, never changed after it is built.
struct PredicateSource {
  std::shared_ptr<const syntax::Node> node;
  std::map<std::string, Value> captured;
};

// A row predicate with a fill and an optional text colour.
struct Highlight {
  std::shared_ptr<const RowPredicate> predicate;
  std::shared_ptr<const PredicateSource> source;
  Color fill;
  std::optional<Color> text;
};

// A colour gradient over a column's values.
struct Scale {
  std::vector<Color> stops;
};

// Data bars in one colour.
struct Bars {
  Color color;
};

// The kinds in this order: Highlight, Scale, Bars.
using RuleKind = std::variant<Highlight, Scale, Bars>;

// One cell-style rule. Copying it copies the renames, the column and the
// colours and shares the predicate and its source.
struct Rule {
  // Column renames recorded on the rule, (old, new), both lower case.
  std::vector<std::pair<std::string, std::string>> renames;
  // The column the rule styles (matched ignoring ASCII case); absent = all.
  std::optional<std::string> column;
  RuleKind kind;

  Rule clone() const { return *this; }
};

// A table's rules, in the order they were added.
struct Rules {
  std::vector<Rule> items;

  size_t size() const { return items.size(); }
  bool empty() const { return items.empty(); }

  // The rules after the column `old_name` is renamed to `new_name`.
  Rules renamed(std::string_view old_name, std::string_view new_name) const;
  // Copies of the rules without a column or whose column is in the schema.
  Rules for_schema(std::span<const std::pair<std::string, Type>> schema) const;
};

}  // namespace zelk::values

#endif  // ZELK_ENGINE_VALUES_STYLES_H
