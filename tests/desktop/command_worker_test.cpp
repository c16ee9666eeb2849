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
  // An endless job of one kind holds the worker, so the jobs behind it are
  // still queued when the later ones come.
  auto blocker = post_run(worker, kEndless, "run");
  auto queued = post_run(worker, "1 + 1", "check");
  auto other_kind = post_run(worker, "2 + 2", "complete");
  auto no_kind = post_run(worker, "3 + 3");
  auto latest = post_run(worker, "4 + 4", "check");
  std::this_thread::sleep_for(100ms);
  // The running job is stopped by a later one of its kind too.
  auto next_run = post_run(worker, "0", "run");
  EXPECT_EQ(blocker.get(), kStopped);
  EXPECT_EQ(queued.get(), kStopped);
  EXPECT_EQ(other_kind.get(), "4");
  EXPECT_EQ(no_kind.get(), "6");
  EXPECT_EQ(latest.get(), "8");
  EXPECT_EQ(next_run.get(), "0");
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

// What a closing window waits for: the worker idle, or a bounded moment
// when a job is inside work that no stop reaches.
TEST(CommandWorker, WaitingForTheWorkerEndsAtItsLimitWhenAJobSeesNoStop) {
  CommandWorker worker;
  EXPECT_TRUE(worker.wait_idle(0ms));
  std::promise<void> release;
  worker.post([held = release.get_future().share()] { held.wait(); });
  auto queued = post_run(worker, "1 + 1");
  worker.stop_all();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(worker.wait_idle(kCloseWait));
  EXPECT_GE(std::chrono::steady_clock::now() - start, kCloseWait);
  release.set_value();
  EXPECT_TRUE(worker.wait_idle(60s));
  EXPECT_EQ(queued.get(), kStopped);
  // A stopped run ends at its next node, well within a wait.
  auto endless = post_run(worker, kEndless);
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(worker.wait_idle(0ms));
  worker.stop_all();
  EXPECT_TRUE(worker.wait_idle(kCloseWait));
  EXPECT_EQ(endless.get(), kStopped);
}

}  // namespace
}  // namespace zelk::desktop
