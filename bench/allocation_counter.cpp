// Counts allocations by replacing the global operator new. The standard
// array, nothrow and aligned forms all end up here or in the aligned form
// below, and the default operator delete frees both with free().
#include "allocation_counter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> g_allocations{0};

void* counted(void* p) {
  if (p == nullptr) throw std::bad_alloc();
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  return p;
}
}  // namespace

void* operator new(size_t size) { return counted(std::malloc(size == 0 ? 1 : size)); }

void* operator new(size_t size, std::align_val_t align) {
  const auto alignment = static_cast<size_t>(align);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const size_t rounded = (size + alignment - 1) / alignment * alignment;
  return counted(std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded));
}

namespace zelk::bench {
size_t allocation_count() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace zelk::bench
