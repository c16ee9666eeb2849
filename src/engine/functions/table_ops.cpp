// The table-operations module: the table built-ins that match cells by
// value key (summaries, joins, set operations, reshaping, sequence helpers).
// Each arrives as a row of its own; the value key and the hashing these
// functions match cells with live in table_helpers.h and value_hash.h.
#include "engine/functions/modules.h"
#include "engine/functions/table_summarize.h"

namespace zelk::eval {

void register_table_ops(FunctionTable& table) {
  // summarize evaluates its aggregate expressions once per group itself.
  table.insert("summarize", share(FunctionSpec::new_lazy("summarize", 1, std::nullopt, table_ops::summarize_result,
                                                         table_ops::summarize_impl)));
}

}  // namespace zelk::eval
