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

// A budget opened inside one bounded in time ends no later than it: the
// inner work (a table's formulas in a check) stops at the outer's time, and
// the outer work is stopped with it. Only such a crossing is passed on: the
// inner budget's own limits stay its own.
TEST(RunBudget, ABudgetInsideAnotherSharesItsTime) {
  {
    RunBudget outer({UINT64_MAX, UINT64_MAX, 100ms});
    {
      RunBudget inner({UINT64_MAX, UINT64_MAX});
      EXPECT_EQ(run_outcome(kEndless[0]), "ValueError: The run was stopped after 100 ms.");
      EXPECT_TRUE(inner.stopped());
      try {
        inner.pass_on_shared_time();
        ADD_FAILURE() << "passed on nothing";
      } catch (const ExpressionError& e) {
        EXPECT_EQ(e.message, "The run was stopped after 100 ms.");
      }
    }
    EXPECT_TRUE(outer.stopped());
    EXPECT_EQ(run_outcome("1 + 2"), "ValueError: The run was stopped after 100 ms.");
  }
  RunBudget outer({UINT64_MAX, UINT64_MAX, 10000ms});
  {
    RunBudget inner({1000, UINT64_MAX});
    EXPECT_EQ(run_outcome(kEndless[0]), "ValueError: The run was stopped after 1,001 steps.");
    inner.pass_on_shared_time();
  }
  EXPECT_FALSE(outer.stopped());
  EXPECT_EQ(run_outcome("1 + 2"), "3");
}

// A limit crossed once the time is up is crossed as the time, which is
// never given back: a check that worked out a costly constant past its
// deadline leaves it and everything after it to the run, and a budget
// opened after the time is up is stopped from the start.
TEST(RunBudget, NothingIsGivenBackPastTheDeadline) {
  RunBudget time({UINT64_MAX, UINT64_MAX, 1ms});
  std::this_thread::sleep_for(5ms);
  {
    RunBudget budget({.steps = 1000, .bytes = UINT64_MAX, .give_backs = 8});
    WorkedAhead costly;
    EXPECT_EQ(run_outcome(kEndless[0]), "ValueError: The run was stopped after 1 ms.");
    EXPECT_TRUE(costly.left_to_run());
    EXPECT_TRUE(budget.stopped());
    WorkedAhead cheap;
    EXPECT_EQ(run_outcome("1 + 2"), "ValueError: The run was stopped after 1 ms.");
    EXPECT_TRUE(cheap.left_to_run());
  }
  EXPECT_TRUE(time.stopped());
  RunBudget next({.steps = 1000, .bytes = UINT64_MAX, .give_backs = 8});
  EXPECT_TRUE(next.stopped());
}

// Work that evaluates no node (a file read) asks its budget as it goes:
// past the budget's time, or once a stop was asked, the poll fails as a
// node would; with no budget on the thread it costs a test.
TEST(RunBudget, WorkThatEvaluatesNoNodePollsItsBudget) {
  const auto polled = [] {
    try {
      RunBudget::poll_here();
      return std::string("going on");
    } catch (const ExpressionError& e) {
      return e.message;
    }
  };
  EXPECT_EQ(polled(), "going on");
  {
    RunBudget budget({UINT64_MAX, UINT64_MAX, 1ms});
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(polled(), "The run was stopped after 1 ms.");
    EXPECT_TRUE(budget.stopped());
  }
  EXPECT_FALSE(StopSignal::asked_here());
  StopSignal signal;
  StopSignal::Scope scope(signal);
  {
    RunBudget budget({UINT64_MAX, UINT64_MAX, 10000ms});
    EXPECT_EQ(polled(), "going on");
    signal.request();
    EXPECT_EQ(polled(), "The run was stopped.");
  }
  EXPECT_TRUE(StopSignal::asked_here());
}

}  // namespace
}  // namespace zelk::eval
