// reserve_cells and WordList's allocations: the large-page advice on Linux,
// nothing more elsewhere.
#include "engine/values/cell_buffer.h"

#include <cstdint>
#include <limits>

#ifdef __linux__
#include <sys/mman.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelk::values {

namespace {

constexpr uintptr_t kLargePage = uintptr_t{2} << 20;

}  // namespace

void advise_large_pages(void* data, size_t bytes) {
#ifdef __linux__
  if (bytes < kLargeListBytes) return;
  // Only whole large pages inside the block can be backed by one; advice
  // the system does not take leaves the block as it was.
  const auto start = reinterpret_cast<uintptr_t>(data);
  const uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const uintptr_t last = (start + bytes) & ~(kLargePage - 1);
  if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void reserve_cells(std::vector<Value>& cells, size_t count) {
  cells.reserve(count);
  advise_large_pages(cells.data(), cells.capacity() * sizeof(Value));
}

void keep_freed_memory() {
#if defined(__GLIBC__)
  // One arena: threads other than the first would otherwise get heaps of
  // their own, whose large blocks go straight back to the system. No block
  // is mapped on its own, and the heap's free top is never trimmed.
  (void)mallopt(M_ARENA_MAX, 1);
  (void)mallopt(M_MMAP_MAX, 0);
  (void)mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
#endif
}

void hand_back_freed_memory() {
#if defined(__GLIBC__)
  (void)malloc_trim(0);
#endif
}

}  // namespace zelk::values
