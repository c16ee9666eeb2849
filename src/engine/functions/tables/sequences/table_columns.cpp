// Column moves: fill_down and fill_up carry the last non-blank cell into the
// blanks after (or before) it; pull takes one column out as a column value;
// relocate moves a column next to another; column_names lists the schema.
//
// Columns a call does not change keep sharing the input's stores, and a
// column with nothing to fill is never copied.
#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/sequences/table_sequence.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/values/collection.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using values::Kind;
using values::Table;

namespace {

// The check half of each verb: the *_result functions see only argument types and the call, so a
// wrong first argument is reported against the call before any table exists. table_arg repeats the
// test on the actual value for the *_impl functions.
void require_table_type(const Type& type, const Call& call, std::string_view label) {
  if (type.name() != "table") throw fail(call, fmt::format("{}'s first argument must be a table.", label));
}

// The reference points into args[0], so args must stay unchanged for as long as the caller reads
// the table.
const Table& table_arg(const std::vector<Value>& args, std::string_view name) {
  if (!args[0].is(Kind::Table)) throw ExpressionError(fmt::format("{}() requires a table.", name));
  return args[0].as_table();
}

// The text of a text literal argument, or none.
std::optional<std::string_view> literal_text(const Call& call, size_t index) {
  const auto* literal = call.args[index]->get<syntax::Node::Literal>();
  if (!literal || !literal->value.is_text()) return std::nullopt;
  return literal->value.as_text();
}

// Fills the blanks of one column in the direction's walk. The store is
// cloned (when shared) only at the first blank that receives a value.
void fill_column(values::ColumnStore& column, FillDirection direction) {
  const size_t n = column.size();
  // Holds a row index, not a value. A filled cell doesn't update it, so a run of blanks is filled
  // from the same source row.
  std::optional<size_t> carried;
  std::vector<Value>* cells = nullptr;  // once cloned
  for (size_t step = 0; step < n; ++step) {
    // Down on [blank, 5, blank, 7] gives [blank, 5, 5, 7]; Up visits rows 3, 2, 1, 0 and gives [5,
    // 5, 7, 7]. Blanks met before the first value stay blank.
    const size_t row = direction == FillDirection::Down ? step : n - 1 - step;
    // Reads go through the shared store until a clone exists, then through the clone, which holds
    // the filled cells.
    if (!(cells ? (*cells)[row].is_blank() : column.value_at(row).is_blank())) {
      carried = row;
    } else if (carried) {
      if (!cells) cells = &column.mutable_cells();
      (*cells)[row] = (*cells)[*carried];
    }
  }
}

}  // namespace

// --- fill_down, fill_up ------------------------------------------------------

Type fill_result(const std::vector<Type>& args, const Call& call) {
  require_table_type(args[0], call, fmt::format("{}()", call.name));
  // The result is dropped because filling changes neither column names nor types, so the input's
  // type is returned as it is.
  literal_column_args(call, field_names(args[0]));
  return args[0];
}

// The direction is captured by value, since the returned function outlives this call.
EagerFn fill_impl(FillDirection direction) {
  return [direction](std::vector<Value>& args) -> Value {
    const Table& input = table_arg(args, direction == FillDirection::Down ? "fill_down" : "fill_up");
    const std::vector<std::string> names = text_values(std::span<const Value>(args).subspan(1));
    std::vector<values::ColumnStore> columns = input.columns;
    for (const size_t c : column_indices(input, names)) fill_column(columns[c], direction);
    // Table::make receives only the schema and columns, so the input's rules are attached again
    // here.
    return Value::table(Table::with_rules(Table::make(input.schema, std::move(columns)), input.rules));
  };
}

// --- pull --------------------------------------------------------------------

Type pull_result(const std::vector<Type>& args, const Call& call) {
  require_table_type(args[0], call, "pull()");
  const std::string name = literal_column_arg(call, 1, field_names(args[0]));
  // The column type is dereferenced unchecked, which relies on the name just resolved being one of
  // the table's fields.
  return Type::column_of(name, *table_verbs::column_type(*args[0].fields(), name));
}

