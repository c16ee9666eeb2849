// Tables from editor state: the stages and their messages, computed columns
// and the formula rewriting they go through.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "engine/evaluator/limits.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/functions/registry/registry.h"
#include "engine/runtime/run_budget.h"
#include "files/workbench/workbench_file.h"
#include "engine/schema/formula.h"
#include "engine/schema/limits.h"
#include "engine/schema/table_builder.h"
#include "engine/values/limits.h"
#include "tools/thread_time.h"

namespace zelk::table_workbench {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The table's type and display text, or the problems one a line.
std::string built(std::vector<ColumnSpec> schema, Rows rows) {
  auto result = table_from_editor_state(TableEditorState{std::move(schema), std::move(rows)});
  if (const auto* table = std::get_if<values::Table>(&result))
    return values::type_of(values::Value::table(*table)).to_string() + "\n" +
           values::format_result(values::Value::table(*table));
  std::string out;
  for (const ValidationError& problem : std::get<Problems>(result).listed())
    out += display_text(problem) + "\n";
  return out;
}

ColumnSpec input(std::string name, std::string type) { return {std::move(name), std::move(type), {}}; }
ColumnSpec computed(std::string name, std::string type, std::string formula) {
  return {std::move(name), std::move(type), std::move(formula)};
}

TEST(TableFromEditorState, ColumnSpecifications) {
  EXPECT_EQ(built({input("Name", "text"), input("name", "int"), input(" ", "int"), input("q", "integer")}, {}),
            "column 2: Duplicate column name \"name\".\n"
            "column 3: Column name cannot be empty.\n"
            "column 4: Unknown Zelk type \"integer\".\n");
  // A bad type reports nothing about cells.
  EXPECT_EQ(built({input("a", "integer")}, {{"x"}, {}}), "column 1: Unknown Zelk type \"integer\".\n");
  EXPECT_EQ(built({input(" Unit Price ", " INT "), input("b", "text?")}, {}).substr(0, 33),
            "table{Unit Price: int, b: text?}\n");
}

TEST(TableFromEditorState, RowLengths) {
  EXPECT_EQ(built({input("a", "int"), input("b", "text")}, {{"1", "x"}, {"2"}, {"3", "y", "z"}}),
            "row 2, column 1: Expected 2 values, got 1.\n"
            "row 3, column 1: Expected 2 values, got 3.\n");
}

TEST(TableFromEditorState, ComputedColumnsNeedAnInputColumnOnlyWithRows) {
  const std::vector<ColumnSpec> schema = {computed("a", "int", "1"), computed("b", "int", "2")};
  EXPECT_EQ(built(schema, {}).substr(0, 21), "table{a: int, b: int}");
  EXPECT_EQ(built(schema, {{"", ""}}), "column 1: A computed table needs at least one input column.\n");
}

TEST(TableFromEditorState, CellsColumnByColumn) {
  EXPECT_EQ(built({input("n", "int"), input("d", "date")}, {{"x", "2024-13-01"}, {"1", "2024-01-05"}, {"y", "z"}}),
            "row 1, column 1: n: \"x\" is not a valid integer.\n"
            "row 3, column 1: n: \"y\" is not a valid integer.\n"
            "row 1, column 2: d: \"2024-13-01\" is not a valid date.\n"
            "row 3, column 2: d: \"z\" is not a valid date.\n");
  // Blank only in an optional column; a text column keeps white space.
  EXPECT_EQ(built({input("n", "int?"), input("t", "text")}, {{" ", " "}, {"2", ""}}),
            "table{n: int?, t: text}\n" +
                values::format_result(values::Value::table(std::get<values::Table>(table_from_editor_state(
                    {{input("n", "int?"), input("t", "text")}, {{"", " "}, {"2", ""}}})))));
  EXPECT_EQ(built({input("n", "int")}, {{" "}}), "row 1, column 1: n: \" \" is not a valid integer.\n");
}

TEST(TableFromEditorState, CellsAreNeverRun) {
  const auto target = std::filesystem::temp_directory_path() / "zelk_table_builder_written";
  std::filesystem::remove(target);
  const std::string cell = "write_bytes(x\"00\", \"" + target.string() + "\")";
  EXPECT_EQ(built({input("d", "duration")}, {{cell}}),
            "row 1, column 1: d: " + values::debug_quoted(cell) + " is not a valid duration (e.g. 1h 30min).\n");
  EXPECT_FALSE(std::filesystem::exists(target));
}

// A thousand bad cells under a long column name: each problem listed shows
// a few hundred bytes of the name and of the cell, however long they are.
TEST(TableFromEditorState, ProblemsQuoteAtMostALittleOfNamesAndCells) {
  const std::string name(10'000, 'n');
  const std::string cell(10'000, 'x');
  const std::string line = ": " + std::string(values::kQuotedTextBytes, 'n') + "\u2026: \"" +
                           std::string(values::kQuotedTextBytes, 'x') + "\u2026\" is not a valid integer.\n";
  std::string expected;
  for (size_t row = 1; row <= kListedProblems; ++row) expected += fmt::format("row {}, column 1", row) + line;
  EXPECT_EQ(built({input(name, "int")}, Rows(1000, {cell})), expected);
}

TEST(TableFromEditorState, ComputedColumns) {
  const std::vector<ColumnSpec> priced = {input("price", "decimal"), input("qty", "int"),
                                          computed("Unit Price", "decimal", "price::DECIMAL / [qty]"),
                                          computed("double", "decimal", "[unit_price] * 2")};
  EXPECT_EQ(built(priced, {{"10", "4", "", ""}, {"3", "2", "", ""}}),
            "table{price: decimal, qty: int, Unit Price: decimal, double: decimal}\n" +
                values::format_result(values::Value::table(std::get<values::Table>(table_from_editor_state(
                    {{input("price", "decimal"), input("qty", "int"), input("Unit Price", "decimal"),
                      input("double", "decimal")},
                     {{"10", "4", "2.5", "5.0"}, {"3", "2", "1.5", "3.0"}}})))));
  // Declared order holds even when a computed column comes first.
  EXPECT_EQ(built({computed("twice", "int", "[n] * 2"), input("n", "int")}, {{"", "3"}}).substr(0, 29),
            "table{twice: int, n: int}\ntwi");
  // A name the language would interpolate or unescape goes in as written.
  EXPECT_EQ(built({input("n", "int"), computed("a ${x} \"q\"", "int", "[n] + 1")}, {{"1", ""}}).substr(0, 31),
            "table{n: int, a ${x} \"q\": int}\n");
  EXPECT_EQ(built({input("n", "int"), computed("c", "int", "[n] / 2")}, {{"1", ""}}),
            "column 2: c: formula returns decimal, but the column is declared int.\n");
  EXPECT_EQ(built({input("n", "int"), computed("c", "int?", "[n] + 1")}, {{"1", ""}}),
            "column 2: c: formula returns int, but the column is declared int?.\n");
  // A later formula is not evaluated once one fails; a column after it is
  // unknown to an earlier one.
  EXPECT_EQ(built({input("n", "int"), computed("a", "int", "[b]"), computed("b", "int", "[nope]")}, {{"1", "", ""}})
                .substr(0, 14),
            "column 2: a: U");
  EXPECT_EQ(built({input("n", "int"), computed("c", "int", "1) + (2")}, {{"1", ""}}).substr(0, 12), "column 2: c:");
}

// The outcome of a computed column b over `rows` rows of an input column a.
std::string formula_outcome(const std::string& formula, uint64_t rows) {
  const std::string outcome = built({input("a", "int"), computed("b", "int", formula)}, Rows(rows, {"1", ""}));
  return outcome.starts_with("table{a: int, b: int}") ? "made" : outcome;
}

std::string stopped_message(const std::string& after, uint64_t rows) {
  return fmt::format("column 2: b: the formula was stopped after {}, its limit on a table of {} row(s).\n", after, rows);
}

std::string with_commas(uint64_t n) { return values::format_with_commas(static_cast<int64_t>(n)); }

TEST(TableFromEditorState, FormulasSpendAtMostTheirBudgetOfSteps) {
  // Each row takes four steps and one for each element the reduce walks;
  // the extend around the formula and its table argument take two, and one
  // for each row of the table it is handed.
  for (uint64_t rows : {1, 2}) {
    const uint64_t limit = kFormulaSteps + kFormulaStepsPerRow * rows;
    const uint64_t elements = (limit - 2 - rows) / rows - 4;
    ASSERT_EQ(2 + rows + rows * (4 + elements), limit);
    const auto formula = [](uint64_t n) { return fmt::format("len(reduce(range({}), \"\", [acc]))", n); };
    EXPECT_EQ(formula_outcome(formula(elements), rows), "made");
    EXPECT_EQ(formula_outcome(formula(elements + 1), rows), stopped_message(with_commas(limit + 1) + " steps", rows));
  }
}

TEST(TableFromEditorState, FormulasSpendAtMostTheirBudgetOfBytes) {
  // range(n) makes n values: a range that would take the values made past
  // the limit is refused before it is made. One at the limit is made, and
  // len then walks its elements, past the budget of steps.
  constexpr uint64_t kValue = sizeof(values::Value);
  for (uint64_t rows : {1, 2}) {
    const uint64_t limit = kFormulaBytes + kFormulaBytesPerRow * rows;
    const uint64_t values = limit / kValue;
    ASSERT_EQ(values * kValue, limit);
    const auto formula = [](uint64_t n) { return fmt::format("len(range({}))", n); };
    EXPECT_EQ(formula_outcome(formula(values), rows),
              stopped_message(with_commas(values + 5 + rows) + " steps", rows));
    EXPECT_EQ(formula_outcome(formula(values + 1), rows),
              stopped_message("making " + with_commas(limit + kValue) + " bytes of values", rows));
  }
}

TEST(TableFromEditorState, AFormulaThatWouldGrowWithoutBoundIsStopped) {
  // Each element doubles the text, to 2^61 bytes were it let run: the
  // texts concat is handed, walked a step for every 16 bytes, cross the
  // budget of steps on the way to 16 MiB.
  EXPECT_EQ(formula_outcome("len(reduce(range(60), \"ab\", concat([acc], [acc])))", 1),
            stopped_message("1,048,643 steps", 1));
}

// A table built for work bounded in time (a check) shares that time: past
// it the formulas stop, and the work is stopped, not handed a problem of
// the file's. The formula's own budget (one row) would let it finish.
TEST(TableFromEditorState, FormulasStopAtTheTimeOfTheWorkAroundThem) {
  using namespace std::chrono_literals;
  const std::string formula = "len(reduce(range(100000), \"\", [acc]))";
  eval::RunBudget check({UINT64_MAX, UINT64_MAX, 1ms});
  std::this_thread::sleep_for(5ms);
  try {
    (void)formula_outcome(formula, 1);
    ADD_FAILURE() << "made";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "The run was stopped after 1 ms.");
  }
  EXPECT_TRUE(check.stopped());
}

// `part` written `times` times.
std::string repeated(std::string_view part, size_t times) {
  std::string out;
  out.reserve(part.size() * times);
  out.append(part);
  while (out.size() * 2 <= part.size() * times) out.append(out);
  out.append(out.data(), part.size() * times - out.size());
  return out;
}

// A sum of ones written in `bytes` bytes, or one fewer (an odd length).
std::string sum_of_ones(size_t bytes) { return "1" + repeated("+1", (bytes - 1) / 2); }

// A formula may be as long as a script: one longer is refused before it is
// read, whatever it holds, as a script of that length is.
TEST(TableFromEditorState, AFormulaLongerThanAScriptIsRefusedUnread) {
  const std::string too_long = "column 2: b: The expression is too long.\n";
  // A cell read, and a long text that adds nothing.
  const auto reading = [](size_t bytes) { return "[a] + 0 * len(\"" + std::string(bytes - 17, 'x') + "\")"; };
  const std::string longest = reading(eval::kMaxScriptBytes);
  ASSERT_EQ(longest.size(), eval::kMaxScriptBytes);
  const struct {
    std::string name;
    std::string formula;
    std::string outcome;
  } cases[] = {
      {"as long as a script", longest, "made"},
      {"a byte longer", reading(eval::kMaxScriptBytes + 1), too_long},
      {"six megabytes of ones", sum_of_ones(6'000'000), too_long},
      {"two million parentheses", repeated("(", 2'000'000) + "1" + repeated(")", 2'000'000), too_long},
  };
  for (const auto& c : cases) EXPECT_EQ(formula_outcome(c.formula, 1), c.outcome) << c.name;
}

using test_tools::thread_time;

// Reading a file's column specifications spends the time of the work the
// table is built for (a check that opens the file): past it the build
// stops, soon after the time is up, not once it has gone through every one
// of half a million columns.
TEST(TableFromEditorState, ReadingColumnsStopsPastTheTimeOfTheWorkAroundThem) {
  using namespace std::chrono_literals;
  constexpr auto kTime = 50ms;
  std::vector<ColumnSpec> columns;
  for (int k = 0; k < 500'000; ++k) columns.push_back(input(fmt::format("c{}", k), k % 2 ? "int" : "number"));
  const auto started = thread_time();
  try {
    eval::RunBudget check({UINT64_MAX, UINT64_MAX, kTime});
    (void)table_from_editor_state(TableEditorState{std::move(columns), {}});
    ADD_FAILURE() << "built";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "The run was stopped after 50 ms.");
  }
  EXPECT_LT(thread_time() - started, kTime + 1s);
}

// A formula is one expression: one that closes the call around it and goes
// on with statements of its own (a let, an import, another extend whose
// column takes the place of the declared one) is the column's problem.
TEST(TableFromEditorState, AFormulaIsExactlyOneExpression) {
  const struct {
    const char* formula;
    const char* outcome;
  } cases[] = {
      {"1)\nlet big = range(0, 10)\nextend(data, \"q\", len(big)",
       "column 2: b: the formula is not one expression: Unexpected \")\".\n"},
      {"[a])\nimport math\nextend(data, \"q\", [a]", "column 2: b: the formula is not one expression: Unexpected \")\".\n"},
      {"[a]\nlet x = 1", "column 2: b: the formula is not one expression: Unexpected \"let\".\n"},
      {"if [a] > 0 then [a] else 0", "made"},
      {"reduce(range(3), [a], [acc] + [_])", "made"},
  };
  for (const auto& c : cases) EXPECT_EQ(formula_outcome(c.formula, 1), c.outcome) << c.formula;
}

// A built-in is spent by the elements it is handed: a table walked again
// and again from a formula costs its rows every time, not one step a read.
TEST(TableFromEditorState, BuiltInsAreSpentByTheElementsTheyWalk) {
  // Each row walks the 300-row table 300 times: 90,000 steps a row on top
  // of the nodes, past the 1,000 a row and 1,000,000 in all the budget
  // allows, well within it when every walk was one step.
  const std::string outcome = formula_outcome("len(filter(range(300), rowcount(data) > 0))", 300);
  EXPECT_TRUE(outcome.starts_with("column 2: b: the formula was stopped after ")) << outcome;
  EXPECT_TRUE(outcome.ends_with(" steps, its limit on a table of 300 row(s).\n")) << outcome;
  // The same walk over a ten-row table stays well inside.
  EXPECT_EQ(formula_outcome("len(filter(range(300), rowcount(data) > 0))", 10), "made");
}

// The formulas of one file share one budget: each of these stays inside
// the budget a single formula has, together they do not.
TEST(TableFromEditorState, AFileOfFormulasSharesOneBudget) {
  const std::string formula = "len(range(600000))";
  const auto file = [&](size_t formulas) {
    std::vector<ColumnSpec> schema = {input("a", "int")};
    for (size_t k = 0; k < formulas; ++k) schema.push_back(computed(fmt::format("f{}", k), "int", formula));
    return built(schema, Rows(1, std::vector<std::string>(formulas + 1, "1")));
  };
  EXPECT_TRUE(file(1).starts_with("table{a: int, f0: int}")) << file(1);
  const std::string two = file(2);
  EXPECT_TRUE(two.starts_with("column 3: f1: the formula was stopped after ")) << two;
  EXPECT_TRUE(two.ends_with(" steps, the limit the file's 2 formulas share on a table of 1 row(s).\n")) << two;
}

TEST(NormalizeTableFormula, CastsOfColumnsReadTheCell) {
  const std::vector<std::string> columns = {"price", "Qty"};
  const struct {
    const char* formula;
    const char* rewritten;
  } cases[] = {
      {"price::DECIMAL", "[price]::DECIMAL"},
      {"PRICE::int + qty::int", "[PRICE]::int + [qty]::int"},
      {"stats::mean([price])", "stats::mean([price])"},
      {"[price]::int", "[price]::int"},
      {"xprice::int", "xprice::int"},
      {"éprice::int", "éprice::int"},
      {"_price::int", "_price::int"},
      {"price :: int", "price :: int"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalize_table_formula(c.formula, columns), c.rewritten) << c.formula;
}

}  // namespace
}  // namespace zelk::table_workbench

namespace zelk::table_workbench {
namespace {

// What editor_state_from_table writes, the builder reads back as the same
// table, for every type a workbench column can hold.
TEST(TableFromEditorState, ReadsBackWhatATableWrites) {
  const char* script = R"(table(
    column("t", "a \"q\" \${x}", ""), column("i", -7, 0), column("d", 2.50, -0.125),
    column("b", true, false), column("du", 1h 30min, 45min), column("da", 2024-01-05, 1999-12-31),
    column("dt", 2024-01-05 10:20:30, 2024-02-29 00:00:00), column("ti", 10:20:30, 00:00:01),
    column("cu", -$3.50, 10 EUR), column("to", 2.000t, -0.0005t), column("pe", 12.5%, -0.5%),
    column("ch", 'x', 'é'), column("co", "MSCU1234566"::CONTAINER, "MSCU1234566"::CONTAINER),
    column("cx", 3+4i, -2i), column("bs", "1011"::BITSTRING, ""::BITSTRING), column("bl", x"0aff", x"")
  ))";
  const values::Value table = eval::run_script_with(script, {}, eval::builtin_functions(), nullptr).value;
  const TableEditorState state = editor_state_from_table(table.as_table());
  auto result = table_from_editor_state(state);
  ASSERT_TRUE(std::holds_alternative<values::Table>(result)) << built(state.schema, state.rows);
  EXPECT_EQ(values::Value::table(std::get<values::Table>(result)), table);
}

// Reading the cells asks the budget of the work the table is built for (a
// check that opens a workbench file): past its time, the build stops.
TEST(TableFromEditorState, ReadingCellsStopsPastTheBudgetsTime) {
  Rows rows(kPollRows + 1, std::vector<std::string>{"1"});
  eval::RunBudget time({UINT64_MAX, UINT64_MAX, std::chrono::milliseconds(1)});
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  try {
    (void)table_from_editor_state(TableEditorState{{input("n", "int")}, std::move(rows)});
    ADD_FAILURE() << "built";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "The run was stopped after 1 ms.");
  }
}

}  // namespace
}  // namespace zelk::table_workbench
