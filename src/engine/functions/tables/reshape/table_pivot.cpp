// pivot (long to wide) and unpivot (wide to long).
//
// pivot numbers the groups of rows by their key cells (group_ids.h), so
// grouping a row builds no key text; groups keep the order in which their
// keys first appear, never the hash order. A second pass gives every row its
// bucket (group, listed name). sum and avg add each bucket's values by
// bucket number (group_totals.h); the other aggregates, and any bucket those
// totals cannot promise, list the rows bucket by bucket in one counting pass,
// so each bucket's values are gathered once, in row order, and aggregated
// once.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <stdexcept>

#include "engine/formatting/format.h"
#include "engine/functions/aggregates/aggregate.h"
#include "engine/functions/collections/collection.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/functions/tables/grouping/group_ids.h"
#include "engine/functions/tables/grouping/group_totals.h"
#include "engine/functions/registry/helpers.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/runtime/string_map.h"
#include "engine/functions/tables/verbs/table_helpers.h"
#include "engine/functions/tables/reshape/table_reshape.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/values/cells_builder.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::table_ops {

using syntax::Call;
using values::ErrorCategory;
using values::SchemaEntry;
using values::Table;
using values::TypedCells;

namespace {

// In the order the refusal lists them.
constexpr std::array<std::string_view, 7> kAggregates = {"sum", "avg", "min", "max", "count", "first", "last"};

constexpr size_t kNone = static_cast<size_t>(-1);

// How often, in groups, a pivot asks a run budget whether its groups' cells
// still fit what the budget has left (the bound itself is asked at the
// first count past it).
constexpr size_t kGroupsAsked = 4096;

// Whether "sum" or "avg" may run over cells of this (blank-free) type.
bool summable(std::string_view aggregate, const Type& type) {
  const std::string& name = type.name();
  if (name == "int" || name == "decimal" || name == "currency" || name == "tonnage" || name == "percent") return true;
  return aggregate == "sum" && name == "duration";
}

// The result schema, for the check and the body alike: every input column
// other than the names and value columns (compared byte for byte), in
// schema order, then one column per listed name. Stops at the first new
// name a column already has and reports it in `clash`: at run time that
// may be a column of a table typed by an open schema, which the type did
// not name.
std::vector<SchemaEntry> pivot_schema(std::span<const SchemaEntry> input, std::string_view names_column,
                                      std::string_view value_column, std::string_view aggregate,
                                      std::span<const std::string> names, std::optional<std::string>& clash) {
  std::vector<SchemaEntry> fields;
  const Type* value_type = nullptr;
  for (const SchemaEntry& f : input) {
    if (!value_type && f.first == value_column) value_type = &f.second;
    if (f.first == names_column || f.first == value_column) continue;
    fields.push_back(f);
  }
  if (!value_type) throw std::logic_error("pivot(): the value column is missing from the schema");
  const Type cell = optional(pivot_value_type(aggregate, *value_type));
  for (const std::string& name : names) {
    std::string column = values::to_snake_case(name);
    if (table_verbs::column_position(fields, column)) {
      clash = std::move(column);
      return fields;
    }
    fields.emplace_back(std::move(column), cell);
  }
  return fields;
}

// The listed names a names-column cell is matched with, byte for byte; the
// first of equal names wins. A few names are scanned, more are hashed.
class ListedNames {
 public:
  explicit ListedNames(std::span<const std::string> names) : names_(names) {
    if (names.size() <= kScanned) return;
    for (size_t i = 0; i < names.size(); ++i) index_.emplace(names[i], i);
  }
  // The position of the first listed name equal to `name`, or kNone.
  size_t find(std::string_view name) const {
    if (names_.size() <= kScanned) {
      for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return i;
      return kNone;
    }
    const auto found = index_.find(name);
    return found == index_.end() ? kNone : found->second;
  }

