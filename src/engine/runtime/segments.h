// What the two users of stack segments share, inside this folder: growth
// of the stack (stack_growth.cpp) and work set aside (set_aside.cpp). A
// segment is mapped memory with a guard page below it; the bounds are those
// of the stack the thread runs on now, which remaining_stack measures
// against; the switch notes tell AddressSanitizer which stack a switch
// leaves and which it reaches.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zelk::eval::segments {

struct Segment {
  char* mapping = nullptr;
  size_t mapping_size = 0;
  char* base = nullptr;  // lowest usable byte
  size_t size = 0;
};

// A fresh segment of kStackSegmentBytes (throws std::bad_alloc), and its
// unmapping.
Segment map_segment();
void unmap_segment(const Segment& segment);

// The usable addresses of the stack the thread runs on now: its own stack,
// or the segment it was moved to.
struct StackBounds {
  uintptr_t low = 0;
  uintptr_t high = 0;
  bool known = false;
  bool measured = false;
};

// Puts `bounds` in place of the thread's and gives back what was there.
StackBounds exchange_stack_bounds(StackBounds bounds);

// About to leave the current stack for the one at [bottom, bottom + size):
// `fake_stack_save` keeps what the sanitizer needs to come back to it, null
// when the stack left is never come back to.
void start_switch(void** fake_stack_save, const void* bottom, size_t size);
// Arrived on a stack: `fake_stack_save` as kept when it was left (null the
// first time); the stack left behind is told through `bottom_old` and
// `size_old` (either may be null).
void finish_switch(void* fake_stack_save, const void** bottom_old, size_t* size_old);

}  // namespace zelk::eval::segments
