// transpose (columns become rows) and split_column (one text column cut into
// several), with the table tests the reshaping functions share.
#include "engine/functions/tables/reshape/table_reshape.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/collection.h"
#include "engine/values/text_search.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using values::ErrorCategory;
using values::ExpressionError;
using values::SchemaEntry;
using values::Table;

void require_table_type(const std::vector<Type>& args, const Call& call, std::string_view name) {
  if (!args[0].is_table()) throw fail(call, fmt::format("{}()'s first argument must be a table.", name));
}

const Table& table_argument(const std::vector<Value>& args, std::string_view name) {
  if (!args[0].is(values::Kind::Table)) throw ExpressionError(fmt::format("{}() requires a table.", name));
  return args[0].as_table();
}

// --- transpose -----------------------------------------------------------

Type transpose_result(const std::vector<Type>& args, const Call& call) {
  require_table_type(args, call, "transpose");
  const auto fields = named_fields(args[0]);
  const Type shared = fields.empty() ? Type::flat("text") : fields.front().second;
  for (const auto& f : fields)
    if (!(f.second == shared)) throw fail(call, "transpose() needs columns that all share one type.");
  std::vector<SchemaEntry> result{{"column", Type::flat("text")}};
  std::unordered_set<std::string> seen{"column"};
  for (size_t i = 1; i < call.args.size(); ++i) {
    const auto text = literal_arg_text(call, i);
    if (!text) throw fail(call, fmt::format("{}'s new column names must be literal text.", call.name));
    std::string name = values::to_snake_case(*text);
    if (!seen.insert(name).second) throw fail(call, table_verbs::two_columns_named("transpose", name));
    result.emplace_back(std::move(name), shared);
  }
  return Type::table_of(result);
}

Value transpose_impl(std::vector<Value>& args) {
  const Table& input = table_argument(args, "transpose");
  const std::vector<std::string> names = text_values(std::span(args).subspan(1));
  const uint64_t rows = input.row_count();
  if (names.size() != rows) {
    throw ExpressionError::with_category(
        fmt::format("transpose() needs one name per row: the table has {} rows, and {} names were given.", rows,
                    names.size()),
        ErrorCategory::Value);
  }
  const Type shared = input.schema.empty() ? Type::flat("text") : input.schema.front().second;
  std::vector<SchemaEntry> schema{{"column", Type::flat("text")}};
  for (const std::string& name : names) schema.emplace_back(values::to_snake_case(name), shared);

  std::vector<std::vector<Value>> out(names.size() + 1);
  for (auto& column : out) column.reserve(input.columns.size());
  for (size_t c = 0; c < input.columns.size(); ++c) {
    out[0].push_back(Value::text(input.schema[c].first));
    const values::ColumnStore& cells = input.columns[c];
    values::for_each_polled(rows, [&](size_t row) { out[row + 1].push_back(cells.value_at(row)); });
  }
  return Value::table(Table::make(std::move(schema), std::move(out)));
}

// --- split_column --------------------------------------------------------

Type split_column_result(const std::vector<Type>& args, const Call& call) {
  require_table_type(args, call, "split_column");
  const auto fields = named_fields(args[0]);
  const std::string column = literal_column_arg(call, 1, field_names(args[0]));
  // literal_column_arg gives the first column named alike in any case, so
  // the first with exactly its spelling is that column.
  const auto split = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == column; });
  const Type text = Type::flat("text");
  if (!(split->second == text || split->second == optional(text))) {
    throw fail(call, fmt::format("split_column() splits a text column; {} is {}.", values::debug_quoted(column),
                                 split->second.to_string()));
  }
  if (!(args[2] == text)) throw fail(call, "split_column()'s delimiter must be text.");
  const std::vector<std::string> names = literal_names(call, 3, "new column names");
  std::vector<SchemaEntry> result;
  for (auto f = fields.begin(); f != fields.end(); ++f) {
    if (f != split) {
      result.push_back(*f);
      continue;
    }
    for (const std::string& name : names) result.emplace_back(values::to_snake_case(name), optional(text));
  }
  if (const auto twice = table_verbs::repeated_column(result))
    throw fail(call, table_verbs::two_columns_named("split_column", result[*twice].first));
  return Type::table_of(result);
}

