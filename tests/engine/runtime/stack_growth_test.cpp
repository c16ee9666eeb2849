// Growth of the stack onto new segments: deep recursion on threads with
// small stacks, exceptions carried across segments, per-thread state shared.
#include "engine/runtime/stack_growth.h"

#include <pthread.h>

#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/error/error.h"

namespace zelk::eval {
namespace {

thread_local int t_marker = 0;

// Recurses `depth` levels, each one through with_enough_stack, with a
// frame large enough that the recursion needs many segments.
int64_t deep_sum(int depth) {
  return with_enough_stack([&]() -> int64_t {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == 0) return frame[0];
    return 1 + deep_sum(depth - 1);
  });
}

int64_t deep_throw(int depth) {
  return with_enough_stack([&]() -> int64_t {
    volatile char frame[512];
    frame[0] = 1;
    if (depth == 0) {
      t_marker = 42;  // per-thread state written deep down is the caller's
      throw values::ExpressionError::with_category("deep", values::ErrorCategory::Value, 7);
    }
    return frame[0] + deep_throw(depth - 1);
  });
}

// Runs `body` on a new thread whose stack is `stack_bytes` large.
void on_thread(size_t stack_bytes, const std::function<void()>& body) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto run = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

constexpr int kDepth = 50'000;  // ~25 MiB of frames at 512 bytes each, far beyond one segment

TEST(StackGrowth, RemainingStackIsKnownOnTheMainThread) {
  auto left = remaining_stack();
  ASSERT_TRUE(left);
  EXPECT_GT(*left, 0u);
}

TEST(StackGrowth, DeepRecursionOnASmallThreadStack) {
  int64_t sum = 0;
  on_thread(64 * 1024, [&] { sum = deep_sum(kDepth); });
  EXPECT_EQ(sum, kDepth);
}

TEST(StackGrowth, ErrorsCrossSegmentsUnchangedAndThreadStateIsShared) {
  bool caught = false;
  int marker_seen = 0;
  on_thread(256 * 1024, [&] {
    try {
      deep_throw(kDepth);
    } catch (const values::ExpressionError& e) {
      caught = e.message == "deep" && e.position == std::optional<uint64_t>(7) &&
               e.category == values::ErrorCategory::Value;
    }
    marker_seen = t_marker;
  });
  EXPECT_TRUE(caught);
  EXPECT_EQ(marker_seen, 42);
}

TEST(StackGrowth, OtherExceptionsCrossSegmentsToo) {
  bool caught = false;
  on_thread(128 * 1024, [&] {
    try {
      with_enough_stack([] {
        run_on_new_segment([](void*) { throw std::runtime_error("inner"); }, nullptr);
      });
    } catch (const std::runtime_error& e) {
      caught = std::string(e.what()) == "inner";
    }
  });
  EXPECT_TRUE(caught);
}

TEST(StackGrowth, SegmentsAreReusedAfterReturning) {
  // Many shallow excursions onto segments must not exhaust anything.
  for (int i = 0; i < 1000; ++i) {
    int64_t got = 0;
    run_on_new_segment([](void* p) { *static_cast<int64_t*>(p) = deep_sum(100); }, &got);
    ASSERT_EQ(got, 100);
  }
}

}  // namespace
}  // namespace zelk::eval