Value pull_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "pull");
  const std::vector<std::string> names = text_values(std::span<const Value>(args).subspan(1));
  const size_t c = column_indices(input, std::span<const std::string>(names).first(1)).front();
  // The name is taken from the schema rather than from the argument, so the column is labelled as
  // the table spells it.
  const auto& [name, type] = input.schema[c];
  return Value::column(values::Column::make(name, input.columns[c].cells_copy(), type));
}

// --- relocate ----------------------------------------------------------------

Type relocate_result(const std::vector<Type>& args, const Call& call) {
  // Column order is part of the table type, so the side and both names must be literals: the order
  // computed here has to match the one relocate_impl builds.
  require_table_type(args[0], call, "relocate()");
  const std::vector<std::string> names = field_names(args[0]);
  const std::string moved = literal_column_arg(call, 1, names);
  const auto side = literal_text(call, 2);
  if (!side) throw fail(call, fmt::format("{}'s {} must be literal text.", call.name, "third argument"));
  if (*side != "before" && *side != "after")
    throw fail(call, "relocate()'s third argument must be \"before\" or \"after\".");
  const std::string anchor = literal_column_arg(call, 3, names);
  if (moved == anchor) throw fail(call, "relocate() can't move a column next to itself.");

  std::vector<values::TypeParam> fields = *args[0].fields();
  const auto labelled = [](const std::string& name) {
    return [&name](const values::TypeParam& f) { return f.label == name; };
  };
  // The iterator is dereferenced without an end test, so the moved name must equal a field label
  // exactly.
  const auto from = std::find_if(fields.begin(), fields.end(), labelled(moved));
  // Copied before the erase, which would leave the iterator pointing at a different field.
  const values::TypeParam entry = *from;
  fields.erase(from);
  // The anchor is searched for after the erase, so its position already allows for the gap. Moving
  // a after c in a, b, c, d leaves b, c, d with c at 1; "after" makes it 2, giving b, c, a, d.
  auto to = std::find_if(fields.begin(), fields.end(), labelled(anchor));
  if (*side == "after") ++to;
  fields.insert(to, entry);
  return Type::make("table", std::move(fields));
}

Value relocate_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "relocate");
  // With the table skipped, texts holds the moved column, the side and the anchor, in that order.
  const std::vector<std::string> texts = text_values(std::span<const Value>(args).subspan(1));
  const size_t from = column_indices(input, std::span<const std::string>(texts).first(1)).front();

  // Schema and columns are parallel lists: each erase and insert must be made in both at the same
  // index, or names and cells part ways.
  std::vector<values::SchemaEntry> schema = input.schema;
  std::vector<values::ColumnStore> columns = input.columns;  // shared, not copied
  const values::SchemaEntry entry = schema[from];
  const values::ColumnStore store = columns[from];
  schema.erase(schema.begin() + static_cast<std::ptrdiff_t>(from));
  columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(from));

  // Moving d before b in a, b, c, d searches a, b, c, stops at 1 and gives a, d, b, c.
  size_t to = 0;
  while (to < schema.size() && !table_verbs::ascii_equal(schema[to].first, texts[2])) ++to;
  // If no anchor matched, the index is already at the end; the bounds test keeps it there, and the
  // column is appended.
  if (to < schema.size() && texts[1] == "after") ++to;
  schema.insert(schema.begin() + static_cast<std::ptrdiff_t>(to), entry);
  columns.insert(columns.begin() + static_cast<std::ptrdiff_t>(to), store);
  return Value::table(Table::with_rules(Table::make(std::move(schema), std::move(columns)), input.rules));
}

// --- column_names ------------------------------------------------------------

Type column_names_result(const std::vector<Type>& args, const Call& call) {
  require_table_type(args[0], call, "column_names()");
  // The type's fields are not consulted, as the result is an array of text whatever the columns
  // are.
  return Type::array_of(Type::flat("text"));
}

Value column_names_impl(std::vector<Value>& args) {
  const Table& input = table_arg(args, "column_names");
  std::vector<Value> names;
  names.reserve(input.schema.size());
  for (const auto& entry : input.schema) names.push_back(Value::text(entry.first));
  // The element type is passed explicitly, so a table without columns still gives an array of
  // text, only empty.
  return Value::array(values::Array::make(std::move(names), Type::flat("text")));
}

}  // namespace zelk::eval::table_ops
