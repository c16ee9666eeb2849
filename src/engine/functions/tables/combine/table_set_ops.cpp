// The set operations (union, intersect, except, same_rows), concat_rows,
// concat_cols and zip.
//
// The set operations match whole rows by their cells' value keys, blank
// being an ordinary value here: the second table's columns are aligned to
// the first's by name, each row is hashed once, and rows come out in the
// order of the inputs. Column alignment and the stacked schema serve both
// the check and the run, so both derive the same schema.
#include <fmt/format.h>

#include <algorithm>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/key_index.h"
#include "engine/functions/tables/combine/table_combine.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/functions/registry/value_hash.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/cell_buffer.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using table_verbs::column_position;
using values::ErrorCategory;
using values::Table;

namespace {

bool is_table_type(const Type& type) { return type.name() == "table" && type.fields(); }

std::vector<size_t> all_columns(size_t width) {
  std::vector<size_t> columns(width);
  for (size_t c = 0; c < width; ++c) columns[c] = c;
  return columns;
}

// The rows of both tables, seen through the first table's column order:
// item r < first_rows is row r of the first table, any other item row
// r - first_rows of the second.
struct TwoTables {
  KeyColumns first;
  KeyColumns second;

  size_t first_rows() const { return first.rows(); }
  // Every item's hash, the first table's rows first.
  std::vector<size_t> hashes() const {
    std::vector<size_t> all = first.hashes();
    const std::vector<size_t> more = second.hashes();
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }
  bool same(size_t item, size_t other) const {
    const size_t n1 = first_rows();
    return (item < n1 ? first : second)
        .same(item < n1 ? item : item - n1, other < n1 ? first : second, other < n1 ? other : other - n1);
  }
};

std::string stack_conflict_message(const StackConflict& conflict) {
  return fmt::format("concat_rows(): column {} is {} in one table and {} in another.",
                     values::debug_quoted(conflict.name), conflict.earlier.to_string(), conflict.later.to_string());
}

std::vector<const Table*> table_args(const std::vector<Value>& args, std::string_view name) {
  std::vector<const Table*> tables;
  for (const Value& arg : args) {
    if (!arg.is(values::Kind::Table)) throw ExpressionError(fmt::format("{}() requires a table.", name));
    tables.push_back(&arg.as_table());
  }
  return tables;
}

}  // namespace

std::variant<Alignment, std::string> aligned_columns(const Schema& first, const Schema& second,
                                                     std::string_view name) {
  if (first.size() != second.size()) {
    return fmt::format("{}() needs tables with the same columns; one has {} and the other {}.", name, first.size(),
                       second.size());
  }
  Alignment alignment;
  for (const auto& [column, type] : first) {
    const auto found = column_position(second, column);
    if (!found) {
      return fmt::format("{}(): the second table has no column {}; both need the same columns.", name,
                         values::debug_quoted(column));
    }
    const Type& other = second[*found].second;
    if (!(strip_blank(type) == strip_blank(other))) {
      return fmt::format("{}(): column {} is {} in one table and {} in the other.", name, values::debug_quoted(column),
                         type.to_string(), other.to_string());
    }
    alignment.positions.push_back(*found);
    alignment.types.push_back(other.is_union() ? other : type);
  }
  return alignment;
}

std::variant<Schema, StackConflict> stacked_schema(std::span<const Schema> schemas) {
  Schema merged;
  for (const Schema& schema : schemas) {
    for (const auto& [name, type] : schema) {
      const auto found = column_position(merged, name);
      if (!found) {
        merged.emplace_back(name, type);
        continue;
      }
      Type& collected = merged[*found].second;
      if (!(strip_blank(collected) == strip_blank(type))) return StackConflict{name, collected, type};
      if (type.is_union()) collected = type;
    }
  }
  for (auto& [name, type] : merged) {
    for (const Schema& schema : schemas) {
      if (column_position(schema, name)) continue;
      type = optional(type);
      break;
    }
  }
  return merged;
}