 private:
  static constexpr size_t kScanned = 8;
  std::span<const std::string> names_;
  StringMap<size_t> index_;
};

// The text a names-column cell is matched by: a text as it is, any other
// cell as it displays (kept in `shown`).
std::string_view name_of(const Value& cell, std::string& shown) {
  if (cell.is_text()) return cell.as_text();
  shown = values::format_result(cell);
  return shown;
}

// One bucket's cell. The values are non-blank and in row order; all but
// "count" (counted by the caller) go through an array of the type they
// share (values and errors share their union).
Value aggregate_bucket(std::string_view aggregate, std::vector<Value>& bucket) {
  if (bucket.empty()) return Value::blank();
  Type element = runtime_element_type(bucket);
  values::Array array = values::Array::make(std::move(bucket), std::move(element));
  if (aggregate == "sum" || aggregate == "avg") {
    std::vector<Value> argument;
    argument.push_back(Value::array(std::move(array)));
    return aggregate == "sum" ? sum_impl(argument) : avg_impl(argument);
  }
  const std::vector<Value>& values = array.values;
  if (aggregate == "min" || aggregate == "max") {
    const auto wanted = aggregate == "min" ? std::partial_ordering::less : std::partial_ordering::greater;
    const Value* choice = &values.front();
    for (const Value& v : values)
      if (compare_values(v, *choice) == wanted) choice = &v;
    return *choice;
  }
  return aggregate == "first" ? values.front() : values.back();
}

// The rows of each bucket, bucket after bucket, in row order within each;
// listed by one counting pass the first time a bucket's rows are asked for.
class BucketRows {
 public:
  BucketRows(std::span<const size_t> bucket_of, std::span<const size_t> filled)
      : bucket_of_(bucket_of), filled_(filled) {}

  std::span<const size_t> of(size_t bucket) {
    if (start_.empty()) list();
    return std::span<const size_t>(rows_).subspan(start_[bucket], filled_[bucket]);
  }

 private:
  void list() {
    start_.assign(filled_.size() + 1, 0);
    for (size_t b = 0; b < filled_.size(); ++b) start_[b + 1] = start_[b] + filled_[b];
    rows_.resize(start_.back());
    std::vector<size_t> next(start_.begin(), start_.end() - 1);
    for (size_t row = 0; row < bucket_of_.size(); ++row)
      if (bucket_of_[row] != kNone) rows_[next[bucket_of_[row]]++] = row;
  }

  std::span<const size_t> bucket_of_;
  std::span<const size_t> filled_;
  std::vector<size_t> start_;
  std::vector<size_t> rows_;
};

}  // namespace

Type pivot_value_type(std::string_view aggregate, const Type& value_type) {
  Type stripped = strip_blank(value_type);
  if (aggregate == "count") return Type::flat("int");
  if (aggregate == "avg" && stripped.name() == "int") return Type::flat("decimal");
  return stripped;
}

Type pivot_result(const std::vector<Type>& args, const Call& call) {
  require_table_type(args, call, "pivot");
  const auto fields = named_fields(args[0]);
  const auto columns = field_names(args[0]);
  const std::string names_column = literal_column_arg(call, 1, columns);
  const std::string value_column = literal_column_arg(call, 2, columns);
  const auto aggregate = literal_arg_text(call, 3);
  if (!aggregate) throw fail(call, fmt::format("{}'s aggregate must be literal text.", call.name));
  if (std::find(kAggregates.begin(), kAggregates.end(), *aggregate) == kAggregates.end())
    throw fail(call, fmt::format("pivot()'s aggregate must be one of {}.", fmt::join(kAggregates, ", ")));
  const std::vector<std::string> names = literal_names(call, 4, "column names");
  if (names.empty()) throw fail(call, "pivot() needs at least one column name to make.");
  if (*aggregate == "sum" || *aggregate == "avg") {
    const auto value =
        std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.first == value_column; });
    if (!summable(*aggregate, pivot_value_type(*aggregate, value->second)))
      throw fail(call, fmt::format("pivot() can't {} {} values.", *aggregate, value->second.to_string()));
  }
  std::optional<std::string> clash;
  const auto result = pivot_schema(fields, names_column, value_column, *aggregate, names, clash);
  if (clash) throw fail(call, table_verbs::two_columns_named("pivot", *clash));
  return Type::table_of(result);
}

