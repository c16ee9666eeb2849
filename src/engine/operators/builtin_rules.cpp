// The built-in operator rules, as rows of data in the order of their groups,
// and the one registration loop per table that fills the tables from them.
#include <string_view>
#include <vector>

#include "engine/operators/comparison_kernels.h"
#include "engine/operators/complex_kernels.h"
#include "engine/operators/number_kernels.h"
#include "engine/operators/quantity_kernels.h"
#include "engine/operators/rule_table.h"
#include "engine/operators/unary_kernels.h"

namespace zelk::ops {

namespace {

// Names the trailing flag of a row. It is set only on + and * rows with two different operand
// types; where - and / accept mixed operands in either order, as with complex and number, each
// order has a row of its own.
constexpr bool kSwap = true;

// Each of these goes through both fraction_op and widened_fraction_op. Power is not in the list
// because its fraction row takes an int exponent and has a single kernel.
constexpr std::string_view kFractionOperators[] = {"+", "-", "*", "/"};
// These texts must be ones the comparator makers recognise. Another text would still register
// without complaint, and its kernel would throw only when it runs.
constexpr std::string_view kComparisons[] = {"=", "<>", "<", "<=", ">", ">="};
// Types with all six comparisons, and types with equality only.
constexpr std::string_view kOrderedTypes[] = {"number", "date",    "datetime", "time", "currency",
                                              "tonnage", "percent", "text",     "char"};
// These types get no rows for <, <=, > and >= from add_comparison_rows. Fractions are in neither
// list, since add_fraction_rows adds their comparisons itself.
constexpr std::string_view kEqualityTypes[] = {"duration", "boolean", "complex", "blank",
                                               "type",     "bitstring", "blob",  "color"};

ResultCategory fixed(std::string_view name) { return ResultCategory::fixed(name); }

void add_number_rows(std::vector<BinaryRow>& rows) {
  // The result type of these operators depends on the operands, so numeric_result works it out.
  // Division and power are fixed instead: 4 / 2 has the type decimal even though it comes out
  // whole.
  const ResultCategory numeric = ResultCategory::computed(&numeric_result);
  const BinaryRow group[] = {
      {"+", "number", "number", numeric, &numeric_add},
      {"-", "number", "number", numeric, &numeric_subtract},
      {"*", "number", "number", numeric, &numeric_multiply},
      {"/", "number", "number", fixed("decimal"), &numeric_divide},
      {"//", "number", "number", numeric, &numeric_floordiv},
      {"%", "number", "number", numeric, &numeric_modulo},
      {"**", "number", "number", fixed("decimal"), &numeric_power},
  };
  rows.insert(rows.end(), std::begin(group), std::end(group));
}

void add_quantity_rows(std::vector<BinaryRow>& rows) {
  // Both units get the same five rows. Adding or scaling keeps the unit, while dividing a unit by
  // itself cancels it: 6 currency / 3 currency is the decimal 2. A number divided by a unit has no
  // row here.
  for (std::string_view unit : {std::string_view("currency"), std::string_view("tonnage")}) {
    const BinaryRow group[] = {
        {"+", unit, unit, fixed(unit), &quantity_add},
        {"-", unit, unit, fixed(unit), &quantity_subtract},
        {"*", unit, "number", fixed(unit), &quantity_scale, kSwap},
        {"/", unit, "number", fixed(unit), &quantity_divide},
        {"/", unit, unit, fixed("decimal"), &quantity_ratio},
    };
    rows.insert(rows.end(), std::begin(group), std::end(group));
  }
  // A percent applied to a currency or tonnage keeps that unit, but applied to a plain number it
  // gives a decimal. Adding a percent to another type has no row in this group.
  const BinaryRow mixed[] = {
      {"*", "currency", "tonnage", fixed("currency"), &currency_times_tonnage, kSwap},
      {"+", "percent", "percent", fixed("percent"), &quantity_add},
      {"-", "percent", "percent", fixed("percent"), &quantity_subtract},
      {"*", "percent", "percent", fixed("percent"), &percent_times_percent},
      {"*", "currency", "percent", fixed("currency"), &percent_apply_quantity, kSwap},
      {"*", "tonnage", "percent", fixed("tonnage"), &percent_apply_quantity, kSwap},
      {"*", "number", "percent", fixed("decimal"), &percent_apply_number, kSwap},
      {"/", "percent", "number", fixed("percent"), &quantity_divide},
      {"/", "percent", "percent", fixed("decimal"), &quantity_ratio},
  };
  rows.insert(rows.end(), std::begin(mixed), std::end(mixed));
}

void add_complex_rows(std::vector<BinaryRow>& rows) {
  const ResultCategory complex = fixed("complex");
  // Mixed rows reuse the complex kernels, which read a number as a complex value with a zero
  // imaginary part. Subtraction and division depend on operand order, so both orders are written
  // out.
  const BinaryRow group[] = {
      {"+", "complex", "complex", complex, &complex_add},
      {"+", "complex", "number", complex, &complex_add, kSwap},
      {"-", "complex", "complex", complex, &complex_subtract},
      {"-", "complex", "number", complex, &complex_subtract},
      {"-", "number", "complex", complex, &complex_subtract},
      {"*", "complex", "complex", complex, &complex_multiply},
      {"*", "complex", "number", complex, &complex_multiply, kSwap},
      {"/", "complex", "complex", complex, &complex_divide},
      {"/", "complex", "number", complex, &complex_divide},
      {"/", "number", "complex", complex, &complex_divide},
  };
  rows.insert(rows.end(), std::begin(group), std::end(group));
}

void add_fraction_rows(std::vector<BinaryRow>& rows) {
  const ResultCategory fraction = fixed("fraction");
  // An int partner keeps the result an exact fraction; a decimal partner widens it to decimal
  // through a different kernel. The loop adds 5 rows for each of 4 operators, 20 in all.
  for (std::string_view op : kFractionOperators) {
    const BinaryKernel exact = fraction_op(op);
    const BinaryKernel widened = widened_fraction_op(op);
    const BinaryRow group[] = {
        {op, "fraction", "fraction", fraction, exact},
        {op, "fraction", "int", fraction, exact},
        {op, "int", "fraction", fraction, exact},
        {op, "fraction", "decimal", fixed("decimal"), widened},
        {op, "decimal", "fraction", fixed("decimal"), widened},
    };
    rows.insert(rows.end(), std::begin(group), std::end(group));
  }
  rows.push_back({"**", "fraction", "int", fraction, &fraction_power});
  for (std::string_view op : kComparisons) {
    const BinaryKernel compare = fraction_comparator(op);
    // The first element spells out std::pair so that the list's element type can be deduced; the
    // bare braces after it then convert to that type. Three pairs under six operators give 18
    // rows.
    for (auto [left, right] : {std::pair{"fraction", "fraction"}, {"fraction", "int"}, {"int", "fraction"}}) {
      rows.push_back({op, left, right, fixed("boolean"), compare});
    }
  }
}

// Both operands of a row have the same type, so a comparison across types needs rows elsewhere, as
// fractions with ints have. The 9 ordered types give 54 rows and the 8 equality types 16.
void add_comparison_rows(std::vector<BinaryRow>& rows) {
  for (std::string_view type : kOrderedTypes) {
    for (std::string_view op : kComparisons) rows.push_back({op, type, type, fixed("boolean"), make_comparator(op)});
  }
  for (std::string_view type : kEqualityTypes) {
    for (std::string_view op : {"=", "<>"}) rows.push_back({op, type, type, fixed("boolean"), make_comparator(op)});
  }
}

std::vector<BinaryRow> builtin_binary_rows() {
  std::vector<BinaryRow> rows;
  add_number_rows(rows);
  // Held in a local because begin() and end() must come from the same vector; two calls to
  // duration_rows() would give iterators into different ones.
  const std::vector<BinaryRow> durations = duration_rows();
  rows.insert(rows.end(), durations.begin(), durations.end());
  add_quantity_rows(rows);
  add_complex_rows(rows);
  add_fraction_rows(rows);
  add_comparison_rows(rows);
  return rows;
}

std::vector<UnaryRow> builtin_unary_rows() {
  // Int and decimal are listed separately rather than as "number", which lets factorial apply to
  // int alone. In each row the result type is the operand type. Fraction has a minus row but no
  // plus row.
  return {
      {"-", "fraction", "fraction", &fraction_negate},
      {"-", "int", "int", &numeric_negate},
      {"+", "int", "int", &unary_plus},
      {"-", "decimal", "decimal", &numeric_negate},
      {"+", "decimal", "decimal", &unary_plus},
      {"!", "int", "int", &factorial},
      {"-", "duration", "duration", &duration_negate},
      {"+", "duration", "duration", &unary_plus},
      {"-", "complex", "complex", &complex_negate},
      {"+", "complex", "complex", &unary_plus},
      {"-", "currency", "currency", &quantity_negate},
      {"+", "currency", "currency", &unary_plus},
      {"-", "tonnage", "tonnage", &quantity_negate},
      {"+", "tonnage", "tonnage", &unary_plus},
      {"-", "percent", "percent", &quantity_negate},
      {"+", "percent", "percent", &unary_plus},
  };
}

}  // namespace

// Each temporary vector lives until its loop ends, so a table must not keep a reference to a row.
// Rows are registered in the order the groups were appended.
void initialize_registry(BinaryRuleTable& binary, UnaryRuleTable& unary) {
  for (const BinaryRow& row : builtin_binary_rows()) register_binary(binary, row);
  for (const UnaryRow& row : builtin_unary_rows()) register_unary(unary, row);
}

}  // namespace zelk::ops
