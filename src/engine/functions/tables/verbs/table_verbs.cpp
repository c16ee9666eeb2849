// The column and row verbs (select, drop, rename, append, setcell, droprow),
// the column searches the table functions' checks share, and the
// registration of the table-verb module.
//
// select, drop and rename hand the input's column stores to their result:
// values never change, so a kept column needs no copy. The row verbs write
// through the stores' copy on write, which clones only a column still shared.
#include "engine/functions/tables/verbs/table_verbs.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>
#include <unordered_set>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/runtime/string_map.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_verbs {

using syntax::Call;
using values::ErrorCategory;
using values::ExpressionError;
using values::Table;
using values::TypeParam;

namespace {

const std::vector<TypeParam>& table_fields(const Type& type) { return *type.fields(); }

// The first argument's type must be a table type (a union never is).
void require_table(const std::vector<Type>& args, const Call& call, std::string_view name) {
  if (args[0].name() != "table" || !args[0].fields())
    throw fail(call, fmt::format("{}()'s first argument must be a table.", name));
}

const Table& table_arg(const std::vector<Value>& args, std::string_view name) {
  if (!args[0].is(values::Kind::Table)) throw ExpressionError(fmt::format("{}() requires a table.", name));
  return args[0].as_table();
}

// The text of a text literal argument, or none.
std::optional<std::string_view> literal_text(const Call& call, size_t index) {
  const auto* literal = call.args[index]->get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  return literal->value.as_text();
}

std::string label_of(const TypeParam& field) { return field.label.value_or(""); }

Type table_type(std::vector<TypeParam> fields) { return Type::make("table", std::move(fields)); }

// A situation the check rules out; the engine reports it as its Internal
// error.
[[noreturn]] void internal(const char* what) { throw std::logic_error(what); }

Value finish(Table result, const Table& input) {
  return Value::table(Table::with_rules(std::move(result), input.rules));
}

}  // namespace

bool ascii_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

std::optional<size_t> column_position(std::span<const std::pair<std::string, Type>> schema, std::string_view name) {
  for (size_t i = 0; i < schema.size(); ++i)
    if (ascii_equal(schema[i].first, name)) return i;
  return std::nullopt;
}

std::optional<size_t> repeated_column(std::span<const std::pair<std::string, Type>> schema) {
  for (size_t i = 1; i < schema.size(); ++i)
    if (column_position(schema.first(i), schema[i].first)) return i;
  return std::nullopt;
}

std::string two_columns_named(std::string_view verb, std::string_view name) {
  return fmt::format("{}() would make two columns named {}.", verb, values::debug_quoted(name));
}

std::optional<std::pair<std::string, Type>> column_name_and_type(const std::vector<TypeParam>& fields,
                                                                 std::string_view name) {
  for (const TypeParam& f : fields)
    if (!values::is_open_schema_marker(f) && ascii_equal(label_of(f), name)) return std::pair{label_of(f), f.type};
  return std::nullopt;
}

std::optional<Type> column_type(const std::vector<TypeParam>& fields, std::string_view name) {
  if (auto found = column_name_and_type(fields, name)) return std::move(found->second);
  return std::nullopt;
}

ExpressionError no_such_column(const Call& call, std::string_view name) {
  return ExpressionError::with_category(fmt::format("Table has no column {}.", values::debug_quoted(name)),
                                        ErrorCategory::Name, call.position);
}

size_t row_index(const Value& value, std::string_view label, uint64_t rows) {
  if (!value.is_int()) throw ExpressionError(fmt::format("{}'s row index must be an int.", label));
  const int64_t i = value.as_int();
  if (i < 0 || static_cast<uint64_t>(i) >= rows) {
    throw ExpressionError::with_category(
        fmt::format("{}: row {} is out of range (table has {} row(s)).", label, i, rows), ErrorCategory::Index);
  }
  return static_cast<size_t>(i);
}

// --- select, drop --------------------------------------------------------

Type select_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call, "select");
  StringMap<const TypeParam*> by_key;
  for (const TypeParam& f : table_fields(args[0])) by_key[values::unicode::to_lower(label_of(f))] = &f;
  std::unordered_set<std::string> chosen;
  std::vector<TypeParam> fields;
  for (size_t i = 1; i < call.args.size(); ++i) {
    const auto text = literal_text(call, i);
    if (!text) throw fail(call, "select()'s column names must be literal text.");
    std::string key = values::unicode::to_lower(*text);
    const auto found = by_key.find(key);
    if (found == by_key.end()) throw no_such_column(call, *text);
    if (!chosen.insert(std::move(key)).second)
      throw fail(call, fmt::format("select() has a duplicate column name: {}.", values::debug_quoted(*text)));
    fields.push_back(*found->second);
  }
  return table_type(std::move(fields));
}

