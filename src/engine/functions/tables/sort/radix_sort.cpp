#include "engine/functions/tables/sort/radix_sort.h"

#include <algorithm>
#include <cstddef>

#include "engine/values/work_poll.h"

namespace zelk::eval {

namespace {

// The widest digit of one pass: 2,048 counters stay in the first-level cache.
constexpr unsigned kMaxDigitBits = 11;

}  // namespace

void radix_sort(std::vector<uint64_t>& items, unsigned low, unsigned width) {
  const size_t n = items.size();
  if (width == 0 || n < 2) return;
  width = std::min(width, 64 - low);
  const unsigned passes = (width + kMaxDigitBits - 1) / kMaxDigitBits;
  const unsigned digit = (width + passes - 1) / passes;  // passes of even width
  const size_t buckets = size_t{1} << digit;
  const uint64_t digit_mask = buckets - 1;
  const uint64_t range_mask = width == 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
  auto digit_of = [&](uint64_t item, unsigned pass) {
    return static_cast<size_t>((((item >> low) & range_mask) >> (pass * digit)) & digit_mask);
  };

  // Every pass's counts in one read of the items.
  std::vector<size_t> counts(passes * buckets, 0);
  for (const uint64_t item : items)
    for (unsigned pass = 0; pass < passes; ++pass) ++counts[pass * buckets + digit_of(item, pass)];

  std::vector<uint64_t> buffer(n);
  for (unsigned pass = 0; pass < passes; ++pass) {
    // A pass is a few milliseconds for millions of rows: the work watch is
    // asked between them (work_poll.h).
    values::poll_work();
    size_t* next = &counts[pass * buckets];
    // A digit every item shares moves nothing.
    if (std::any_of(next, next + buckets, [n](size_t count) { return count == n; })) continue;
    size_t start = 0;
    for (size_t b = 0; b < buckets; ++b) {
      const size_t count = next[b];
      next[b] = start;
      start += count;
    }
    for (const uint64_t item : items) buffer[next[digit_of(item, pass)]++] = item;
    items.swap(buffer);
  }
}

}  // namespace zelk::eval
