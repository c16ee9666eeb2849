// A stop asked from another thread, and a budget's bound on time: the work
// they end fails at its next node, on the evaluator's path and the fast
// path's alike, and nothing else on the thread is touched.
#include "engine/runtime/run_budget.h"

#include <chrono>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

using namespace std::chrono_literals;
using values::ExpressionError;

Calculator session() { return Calculator::with_functions(default_functions()); }

std::string run_outcome(std::string_view text) {
  try {
    Calculator calc = session();
    return values::format_result(calc.eval(text).value);
  } catch (const ExpressionError& e) {
    return e.headline();
  }
}

// Scripts that run far longer than any test waits: on the evaluator's path
// (texts, a lazy sequence) and on the fast path (recursion over ints).
constexpr std::string_view kEndless[] = {
    "fn fib(n: int) -> int = if n < 2 then n else fib(n - 1) + fib(n - 2)\nfib(80)",
    "fn grow(s: text, n: int) -> int = if n == 0 then len(s) else grow(concat(\"a\", s), n - 1) + grow(s, n - 1)\n"
    "grow(\"\", 90)",
    "len(take(filter(range(0, ∞), [_] < 0), 1))",
};
// A fold on the fast path, whose loop calls no function: each of its
// folds is long, and the outer fold makes many.
constexpr std::string_view kEndlessFold =
    "fn spin(n: int) -> int = reduce(range(0, 10000000), n, [acc] + [_] * 7)\n"
    "reduce(range(0, 10000000), 0, [acc] + spin([_]))";

TEST(StopSignal, AStopAskedFromAnotherThreadEndsTheRun) {
  std::vector<std::string_view> scripts(std::begin(kEndless), std::end(kEndless));
  scripts.push_back(kEndlessFold);
  for (std::string_view script : scripts) {
    StopSignal signal;
    std::string outcome;
    std::thread worker([&] {
      StopSignal::Scope scope(signal);
      outcome = run_outcome(script);
    });
    std::this_thread::sleep_for(200ms);
    signal.request();
    worker.join();
    EXPECT_EQ(outcome, "ValueError: The run was stopped.") << script;
    EXPECT_TRUE(signal.requested());
  }
}

TEST(StopSignal, AStopAskedBeforeTheScopeOpensEndsItsFirstNode) {
  StopSignal signal;
  signal.request();
  StopSignal::Scope scope(signal);
  EXPECT_EQ(run_outcome("1 + 2"), "ValueError: The run was stopped.");
  // A budget opened under the stop is stopped too.
  RunBudget budget({1000, 1000});
  EXPECT_TRUE(budget.stopped());
}

TEST(StopSignal, OnlyTheWorkOfItsScopeIsStopped) {
  StopSignal earlier;
  {
    StopSignal::Scope scope(earlier);
    EXPECT_EQ(run_outcome("1 + 2"), "3");
  }
  earlier.request();  // too late: the work it stood for is over
  EXPECT_EQ(RunBudget::current(), nullptr);
  EXPECT_EQ(run_outcome("fn f(n: int) -> int = if n == 0 then 0 else f(n - 1) + 1\nf(500)"), "500");

  // A stop asked while a budget of the scope lives outlasts that budget.
  StopSignal signal;
  StopSignal::Scope scope(signal);
  {
    RunBudget budget({1000, 1000});
    signal.request();
  }
  EXPECT_EQ(run_outcome("1 + 2"), "ValueError: The run was stopped.");
}

TEST(RunBudget, ABoundOnTimeStopsTheRunPastIt) {
  for (std::string_view script : kEndless) {
    RunBudget budget({UINT64_MAX, UINT64_MAX, 100ms});
    EXPECT_EQ(run_outcome(script), "ValueError: The run was stopped after 100 ms.") << script;
  }
  RunBudget budget({UINT64_MAX, UINT64_MAX, 2000ms});
  EXPECT_EQ(run_outcome("1 + 2"), "3");
  EXPECT_EQ(run_outcome("fn fib(n: int) -> int = if n < 2 then n else fib(n - 1) + fib(n - 2)\nfib(90)"),
            "ValueError: The run was stopped after 2 seconds.");
}

}  // namespace
}  // namespace zelk::eval
