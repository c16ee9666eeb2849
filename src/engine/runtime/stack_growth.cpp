// Stack segments with ucontext: measuring what remains, switching to a new
// segment and back, a small per-thread pool of segments, and the fiber
// annotations AddressSanitizer needs to follow the switches.
#include "engine/runtime/stack_growth.h"

#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <new>
#include <vector>

#include "engine/runtime/segments.h"

#if defined(__SANITIZE_ADDRESS__)
#define ZELK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_ASAN 1
#endif
#endif

#ifdef ZELK_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif

namespace zelk::eval {

namespace segments {

// Fiber switches as AddressSanitizer wants to hear of them; nothing
// without it.
void start_switch(void** fake_stack_save, const void* bottom, size_t size) {
#ifdef ZELK_ASAN
  __sanitizer_start_switch_fiber(fake_stack_save, bottom, size);
#else
  (void)fake_stack_save, (void)bottom, (void)size;
#endif
}

void finish_switch(void* fake_stack_save, const void** bottom_old, size_t* size_old) {
#ifdef ZELK_ASAN
  __sanitizer_finish_switch_fiber(fake_stack_save, bottom_old, size_old);
#else
  (void)fake_stack_save, (void)bottom_old, (void)size_old;
#endif
}

}  // namespace segments

namespace {

using segments::finish_switch;
using segments::Segment;
using segments::StackBounds;
using segments::start_switch;

thread_local StackBounds t_bounds;

void measure_thread_stack() {
  t_bounds.measured = true;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
  void* addr = nullptr;
  size_t size = 0;
  size_t guard = 0;
  if (pthread_attr_getstack(&attr, &addr, &size) == 0 && addr != nullptr && size > 0) {
    pthread_attr_getguardsize(&attr, &guard);
    t_bounds.low = reinterpret_cast<uintptr_t>(addr) + guard;
    t_bounds.high = reinterpret_cast<uintptr_t>(addr) + size;
    t_bounds.known = true;
  }
  pthread_attr_destroy(&attr);
}

using segments::map_segment;
using segments::unmap_segment;

// Segments are reused: a walk that crosses a boundary back and forth would
// otherwise map and unmap a segment each time.
struct SegmentPool {
  static constexpr size_t kKept = 2;
  std::vector<Segment> free;

  Segment take() {
    if (free.empty()) return map_segment();
    Segment s = free.back();
    free.pop_back();
#ifdef ZELK_ASAN
    // Frames that were abandoned rather than returned from (the entry
    // frame) may have left poisoned shadow behind.
    ASAN_UNPOISON_MEMORY_REGION(s.base, s.size);
#endif
    return s;
  }
  void give_back(const Segment& s) {
    if (free.size() < kKept)
      free.push_back(s);
    else
      unmap_segment(s);
  }
  ~SegmentPool() {
    for (const Segment& s : free) unmap_segment(s);
  }
};
thread_local SegmentPool t_pool;

// The hand-over between a caller and the segment it starts.
struct SegmentCall {
  void (*work)(void*) = nullptr;
  void* context = nullptr;
  std::exception_ptr failure;
  ucontext_t caller{};
  ucontext_t callee{};
  const void* caller_bottom = nullptr;
  size_t caller_size = 0;
};
// makecontext passes only int arguments; the call starting a segment is
// handed over here instead, read first thing on the new segment.
thread_local SegmentCall* t_starting = nullptr;

void segment_entry() {
  SegmentCall* call = t_starting;
  finish_switch(nullptr, &call->caller_bottom, &call->caller_size);
  try {
    call->work(call->context);
  } catch (...) {
    call->failure = std::current_exception();
  }
  // This segment's frames are abandoned here, never returned from.
  start_switch(nullptr, call->caller_bottom, call->caller_size);
  setcontext(&call->caller);
}

// Saves the caller's context and continues on the segment; returns once the
// segment is done. getcontext returns a second time at that point.
// (swapcontext would do both steps, but sanitizers intercept it and warn on
// standard error; the fiber annotations serve instead.) Kept apart so that
// no local of the caller lives across the second return.
[[gnu::noinline]] void switch_to_segment(SegmentCall& call, void** fake_stack, const Segment& segment) {
  volatile bool started = false;
  start_switch(fake_stack, segment.base, segment.size);
  getcontext(&call.caller);
  if (!started) {
    started = true;
    setcontext(&call.callee);
  }
}

}  // namespace

namespace segments {

namespace {
size_t page_size() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}
}  // namespace

// A guard page below the usable stack, so running off its end faults
// instead of writing into a neighbour.
[[gnu::noinline]] Segment map_segment() {
  const size_t guard = page_size();
  const size_t total = kStackSegmentBytes + guard;
  void* p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  char* mapping = static_cast<char*>(p);
  mprotect(mapping, guard, PROT_NONE);
#ifdef ZELK_ASAN
  // The addresses may be those of a segment unmapped earlier, whose
  // abandoned entry frame left poisoned shadow behind.
  ASAN_UNPOISON_MEMORY_REGION(mapping + guard, kStackSegmentBytes);
#endif
  return Segment{mapping, total, mapping + guard, kStackSegmentBytes};
}

void unmap_segment(const Segment& segment) {
#ifdef ZELK_ASAN
  // Frames abandoned on it (an entry frame never returns) leave poisoned
  // shadow that would outlive the mapping.
  ASAN_UNPOISON_MEMORY_REGION(segment.base, segment.size);
#endif
  munmap(segment.mapping, segment.mapping_size);
}

StackBounds exchange_stack_bounds(StackBounds bounds) {
  StackBounds old = t_bounds;
  t_bounds = bounds;
  return old;
}

}  // namespace segments

std::optional<size_t> remaining_stack() {
  if (!t_bounds.measured) measure_thread_stack();
  if (!t_bounds.known) return std::nullopt;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  // Outside the known bounds (a stack someone else switched to) nothing is
  // known about what remains.
  if (here > t_bounds.high) return std::nullopt;
  return here > t_bounds.low ? here - t_bounds.low : 0;
}

bool stack_is_low() {
  auto left = remaining_stack();
  return !left || *left < kStackReserveBytes;
}

void run_on_new_segment(void (*work)(void*), void* context) {
  Segment segment = t_pool.take();
  SegmentCall call;
  call.work = work;
  call.context = context;
  getcontext(&call.callee);
  call.callee.uc_stack.ss_sp = segment.base;
  call.callee.uc_stack.ss_size = segment.size;
  call.callee.uc_link = nullptr;
  makecontext(&call.callee, segment_entry, 0);

  const StackBounds saved = t_bounds;
  t_bounds.low = reinterpret_cast<uintptr_t>(segment.base);
  t_bounds.high = reinterpret_cast<uintptr_t>(segment.base) + segment.size;
  t_bounds.known = true;
  t_bounds.measured = true;
  t_starting = &call;

  void* fake_stack = nullptr;
  switch_to_segment(call, &fake_stack, segment);
  finish_switch(fake_stack, nullptr, nullptr);

  t_bounds = saved;
  t_pool.give_back(segment);
  if (call.failure) std::rethrow_exception(call.failure);
}

}  // namespace zelk::eval
