// The functions a step calls, and the script's own functions of those
// names: a call of a name the script declares reaches the script's function,
// not the built-in the grid means.
#include <algorithm>

#include "engine/error/error.h"
#include "engine/parser/parser.h"
#include "engine/parser/tree_walks.h"
#include "workspace/edit/edit.h"

namespace zelk::workspace::edit {

std::vector<std::string> called_functions(std::string_view step) {
  std::vector<std::string> names;
  const syntax::NodePtr root = syntax::parse(std::string(step));
  std::vector<const syntax::Node*> pending{root.get()};
  while (!pending.empty()) {
    const syntax::Node* node = pending.back();
    pending.pop_back();
    if (const auto* call = node->get<syntax::Node::Call>())
      if (std::find(names.begin(), names.end(), call->name) == names.end()) names.push_back(call->name);
    const std::vector<const syntax::Node*> children = syntax::child_nodes(*node);
    pending.insert(pending.end(), children.rbegin(), children.rend());  // in the order written
  }
  return names;
}

std::optional<std::string> declared_function(std::string_view source, std::span<const std::string> names) {
  std::vector<syntax::Statement> statements;
  try {
    statements = syntax::parse_script(std::string(source));
  } catch (const values::ExpressionError&) {
    return std::nullopt;  // the run says what is wrong
  }
  std::vector<std::string> declared;
  for (const syntax::Statement& statement : statements) {
    if (const auto* fn = statement.get<syntax::Statement::FnDef>()) declared.push_back(fn->name);
    // A constant of the name takes its calls too, whatever it holds.
    if (const auto* let = statement.get<syntax::Statement::Let>();
        let && ((let->value && let->value->is(syntax::NodeKind::Lambda)) || let->is_constant))
      declared.push_back(let->name);
    // An import binds its names, or a namespace under its alias: a call of
    // the alias reaches the module, not the built-in. (A flat import's own
    // namespace takes no name a built-in holds.)
    if (const auto* import = statement.get<syntax::Statement::Import>()) {
      if (const auto* exposing = import->binding.get<syntax::ImportBinding::Exposing>())
        declared.insert(declared.end(), exposing->names.begin(), exposing->names.end());
      else if (const auto* alias = import->binding.get<syntax::ImportBinding::Alias>())
        declared.push_back(alias->name);
    }
  }
  for (const std::string& name : names)
    if (std::find(declared.begin(), declared.end(), name) != declared.end()) return name;
  return std::nullopt;
}

}  // namespace zelk::workspace::edit
