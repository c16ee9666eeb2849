// The collection built-ins that build and measure collections: column,
// table, rowcount, colcount, array and matrix, with the element-type
// inference they share; the two range entries come from range.cpp. None of
// them spreads an argument: an array passed to array() is one element.
#include "engine/functions/collections/collection.h"

#include <algorithm>

#include <unordered_set>

#include <fmt/format.h>

#include "engine/runtime/function_spec.h"
#include "engine/runtime/run_budget.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/registry/modules.h"
#include "engine/functions/collections/range.h"
#include "engine/values/unicode.h"
#include "engine/schema/schema_spec.h"
#include "engine/schema/table_builder.h"

namespace zelk::eval {

using syntax::Call;
using values::Kind;
using values::Table;
using values::TypeParam;

namespace {

// Struct types of one shape (beside blank or error members, kept as they
// are) joined field by field, as the elements share them:
// Reading{value: int} and Reading{value: blank} give Reading{value: int?}.
// None when a member is not such a struct or a field's types share none.
std::optional<Type> joined_structs(const std::vector<TypeParam>& members) {
  std::vector<Type> structs;
  std::vector<Type> kept;
  for (const TypeParam& m : members) {
    if (!m.type.is_ordinary()) {
      kept.push_back(m.type);
    } else if (structs.empty() || values::same_struct_shape(structs.front(), m.type)) {
      structs.push_back(m.type);
    } else {
      return std::nullopt;
    }
  }
  if (structs.size() < 2) return std::nullopt;
  const std::vector<TypeParam>& first = *structs.front().fields();
  std::vector<TypeParam> fields;
  fields.reserve(first.size());
  std::vector<Type> field_types(structs.size());
  for (size_t i = 0; i < first.size(); ++i) {
    for (size_t s = 0; s < structs.size(); ++s) field_types[s] = (*structs[s].fields())[i].type;
    auto shared = shared_element_type(field_types);
    if (!shared) return std::nullopt;
    fields.emplace_back(first[i].label, std::move(*shared));
  }
  kept.insert(kept.begin(), Type::make(structs.front().name(), std::move(fields)));
  return Type::union_of(kept);
}

bool is_array_type(const Type& type) {
  return type.name() == "array" && type.fields() && type.fields()->size() == 1 && !type.error_set();
}

// Array types (beside blank or error members, kept as they are) joined by
// their element types, as the elements share them: the results of a map
// that may be errors, array{int} from one row and array{error} from the
// next, give array{int | error}. None when a member is no array, the
// element types share none, or an array knows no element type of its own
// (that one takes its siblings' type instead).
std::optional<Type> joined_arrays(const std::vector<TypeParam>& members) {
  std::vector<Type> elements;
  std::vector<Type> kept;
  for (const TypeParam& m : members) {
    if (!m.type.is_ordinary()) {
      kept.push_back(m.type);
    } else if (is_array_type(m.type) && !values::shows_untyped_array(m.type)) {
      elements.push_back(m.type.fields()->front().type);
    } else {
      return std::nullopt;
    }
  }
  if (elements.size() < 2) return std::nullopt;
  auto shared = shared_element_type(elements);
  if (!shared) return std::nullopt;
  kept.insert(kept.begin(), Type::make("array", std::vector<TypeParam>{TypeParam(std::move(*shared))}));
  return Type::union_of(kept);
}

}  // namespace

std::optional<Type> shared_element_type(std::span<const Type> types) {
  const Type& first = types.front();
  bool all_equal = true;
  for (const Type& t : types.subspan(1)) {
    if (!(t == first)) {
      all_equal = false;
      break;
    }
  }
  if (all_equal) return first;
  // One ordinary type beside blank and errors (int?, int | error) is the
  // union the values share, whichever of them come first.
  const Type joined = Type::union_of(types);
  if (!joined.is_union()) return std::nullopt;
  if (joined.union_is_supported()) return joined;
  if (auto arrays = joined_arrays(*joined.fields())) return arrays;
  return joined_structs(*joined.fields());
}

namespace {

// Whether two values have the same type for certain, told without building
// either type: the same flat type instance, or structs of one type whose
// fields have the same flat type instances.
bool surely_same_type(const Value& a, const Value& b) {
  if (!a.is(values::Kind::Struct) || !b.is(values::Kind::Struct)) return false;
  const values::StructValue& x = a.as_struct();
  const values::StructValue& y = b.as_struct();
  if (x.type_name != y.type_name || x.fields.size() != y.fields.size()) return false;
  for (size_t i = 0; i < x.fields.size(); ++i) {
    const Type* t = values::flat_type_of(x.fields[i].second);
    if (!t || t != values::flat_type_of(y.fields[i].second) || x.fields[i].first != y.fields[i].first) return false;
  }
  return true;
}

}  // namespace

namespace {

bool all_settle_into(std::span<const Value> values, const Type& type) {
  return std::all_of(values.begin(), values.end(),
                     [&](const Value& v) { return values::settled_as(v, type).has_value(); });
}

// The type every value settles into when their types share none: the one
// the types of the values without an untyped array share, else the first
// of the values' types that takes them all. An empty array from a map or
// filter over nothing so takes its siblings' type at any depth.
std::optional<Type> settling_type(std::span<const Value> values, const std::vector<Type>& types) {
  std::vector<Type> settled;
  for (const Type& t : types)
    if (!values::shows_untyped_array(t)) settled.push_back(t);
  if (!settled.empty() && settled.size() < types.size()) {
    if (auto shared = shared_element_type(settled); shared && all_settle_into(values, *shared)) return shared;
  }
  for (const Type& t : types)
    if (all_settle_into(values, t)) return t;
  return std::nullopt;
}

}  // namespace

Type runtime_element_type(std::span<const Value> values) {
  // The distinct types in first-seen order decide as the whole list would
  // (a union keeps one of each, the fallback is the first), so a column of
  // flat values, told apart by their shared type instances, needs no type
  // per value, and a run of structs of one shape needs one type.
  std::vector<const Type*> flats;
  const Type* last = nullptr;
  for (const Value& v : values) {
    const Type* type = values::flat_type_of(v);
    if (!type) {
      flats.clear();
      break;
    }
    if (type == last) continue;
    last = type;
    if (std::find(flats.begin(), flats.end(), type) == flats.end()) flats.push_back(type);
  }
  std::vector<Type> types;
  if (!flats.empty()) {
    types.reserve(flats.size());
    for (const Type* type : flats) types.push_back(*type);
  } else {
    const Value* previous = nullptr;
    for (const Value& v : values) {
      if (previous && surely_same_type(*previous, v)) continue;
      previous = &v;
      Type type = values::type_of(v);
      if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(std::move(type));
    }
  }
  if (types.empty()) return values::type_of(values.front());
  if (auto shared = shared_element_type(types)) return *shared;
  if (flats.empty()) {
    if (auto settled = settling_type(values, types)) return *settled;
  }
  return types.front();
}

namespace {

// The element type of an array, column or matrix type: its first field.
Type element_of(const Type& collection) {
  const auto& fields = collection.fields();
  return fields && !fields->empty() ? fields->front().type : Type::flat(Type::kBlank);
}

const syntax::Node::Literal* text_literal(const syntax::Node& node) {
  const auto* literal = node.get<syntax::Node::Literal>();
  return literal && literal->value.is_text() ? literal : nullptr;
}

// --- column ------------------------------------------------------------------

Type column_result(const std::vector<Type>& args, const Call& call) {
  const auto* literal = text_literal(*call.args[0]);
  if (!literal) throw fail(call, "column()'s first argument must be a literal text column name.");
  const std::string_view written = literal->value.as_text();
  std::string name = values::to_snake_case(written);
  if (name.empty()) {
    throw fail(call, fmt::format("column()'s name {} has no letters or digits to build a column name from.",
                                 values::debug_quoted(written)));
  }
  auto element = shared_element_type(std::span<const Type>(args).subspan(1));
  if (!element) throw fail(call, "column()'s values must all be the same type.");
  return Type::column_of(std::move(name), std::move(*element));
}

Value column_impl(std::vector<Value>& args) {
  if (!args[0].is_text()) throw ExpressionError("column()'s first argument must be a text column name.");
  std::string name = values::to_snake_case(args[0].as_text());
  std::vector<Value> cells(std::make_move_iterator(args.begin() + 1), std::make_move_iterator(args.end()));
  Type element = runtime_element_type(cells);
  return Value::column(values::Column::make(std::move(name), std::move(cells), std::move(element)));
}

// --- table -------------------------------------------------------------------

bool is_schema_form(const Call& call) {
  return (call.args.size() == 1 || call.args.size() == 2) && text_literal(*call.args[0]);
}

// table(schema) and table(schema, rows): the schema's empty table, and its
// type at check time.
Type schema_table_result(const std::vector<Type>& args, const Call& call) {
  const Table empty = empty_table_from_schema(text_literal(*call.args[0])->value.as_text(), call.position);
  Type type = values::type_of(Value::table(empty));
  if (args.size() == 1) return type;
  if (args[1].name() == "array" && row_matches(element_of(args[1]), *type.fields())) return type;
  throw fail(call, fmt::format("table()'s second argument must be an array of rows shaped like the first "
                               "argument's fields; got {}.",
                               args[1].to_string()));
}

Value schema_table_impl(std::vector<Value>& args) {
  Table empty = empty_table_from_schema(args[0].as_text(), 0);
  if (args.size() == 1) return Value::table(std::move(empty));
  std::vector<std::vector<Value>> columns(empty.schema.size());
  for (const Value& row : args[1].as_array().values) {
    const auto& fields = row.as_struct().fields;
    for (size_t i = 0; i < columns.size() && i < fields.size(); ++i) columns[i].push_back(fields[i].second);
  }
  return Value::table(Table::make(std::move(empty.schema), std::move(columns)));
}

Type table_result(const std::vector<Type>& args, const Call& call) {
  if (is_schema_form(call)) return schema_table_result(args, call);
  std::vector<std::pair<std::string, Type>> schema;
  std::unordered_set<std::string> seen;
  for (const Type& t : args) {
    if (t.name() != "column" || !t.fields() || t.fields()->empty()) {
      throw fail(call, "table()'s arguments must all be column().");
    }
    const TypeParam& field = t.fields()->front();
    std::string name = field.label.value_or("");
    if (!seen.insert(values::unicode::to_lower(name)).second) {
      throw fail(call, fmt::format("table() has a duplicate column name: {}.", values::debug_quoted(name)));
    }
    schema.emplace_back(std::move(name), field.type);
  }
  return Type::table_of(schema);
}

Value table_impl(std::vector<Value>& args) {
  if (args[0].is_text()) return schema_table_impl(args);
  std::vector<values::SchemaEntry> schema;
  std::vector<std::vector<Value>> columns;
  schema.reserve(args.size());
  columns.reserve(args.size());
  for (Value& arg : args) {
    if (!arg.is(Kind::Column)) throw ExpressionError("table()'s arguments must all be column().");
    const values::Column& column = arg.as_column();
    const values::Column& first = args.front().as_column();
    if (column.values.size() != first.values.size()) {
      throw ExpressionError(fmt::format("table()'s columns must all have the same number of rows ({} has {}, {} has {}).",
                                        values::debug_quoted(first.name), first.values.size(),
                                        values::debug_quoted(column.name), column.values.size()));
    }
    schema.emplace_back(column.name, column.element_type);
  }
  for (Value& arg : args) columns.push_back(std::move(arg.mutable_column().values));
  return Value::table(values::Table::make(std::move(schema), std::move(columns)));
}

// --- rowcount, colcount --------------------------------------------------------

ResultTypeFn table_or_matrix_result(std::string name) {
  return [name = std::move(name)](const std::vector<Type>& args, const Call& call) {
    if (args[0].name() != "table" && args[0].name() != "matrix")
      throw fail(call, fmt::format("{}() requires a table or matrix.", name));
    return Type::flat("int");
  };
}

Value rowcount_impl(std::vector<Value>& args) {
  const Value& v = args[0];
  if (v.is(Kind::Table)) return Value::integer(static_cast<int64_t>(v.as_table().row_count()));
  if (v.is(Kind::Matrix)) return Value::integer(static_cast<int64_t>(v.as_matrix().rows.size()));
  throw ExpressionError("rowcount() requires a table or matrix.");
}

Value colcount_impl(std::vector<Value>& args) {
  const Value& v = args[0];
  if (v.is(Kind::Table)) return Value::integer(static_cast<int64_t>(v.as_table().schema.size()));
  if (v.is(Kind::Matrix)) {
    const auto& rows = v.as_matrix().rows;
    return Value::integer(rows.empty() ? 0 : static_cast<int64_t>(rows.front().size()));
  }
  throw ExpressionError("colcount() requires a table or matrix.");
}

// --- array, matrix -----------------------------------------------------------

Type array_result(const std::vector<Type>& args, const Call& call) {
  auto element = shared_element_type(args);
  if (!element) throw fail(call, "array()'s values must all be the same type.");
  return Type::array_of(std::move(*element));
}

Value array_impl(std::vector<Value>& args) {
  Type element = runtime_element_type(args);
  return Value::array(values::Array::make(std::move(args), std::move(element)));
}

Type matrix_result(const std::vector<Type>& args, const Call& call) {
  for (const Type& t : args)
    if (t.name() != "array") throw fail(call, "matrix()'s arguments must all be array().");
  const Type element = element_of(args.front());
  for (const Type& t : args)
    if (!(element_of(t) == element)) throw fail(call, "matrix()'s rows must all have the same element type.");
  return Type::matrix_of(element);
}

Value matrix_impl(std::vector<Value>& args) {
  const size_t width = args.front().as_array().values.size();
  for (const Value& row : args) {
    const size_t n = row.as_array().values.size();
    if (n != width) {
      throw ExpressionError(
          fmt::format("matrix()'s rows must all have the same number of elements ({} vs {}).", width, n));
    }
  }
  // One array handed as many rows is copied for each: refused by the
  // cells it would make before the first copy.
  RunBudget::refuse_oversized("matrix()", RunBudget::cell_bytes(RunBudget::AheadBytes(args.size()) * width));
  // The rows' element types as an array's elements share them (one row of
  // values and one of errors share int | error); else the first row's.
  std::vector<Type> elements;
  elements.reserve(args.size());
  for (const Value& row : args) elements.push_back(row.as_array().element_type);
  Type element = shared_element_type(elements).value_or(elements.front());
  std::vector<std::vector<Value>> rows;
  rows.reserve(args.size());
  for (Value& row : args) rows.push_back(std::move(row.mutable_array().values));
  return Value::matrix(values::Matrix::make(std::move(element), std::move(rows)));
}

struct CollectionRow {
  const char* name;
  size_t min_args;
  std::optional<size_t> max_args;
  ResultTypeFn result;
  EagerFn body;
};

std::vector<CollectionRow> collection_rows() {
  const auto any = std::nullopt;
  return {
      {"column", 2, any, column_result, column_impl},
      {"table", 1, any, table_result, table_impl},
      {"rowcount", 1, 1, table_or_matrix_result("rowcount"), rowcount_impl},
      {"colcount", 1, 1, table_or_matrix_result("colcount"), colcount_impl},
      {"array", 1, any, array_result, array_impl},
      {"matrix", 1, any, matrix_result, matrix_impl},
      {"range", 1, 3, range_result, range_impl},
      {"range_inclusive", 2, 2, range_inclusive_result, range_inclusive_impl},
  };
}

}  // namespace

Table empty_table_from_schema(std::string_view schema, std::optional<uint64_t> position) {
  std::vector<table_workbench::ColumnSpec> columns;
  try {
    columns = table_workbench::parse_schema_spec(schema);
  } catch (const ExpressionError& error) {
    throw ExpressionError(error.message, position);
  }
  auto built = table_workbench::table_from_editor_state({std::move(columns), {}});
  if (auto* table = std::get_if<Table>(&built)) return std::move(*table);
  const auto& problems = std::get<table_workbench::Problems>(built).listed();
  throw ExpressionError(
      problems.empty() ? std::string("table(): ") : "table(): " + table_workbench::display_text(problems.front()),
      position);
}

void register_collection(FunctionTable& table) {
  for (CollectionRow& row : collection_rows()) {
    table.insert(row.name, share(FunctionSpec::new_eager(row.name, row.min_args, row.max_args, std::move(row.result),
                                                         std::move(row.body))));
  }
}

}  // namespace zelk::eval