Type set_op_result(const std::vector<Type>& args, const Call& call) {
  if (!is_table_type(args[0]) || !is_table_type(args[1]))
    throw fail(call, fmt::format("{}() takes two tables.", call.name));
  const Schema first = named_fields(args[0]);
  auto aligned = aligned_columns(first, named_fields(args[1]), call.name);
  if (auto* message = std::get_if<std::string>(&aligned)) throw fail(call, std::move(*message));
  if (call.name == "same_rows") return Type::flat("boolean");
  const Alignment& alignment = std::get<Alignment>(aligned);
  Schema schema;
  for (size_t c = 0; c < first.size(); ++c) schema.emplace_back(first[c].first, alignment.types[c]);
  return Type::table_of(schema);
}

Value set_op_impl(std::string_view name, std::vector<Value> args) {
  const std::vector<const Table*> tables = table_args(args, name);
  // A column of arrays that know no element type (a map over nothing) takes
  // its namesake's type, as the check took it.
  const Table second = values::settled_columns(*tables[1], tables[0]->schema);
  const Table first = values::settled_columns(*tables[0], second.schema);
  auto aligned = aligned_columns(first.schema, second.schema, name);
  if (auto* message = std::get_if<std::string>(&aligned)) throw ExpressionError(std::move(*message));
  const Alignment& alignment = std::get<Alignment>(aligned);

  const std::vector<size_t> first_columns = all_columns(first.schema.size());
  const TwoTables rows{KeyColumns(first, first_columns), KeyColumns(second, alignment.positions)};
  const size_t n1 = first.row_count();
  const size_t n2 = second.row_count();
  const std::vector<size_t> hashes = rows.hashes();
  auto same_as = [&](size_t item) {
    return [&rows, item](size_t other) { return rows.same(item, other); };
  };

  // union looks nothing up in the second table: it only offers its rows.
  KeyIndex in_second(name == "union" ? 0 : n2);
  if (name != "union")
    for (size_t item = n1; item < n1 + n2; ++item) {
      values::poll_element(item);
      in_second.insert(hashes[item], item, same_as(item));
    }

  if (name == "same_rows") {
    KeyIndex in_first(n1);
    bool all_found = true;
    for (size_t item = 0; item < n1; ++item) {
      values::poll_element(item);
      if (in_first.insert(hashes[item], item, same_as(item)) == KeyIndex::kNone)
        all_found = all_found && in_second.find(hashes[item], same_as(item)) != KeyIndex::kNone;
    }
    return Value::boolean(all_found && in_first.size() == in_second.size());
  }

  KeyIndex output(n1 + n2);
  std::vector<size_t> kept;
  auto offer = [&](size_t item) {
    values::poll_element(item);
    if (output.insert(hashes[item], item, same_as(item)) == KeyIndex::kNone) kept.push_back(item);
  };
  for (size_t item = 0; item < n1; ++item) {
    if (name != "union") {
      const bool found = in_second.find(hashes[item], same_as(item)) != KeyIndex::kNone;
      if (found != (name == "intersect")) continue;
    }
    offer(item);
  }
  if (name == "union")
    for (size_t item = n1; item < n1 + n2; ++item) offer(item);

  // Rows of the first table alone gather as rows; a union that takes rows
  // of the second table picks each cell from its source.
  const bool first_only = kept.empty() || kept.back() < n1;
  Schema schema;
  std::vector<values::ColumnStore> columns;
  for (size_t c = 0; c < first.schema.size(); ++c) {
    schema.emplace_back(first.schema[c].first, alignment.types[c]);
    if (first_only) {
      columns.push_back(first.columns[c].gather(kept));
      continue;
    }
    const auto& from_first = first.columns[c];
    const auto& from_second = second.columns[alignment.positions[c]];
    std::vector<Value> cells;
    cells.reserve(kept.size());
    for (const size_t item : kept)
      cells.push_back(item < n1 ? from_first.value_at(item) : from_second.value_at(item - n1));
    columns.emplace_back(std::move(cells));
  }
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

namespace {

// Whether the schemas name the same columns, in the same order, with the
// same types.
bool same_schema(const Schema& a, const Schema& b) {
  if (a.size() != b.size()) return false;
  for (size_t c = 0; c < a.size(); ++c)
    if (a[c].first != b[c].first || !(a[c].second == b[c].second)) return false;
  return true;
}

}  // namespace

Type concat_rows_result(const std::vector<Type>& args, const Call& call) {
  std::vector<Schema> schemas;
  for (const Type& arg : args) {
    if (!is_table_type(arg)) throw fail(call, "concat_rows() takes tables.");
    schemas.push_back(named_fields(arg));
  }
  auto merged = stacked_schema(schemas);
  if (auto* conflict = std::get_if<StackConflict>(&merged)) throw fail(call, stack_conflict_message(*conflict));
  return Type::table_of(std::get<Schema>(merged));
}

Value concat_rows_impl(std::vector<Value>& args) {
  const std::vector<const Table*> given = table_args(args, "concat_rows");
  // A column of arrays that know no element type (a map over nothing) takes
  // the type of a namesake in any of the tables, as the check took it.
  Schema all_columns;
  for (const Table* t : given) all_columns.insert(all_columns.end(), t->schema.begin(), t->schema.end());
  std::vector<Table> settled;
  settled.reserve(given.size());
  for (const Table* t : given) settled.push_back(values::settled_columns(*t, all_columns));
  std::vector<const Table*> tables;
  std::vector<Schema> schemas;
  size_t total = 0;
  for (const Table& t : settled) {
    tables.push_back(&t);
    schemas.push_back(t.schema);
    total += t.row_count();
  }
  auto merged = stacked_schema(schemas);
  if (auto* conflict = std::get_if<StackConflict>(&merged)) throw ExpressionError(stack_conflict_message(*conflict));
  Schema& schema = std::get<Schema>(merged);
  // Each column's parts, a table's column or its rows' blanks; a column
  // whose parts are all compact in one form stays so, the others are made
  // of cells. Every row gets a cell in every column of every table: tables
  // with columns of their own multiply each other's rows. Counted as made,
  // before any is made.
  const bool in_place = args[0].held_alone() && same_schema(given.front()->schema, schema) &&
                        std::none_of(given.front()->columns.begin(), given.front()->columns.end(),
                                     [](const values::ColumnStore& c) { return c.typed(); });
  std::vector<std::vector<values::TypedCells::Part>> parts(schema.size());
  RunBudget::AheadBytes bytes = 0;
  for (size_t c = 0; c < schema.size(); ++c) {
    std::optional<RunBudget::AheadBytes> compact;
    for (const Table* t : tables) {
      const auto found = column_position(t->schema, schema[c].first);
      if (!found) {
        parts[c].push_back({nullptr, t->row_count()});
        continue;
      }
      const values::TypedCells* typed = t->columns[*found].typed();
      if (typed) {
        parts[c].push_back({typed, 0});
      } else if (t->row_count() > 0) {
        parts[c].clear();
        break;
      }
    }
    if (!in_place) compact = values::TypedCells::stacked_bytes(parts[c]);
    if (!compact) parts[c].clear();
    bytes += compact ? *compact : RunBudget::cell_bytes(total);
  }
  RunBudget::refuse_oversized("concat_rows()", bytes);
  // A table's values go in as its cells, or from its compact form, whose
  // cells are not made for it.
  const auto append_column = [&](std::vector<Value>& cells, const Table& t, std::string_view name) {
    if (const auto found = column_position(t.schema, name)) {
      t.columns[*found].append_values_to(cells);
    } else {
      cells.resize(cells.size() + t.row_count());
    }
  };
  if (in_place) {
    // The first table held alone (an accumulator a fold handed over), whose
    // columns the others fit as they are and which holds plain cells, takes
    // their rows in place: its columns grow by doubling, so a table grown a
    // few rows at a time costs linear time.
    // A column's room never passes what the table may hold.
    settled.front() = Table{};  // gives back its share of the columns
    Value first = std::move(args[0]);
    Table& grown = first.mutable_table();
    const size_t most_rows = kMaxValueBytes / (sizeof(Value) * std::max<size_t>(grown.schema.size(), 1));
    for (size_t c = 0; c < grown.schema.size(); ++c) {
      std::vector<Value>& cells = grown.columns[c].mutable_cells();
      RunBudget::grow_room(cells, total, most_rows);
      for (size_t t = 1; t < tables.size(); ++t) append_column(cells, *tables[t], grown.schema[c].first);
    }
    grown.rules = values::Rules{};
    return first;
  }
  std::vector<values::ColumnStore> columns;
  columns.reserve(schema.size());
  for (size_t c = 0; c < schema.size(); ++c) {
    if (std::optional<values::TypedCells> compact = values::TypedCells::stacked(parts[c])) {
      columns.emplace_back(std::move(*compact));
      continue;
    }
    std::vector<Value> cells;
    values::reserve_cells(cells, total);
    for (const Table* t : tables) append_column(cells, *t, schema[c].first);
    columns.emplace_back(std::move(cells));
  }
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

Type concat_cols_result(const std::vector<Type>& args, const Call& call) {
  std::vector<values::TypeParam> collected;
  for (const Type& arg : args) {
    if (!is_table_type(arg)) throw fail(call, "concat_cols() takes tables.");
    for (const values::TypeParam& f : *arg.fields()) {
      if (values::is_open_schema_marker(f)) {
        if (!is_open_schema(collected)) collected.push_back(f);
        continue;
      }
      if (!f.label) continue;
      if (table_verbs::column_type(collected, *f.label)) throw column_clash(call, *f.label);
      collected.push_back(f);
    }
  }
  return Type::make(std::string(Type::kTable), std::move(collected));
}

Value concat_cols_impl(std::vector<Value>& args) {
  const std::vector<const Table*> tables = table_args(args, "concat_cols");
  const uint64_t rows = tables.front()->row_count();
  // A table typed by an open schema may bring a column its type did not
  // name, of a name an earlier table has.
  for (size_t t = 1; t < tables.size(); ++t)
    for (const auto& [name, type] : tables[t]->schema)
      for (size_t earlier = 0; earlier < t; ++earlier)
        if (column_position(tables[earlier]->schema, name)) throw column_clash(name);
  Schema schema;
  std::vector<values::ColumnStore> columns;
  for (const Table* t : tables) {
    if (t->row_count() != rows) {
      throw ExpressionError::with_category(
          fmt::format("concat_cols() needs tables with the same number of rows ({} vs {}).", rows, t->row_count()),
          ErrorCategory::Value);
    }
    schema.insert(schema.end(), t->schema.begin(), t->schema.end());
    // The stores are shared, not copied: values never change in place.
    columns.insert(columns.end(), t->columns.begin(), t->columns.end());
  }
  return Value::table(Table::make(std::move(schema), std::move(columns)));
}

Type zip_result(const std::vector<Type>& args, const Call& call) {
  const auto first = element_of(args[0]);
  const auto second = element_of(args[1]);
  if (!first || !second) throw fail(call, "zip() takes two arrays or columns.");
  const Schema schema = {{"first", *first}, {"second", *second}};
  return Type::table_of(schema);
}

Value zip_impl(std::vector<Value>& args) {
  // A value that is neither counts as an empty sequence of blanks; the check
  // refuses it before any run.
  auto sequence = [](const Value& v) -> std::pair<values::ColumnStore, Type> {
    if (v.is(values::Kind::Column)) return {v.as_column().values, v.as_column().element_type};
    if (v.is(values::Kind::Array)) return {v.as_array().values, v.as_array().element_type};
    return {values::ColumnStore(), Type::flat("blank")};
  };
  auto [first, first_type] = sequence(args[0]);
  auto [second, second_type] = sequence(args[1]);
  if (first.size() != second.size()) {
    throw ExpressionError::with_category(
        fmt::format("zip() needs sequences of the same length ({} vs {}).", first.size(), second.size()),
        ErrorCategory::Value);
  }
  Schema schema = {{"first", std::move(first_type)}, {"second", std::move(second_type)}};
  return Value::table(Table::make(std::move(schema), {std::move(first), std::move(second)}));
}

}  // namespace zelk::eval::table_ops