Value select_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "select");
  StringMap<size_t> by_key;
  for (size_t i = 0; i < input.schema.size(); ++i) by_key[values::unicode::to_lower(input.schema[i].first)] = i;
  Table result;
  for (size_t i = 1; i < args.size(); ++i) {
    if (!args[i].is_text()) throw ExpressionError("select()'s column names must be text.");
    const auto found = by_key.find(values::unicode::to_lower(args[i].as_text()));
    if (found == by_key.end()) internal("select() names a column the table lacks.");
    result.schema.push_back(input.schema[found->second]);
    result.columns.push_back(input.columns[found->second]);
  }
  return finish(Table::make(std::move(result.schema), std::move(result.columns)), input);
}

Type drop_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call, "drop");
  const auto& fields = table_fields(args[0]);
  std::unordered_set<std::string> dropped;
  for (size_t i = 1; i < call.args.size(); ++i) {
    const auto text = literal_text(call, i);
    if (!text) throw fail(call, fmt::format("{}'s column names must be literal text.", call.name));
    if (!column_type(fields, *text)) throw no_such_column(call, *text);
    if (!dropped.insert(values::unicode::to_lower(*text)).second)
      throw fail(call, fmt::format("drop() names {} twice.", values::debug_quoted(*text)));
  }
  if (dropped.size() == fields.size()) throw fail(call, "drop() would remove every column.");
  std::vector<TypeParam> kept;
  for (const TypeParam& f : fields)
    if (!dropped.contains(values::unicode::to_lower(label_of(f)))) kept.push_back(f);
  return table_type(std::move(kept));
}

Value drop_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "drop");
  std::unordered_set<std::string> dropped;
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i].is_text()) dropped.insert(values::unicode::to_lower(args[i].as_text()));
  Table result;
  for (size_t c = 0; c < input.schema.size(); ++c) {
    if (dropped.contains(values::unicode::to_lower(input.schema[c].first))) continue;
    result.schema.push_back(input.schema[c]);
    result.columns.push_back(input.columns[c]);
  }
  return finish(Table::make(std::move(result.schema), std::move(result.columns)), input);
}

// --- rename --------------------------------------------------------------

namespace {

std::string rename_taken(std::string_view new_name) {
  return fmt::format("rename(): this table already has a column {}.", values::debug_quoted(new_name));
}

}  // namespace

Type rename_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call, "rename");
  const auto old_name = literal_text(call, 1);
  if (!old_name)
    throw fail(call, fmt::format("{}'s second argument (the old column name) must be literal text.", call.name));
  const auto new_text = literal_text(call, 2);
  if (!new_text)
    throw fail(call, fmt::format("{}'s third argument (the new column name) must be literal text.", call.name));
  const std::string new_name = values::to_snake_case(*new_text);
  if (new_name.empty())
    throw fail(call,
               "rename()'s new name has no letters or digits to build a "
               "column name from.");
  std::vector<TypeParam> fields = table_fields(args[0]);
  if (!column_type(fields, *old_name)) throw no_such_column(call, *old_name);
  if (!ascii_equal(*old_name, new_name) && column_type(fields, new_name)) throw fail(call, rename_taken(new_name));
  for (TypeParam& f : fields)
    if (ascii_equal(label_of(f), *old_name)) f.label = new_name;
  return table_type(std::move(fields));
}

Value rename_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "rename");
  if (!args[1].is_text() || !args[2].is_text()) internal("rename() was given a column name that is not text.");
  const std::string_view old_name = args[1].as_text();
  const std::string new_name = values::to_snake_case(args[2].as_text());
  // A table typed by an open schema has columns its type does not name,
  // which the check could not test the new name against.
  if (!ascii_equal(old_name, new_name) && column_position(input.schema, old_name) &&
      column_position(input.schema, new_name))
    throw ExpressionError(rename_taken(new_name));
  Table result{input.schema, input.columns, {}};
  for (auto& [name, type] : result.schema)
    if (ascii_equal(name, old_name)) name = new_name;
  return Value::table(Table::with_rules(std::move(result), input.rules.renamed(old_name, new_name)));
}

// --- append --------------------------------------------------------------

