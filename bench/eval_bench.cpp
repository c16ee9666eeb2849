// Evaluation core: checking and running a script of a thousand lets (the
// editor checks on every pause in typing), the deepest script the length
// limit allows, one operator evaluated once per row, and a row expression
// over a few rows of many texts on the column path and row by row.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/evaluate.h"
#include "engine/evaluator/limits.h"
#include "engine/evaluator/run_pass.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"
#include "engine/values/cells_builder.h"

namespace {

using namespace zelk::eval;

// let v0 = 1, then each line computes from the previous ones with ints and
// decimals.
std::string thousand_lets() {
  std::string s = "let v0 = 1\n";
  for (int i = 1; i < 1000; ++i) {
    switch (i % 4) {
      case 0: s += fmt::format("let v{} = v{} + {}\n", i, i - 1, i); break;
      case 1: s += fmt::format("let v{} = (v{} * 3 - 1) / 7\n", i, i - 1); break;
      case 2: s += fmt::format("let v{} = v{} - 0.25 * {}\n", i, i - 1, i % 7); break;
      default: s += fmt::format("let v{0} = -v{1} + v{1} * 2\n", i, i - 1); break;
    }
  }
  return s;
}

std::string deep_sum() {
  std::string s = "1";
  while (s.size() + 2 <= kMaxScriptBytes) s += "+1";
  return s;
}

void BM_CheckThousandLets(benchmark::State& state) {
  const std::string script = thousand_lets();
  Calculator calc = Calculator::with_functions(default_functions());
  for (auto _ : state) benchmark::DoNotOptimize(calc.check(script));
}
BENCHMARK(BM_CheckThousandLets)->Unit(benchmark::kMillisecond);

void BM_RunThousandLets(benchmark::State& state) {
  const std::string script = thousand_lets();
  for (auto _ : state) {
    Calculator calc = Calculator::with_functions(default_functions());
    benchmark::DoNotOptimize(calc.eval(script));
  }
}
BENCHMARK(BM_RunThousandLets)->Unit(benchmark::kMillisecond);

void BM_CheckDeepSum(benchmark::State& state) {
  const std::string script = deep_sum();
  Calculator calc = Calculator::with_functions(default_functions());
  for (auto _ : state) benchmark::DoNotOptimize(calc.check(script));
}
BENCHMARK(BM_CheckDeepSum)->Unit(benchmark::kMillisecond);

void BM_RunDeepSum(benchmark::State& state) {
  const std::string script = deep_sum();
  for (auto _ : state) {
    Calculator calc = Calculator::with_functions(default_functions());
    benchmark::DoNotOptimize(calc.eval(script));
  }
}
BENCHMARK(BM_RunDeepSum)->Unit(benchmark::kMillisecond);

// [price] * [qty] + 1 over 100,000 rows, the way a row expression is
// evaluated: the operators resolve once, not once per row.
void BM_RowExpression(benchmark::State& state) {
  auto node = zelk::syntax::parse("[price] * [qty] + 1");
  auto keys = std::make_shared<const RowKeys>(std::vector<std::string>{"price", "qty"});
  std::vector<RowMap> rows;
  for (int i = 0; i < 100'000; ++i) {
    rows.emplace_back(keys, std::vector<Value>{Value::decimal(*zelk::values::Decimal::parse("2.50")),
                                               Value::integer(i)});
  }
  Environment env{{}, default_functions()};
  for (auto _ : state) {
    for (const RowMap& row : rows) benchmark::DoNotOptimize(evaluate_node(*node, env, &row));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(rows.size()));
}
BENCHMARK(BM_RowExpression)->Unit(benchmark::kMillisecond);

// extend(small, "u", upper([w])) over 10 rows picked by a filter from a
// compact text column of 300,000 rows and 150,000 distinct texts: the row
// expression's worst input, a small pick of many texts, run on the column
// path (0) and row by row (1). The pick keeps only the texts its rows hold,
// and the column path works out those, as the per-row pass works out each
// row.
void BM_SmallPickOfManyTexts(benchmark::State& state) {
  constexpr size_t kRows = 300'000;
  zelk::values::CellsBuilder ids(kRows);
  zelk::values::CellsBuilder texts(kRows);
  for (size_t r = 0; r < kRows; ++r) {
    ids.push_int(static_cast<int64_t>(r));
    texts.push_text(fmt::format("number {}", r % (kRows / 2)));
  }
  using zelk::values::Type;
  const Value big = Value::table(zelk::values::Table::make(
      {{"id", Type::flat("int")}, {"w", Type::flat("text")}},
      std::vector<zelk::values::ColumnStore>{ids.finish(), texts.finish()}));
  const FunctionTable functions = default_functions();
  const Value small = run_script_with("filter(big, [id] < 10)", {{"big", big}}, functions, nullptr).value;
  const Environment env{{{"small", small}}, functions};
  const auto node = zelk::syntax::parse("extend(small, \"u\", upper([w]))");
  std::optional<PerRowOnly> per_row;
  if (state.range(0) == 1) per_row.emplace();
  for (auto _ : state) benchmark::DoNotOptimize(evaluate_node(*node, env, nullptr));
}
BENCHMARK(BM_SmallPickOfManyTexts)->Arg(0)->Arg(1)->ArgName("per_row")->Unit(benchmark::kMicrosecond);

}  // namespace
