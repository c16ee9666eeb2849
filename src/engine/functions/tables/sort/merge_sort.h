// A stable merge sort that stays sound under any comparator.
//
// The sorts of the table functions count a pair without an order as equal,
// which is no strict weak order; the standard sorts may then read out of
// range. A merge only ever asks whether the right element goes first, so
// whatever the comparator answers, every element is placed exactly once, and
// where the comparator is a total preorder the result is the stable order.
// A sort of many items polls the thread's work watch as it merges
// (work_poll.h): a poll may end it midway, leaving `items` some order of
// the same elements.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/values/work_poll.h"

namespace zelk::eval {

// Sorts `items` so that an element moves before an earlier one only when
// `before(later, earlier)` holds.
template <class T, class Before>
void stable_merge_sort(std::vector<T>& items, Before before) {
  const size_t n = items.size();
  if (n < 2) return;
  std::vector<T> buffer(n);
  for (size_t width = 1; width < n; width *= 2) {
    // Positions only grow through a pass, tails copied included: the watch
    // is asked once the merges have placed kPollElements more items.
    size_t next_poll = values::kPollElements;
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t i = lo;
      size_t j = mid;
      size_t out = lo;
      while (i < mid && j < hi) {
        if (out >= next_poll) [[unlikely]] {
          values::poll_work();
          next_poll = out + values::kPollElements;
        }
        buffer[out++] = before(items[j], items[i]) ? items[j++] : items[i++];
      }
      while (i < mid) buffer[out++] = items[i++];
      while (j < hi) buffer[out++] = items[j++];
    }
    items.swap(buffer);
  }
}

}  // namespace zelk::eval
