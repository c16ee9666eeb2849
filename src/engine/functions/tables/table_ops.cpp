// The table-operations module: the table built-ins that match cells by
// value key (summaries, joins, set operations, reshaping, sequence helpers).
// Each arrives as a row of its own; the value key and the hashing these
// functions match cells with live in table_helpers.h and value_hash.h.
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/functions/registry/modules.h"
#include "engine/functions/tables/combine/table_combine.h"
#include "engine/functions/tables/reshape/table_reshape.h"
#include "engine/functions/tables/sequences/table_sequence.h"
#include "engine/functions/tables/grouping/table_summarize.h"
#include "engine/functions/tables/verbs/table_helpers.h"

namespace zelk::eval {

namespace {

struct OpsRow {
  const char* name;
  size_t min_args;
  std::optional<size_t> max_args;  // none: any number
  ResultTypeFn result;
  FunctionSpec::AnyBody body;
};

// The body shared by several rows, told which row it serves.
EagerFn join_body(std::string_view kind) {
  return [kind](std::vector<Value>& args) { return table_ops::join_impl(kind, std::move(args)); };
}
EagerFn set_op_body(std::string_view name) {
  return [name](std::vector<Value>& args) { return table_ops::set_op_impl(name, std::move(args)); };
}
EagerFn take_body(table_ops::TakeMode mode) {
  return [mode](std::vector<Value>& args) { return table_ops::take_impl(std::move(args), mode); };
}

// In registration order; the lazy sequences' take, registered later,
// replaces this module's take and hands it every other input.
std::vector<OpsRow> ops_rows() {
  using namespace table_ops;
  const auto any = std::nullopt;
  return {
      {"count_distinct", 1, 1, count_distinct_result, EagerFn(count_distinct_impl)},
      {"first", 1, 1, first_last_result, first_last_impl("first")},
      {"last", 1, 1, first_last_result, first_last_impl("last")},
      // summarize evaluates its aggregate expressions once per group itself.
      {"summarize", 1, any, summarize_result, LazyFn(summarize_impl)},
      {"inner_join", 3, 4, join_result, join_body("inner")},
      {"left_join", 3, 4, join_result, join_body("left")},
      {"semi_join", 3, 4, join_result, join_body("semi")},
      {"anti_join", 3, 4, join_result, join_body("anti")},
      {"concat_rows", 2, any, concat_rows_result, EagerFn(concat_rows_impl)},
      {"concat_cols", 2, any, concat_cols_result, EagerFn(concat_cols_impl)},
      {"union", 2, 2, set_op_result, set_op_body("union")},
      {"intersect", 2, 2, set_op_result, set_op_body("intersect")},
      {"except", 2, 2, set_op_result, set_op_body("except")},
      {"same_rows", 2, 2, set_op_result, set_op_body("same_rows")},
      {"pull", 2, 2, pull_result, EagerFn(pull_impl)},
      {"relocate", 4, 4, relocate_result, EagerFn(relocate_impl)},
      {"near", 3, 3, near_result, EagerFn(near_impl)},
      {"index_of", 2, 2, index_of_result, index_of_impl},
      {"sort_by", 2, 3, sort_by_result, EagerFn(sort_by_impl)},
      {"zip", 2, 2, zip_result, EagerFn(zip_impl)},
      {"take", 2, 2, take_result, take_body(TakeMode::Take)},
      {"take_last", 2, 2, take_result, take_body(TakeMode::TakeLast)},
      {"skip", 2, 2, take_result, take_body(TakeMode::Skip)},
      {"fill_down", 2, any, fill_result, fill_impl(FillDirection::Down)},
      {"fill_up", 2, any, fill_result, fill_impl(FillDirection::Up)},
      {"cross_join", 2, 2, cross_join_result, EagerFn(cross_join_impl)},
      {"pivot", 5, 5, pivot_result, EagerFn(pivot_impl)},
      {"unpivot", 4, 4, unpivot_result, EagerFn(unpivot_impl)},
      {"split_column", 4, 4, split_column_result, EagerFn(split_column_impl)},
      {"transpose", 2, any, transpose_result, EagerFn(transpose_impl)},
      {"column_names", 1, 1, column_names_result, EagerFn(column_names_impl)},
      {"profile", 1, 1, profile_result, EagerFn(profile_impl)},
      {"distinct", 1, any, distinct_result, EagerFn(distinct_impl)},
  };
}

}  // namespace

void register_table_ops(FunctionTable& table) {
  for (OpsRow& row : ops_rows()) {
    table.insert(row.name, share(FunctionSpec::new_function(row.name, row.min_args, row.max_args,
                                                            std::move(row.result),
                                                            counting_cells(row.name, std::move(row.body)))));
  }
}

}  // namespace zelk::eval
