// KeyIndex: an open-addressing hash set of item numbers (row or element
// positions) for the table functions that match cells by key.
//
// The caller hashes its items (value_hash.h) and says when a stored item is
// the same as the one it probes with, so an index holds no key text and no
// node per item: one flat slot list, which grows by doubling. Nothing is
// read back in slot order, so the order of any result follows the caller's
// walk over its inputs, never the hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace zelk::eval {

class KeyIndex {
 public:
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();

  // Room for `expected` items before the first growth.
  explicit KeyIndex(size_t expected) { reset(capacity_for(expected)); }

  size_t size() const { return count_; }

  // The stored item that `same(item)` accepts among those of this hash, or
  // kNone.
  template <class Same>
  size_t find(size_t hash, Same&& same) const {
    for (size_t i = slot_of(hash);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.item == kNone) return kNone;
      if (s.hash == hash && same(s.item)) return s.item;
    }
  }

  // The stored item that `same` accepts, or kNone after storing `item`.
  template <class Same>
  size_t insert(size_t hash, size_t item, Same&& same) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = slot_of(hash);
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.item == kNone) break;
      if (s.hash == hash && same(s.item)) return s.item;
    }
    slots_[i] = Slot{hash, item};
    ++count_;
    return kNone;
  }

 private:
  struct Slot {
    size_t hash = 0;
    size_t item = kNone;
  };

  static size_t capacity_for(size_t expected) {
    size_t capacity = 16;
    while (capacity < expected * 2) capacity *= 2;
    return capacity;
  }

  void reset(size_t capacity) {
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    shift_ = 64;
    for (size_t c = capacity; c > 1; c >>= 1) --shift_;
  }

  // Fibonacci hashing: the high bits of the product spread hashes whose low
  // bits follow the keys (consecutive integers) over the whole table.
  size_t slot_of(size_t hash) const {
    return static_cast<size_t>((static_cast<uint64_t>(hash) * 0x9e3779b97f4a7c15ULL) >> shift_) & mask_;
  }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    reset(old.size() * 2);
    for (const Slot& s : old) {
      if (s.item == kNone) continue;
      size_t i = slot_of(s.hash);
      while (slots_[i].item != kNone) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t count_ = 0;
};

}  // namespace zelk::eval
