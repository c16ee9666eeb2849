// The checks of the table verbs whose result schema depends on the
// expressions written in the call: each value expression is checked in a
// row scope built from the table's schema, never the caller's.
#include "engine/evaluator/table_verb_checks.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/functions/registry/shapes.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/functions/tables/windows/window.h"
#include "engine/parser/tree_walks.h"

namespace zelk::eval {

using syntax::Call;
using values::debug_quoted;
using values::TypeParam;

// --- extend ------------------------------------------------------------------

Type check_extend(const Call& call, const Type& table, const CheckScope& scope) {
  const window::ExtendShape shape = window::extend_shape(call);
  // The result starts from the raw field list, since the named list may leave out fields without a
  // label. The table type must carry a field list, because it is dereferenced here without a test.
  const std::vector<std::pair<std::string, Type>> named = table_fields(table);
  // Unnamed fields keep their place, before the new columns.
  std::vector<TypeParam> result = *table.fields();

  // Groups add nothing to the result type; they are only checked. Names match without regard to
  // ASCII case, so groups a, b, A fail at g = 2, where A meets the a at index 0.
  for (size_t g = 0; g < shape.groups.size(); ++g) {
    const std::string& group = shape.groups[g];
    const bool known = std::any_of(named.begin(), named.end(),
                                   [&](const auto& field) { return table_verbs::ascii_equal(field.first, group); });
    if (!known) throw table_verbs::no_such_column(call, group);
    for (size_t earlier = 0; earlier < g; ++earlier) {
      if (table_verbs::ascii_equal(shape.groups[earlier], group))
        throw fail(call, fmt::format("extend() groups by {} twice.", debug_quoted(group)));
    }
  }

  // The scope below keeps a pointer to this map, so every column put in later is visible to the
  // checks that follow. That is how a later pair can read a column an earlier pair made.
  RowScope row;
  for (const auto& [name, type] : named) row.insert_or_assign(row_key(name), type);
  const CheckScope in_row{scope.variables, scope.functions, &row};
  for (const auto& [name, expression] : shape.pairs) {
    // The result already holds the columns of earlier pairs, so this refuses a name taken by the
    // table and one given twice in the call.
    for (const TypeParam& field : result) {
      if (field.label && table_verbs::ascii_equal(*field.label, name)) throw fail(call, window::extend_name_taken(name));
    }
    std::vector<window::WindowCall> windows;
    const syntax::NodePtr rewritten = window::extract_windows(expression, windows, scope.functions);
    for (size_t n = 0; n < windows.size(); ++n) {
      std::vector<Type> arguments;
      for (const syntax::NodePtr& arg : windows[n].arguments) arguments.push_back(check_types(*arg, in_row));
      row.insert_or_assign(window::window_column(n), window::window_type(windows[n], arguments));
    }
    Type type = check_types(*rewritten, in_row);
    // Window columns are numbered from 0 again for the next pair, so this pair's must go first or
    // a later expression could see stale types.
    std::erase_if(row, [](const auto& entry) { return window::is_window_column(entry.first); });
    // The row takes a copy here; the next line moves the type away, so the order matters.
    row.insert_or_assign(row_key(name), type);
    result.emplace_back(name, std::move(type));
  }
  return Type::make("table", std::move(result));
}

Type extended_table_type(const Call& call, const Type& table, const Environment& env) {
  // The names the expressions read as variables or call as functions
  // (a variable may hold one), typed by their values.
  VariableTypes variables;
  // An explicit stack walks all arguments, nested calls included. Visiting order is irrelevant, as
  // a name's type comes from its one value in the environment.
  std::vector<const Node*> pending;
  for (const syntax::NodePtr& arg : call.args) pending.push_back(arg.get());
  while (!pending.empty()) {
    const Node& node = *pending.back();
    pending.pop_back();
    const std::string* name = nullptr;
    if (const auto* read = node.get<Node::Name>()) name = &read->name;
    if (const auto* called = node.get<Call>()) name = &called->name;
    if (name && !variables.contains(*name)) {
      // A name with no value, such as a plain column name, is left out here and left for the check
      // to resolve.
      if (auto it = env.variables.find(*name); it != env.variables.end())
        variables.insert_or_assign(*name, values::type_of(it->second));
    }
    for (const Node* child : syntax::child_nodes(node)) pending.push_back(child);
  }
  const ProvisionalCheck from_values;
  return check_extend(call, table, CheckScope{variables, env.functions, nullptr});
}

}  // namespace zelk::eval