namespace {

// Where a struct parts from the columns of the table it is appended to as
// a row: the first column it has no field for, gives another field at, or
// gives a value of another type for; or a field it has beyond them.
std::string struct_row_mismatch(const Type& row, const std::vector<TypeParam>& columns) {
  const std::vector<TypeParam>& given = *row.fields();
  std::string order;
  for (const TypeParam& column : columns) order += (order.empty() ? "" : ", ") + label_of(column);
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string column = label_of(columns[i]);
    const auto same = [&](const TypeParam& field) { return ascii_equal(label_of(field), column); };
    if (i < given.size() && same(given[i])) {
      if (given[i].type == columns[i].type) continue;
      return fmt::format("append() value for column {} must be {}, got {}.", values::debug_quoted(column),
                         columns[i].type.to_string(), given[i].type.to_string());
    }
    if (std::find_if(given.begin(), given.end(), same) == given.end())
      return fmt::format("append(): struct {} has no field for the table's column {}.", row.name(),
                         values::debug_quoted(column));
    return fmt::format("append(): struct {} gives its field {} where the table has column {}; a struct row gives "
                       "its fields in the table's column order ({}).",
                       row.name(), values::debug_quoted(label_of(given[i])), values::debug_quoted(column),
                       values::message_text(order));
  }
  if (given.size() <= columns.size())  // not met: such a struct is a row
    return fmt::format("append() expected {} row values, got 1.", columns.size());
  return fmt::format("append(): struct {}'s field {} is no column of the table.", row.name(),
                     values::debug_quoted(label_of(given[columns.size()])));
}

}  // namespace

Type append_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call, "append");
  const auto& fields = table_fields(args[0]);
  // A row fills every column, and an open schema names only some of them.
  if (is_open_schema(fields)) {
    throw fail(call, fmt::format("append() needs every column of the table, but {} is open (..) and names only some; "
                                 "type the table with all its columns.",
                                 args[0].to_string()));
  }
  if (args.size() == 2 && row_matches(args[1], fields)) return args[0];
  // A table is a cell only of a column that holds such tables.
  if (args.size() == 2 && args[1].is_table() && !(fields.size() == 1 && fields.front().type == args[1]))
    throw fail(call, "append() adds one row of values; add the rows of a table with concat_rows(t, u).");
  // A struct is a row, unless it is a cell of a column of structs.
  if (args.size() == 2 && values::is_struct_type(args[1]) &&
      !(fields.size() == 1 && values::is_struct_type(fields.front().type)))
    throw fail(call, struct_row_mismatch(args[1], fields));
  const size_t given = args.size() - 1;
  if (given != fields.size())
    throw fail(call, fmt::format("append() expected {} row values, got {}.", fields.size(), given));
  for (size_t i = 0; i < fields.size(); ++i) {
    if (!(args[i + 1] == fields[i].type)) {
      throw fail(call, fmt::format("append() value for column {} must be {}, got {}.",
                                   values::debug_quoted(label_of(fields[i])), fields[i].type.to_string(),
                                   args[i + 1].to_string()));
    }
  }
  return args[0];
}

Value append_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "append");
  std::vector<Value> cells;
  const bool whole_row = args.size() == 2 && args[1].is(values::Kind::Struct) &&
                         row_matches(public_type_of(args[1]), *Type::table_of(input.schema).fields());
  if (whole_row) {
    for (const auto& field : args[1].as_struct().fields) cells.push_back(field.second);
  } else {
    cells.assign(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
  }
  if (cells.size() != input.columns.size()) internal("append() was given a row of another width.");
  for (size_t c = 0; c < cells.size(); ++c) {
    // A column never holds a value of another type: an empty array that
    // knows no element type takes its column's, anything else that does not
    // fit is refused.
    const auto& [name, type] = input.schema[c];
    std::optional<Value> cell = values::settled_as(cells[c], type);
    if (!cell) {
      throw ExpressionError(fmt::format("append() value for column {} must be {}, got {}.", values::debug_quoted(name),
                                        type.to_string(), public_type_of(cells[c]).to_string()));
    }
    cells[c] = std::move(*cell);
  }
  // A table held alone (an accumulator a fold handed over) takes the row in
  // place and its columns grow by doubling, so a table grown a row at a
  // time costs linear time; a table or column held elsewhere too is copied
  // first (copy on write). Every column ends as cells, counted so before
  // any is made, and a column's room never passes what the table may hold.
  const size_t rows = input.row_count() + 1;
  RunBudget::refuse_oversized("append()", RunBudget::cell_bytes(RunBudget::AheadBytes(rows) * cells.size()));
  const size_t most_rows = kMaxValueBytes / (sizeof(Value) * std::max<size_t>(cells.size(), 1));
  Value table = std::move(args[0]);
  Table& grown = table.mutable_table();
  for (size_t c = 0; c < cells.size(); ++c) {
    std::vector<Value>& column = grown.columns[c].mutable_cells();
    RunBudget::grow_room(column, rows, most_rows);
    column.push_back(std::move(cells[c]));
  }
  if (!grown.rules.empty()) grown.rules = grown.rules.for_schema(grown.schema);
  return table;
}

