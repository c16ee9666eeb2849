// Row expressions evaluated a column at a time.
//
// filter, set_column, extend, sort and summarize run a row expression once
// per row. When every node of it lifts (column references, literals,
// variables, the operators, and the built-ins with a pure body: coalesce,
// the text built-ins, abs, round, min, max, ...), the expression is instead
// computed node by node over whole columns: each operator resolves its
// kernel once per run of operand types and walks the rows in a plain loop,
// with no row map, no per-row dispatch over the tree and no per-row error
// frames. A built-in or comparison whose only column is a text column in
// compact form (codes into a list of distinct texts) is computed once per
// distinct text, and each row takes its code's value.
//
// The results are those of the per-row evaluation, value for value. Any
// failure on the column path (an operand no kernel takes, a division by
// zero, a value of an unexpected shape) gives up the column path; the
// caller then evaluates row by row, which meets the same first failure at
// the same row and position as it always did.
#pragma once

#include <optional>
#include <vector>

#include "engine/runtime/environment.h"
#include "engine/functions/registry/row_cursor.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// The expression's value for each of the first `rows` rows of the columns
// the cursor binds, or none when the expression does not lift or some row
// fails (also with no rows, where the per-row path has nothing to do).
// With `element_type`, sets it to the values' runtime_element_type when
// that came out on the way, and leaves it alone otherwise. The values may
// come in a compact store.
std::optional<values::ColumnStore> evaluate_by_column(const syntax::Node& expression, const RowCursor& cursor,
                                                      size_t rows, const Environment& env,
                                                      std::optional<values::Type>* element_type = nullptr);

// The rows at which the predicate is TRUE, in order; none as above.
std::optional<std::vector<size_t>> rows_where_by_column(const syntax::Node& predicate, const RowCursor& cursor,
                                                        size_t rows, const Environment& env);

// While one lives, evaluate_by_column on this thread gives none, so the
// row expressions run row by row, summarize makes a column value per group
// for every aggregate, and groupby and pivot run the aggregate's body on
// every group's cells: the tests compare both paths with it. So does a
// RunBudget living on the thread, which spends every node per row.
bool column_path_enabled();

class PerRowOnly {
 public:
  PerRowOnly();
  ~PerRowOnly();
  PerRowOnly(const PerRowOnly&) = delete;
  PerRowOnly& operator=(const PerRowOnly&) = delete;

 private:
  bool saved_;
};

}  // namespace zelk::eval
