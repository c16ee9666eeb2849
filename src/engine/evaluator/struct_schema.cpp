// A struct type, or an alias of a closed table type, named where a schema
// text is expected (table, load, load_sheet): the schema text listing its
// fields, each as a column of the same type.
#include <algorithm>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/enums.h"
#include "engine/schema/editor_types.h"

namespace zelk::eval {

namespace {

using syntax::Node;
using table_workbench::kEditorTypeNames;

using Fields = std::vector<std::pair<std::string, Type>>;

// The fields a schema name lists, or none when it names no schema.
std::optional<Fields> schema_fields(const Node::Name& name, const FunctionSpec& entry) {
  if (!entry.shape) return std::nullopt;
  if (const auto* s = entry.shape->get<TypeShape::Struct>()) return s->fields;
  const auto* alias = entry.shape->get<TypeShape::TypeAlias>();
  if (!alias || alias->type.name() != Type::kTable || !alias->type.fields()) return std::nullopt;
  Fields fields;
  for (const values::TypeParam& p : *alias->type.fields()) {
    if (p.label == Type::kOpenSchemaLabel) {
      throw values::ExpressionError(
          fmt::format("{}'s schema is open (ends in ..); a load/table schema must list every column.", name.name),
          name.position);
    }
    fields.emplace_back(p.label.value_or(""), p.type);
  }
  return fields;
}

// T for T? (a union of T and blank, blank second), with whether it was
// optional.
std::pair<Type, bool> base_type(const Type& type) {
  if (type.name() == Type::kUnion && type.fields() && type.fields()->size() == 2 &&
      (*type.fields())[1].type.is_flat_blank())
    return {(*type.fields())[0].type, true};
  return {type, false};
}

bool is_column_type(const Type& type) {
  return !type.fields() &&
         std::find(kEditorTypeNames.begin(), kEditorTypeNames.end(), type.name()) != kEditorTypeNames.end();
}

}  // namespace

std::optional<size_t> struct_schema_arg_index(std::string_view name) {
  if (name == "table") return 0;
  if (name == "load") return 1;
  if (name == "load_sheet") return 2;
  return std::nullopt;
}

std::optional<syntax::Call> resolve_struct_schema_arg(const syntax::Call& call, size_t index,
                                                      const FunctionTable& functions) {
  if (index >= call.args.size()) return std::nullopt;
  const auto* name = call.args[index]->get<Node::Name>();
  if (!name || functions.empty()) return std::nullopt;
  const FunctionSpec* entry = functions.find(name->name);
  if (!entry) return std::nullopt;
  const std::optional<Fields> fields = schema_fields(*name, *entry);
  if (!fields) return std::nullopt;

  // Files read enum columns as text and convert them; a table literal has
  // no such step.
  const bool reads_file = call.name == "load" || call.name == "load_sheet";
  std::vector<std::string> entries;
  entries.reserve(fields->size());
  for (const auto& [field, type] : *fields) {
    const auto [base, optional] = base_type(type);
    const bool enum_column = reads_file && declared_enum(base.name(), functions);
    if (!enum_column && !is_column_type(base)) {
      throw values::ExpressionError(
          fmt::format("{}'s field {} is {}, which a table column can't hold. Every field used as a table schema "
                      "must be one of: {}.",
                      name->name, values::debug_quoted(field), base.to_string(), table_workbench::editor_type_list()),
          name->position);
    }
    entries.push_back(fmt::format("{}:{}{}", field, base.name(), optional ? "?" : ""));
  }
  syntax::Call rewritten = call.clone();
  rewritten.args[index] =
      syntax::make_node(Node::Literal{Value::text(fmt::format("{}", fmt::join(entries, ", "))), name->position});
  return rewritten;
}

}  // namespace zelk::eval