Value pivot_impl(std::vector<Value>& args) {
  const Table& input = table_argument(args, "pivot");
  const std::array<std::string, 2> named{std::string(args[1].as_text()), std::string(args[2].as_text())};
  const std::string_view aggregate = args[3].as_text();
  const std::vector<std::string> names = text_values(args[4].as_array().values);
  const std::vector<size_t> at = column_indices(input, named);
  const std::string& names_label = input.schema[at[0]].first;
  const std::string& value_label = input.schema[at[1]].first;
  std::optional<std::string> clash;
  std::vector<SchemaEntry> schema = pivot_schema(input.schema, names_label, value_label, aggregate, names, clash);
  if (clash) throw values::ExpressionError(table_verbs::two_columns_named("pivot", *clash));

  std::vector<size_t> keys;
  for (size_t c = 0; c < input.schema.size(); ++c)
    if (input.schema[c].first != names_label && input.schema[c].first != value_label) keys.push_back(c);

  // Each row's group (group_ids.h; with no key columns every row is one
  // group), then each row's bucket (group * width + name), or none for a
  // blank value or a name not listed.
  const size_t rows = input.row_count();
  const size_t width = names.size();
  // A cell for every group and every listed name, whichever rows the groups
  // have: rows of distinct keys and many names make far more cells than the
  // table holds. So the groups' cells are counted as the groups come, and
  // refused once they pass the bound (or, every kGroupsAsked groups, what a
  // run budget has left), before the rest of the rows are grouped; then
  // once more for all of them, before a bucket is counted.
  const RunBudget::AheadBytes group_bytes = RunBudget::cell_bytes(keys.size() + width);
  const auto refuse = [&](size_t count) {
    RunBudget::refuse_oversized("pivot()", RunBudget::AheadBytes(count) * group_bytes);
  };
  const size_t past_bound = static_cast<size_t>(std::min<RunBudget::AheadBytes>(
      RunBudget::AheadBytes(kMaxValueBytes) / group_bytes + 1, rows + RunBudget::AheadBytes(1)));
  GroupCountWatch watch{std::min(kGroupsAsked, past_bound), [&](size_t count) {
                          refuse(count);
                          return std::min(count + kGroupsAsked, past_bound);
                        }};
  const GroupIds groups = group_ids(input, keys, KeyMatch::ByKey, &watch);
  refuse(groups.count());
  const auto& name_cells = input.columns[at[0]].cells();
  const auto& value_cells = input.columns[at[1]].cells();
  const ListedNames listed(names);
  std::vector<std::vector<Value>> out(keys.size() + width);
  for (size_t k = 0; k < keys.size(); ++k) {
    out[k].reserve(groups.count());
    for (const size_t row : groups.first_row) out[k].push_back(input.columns[keys[k]].value_at(row));
  }
  std::vector<size_t> first_unlisted(groups.count(), kNone);  // per group: the first row whose name is not listed
  std::vector<size_t> filled(groups.count() * width, 0);      // per bucket: its non-blank values
  std::vector<size_t> bucket_of(rows, kNone);
  std::string shown;
  for (size_t row = 0; row < rows; ++row) {
    values::poll_element(row);
    const size_t group = groups.of_row[row];
    const size_t name = listed.find(name_of(name_cells[row], shown));
    if (name == kNone) {
      if (first_unlisted[group] == kNone) first_unlisted[group] = row;
    } else if (!value_cells[row].is_blank()) {
      bucket_of[row] = group * width + name;
      ++filled[bucket_of[row]];
    }
  }

  // sum and avg come from the buckets' totals; a bucket they give no result
  // for (and every bucket of the other aggregates) gathers its values, in
  // row order, and aggregates them as they are.
  const bool counting = aggregate == "count";
  std::optional<GroupTotals> totals;
  if ((aggregate == "sum" || aggregate == "avg") && column_path_enabled())
    totals.emplace(value_cells, bucket_of, filled.size());
  BucketRows bucket_rows(bucket_of, filled);

  // Groups in the order their keys first appeared; a group with a name not
  // listed fails before its cells are aggregated, and after every earlier
  // group's.
  for (size_t i = keys.size(); i < out.size(); ++i) out[i].reserve(groups.count());
  std::vector<Value> bucket;
  for (size_t group = 0; group < groups.count(); ++group) {
    values::poll_element(group);
    if (const size_t row = first_unlisted[group]; row != kNone) {
      throw values::ExpressionError::with_category(
          fmt::format("pivot(): {} in column {} isn't one of the listed names ({}).",
                      values::debug_quoted(name_of(name_cells[row], shown)), values::debug_quoted(named[0]),
                      fmt::join(names, ", ")),
          ErrorCategory::Value);
    }
    for (size_t i = 0; i < width; ++i) {
      const size_t b = group * width + i;
      if (counting) {
        out[keys.size() + i].push_back(Value::integer(static_cast<int64_t>(filled[b])));
        continue;
      }
      if (filled[b] == 0) {
        out[keys.size() + i].push_back(Value::blank());
        continue;
      }
      // The values of a bucket go through an array typed by the first
      // one, so a bucket of ints and decimals together takes that path.
      const uint8_t kinds = totals ? totals->kinds(b) : 0;
      if (kinds == GroupTotals::kInts || kinds == GroupTotals::kDecimals) {
        if (std::optional<Value> fast = aggregate == "sum" ? totals->sum(b) : totals->avg(b)) {
          out[keys.size() + i].push_back(std::move(*fast));
          continue;
        }
      }
      bucket.clear();
      for (const size_t row : bucket_rows.of(b)) bucket.push_back(value_cells[row]);
      out[keys.size() + i].push_back(aggregate_bucket(aggregate, bucket));
    }
  }
  return Value::table(Table::make(std::move(schema), std::move(out)));
}

