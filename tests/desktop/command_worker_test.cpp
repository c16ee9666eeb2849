// The command worker: jobs in order, and which of them a later job or a
// closing window stops.
#include "desktop/command_worker.h"

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/session/calculator.h"

namespace zelk::desktop {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kEndless =
    "fn fib(n: int) -> int = if n < 2 then n else fib(n - 1) + fib(n - 2)\nfib(80)";
constexpr std::string_view kStopped = "ValueError: The run was stopped.";

std::string run_outcome(std::string_view text) {
  try {
    eval::Calculator calc = eval::Calculator::with_functions(eval::default_functions());
    return values::format_result(calc.eval(text).value);
  } catch (const values::ExpressionError& e) {
    return e.headline();
  }
}

// Posts a run of `script` and gives its outcome once it is done.
std::future<std::string> post_run(CommandWorker& worker, std::string_view script, std::string kind = {}) {
  auto promise = std::make_shared<std::promise<std::string>>();
  auto outcome = promise->get_future();
  worker.post([promise, script] { promise->set_value(run_outcome(script)); }, std::move(kind));
  return outcome;
}

TEST(CommandWorker, ALaterJobOfAKindStopsTheEarlierOnesOfThatKind) {
  CommandWorker worker;
  auto endless = post_run(worker, kEndless, "check");
  auto queued = post_run(worker, "1 + 1", "check");
  auto other_kind = post_run(worker, "2 + 2", "complete");
  auto no_kind = post_run(worker, "3 + 3");
  std::this_thread::sleep_for(100ms);
  auto latest = post_run(worker, "4 + 4", "check");
  EXPECT_EQ(endless.get(), kStopped);
  EXPECT_EQ(queued.get(), kStopped);
  EXPECT_EQ(other_kind.get(), "4");
  EXPECT_EQ(no_kind.get(), "6");
  EXPECT_EQ(latest.get(), "8");
  // A job without a kind is never stopped by a later one.
  auto first = post_run(worker, "5 + 5");
  auto second = post_run(worker, "6 + 6");
  EXPECT_EQ(first.get(), "10");
  EXPECT_EQ(second.get(), "12");
}

TEST(CommandWorker, StoppingAllStopsTheRunningJobAndTheQueue) {
  CommandWorker worker;
  auto endless = post_run(worker, kEndless);
  auto queued = post_run(worker, "1 + 1");
  std::this_thread::sleep_for(100ms);
  worker.stop_all();
  EXPECT_EQ(endless.get(), kStopped);
  EXPECT_EQ(queued.get(), kStopped);
  // Jobs posted afterwards run as usual.
  EXPECT_EQ(post_run(worker, "2 + 2").get(), "4");
}

}  // namespace
}  // namespace zelk::desktop
