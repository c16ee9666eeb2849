// The path and schema arguments of the file functions in their richer
// forms, turned into the literal texts the file functions read before the
// call is checked or run: a path named by a text constant, the shipping
// module's container named through its imported module, and columns of a
// declared enum type, read as text and converted around the call.
#include <algorithm>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/argument_rewrites.h"
#include "engine/evaluator/enums.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"

namespace zelk::eval {

namespace {

using syntax::Node;
using values::unicode::trim_white_space;

constexpr std::string_view kFileFunctions[] = {"load", "open", "schema_of", "load_sheet"};

// The library types a schema may name through the module that defines them;
// the column is read as the type named by the member.
struct LibraryType {
  std::string_view module;
  std::string_view member;
};
constexpr LibraryType kLibraryTypes[] = {{"shipping", "container"}};

std::vector<std::string_view> split_entries(std::string_view text) {
  std::vector<std::string_view> entries;
  for (;;) {
    const size_t comma = text.find(',');
    entries.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return entries;
    text.remove_prefix(comma + 1);
  }
}

// The index of the schema argument, when the call has one.
std::optional<size_t> schema_index(const syntax::Call& call) {
  if (call.name == "load" && call.args.size() >= 2) return 1;
  if (call.name == "load_sheet" && call.args.size() >= 3) return 2;
  return std::nullopt;
}

// The text of a text literal, or null.
const Value* text_literal(const syntax::NodePtr& node) {
  const auto* literal = node->get<Node::Literal>();
  return literal && literal->value.is(values::Kind::Text) ? &literal->value : nullptr;
}

syntax::NodePtr text_node(std::string text, uint64_t position) {
  return syntax::make_node(Node::Literal{Value::text(std::move(text)), position});
}

bool is_library_type(std::string_view binding, std::string_view member, const FunctionTable& functions) {
  const FunctionSpec* entry = functions.find(binding);
  const auto* module = entry && entry->shape ? entry->shape->get<TypeShape::Module>() : nullptr;
  if (!module) return false;
  return std::any_of(std::begin(kLibraryTypes), std::end(kLibraryTypes),
                     [&](const LibraryType& t) { return t.module == module->module && t.member == member; });
}

// One schema entry with a library type named through its module read as
// that type's column type; every other entry trimmed.
std::string library_type_entry(std::string_view entry, const FunctionTable& functions, uint64_t position) {
  const std::string_view trimmed = trim_white_space(entry);
  const size_t colon = entry.find(':');
  if (colon == std::string_view::npos) return std::string(trimmed);
  const std::string_view type_part = trim_white_space(entry.substr(colon + 1));
  const size_t separator = type_part.find("::");
  if (separator == std::string_view::npos) return std::string(trimmed);

  std::string_view type = type_part;
  while (!type.empty() && type.back() == '?') type.remove_suffix(1);
  if (declared_enum(type, functions)) return std::string(trimmed);

  const std::string_view binding = trim_white_space(type_part.substr(0, separator));
  const std::string_view member = trim_white_space(type_part.substr(separator + 2));
  if (is_library_type(binding, member, functions))
    return fmt::format("{}:{}", trim_white_space(entry.substr(0, colon)), member);
  throw values::ExpressionError(
      fmt::format("{} in the schema isn't a known library type. Library types are named after their imported "
                  "module, e.g. shipping::container after 'import \"shipping\" as shipping'.",
                  values::debug_quoted(type_part)),
      position);
}

// set_column(call, "column", [column]::Enum), converting a column read as
// text to its enum.
syntax::Call converted(syntax::Call call, const EnumColumn& column, uint64_t at) {
  const uint64_t call_position = call.position;
  const auto& [name, enumeration] = column;
  syntax::NodePtr conversion = syntax::make_node(Node::Member{syntax::make_node(Node::Column{name, at}),
                                                              values::unicode::to_lower(enumeration), enumeration, at,
                                                              {}});
  std::vector<syntax::NodePtr> args{syntax::make_node(std::move(call)), text_node(name, at), std::move(conversion)};
  return syntax::Call{"set_column", std::move(args), call_position};
}

}  // namespace

std::vector<std::string> resolve_enum_schema_columns(const std::vector<std::string_view>& entries,
                                                     const FunctionTable& functions,
                                                     std::vector<EnumColumn>& enum_columns) {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (std::string_view entry : entries) {
    const std::string_view trimmed = trim_white_space(entry);
    const size_t colon = trimmed.find(':');
    if (colon == std::string_view::npos) {
      out.emplace_back(trimmed);
      continue;
    }
    const std::string_view name = trim_white_space(trimmed.substr(0, colon));
    std::string_view type = trim_white_space(trimmed.substr(colon + 1));
    const bool optional = !type.empty() && type.back() == '?';
    if (optional) type.remove_suffix(1);
    if (!declared_enum(type, functions)) {
      out.emplace_back(trimmed);
      continue;
    }
    enum_columns.emplace_back(values::to_snake_case(name), std::string(type));
    out.push_back(fmt::format("{}:text{}", name, optional ? "?" : ""));
  }
  return out;
}

std::optional<syntax::Call> resolve_file_args(const syntax::Call& call, const FunctionTable& functions) {
  if (std::find(std::begin(kFileFunctions), std::end(kFileFunctions), call.name) == std::end(kFileFunctions))
    return std::nullopt;
  syntax::Call rewritten = call.clone();
  bool changed = false;

  if (!rewritten.args.empty()) {
    if (const auto* name = rewritten.args.front()->get<Node::Name>()) {
      const FunctionSpec* entry = functions.find(name->name);
      const auto* constant = entry && entry->shape ? entry->shape->get<TypeShape::Constant>() : nullptr;
      if (constant && !constant->left_to_run && constant->value.is(values::Kind::Text)) {
        rewritten.args.front() = text_node(std::string(constant->value.as_text()), name->position);
        changed = true;
      }
    }
  }

  const std::optional<size_t> schema = schema_index(rewritten);
  if (!schema) return changed ? std::optional(std::move(rewritten)) : std::nullopt;
  syntax::NodePtr& schema_arg = rewritten.args[*schema];
  const uint64_t at = schema_arg->position();

  if (const Value* text = text_literal(schema_arg); text && text->as_text().find("::") != std::string_view::npos) {
    std::vector<std::string> entries;
    for (std::string_view entry : split_entries(text->as_text()))
      entries.push_back(library_type_entry(entry, functions, at));
    std::string joined = fmt::format("{}", fmt::join(entries, ", "));
    // Only a text that reads differently is a change: the call comes back
    // here when it is checked again, and must then go through.
    if (joined != text->as_text()) {
      schema_arg = text_node(std::move(joined), at);
      changed = true;
    }
  }

  if (const Value* text = text_literal(schema_arg)) {
    std::vector<EnumColumn> enum_columns;
    std::vector<std::string> entries = resolve_enum_schema_columns(split_entries(text->as_text()), functions, enum_columns);
    if (!enum_columns.empty()) {
      schema_arg = text_node(fmt::format("{}", fmt::join(entries, ", ")), at);
      for (const EnumColumn& column : enum_columns) rewritten = converted(std::move(rewritten), column, at);
      return rewritten;
    }
  }
  return changed ? std::optional(std::move(rewritten)) : std::nullopt;
}

}  // namespace zelk::eval