// --- unpivot -------------------------------------------------------------

namespace {

// At most what unpivot's value column of `rows` rows holds, built cell by
// cell from the melted columns in turn (CellsBuilder): a word a row where
// every melted column is compact in one number form, a cell a row
// otherwise.
RunBudget::AheadBytes melted_bytes(const Table& input, std::span<const size_t> melted, RunBudget::AheadBytes rows) {
  const TypedCells* first = input.columns[melted.front()].typed();
  if (!first || first->form() == TypedCells::Form::Text) return RunBudget::cell_bytes(rows);
  bool scaled = false;
  bool blanks = false;
  for (const size_t m : melted) {
    const TypedCells* typed = input.columns[m].typed();
    if (!typed || typed->form() != first->form()) return RunBudget::cell_bytes(rows);
    scaled |= typed->mixed_scales() || typed->scale_at(0) != first->scale_at(0);
    blanks |= typed->has_blanks();
  }
  return TypedCells::bytes(first->form(), rows, scaled, blanks, 0);
}

}  // namespace

Type unpivot_result(const std::vector<Type>& args, const Call& call) {
  require_table_type(args, call, "unpivot");
  const auto fields = named_fields(args[0]);
  const std::vector<std::string> listed = literal_names(call, 1, "columns");
  const auto attribute = literal_arg_text(call, 2);
  if (!attribute) throw fail(call, fmt::format("{}'s attribute column name must be literal text.", call.name));
  const auto value = literal_arg_text(call, 3);
  if (!value) throw fail(call, fmt::format("{}'s value column name must be literal text.", call.name));
  if (listed.empty()) throw fail(call, "unpivot() needs at least one column to unpivot.");
  std::optional<Type> shared;
  for (const std::string& name : listed) {
    const auto column = std::find_if(fields.begin(), fields.end(),
                                     [&](const auto& f) { return table_verbs::ascii_equal(f.first, name); });
    if (column == fields.end()) throw table_verbs::no_such_column(call, name);
    if (!shared) {
      shared = column->second;
    } else if (!(column->second == *shared)) {
      throw fail(call, fmt::format("unpivot()'s columns must share a type; {} is {}, not {}.",
                                   values::debug_quoted(name), column->second.to_string(), shared->to_string()));
    }
  }
  std::vector<SchemaEntry> result;
  for (const auto& f : fields) {
    const bool melted = std::any_of(listed.begin(), listed.end(),
                                    [&](const std::string& name) { return table_verbs::ascii_equal(f.first, name); });
    if (!melted) result.push_back(f);
  }
  result.emplace_back(values::to_snake_case(*attribute), Type::flat("text"));
  result.emplace_back(values::to_snake_case(*value), *shared);
  if (const auto twice = table_verbs::repeated_column(result))
    throw fail(call, table_verbs::two_columns_named("unpivot", result[*twice].first));
  return Type::table_of(result);
}

