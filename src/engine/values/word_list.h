// WordList: a list of plain words (ints, codes, bytes) whose slots are
// written right after the list grows.
//
// std::vector clears every slot resize() adds, and a large new list is
// fresh memory: the clearing pass is where each of its pages is faulted in,
// and then the real values are written over the zeros. A WordList grows
// without clearing (resize() leaves the new slots as memory held them), so
// the first write is the one that counts; and a list of at least
// kLargeListBytes asks the system for 2 MiB pages, one fault where 512
// would be. Only for lists whose every new slot is written before it is
// read: a slot nobody writes holds whatever the memory held.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace zelk::values {

// From this many bytes a list asks for large pages.
inline constexpr size_t kLargeListBytes = size_t{4} << 20;

// Advises the system to back the whole 2 MiB pages inside the block with
// large pages; does nothing for a block under kLargeListBytes or where the
// system offers none.
void advise_large_pages(void* data, size_t bytes);

template <class T>
struct UnclearedAllocator {
  using value_type = T;

  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}  // NOLINT: rebinding converts implicitly

  T* allocate(size_t count) {
    T* data = std::allocator<T>{}.allocate(count);
    if (count * sizeof(T) >= kLargeListBytes) advise_large_pages(data, count * sizeof(T));
    return data;
  }
  void deallocate(T* data, size_t count) noexcept { std::allocator<T>{}.deallocate(data, count); }

  // A slot made without a value is left as memory held it.
  template <class U>
  void construct(U* slot) noexcept {
    ::new (static_cast<void*>(slot)) U;
  }
  template <class U, class... Args>
  void construct(U* slot, Args&&... args) {
    ::new (static_cast<void*>(slot)) U(std::forward<Args>(args)...);
  }

  template <class U>
  bool operator==(const UnclearedAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using WordList = std::vector<T, UnclearedAllocator<T>>;

}  // namespace zelk::values
