// The shape of the built-in rule tables and the registration rules.
#include <gtest/gtest.h>

#include <map>

#include "engine/operators/operator_test_support.h"
#include "engine/operators/rule_table.h"

namespace zelk::ops::testing {
namespace {

Value first_operand(const Value& a, const Value&) { return a; }
Value operand(const Value& v) { return v; }

// Keys per operator of a binary table.
std::map<std::string, size_t> keys_per_operator(const BinaryRuleTable& table) {
  std::map<std::string, size_t> counts;
  for (const auto& [key, rule] : table) ++counts[key.op];
  return counts;
}

// The rows of durations, dates and times come from beside their kernels;
// every other key is counted here.
TEST(RuleTable, BuiltInKeyCounts) {
  BinaryRuleTable durations;
  for (const BinaryRow& row : duration_rows()) register_binary(durations, row);
  std::map<std::string, size_t> counts = keys_per_operator(binary_rules());
  for (const auto& [op, n] : keys_per_operator(durations)) counts[op] -= n;
  const std::map<std::string, size_t> expected = {
      {"*", 33}, {"+", 17}, {"/", 23}, {"-", 17}, {"=", 23},  {"<>", 23}, {"<", 15},
      {"<=", 15}, {">", 15}, {">=", 15}, {"**", 5}, {"//", 4}, {"%", 4},
  };
  EXPECT_EQ(counts, expected);
  EXPECT_EQ(binary_rules().size() - durations.size(), 209u);
  // With the 19 keys of durations, dates and times the table is complete.
  if (!durations.empty()) {
    EXPECT_EQ(binary_rules().size(), 228u);
  }
  EXPECT_EQ(unary_rules().size(), 16u);
}

TEST(RuleTable, Spread) {
  using Names = std::vector<std::string_view>;
  EXPECT_EQ(spread("number"), (Names{"int", "decimal"}));
  EXPECT_EQ(spread("Number"), (Names{"Number"}));
  EXPECT_EQ(spread("numbers"), (Names{"numbers"}));
  EXPECT_EQ(spread("int"), (Names{"int"}));
}

// Result types of exact rows, as the checker reads them.
TEST(RuleTable, ResultTypes) {
  struct Case {
    const char* op;
    const char* left;
    const char* right;
    const char* result;  // null: no row
  };
  const Case cases[] = {
      {"+", "int", "int", "int"},
      {"+", "int", "decimal", "decimal"},
      {"+", "decimal", "int", "decimal"},
      {"/", "int", "int", "decimal"},
      {"**", "int", "int", "decimal"},
      {"//", "int", "int", "int"},
      {"%", "int", "int", "int"},
      {"*", "int", "currency", "currency"},
      {"/", "int", "currency", nullptr},
      {"*", "percent", "int", "decimal"},
      {"*", "percent", "currency", "currency"},
      {"*", "tonnage", "currency", "currency"},
      {"=", "int", "fraction", "boolean"},
      {"<", "fraction", "int", "boolean"},
      {"=", "decimal", "fraction", nullptr},
      {"<", "duration", "duration", nullptr},
      {"<", "boolean", "boolean", nullptr},
      {"=", "duration", "duration", "boolean"},
      {"<>", "blank", "blank", "boolean"},
      {"<", "currency", "tonnage", nullptr},
      {"%", "currency", "int", nullptr},
      {"**", "fraction", "int", "fraction"},
      {"+", "fraction", "decimal", "decimal"},
      {"-", "number", "number", nullptr},  // keys never hold "number"
      // Adding a duration commutes; subtracting one and joining a date with a
      // time do not.
      {"+", "duration", "date", "date"},
      {"-", "duration", "date", nullptr},
      {"+", "date", "time", "datetime"},
      {"+", "time", "date", nullptr},
      {"*", "int", "duration", "duration"},
      {"*", "decimal", "duration", nullptr},
  };
  for (const Case& c : cases) {
    const BinaryRule* rule = find_binary(c.op, c.left, c.right);
    SCOPED_TRACE(fmt::format("{} {} {}", c.left, c.op, c.right));
    if (!c.result) {
      EXPECT_EQ(rule, nullptr);
      continue;
    }
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule->result.type_for(c.left, c.right).to_string(), c.result);
  }
  EXPECT_NE(find_unary("-", "fraction"), nullptr);
  EXPECT_EQ(find_unary("+", "fraction"), nullptr);
  EXPECT_NE(find_unary("!", "int"), nullptr);
  EXPECT_EQ(find_unary("!", "decimal"), nullptr);
}

// A swapped twin hands its kernel the operands in the registered order.
TEST(RuleTable, SwappedRowsKeepTheKernelsOperandOrder) {
  EXPECT_EQ(outcome([] { return find_binary("*", "int", "currency")->function(I(3), usd("2.50")); }),
            "Quantity(Quantity { value: 7.50, unit: Currency })");
  EXPECT_EQ(outcome([] { return find_binary("*", "percent", "int")->function(pct("0.05"), I(200)); }),
            dec_text("10.00"));
}

TEST(RuleTable, RegistrationSpreadsSwapsAndReplaces) {
  BinaryRuleTable table;
  auto left_only = [](const Value& a, const Value&) { return a; };
  register_binary(table, "*", "currency", "number", ResultCategory::fixed("currency"), BinaryKernel::of(left_only),
                  true);
  ASSERT_EQ(table.size(), 4u);
  for (auto [l, r] : {std::pair{"currency", "int"}, {"int", "currency"}, {"currency", "decimal"}, {"decimal", "currency"}}) {
    EXPECT_TRUE(table.contains(BinaryKey{"*", l, r})) << l << " " << r;
  }
  // The twin calls the kernel with its operands swapped back.
  const BinaryRule& twin = table.at(BinaryKey{"*", "int", "currency"});
  EXPECT_EQ(twin.function(I(1), T("kept")).debug_text(), "Text(\"kept\")");

  register_binary(table, "*", "currency", "int", ResultCategory::fixed("text"), BinaryKernel(&first_operand),
                  false);
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.at(BinaryKey{"*", "currency", "int"}).result.type_for("currency", "int").to_string(), "text");

  UnaryRuleTable unary;
  register_unary(unary, "-", "number", "number", UnaryKernel(&operand));
  EXPECT_TRUE(unary.contains(UnaryKey{"-", "number"}));
  EXPECT_EQ(unary.size(), 1u);
}

}  // namespace
}  // namespace zelk::ops::testing
