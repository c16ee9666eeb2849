// Which parts of an expression read the rows of the verb it is written in:
// all of it but closures and the row expressions of the calls written in
// it, which read rows of their own (a nested map's elements, an inner
// extend's or filter's table). What a verb puts in place of a call (a
// window call's column, a group's row count) belongs to its own rows only.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/parser/node.h"
#include "engine/parser/tree_walks.h"
#include "engine/runtime/function_table.h"

namespace zelk::eval {

// The first argument of the call that reads the call's own rows: the row
// argument of the entry its name finds (every later argument as well), and
// summarize's expressions after its table; none for any other call.
std::optional<size_t> own_rows_from(const syntax::Call& call, const FunctionTable& functions);

// Whether the expression reads a cell of its own rows: [name], or any
// column reference when `name` is empty. Closures and the row expressions
// of the calls written in it read rows of their own and are passed over.
bool reads_own_column(const syntax::Node& node, const FunctionTable& functions, std::string_view name = {});

// The tree with the calls that read the expression's own rows offered to
// `rewrite` as syntax::rewrite_calls offers them; closures and the row
// expressions of the calls written in it are left as they are.
syntax::NodePtr rewrite_own_row_calls(const syntax::NodePtr& node, const syntax::CallRewrite& rewrite,
                                      const FunctionTable& functions);

}  // namespace zelk::eval
