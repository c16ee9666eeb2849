// Window functions: lag, lead, the running values, row numbers, ranks and
// buckets, which read neighbouring rows of a table inside extend().
//
// They are not ordinary calls. Before an extend expression is checked or
// run, every window call in it is taken out and recorded (extract_windows),
// and the call becomes a reference to a synthetic column "__window_{n}"
// whose values are computed over the whole table first (window_values.cpp);
// the expression then reads them row by row like any other column. The
// registry entries of the thirteen names exist only to refuse window calls
// anywhere else.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/function_spec.h"
#include "engine/parser/node.h"
#include "engine/values/value.h"

namespace zelk::eval::window {

// One window call taken out of an extend expression.
struct WindowCall {
  std::string name;
  // Already rewritten (inner window calls replaced); only the value
  // arguments: the value, and the fallback when lag or lead has one.
  std::vector<syntax::NodePtr> arguments;
  // lag, lead: the offset (1 when not written); ntile: the bucket count;
  // 1 for the others.
  uint64_t parameter = 1;
  syntax::Position position = 0;
  bool descending = false;  // a rank-family call with direction "desc"
};

// extend's arguments as read: the partition columns as written, then the
// (new column name in snake_case, value expression) pairs in order.
struct ExtendShape {
  std::vector<std::string> groups;
  std::vector<std::pair<std::string, syntax::NodePtr>> pairs;
};

// Whether a call of this name is a window call (exact bytes).
bool is_window_function(std::string_view name);

// The synthetic column name of window call n of a pair: "__window_{n}".
std::string window_column(size_t n);
// Whether a row-map key is one of those synthetic names.
bool is_window_column(std::string_view key);

// Reads a call of extend over a table; errors are at the call, without
// category.
ExtendShape extend_shape(const syntax::Call& call);

// "extend() column name {} already exists in this table.": a new column
// named like a column of the table or an earlier new one.
std::string extend_name_taken(std::string_view name);

// The expression with every window call that reads extend's rows replaced
// by a reference to its synthetic column, each call appended to `windows`
// (so its index names the column). A window call nested in another's
// arguments is recorded first. One in a closure, or in the row expression
// of a call written in the expression (an inner extend's, a map's), reads
// other rows and is left alone: an inner extend takes its own, and
// anywhere else it is refused as any window call outside extend is. The
// first refused call is thrown once the walk is done; `windows` keeps what
// was recorded either way.
syntax::NodePtr extract_windows(const syntax::NodePtr& expression, std::vector<WindowCall>& windows,
                                const FunctionTable& functions);

// The type of a window column, from the types of the call's stored
// arguments; errors are at the window call, without category.
Type window_type(const WindowCall& call, const std::vector<Type>& argument_types);

// --- Run time (window_values.cpp) --------------------------------------------

// extend over a table: partitions by the group columns, computes every
// window column, then each new column row by row, and appends them. The
// input's columns are shared with the result.
Value extend_table(const values::Table& table, std::span<const syntax::NodePtr> args, const Environment& env,
                   EvaluateCallback evaluate);

// Each stored argument's value for every row of the table, in row order.
using ArgumentColumns = std::vector<const std::vector<Value>*>;

// Fills `column` at the partition's rows (in table order) with the window's
// values.
void compute_window(const WindowCall& call, std::span<const size_t> rows, const ArgumentColumns& arguments,
                    std::vector<Value>& column);

// The language's operator applied to two values; no rule for their types:
// "Cannot apply {} to {} and {}.".
Value binary(std::string_view op, const Value& left, const Value& right);

}  // namespace zelk::eval::window
