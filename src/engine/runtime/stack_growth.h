// Growth of the stack onto a new segment, on the same thread.
//
// The checker and the evaluator recurse once per level of the syntax tree,
// and a valid script may nest tens of thousands of levels (1+1+...+1 over
// 64 KiB). Before each level they ask with_enough_stack to run it: when
// fewer than kStackReserveBytes remain on the current stack, the work runs
// on a fresh segment of kStackSegmentBytes and the caller continues on its
// own stack afterwards. The work stays on the calling thread, so per-thread
// state (warnings, call stack, error frames) is shared with it.
//
// Exceptions never unwind across a segment boundary: the work is run under
// a catch-all on the new segment, and what it threw is rethrown unchanged on
// the old one.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "engine/runtime/limits.h"

namespace zelk::eval {

// Bytes left below the caller on the current stack or segment; none when
// the thread's stack bounds cannot be read.
std::optional<size_t> remaining_stack();

// Less than kStackReserveBytes left, or unknown.
bool stack_is_low();

// Runs `work(context)` on a fresh segment and returns when it is done;
// rethrows what it threw.
void run_on_new_segment(void (*work)(void*), void* context);

// f(), on a fresh segment when the current one runs low.
template <class F>
auto with_enough_stack(F&& f) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  if (!stack_is_low()) [[likely]]
    return f();
  if constexpr (std::is_void_v<R>) {
    run_on_new_segment([](void* p) { (*static_cast<std::remove_reference_t<F>*>(p))(); }, &f);
  } else {
    std::optional<R> result;
    auto body = [&] { result.emplace(f()); };
    run_on_new_segment([](void* p) { (*static_cast<decltype(body)*>(p))(); }, &body);
    return std::move(*result);
  }
}

}  // namespace zelk::eval