Value unpivot_impl(std::vector<Value>& args) {
  const Table& input = table_argument(args, "unpivot");
  const std::vector<std::string> listed = text_values(args[1].as_array().values);
  const std::vector<size_t> melted = column_indices(input, listed);
  std::vector<SchemaEntry> schema;
  std::vector<size_t> keys;
  for (size_t c = 0; c < input.schema.size(); ++c) {
    const auto& column = input.schema[c].first;
    if (std::none_of(listed.begin(), listed.end(),
                     [&](const std::string& name) { return table_verbs::ascii_equal(column, name); })) {
      keys.push_back(c);
      schema.push_back(input.schema[c]);
    }
  }
  schema.emplace_back(values::to_snake_case(args[2].as_text()), Type::flat("text"));
  schema.emplace_back(values::to_snake_case(args[3].as_text()), input.schema[melted.front()].second);
  // The columns kept are all the table's, those a type of an open schema
  // did not name among them.
  if (const auto twice = table_verbs::repeated_column(schema))
    throw values::ExpressionError(table_verbs::two_columns_named("unpivot", schema[*twice].first));

  // Output row row * width + m holds input row `row` melted through column
  // m. The kept columns repeat each row `width` times and keep their
  // compact form; the attribute column cycles through the melted columns'
  // names as text codes; the value column is built row by row and stays
  // compact while the melted cells fit one form.
  const size_t rows = input.row_count();
  const size_t width = melted.size();
  // Each row becomes one row a melted column, each with a copy of every
  // kept cell: a wide row of many kept and many melted columns makes their
  // product. Each kept column is picked in its own form and the names are
  // codes, as they are made below.
  const RunBudget::AheadBytes made_rows = RunBudget::AheadBytes(rows) * width;
  RunBudget::AheadBytes bytes = TypedCells::bytes(TypedCells::Form::Text, made_rows, false, false, width) +
                                melted_bytes(input, melted, made_rows);
  for (const size_t k : keys) bytes += input.columns[k].gathered_bytes(made_rows, false);
  RunBudget::refuse_oversized("unpivot()", bytes);
  std::vector<values::ColumnStore> out;
  out.reserve(keys.size() + 2);
  values::WordList<size_t> repeated(rows * width);
  for (size_t row = 0, at = 0; row < rows; ++row)
    for (size_t m = 0; m < width; ++m) repeated[at++] = row;
  for (const size_t k : keys) out.push_back(input.columns[k].gather(repeated));
  std::vector<Value> attribute;
  for (const size_t m : melted) attribute.push_back(Value::text(input.schema[m].first));
  out.emplace_back(TypedCells::cycling_texts(attribute, rows * width));
  values::CellsBuilder value(rows * width);
  for (size_t row = 0; row < rows; ++row) {
    values::poll_element(row);
    for (const size_t m : melted) value.push(input.columns[m].value_at(row));
  }
  out.push_back(value.finish());
  return Value::table(Table::make(std::move(schema), std::move(out)));
}

}  // namespace zelk::eval::table_ops
