// The table-operations module: the table built-ins that match cells by
// value key (summaries, joins, set operations, reshaping, sequence helpers).
// Each arrives as a row of its own; the value key and the hashing these
// functions match cells with live in table_helpers.h and value_hash.h.
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/functions/modules.h"
#include "engine/functions/table_combine.h"
#include "engine/functions/table_reshape.h"
#include "engine/functions/table_summarize.h"

namespace zelk::eval {

namespace {

struct OpsRow {
  const char* name;
  size_t min_args;
  std::optional<size_t> max_args;  // none: any number
  ResultTypeFn result;
  std::variant<EagerFn, LazyFn> body;
};

// The body shared by several rows, told which row it serves.
EagerFn join_body(std::string_view kind) {
  return [kind](std::vector<Value> args) { return table_ops::join_impl(kind, std::move(args)); };
}
EagerFn set_op_body(std::string_view name) {
  return [name](std::vector<Value> args) { return table_ops::set_op_impl(name, std::move(args)); };
}

std::vector<OpsRow> ops_rows() {
  using namespace table_ops;
  const auto any = std::nullopt;
  return {
      {"count_distinct", 1, 1, count_distinct_result, EagerFn(count_distinct_impl)},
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
      {"zip", 2, 2, zip_result, EagerFn(zip_impl)},
      {"cross_join", 2, 2, cross_join_result, EagerFn(cross_join_impl)},
      {"pivot", 5, 5, pivot_result, EagerFn(pivot_impl)},
      {"unpivot", 4, 4, unpivot_result, EagerFn(unpivot_impl)},
      {"split_column", 4, 4, split_column_result, EagerFn(split_column_impl)},
      {"transpose", 2, any, transpose_result, EagerFn(transpose_impl)},
      {"profile", 1, 1, profile_result, EagerFn(profile_impl)},
      {"distinct", 1, any, distinct_result, EagerFn(distinct_impl)},
  };
}

}  // namespace

void register_table_ops(FunctionTable& table) {
  for (OpsRow& row : ops_rows()) {
    FunctionSpec spec =
        std::holds_alternative<EagerFn>(row.body)
            ? FunctionSpec::new_eager(row.name, row.min_args, row.max_args, std::move(row.result),
                                      std::get<EagerFn>(std::move(row.body)))
            : FunctionSpec::new_lazy(row.name, row.min_args, row.max_args, std::move(row.result),
                                     std::get<LazyFn>(std::move(row.body)));
    table.insert(row.name, share(std::move(spec)));
  }
}

}  // namespace zelk::eval
