// The check of summarize: the result schema is the group columns (as the
// table spells and types them) followed by one column per pair, typed by its
// aggregate expression checked against the table's columns, each seen as the
// whole group's column.
#include <fmt/format.h>

#include "engine/functions/registry/shapes.h"
#include "engine/evaluator/table_verb_checks.h"
#include "engine/functions/registry/helpers.h"
#include "engine/functions/tables/grouping/table_summarize.h"
#include "engine/functions/tables/verbs/table_verbs.h"

namespace zelk::eval {

using syntax::Call;

namespace {

bool holds_many_values(const Type& type) {
  const std::string& name = type.name();
  return name == "array" || name == "table" || name == "column" || name == "matrix";
}

}  // namespace

Type check_summarize(const Call& call, const CheckScope& scope) {
  const Type table = check_types(*call.args.front(), scope);
  if (!table.is_table()) throw fail(call, "summarize()'s first argument must be a table.");
  const table_ops::SummarizeShape shape = table_ops::summarize_shape(call, scope.functions);
  const std::vector<std::pair<std::string, Type>> fields = table_fields(table);

  std::vector<std::pair<std::string, Type>> schema;
  for (const std::string& group : shape.groups) {
    const auto field = std::find_if(fields.begin(), fields.end(),
                                    [&](const auto& f) { return table_verbs::ascii_equal(f.first, group); });
    if (field == fields.end()) throw table_verbs::no_such_column(call, group);
    for (const auto& [name, type] : schema)
      if (name == field->first)
        throw fail(call, fmt::format("summarize() groups by {} twice.", values::debug_quoted(group)));
    schema.push_back(*field);
  }

  // The caller's row scope is not visible inside the aggregates.
  const RowScope row_scope = table_ops::summarize_row_scope(fields);
  const CheckScope inner{scope.variables, scope.functions, &row_scope};
  for (const auto& [name, expression] : shape.pairs) {
    for (const auto& [taken, type] : schema)
      if (table_verbs::ascii_equal(taken, name))
        throw fail(call, fmt::format("summarize() would name two columns {}.", values::debug_quoted(name)));
    table_ops::check_aggregate_shape::walk(*expression, false, name);
    Type type = check_types(*expression, inner);
    if (holds_many_values(type)) {
      throw ExpressionError(fmt::format("summarize()'s {} must be one value per group, not {}.",
                                        values::debug_quoted(name), type.to_string()),
                            expression->position());
    }
    schema.emplace_back(name, std::move(type));
  }
  return Type::table_of(schema);
}

}  // namespace zelk::eval
