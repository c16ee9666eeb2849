// Work set aside: its own segment, and the switches between it and the
// callers that go on with it, with ucontext as stack growth switches.
#include "engine/runtime/set_aside.h"

#include <ucontext.h>

#include <stdexcept>
#include <utility>

#include "engine/beneath/noted_reads.h"
#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/runtime/segments.h"

namespace zelk::eval {

using segments::StackBounds;

// The work's stack and the two places a switch goes back to.
struct SetAside::Stack {
  segments::Segment segment;
  // Where the work stands: set up to start it, then saved at each suspend.
  ucontext_t own{};
  // Where its caller waits for it to suspend or end.
  ucontext_t caller{};
  // The bounds of the stack the work runs on (its segment, or one stack
  // growth moved it to) while its caller runs.
  StackBounds bounds;
  // What AddressSanitizer needs of either side to come back to it.
  void* own_fake_stack = nullptr;
  const void* caller_bottom = nullptr;
  size_t caller_size = 0;
};

namespace {

// The work running on this thread now, if any.
thread_local SetAside* t_running = nullptr;
// makecontext passes only int arguments: the work being started is handed
// over here, read first thing on its segment.
thread_local SetAside* t_starting = nullptr;

// Kept apart, as stack growth's switch is, so that no local of the side
// that switches lives across getcontext's second return.
[[gnu::noinline]] void switch_between(ucontext_t& from, const ucontext_t& to, void** fake_stack, const void* bottom,
                                      size_t size) {
  volatile bool back = false;
  segments::start_switch(fake_stack, bottom, size);
  getcontext(&from);
  if (!back) {
    back = true;
    setcontext(&to);
  }
}

}  // namespace

SetAside::SetAside(std::function<void()> work)
    : work_(std::move(work)), thread_(std::this_thread::get_id()), stack_(std::make_unique<Stack>()) {}

SetAside::~SetAside() {
  if (state_ == State::Suspended) {
    // Another thread can't unwind it: its frames would read that thread's
    // state. Left as it is then; only its own thread drops it.
    if (!made_here()) return;
    abandoning_ = true;
    while (state_ != State::Ended) {
      under_ = nullptr;
      enter();
    }
  }
  if (stack_->segment.mapping != nullptr) segments::unmap_segment(stack_->segment);
}

bool SetAside::go_on() {
  if (!made_here()) throw std::logic_error("work set aside was gone on with on another thread");
  if (state_ != State::Ended) {
    under_ = RunBudget::current();
    enter();
  }
  if (state_ != State::Ended) return false;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return true;
}

bool SetAside::suspended_at(const RunBudget& budget) {
  SetAside* work = t_running;
  if (work == nullptr || (&budget != work->under_ && !StopSignal::asked_here())) return false;
  work->suspend();
  return true;
}

// On the caller's stack: runs the work until it suspends or ends.
void SetAside::enter() {
  Stack& stack = *stack_;
  if (state_ == State::Fresh) {
    stack.segment = segments::map_segment();
    getcontext(&stack.own);
    stack.own.uc_stack.ss_sp = stack.segment.base;
    stack.own.uc_stack.ss_size = stack.segment.size;
    stack.own.uc_link = nullptr;
    makecontext(&stack.own, &SetAside::entry, 0);
    const auto base = reinterpret_cast<uintptr_t>(stack.segment.base);
    stack.bounds = StackBounds{base, base + stack.segment.size, true, true};
    t_starting = this;
  }
  // The work's own per-thread state in place of the caller's.
  const StackBounds caller_bounds = segments::exchange_stack_bounds(stack.bounds);
  values::Warnings caller_warnings = values::exchange_warnings(std::move(warnings_));
  beneath::NotedReads* const caller_noted = beneath::NotedReads::exchange_innermost(noted_);
  SetAside* const outer = t_running;
  t_running = this;
  state_ = State::Running;

  void* fake_stack = nullptr;
  switch_between(stack.caller, stack.own, &fake_stack, reinterpret_cast<const void*>(stack.bounds.low),
                 stack.bounds.high - stack.bounds.low);
  segments::finish_switch(fake_stack, nullptr, nullptr);

  t_running = outer;
  noted_ = beneath::NotedReads::exchange_innermost(caller_noted);
  warnings_ = values::exchange_warnings(std::move(caller_warnings));
  segments::exchange_stack_bounds(caller_bounds);
}

// The first frame on the work's segment, never returned from: once the work
// is done it switches back for good.
void SetAside::entry() {
  SetAside* const self = t_starting;
  Stack& stack = *self->stack_;
  segments::finish_switch(nullptr, &stack.caller_bottom, &stack.caller_size);
  try {
    self->work_();
  } catch (...) {
    self->failure_ = std::current_exception();
  }
  self->state_ = State::Ended;
  segments::start_switch(nullptr, stack.caller_bottom, stack.caller_size);
  setcontext(&stack.caller);
}

// On the work's stack, at a poll: back to the caller until gone on with.
void SetAside::suspend() {
  Stack& stack = *stack_;
  state_ = State::Suspended;
  // The caller puts its own bounds back as soon as it runs.
  stack.bounds = segments::exchange_stack_bounds(StackBounds{});
  switch_between(stack.own, stack.caller, &stack.own_fake_stack, stack.caller_bottom, stack.caller_size);
  // The caller that goes on with it may stand on another stack than the
  // one that set it aside.
  segments::finish_switch(stack.own_fake_stack, &stack.caller_bottom, &stack.caller_size);
  if (abandoning_) throw values::ExpressionError("The run was stopped.");
}

}  // namespace zelk::eval
