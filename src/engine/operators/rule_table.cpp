// Registration into the rule tables, the once-built tables and their lookups.
#include "engine/operators/rule_table.h"

#include <functional>

namespace zelk::ops {

namespace {

// The word that stands for both number types in registrations.
constexpr std::string_view kNumberWord = "number";
// These views refer to string literals, so they stay valid for as long as the program runs.
constexpr std::string_view kNumberTypes[] = {"int", "decimal"};

// The running seed takes part in each step, so the order of the parts counts: "int" then "decimal"
// is mixed differently from "decimal" then "int".
size_t mix(size_t seed, std::string_view part) {
  return seed ^ (std::hash<std::string_view>{}(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// Filling the maps in the constructor means that no caller can see one table ready and the other
// still empty.
struct RuleTables {
  BinaryRuleTable binary;
  UnaryRuleTable unary;

  RuleTables() { initialize_registry(binary, unary); }
};

const RuleTables& tables() {
  // The language runs this initialization once and makes concurrent first callers wait for it.
  // Code that runs inside initialize_registry must therefore not call the lookups below, as that
  // would re-enter the unfinished initialization.
  static const RuleTables built;
  return built;
}

}  // namespace

// Owned keys are hashed through this same view form. Both forms must hash alike, or a lookup by
// view would miss a stored key.
size_t detail::KeyHash::operator()(const BinaryKeyView& k) const {
  return mix(mix(mix(0, k.op), k.left), k.right);
}

size_t detail::KeyHash::operator()(const UnaryKeyView& k) const { return mix(mix(0, k.op), k.operand); }

ResultCategory ResultCategory::fixed(std::string_view type_name) {
  ResultCategory r;
  r.fixed_ = Type::flat(type_name);
  return r;
}

// The function must not be null: a null computed_ is how type_for recognizes a fixed result.
ResultCategory ResultCategory::computed(ResultFunction fn) {
  ResultCategory r;
  r.computed_ = fn;
  return r;
}

// With numeric_result as the function, "int" and "int" give "int", while "int" and "decimal" give
// "decimal".
Type ResultCategory::type_for(std::string_view left, std::string_view right) const {
  return computed_ ? Type::flat(computed_(left, right)) : fixed_;
}

// The lone name is returned as a view of the caller's text, which has to outlive the vector.
std::vector<std::string_view> spread(std::string_view type_name) {
  if (type_name == kNumberWord) return {std::begin(kNumberTypes), std::end(kNumberTypes)};
  return {type_name};
}

// "number" on both sides spreads to four keys. If the row is also commutative, each key is written
// twice and the swapped twin is written last, so all four end up with the twin. That gives the
// right answer only for a kernel that truly commutes.
void register_binary(BinaryRuleTable& table, std::string_view op, std::string_view left, std::string_view right,
                     const ResultCategory& result, const BinaryKernel& kernel, bool commutative) {
  // One swapped twin serves every spread key of the registration.
  const BinaryKernel twin = commutative ? kernel.swapped() : BinaryKernel();
  for (std::string_view l : spread(left)) {
    for (std::string_view r : spread(right)) {
      // Because a later registration replaces an earlier one, the order in which rows are
      // registered decides which rule survives.
      table.insert_or_assign(BinaryKey{std::string(op), std::string(l), std::string(r)}, BinaryRule{result, kernel});
      if (commutative) {
        table.insert_or_assign(BinaryKey{std::string(op), std::string(r), std::string(l)}, BinaryRule{result, twin});
      }
    }
  }
}

void register_binary(BinaryRuleTable& table, const BinaryRow& row) {
  register_binary(table, row.op, row.left, row.right, row.result, row.kernel, row.commutative);
}

// Nothing is spread here, so a rule for both number types needs a registration for "int" and
// another for "decimal".
void register_unary(UnaryRuleTable& table, std::string_view op, std::string_view operand, std::string_view result,
                    const UnaryKernel& kernel) {
  table.insert_or_assign(UnaryKey{std::string(op), std::string(operand)}, UnaryRule{Type::flat(result), kernel});
}

void register_unary(UnaryRuleTable& table, const UnaryRow& row) {
  register_unary(table, row.op, row.operand, row.result, row.kernel);
}

const BinaryRuleTable& binary_rules() { return tables().binary; }

const UnaryRuleTable& unary_rules() { return tables().unary; }

// Searching with views avoids building three strings per lookup. The returned pointer stays valid
// because the table does not change once built.
const BinaryRule* find_binary(std::string_view op, std::string_view left, std::string_view right) {
  const BinaryRuleTable& table = binary_rules();
  auto it = table.find(BinaryKeyView{op, left, right});
  return it == table.end() ? nullptr : &it->second;
}

const UnaryRule* find_unary(std::string_view op, std::string_view operand) {
  const UnaryRuleTable& table = unary_rules();
  auto it = table.find(UnaryKeyView{op, operand});
  return it == table.end() ? nullptr : &it->second;
}

}  // namespace zelk::ops
