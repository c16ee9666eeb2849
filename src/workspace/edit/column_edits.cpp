// The pieces of a column edit that need no workspace: finding the load()
// calls a schema edit may change, and the cast written when none applies.
#include <fmt/format.h>

#include "workspace/edit/edit.h"
#include "engine/parser/tree_walks.h"

namespace zelk::workspace::edit {

namespace {

// Finds load calls whose arguments are literal texts and builds cast expressions as script text.
// collect_loads walks the syntax tree depth first, recording paths, schemas and their source
// positions in the caller's list; the other two functions work on type names alone and share the
// rule that trailing question marks are not part of the base type.
const syntax::Node::Literal* text_literal_node(const syntax::Node& node) {
  const auto* literal = node.get<syntax::Node::Literal>();
  return literal && literal->value.is_text() ? literal : nullptr;
}

}  // namespace

void collect_loads(const syntax::Node& node, std::vector<LoadCall>& out) {
  // A load whose path is computed is not recorded, but its children are still searched.
  if (const auto* call = node.get<syntax::Node::Call>(); call && call->name == "load" && !call->args.empty()) {
    if (const auto* path = text_literal_node(*call->args[0])) {
      LoadCall load{std::string(path->value.as_text()), path->position, 0, std::nullopt, 0, 0};
      if (call->args.size() == 1) {
        out.push_back(std::move(load));
      } else if (const auto* schema = text_literal_node(*call->args[1])) {
        load.schema = std::string(schema->value.as_text());
        load.schema_start = schema->position;
        out.push_back(std::move(load));
      } else {
        for (const syntax::NodePtr& arg : call->args) collect_loads(*arg, out);
        return;
      }
    }
  }
  for (const syntax::Node* child : syntax::child_nodes(node)) collect_loads(*child, out);
}

// Int? and Int both match Int; type_name is compared as given, case included.
bool same_type(std::string_view type_text, std::string_view type_name) {
  while (type_text.ends_with('?')) type_text.remove_suffix(1);
  return type_text == type_name;
}

std::string cast_expression(std::string_view column, std::string_view type_name,
                            const std::optional<std::string>& current_type) {
  std::string target(type_name);
  for (char& c : target)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  const std::string reference = column_reference(column);
  // A type ending in ? is cast only where a value is present. With type_name decimal and current
  // type Int?, the result is match, the reference, then { is Int v => v::DECIMAL, _ => blank() }.
  if (current_type && current_type->ends_with('?')) {
    std::string_view base = *current_type;
    while (base.ends_with('?')) base.remove_suffix(1);
    return fmt::format("match {} {{ is {} v => v::{}, _ => blank() }}", reference, base, target);
  }
  return fmt::format("{}::{}", reference, target);
}

}  // namespace zelk::workspace::edit