// --- setcell, droprow ----------------------------------------------------

Type setcell_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call, "setcell");
  if (args[1].to_string() != "int") throw fail(call, "setcell()'s second argument (a row index) must be an int.");
  const auto name = literal_text(call, 2);
  if (!name) throw fail(call, fmt::format("{}'s third argument (a column name) must be literal text.", call.name));
  const auto type = column_type(table_fields(args[0]), *name);
  if (!type) throw no_such_column(call, *name);
  if (!(args[3] == *type)) {
    throw fail(call, fmt::format("setcell(): the value for column {} must be {}, got {}.", values::debug_quoted(*name),
                                 type->to_string(), args[3].to_string()));
  }
  return args[0];
}

Value setcell_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "setcell");
  const size_t row = row_index(args[1], "setcell()", input.row_count());
  if (!args[2].is_text()) internal("setcell() was given a column name that is not text.");
  const auto column = column_position(input.schema, args[2].as_text());
  if (!column) internal("setcell() names a column the table lacks.");
  // As append: an empty array that knows no element type takes its
  // column's, and nothing else of another type is stored.
  const auto& [name, type] = input.schema[*column];
  std::optional<Value> cell = values::settled_as(args[3], type);
  if (!cell) {
    throw ExpressionError(fmt::format("setcell(): the value for column {} must be {}, got {}.",
                                      values::debug_quoted(name), type.to_string(),
                                      public_type_of(args[3]).to_string()));
  }
  std::vector<values::ColumnStore> columns = input.columns;
  columns[*column].mutable_cells()[row] = std::move(*cell);
  return finish(Table::make(input.schema, std::move(columns)), input);
}

Type droprow_result(const std::vector<Type>& args, const Call& call) {
  require_table(args, call, "droprow");
  if (args[1].to_string() != "int") throw fail(call, "droprow()'s second argument (a row index) must be an int.");
  return args[0];
}

Value droprow_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "droprow");
  const size_t row = row_index(args[1], "droprow()", input.row_count());
  // Each column keeps its form, a compact one its words and codes, counted
  // so before any is made.
  RunBudget::refuse_oversized("droprow()", picked_bytes(input, input.row_count() - 1));
  std::vector<values::ColumnStore> columns;
  columns.reserve(input.columns.size());
  for (const auto& column : input.columns) columns.push_back(column.without_row(row));
  return finish(Table::make(input.schema, std::move(columns)), input);
}

}  // namespace zelk::eval::table_verbs

namespace zelk::eval {

namespace {

struct VerbRow {
  const char* name;
  size_t min_args;
  std::optional<size_t> max_args;  // none: any number
  ResultTypeFn result;
  EagerFn body;
};

std::vector<VerbRow> verb_rows() {
  using namespace table_verbs;
  const auto any = std::nullopt;
  return {
      {"select", 2, any, select_result, select_impl},  {"drop", 2, any, drop_result, drop_impl},
      {"append", 1, any, append_result, append_impl},  {"setcell", 4, 4, setcell_result, setcell_impl},
      {"droprow", 2, 2, droprow_result, droprow_impl}, {"rename", 3, 3, rename_result, rename_impl},
      {"groupby", 4, 4, groupby_result, groupby_impl}, {"lookup", 5, 6, lookup_result, lookup_impl},
  };
}

}  // namespace

// The eager verbs, then sort, which evaluates its keys once per row itself.
void register_table_verbs(FunctionTable& table) {
  for (VerbRow& row : verb_rows()) {
    table.insert(row.name, share(FunctionSpec::new_function(row.name, row.min_args, row.max_args, std::move(row.result),
                                                            counting_cells(row.name, std::move(row.body)))));
  }
  // Its keys, from the second argument on, are checked in the table's row
  // scope.
  table.insert("sort", share(FunctionSpec::new_function("sort", 1, std::nullopt, table_verbs::sort_result,
                                                        counting_cells("sort", LazyFn(table_verbs::sort_impl)))
                                 .with_row_argument(1)));
}

}  // namespace zelk::eval