namespace {

// Cuts `text` at `delimiter` from the left into at most `pieces.size()`
// pieces, the last keeping the rest of the text; columns past the pieces
// get blank.
void cut(std::string_view text, std::string_view delimiter, std::vector<std::vector<Value>*>& pieces) {
  size_t i = 0;
  for (; i < pieces.size(); ++i) {
    const size_t at = i + 1 == pieces.size() ? std::string_view::npos : values::find_text(text, delimiter);
    if (at == std::string_view::npos) {
      pieces[i++]->push_back(Value::text(text));
      break;
    }
    pieces[i]->push_back(Value::text(text.substr(0, at)));
    text.remove_prefix(at + delimiter.size());
  }
  for (; i < pieces.size(); ++i) pieces[i]->push_back(Value::blank());
}

}  // namespace

Value split_column_impl(std::vector<Value>& args) {
  const Table& input = table_argument(args, "split_column");
  const std::string column(args[1].as_text());
  const std::string_view delimiter = args[2].as_text();
  const std::vector<std::string> names = text_values(args[3].as_array().values);
  if (delimiter.empty())
    throw ExpressionError::with_category("split_column()'s delimiter can't be empty.", ErrorCategory::Value);
  const size_t split = column_indices(input, std::span(&column, 1)).front();

  std::vector<SchemaEntry> schema;
  std::vector<values::ColumnStore> columns;
  std::vector<SchemaEntry> kept;
  for (size_t c = 0; c < input.schema.size(); ++c) {
    if (c != split) {
      schema.push_back(input.schema[c]);
      kept.push_back(input.schema[c]);
      columns.push_back(input.columns[c]);
      continue;
    }
    for (const std::string& name : names)
      schema.emplace_back(values::to_snake_case(name), optional(Type::flat("text")));
    columns.resize(columns.size() + names.size());
  }
  // A table typed by an open schema has columns its type did not name,
  // which the check could not test the new names against.
  if (const auto twice = table_verbs::repeated_column(schema))
    throw ExpressionError(table_verbs::two_columns_named("split_column", schema[*twice].first));

  // Every listed name is a column of its own for every row: a long list
  // of names over many rows makes their product. The other columns are
  // kept as they are held (the new ones hold nothing yet).
  const uint64_t rows = input.row_count();
  RunBudget::AheadBytes bytes = RunBudget::cell_bytes(RunBudget::AheadBytes(rows) * names.size());
  for (const values::ColumnStore& kept_column : columns) bytes += kept_column.counted_bytes();
  RunBudget::refuse_oversized("split_column()", bytes);
  std::vector<std::vector<Value>> lists(names.size());
  std::vector<std::vector<Value>*> pieces;
  for (auto& list : lists) {
    list.reserve(rows);
    pieces.push_back(&list);
  }
  const values::ColumnStore& split_cells = input.columns[split];
  for (size_t row = 0; row < rows; ++row) {
    values::poll_element(row);
    const Value cell = split_cells.value_at(row);
    if (cell.is_text()) {
      cut(cell.as_text(), delimiter, pieces);
    } else {
      for (auto* piece : pieces) piece->push_back(Value::blank());
    }
  }
  for (size_t i = 0; i < lists.size(); ++i) columns[split + i] = values::ColumnStore(std::move(lists[i]));
  // The rows stay the rows they were: the rules of the columns kept stay
  // with them, and none of the split column's passes to a new column.
  Table result = Table::make(std::move(schema), std::move(columns));
  return Value::table(Table::with_rules(std::move(result), input.rules.for_schema(kept)));
}

}  // namespace zelk::eval::table_ops
