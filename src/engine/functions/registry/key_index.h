// KeyIndex: an open-addressing hash set of item numbers (row or element
// positions) for the table functions that match cells by key.
//
// The caller hashes its items (value_hash.h) and says when a stored item is
// the same as the one it probes with, so an index holds no key text and no
// node per item: one flat slot list, which grows by doubling. Nothing is
// read back in slot order, so the order of any result follows the caller's
// walk over its inputs, never the hash.
//
// A slot is 8 bytes: 32 bits of the hash and the 32-bit item. An index of a
// million rows then fits in 16 MB, and a probe touches one cache line. A
// stored item is only offered to `same` when its 32 hash bits match, so
// `same` runs almost only for items that are equal. A caller walking its
// items in order can `prefetch` the slot of an item a few steps ahead, so
// that the line is in cache by the time that item is probed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace zelk::eval {

// How many items ahead of the probing one a walk fetches the index's slot
// (KeyIndex::prefetch): far enough for the line to arrive from memory while
// the items between probe.
inline constexpr size_t kProbeAhead = 16;

class KeyIndex {
 public:
  static constexpr size_t kNone = std::numeric_limits<size_t>::max();
  // Items are numbered below this: a slot holds 32 bits of item.
  static constexpr size_t kMaxItems = std::numeric_limits<uint32_t>::max();

  // Room for `expected` items before the first growth.
  explicit KeyIndex(size_t expected) { reset(capacity_for(expected)); }

  size_t size() const { return count_; }

  // Asks for the slot line of this hash to be brought into cache.
  void prefetch(size_t hash) const { __builtin_prefetch(&slots_[slot_of(hash)]); }

  // The stored item that `same(item)` accepts among those of this hash, or
  // kNone.
  template <class Same>
  size_t find(size_t hash, Same&& same) const {
    const uint32_t tag = tag_of(hash);
    for (size_t i = slot_of_tag(tag);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.item == kEmpty) return kNone;
      if (s.tag == tag && same(size_t{s.item})) return s.item;
    }
  }

  // The stored item that `same` accepts, or kNone after storing `item`
  // (which must be below kMaxItems).
  template <class Same>
  size_t insert(size_t hash, size_t item, Same&& same) {
    if (item >= kMaxItems) throw std::length_error("KeyIndex: an item number past 32 bits");
    if ((count_ + 1) * 2 > slots_.size()) grow();
    const uint32_t tag = tag_of(hash);
    size_t i = slot_of_tag(tag);
    for (;; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.item == kEmpty) break;
      if (s.tag == tag && same(size_t{s.item})) return s.item;
    }
    slots_[i] = Slot{tag, static_cast<uint32_t>(item)};
    ++count_;
    return kNone;
  }

 private:
  static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

  struct Slot {
    uint32_t tag = 0;
    uint32_t item = kEmpty;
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

  // The hash bits a slot keeps: both halves folded, so that hashes differing
  // in either half rarely share a tag.
  static uint32_t tag_of(size_t hash) {
    const auto h = static_cast<uint64_t>(hash);
    return static_cast<uint32_t>(h ^ (h >> 32));
  }

  // Fibonacci hashing of the tag: the high bits of the product spread tags
  // whose low bits follow the keys (consecutive integers) over the whole
  // table. A slot's place depends on its tag alone, so growing needs no
  // hash the slot no longer holds.
  size_t slot_of_tag(uint32_t tag) const {
    return static_cast<size_t>((uint64_t{tag} * 0x9e3779b97f4a7c15ULL) >> shift_) & mask_;
  }
  size_t slot_of(size_t hash) const { return slot_of_tag(tag_of(hash)); }

  void grow() {
    std::vector<Slot> old = std::move(slots_);
    reset(old.size() * 2);
    for (const Slot& s : old) {
      if (s.item == kEmpty) continue;
      size_t i = slot_of_tag(s.tag);
      while (slots_[i].item != kEmpty) i = (i + 1) & mask_;
      slots_[i] = s;
    }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 64;
  size_t count_ = 0;
};

}  // namespace zelk::eval
