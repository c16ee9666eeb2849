// A highlight predicate: the row expression with the environment of the
// call, run on every row of the table once when the rule is made so that a
// failing row fails the call instead of being quietly left unstyled.
#include <optional>

#include "engine/functions/registry/row_cursor.h"
#include "engine/parser/tree_walks.h"
#include "engine/stdlib/color/color.h"
#include "engine/stdlib/color/steps.h"

namespace zelk::stdlib::color {

namespace {

bool holds(const Value& value) { return value.is(values::Kind::Bool) && value.as_bool(); }

// The painters hand a predicate hash maps; the evaluator reads slot maps.
// The slot map of the previous call is kept per thread and only its cells
// are replaced while the keys stay the same, so painting a table row by row
// builds its key list once.
struct SlotMap {
  std::shared_ptr<const eval::RowKeys> keys;
  eval::RowMap map;
};

bool same_keys(const SlotMap& slots, const values::RowMap& row) {
  if (!slots.keys || slots.keys->size() != row.size()) return false;
  size_t slot = 0;
  for (const auto& entry : row)
    if (slots.keys->name(slot++) != entry.first) return false;
  return true;
}

void fill(SlotMap& slots, const values::RowMap& row) {
  if (!same_keys(slots, row)) {
    std::vector<std::string> names;
    names.reserve(row.size());
    for (const auto& entry : row) names.push_back(entry.first);
    slots.keys = std::make_shared<const eval::RowKeys>(std::move(names));
    slots.map = eval::RowMap(slots.keys, std::vector<Value>(row.size()));
  }
  size_t slot = 0;
  for (const auto& entry : row) slots.map.mutable_cell(slot++) = entry.second;
}

// Taken out of its thread's slot for the length of one call, so that a
// predicate evaluated inside another (a nested paint) builds its own.
thread_local std::optional<SlotMap> spare_slots;

}  // namespace

Predicate predicate(const syntax::NodePtr& node, const eval::Environment& env, const values::Table& table,
                    eval::EvaluateCallback evaluate) {
  // Copying the environment shares its values; later bindings in the
  // session do not reach the copy.
  auto kept = std::make_shared<const eval::Environment>(env);

  if (!table.schema.empty()) {
    eval::RowCursor cursor(eval::RowCursor::columns_of(table));
    const size_t rows = table.row_count();
    for (size_t r = 0; r < rows; ++r) evaluate(*node, *kept, &cursor.at(r));
  }

  const std::vector<std::string> names = syntax::variables_in(*node);
  auto source = std::make_shared<const values::PredicateSource>(
      values::PredicateSource{node, captured_variables(names, env.variables)});
  auto function = std::make_shared<const values::RowPredicate>([node, kept, evaluate](const values::RowMap& row) {
    SlotMap slots = spare_slots ? std::move(*spare_slots) : SlotMap{};
    spare_slots.reset();
    fill(slots, row);
    struct GiveBack {
      SlotMap& slots;
      ~GiveBack() { spare_slots = std::move(slots); }
    } give_back{slots};
    return holds(evaluate(*node, *kept, &slots.map));
  });
  return Predicate{std::move(function), std::move(source)};
}

}  // namespace zelk::stdlib::color
