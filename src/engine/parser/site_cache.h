// A memo the evaluator keeps on a syntax node: what a name, a column
// reference, a member or a call site resolved to, under a key that names what the
// resolution depended on (a function table's generation, a row key list's
// identity). Both are numbers that are never handed out twice, so a key
// never matches a resolution made against something else, even when that
// something lived at the same address.
//
// A tree may be read by more than one thread: an entry is written and read
// under a sequence count, so a reader sees a whole entry or none, and a
// writer that meets another writer leaves the entry alone. A copied node
// starts with no entry, so a copy that is then changed never inherits one.
#pragma once

#include <atomic>
#include <cstdint>

namespace zelk::syntax {

class SiteCache {
 public:
  struct Entry {
    uint64_t key = 0;
    uint64_t first = 0;
    uint64_t second = 0;
    uint64_t third = 0;
  };

  SiteCache() = default;
  SiteCache(const SiteCache&) noexcept {}
  SiteCache& operator=(const SiteCache&) noexcept {
    write({});
    return *this;
  }

  // The entry under `key` (never 0), or false.
  bool read(uint64_t key, Entry& out) const noexcept {
    const uint32_t before = sequence_.load(std::memory_order_acquire);
    if (before & 1u) return false;
    const uint64_t k = key_.load(std::memory_order_relaxed);
    out.first = first_.load(std::memory_order_relaxed);
    out.second = second_.load(std::memory_order_relaxed);
    out.third = third_.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (sequence_.load(std::memory_order_relaxed) != before || k != key) return false;
    out.key = k;
    return true;
  }

  // Replaces the entry, unless another thread is writing it.
  void write(const Entry& entry) const noexcept {
    uint32_t seen = sequence_.load(std::memory_order_relaxed);
    if ((seen & 1u) || !sequence_.compare_exchange_strong(seen, seen + 1, std::memory_order_relaxed)) return;
    std::atomic_thread_fence(std::memory_order_release);
    key_.store(entry.key, std::memory_order_relaxed);
    first_.store(entry.first, std::memory_order_relaxed);
    second_.store(entry.second, std::memory_order_relaxed);
    third_.store(entry.third, std::memory_order_relaxed);
    sequence_.store(seen + 2, std::memory_order_release);
  }

 private:
  mutable std::atomic<uint32_t> sequence_{0};
  mutable std::atomic<uint64_t> key_{0};
  mutable std::atomic<uint64_t> first_{0};
  mutable std::atomic<uint64_t> second_{0};
  mutable std::atomic<uint64_t> third_{0};
};

}  // namespace zelk::syntax
