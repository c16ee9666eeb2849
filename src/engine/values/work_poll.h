// Asking, during long work over values, whether the work may go on.
//
// The work that must end within a time or at another thread's word (a
// check of the editor's script, a listing, a run whose window closes) puts
// a watch on its thread: the run budget, one floor up. Past the watch's
// time, or once a stop was asked, the work must end at once, also inside
// one long operation that evaluates no node: hashing, comparing or showing
// a value that holds millions, mapping the case of a long text, sorting,
// grouping, making a long list. Every such walk asks poll_work once every
// kPollElements elements or kPollBytes bytes, and the watch throws its
// ExpressionError when the work must end. With no watch on the thread (an
// ordinary run) a poll costs one thread-local load and a branch not taken.
//
// A walk may throw from any poll: what it was making is dropped, and
// nothing it shares with other values may be left half changed.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::values {

class WorkWatch {
 public:
  // Throws when the work watched must end; returns otherwise.
  virtual void poll() = 0;

 protected:
  WorkWatch() = default;
  ~WorkWatch() = default;
  WorkWatch(const WorkWatch&) = default;
  WorkWatch& operator=(const WorkWatch&) = default;
};

namespace detail {
// The watch on this thread, or none. Constant-initialised, so reading it
// takes no call from other files; an atomic only so that another thread
// may put a stopped watch in place (a relaxed load is a plain load).
extern constinit thread_local std::atomic<WorkWatch*> t_work_watch;
}  // namespace detail

// This thread's slot: the run budget keeps its budget there.
inline std::atomic<WorkWatch*>& work_watch_slot() { return detail::t_work_watch; }

// How often a walk polls: every this many elements (values of an array,
// rows of a table, items a sort merges, entries of a list being made) or
// bytes of a text. A few thousand elements take microseconds.
inline constexpr size_t kPollElements = 4096;
inline constexpr size_t kPollBytes = size_t{64} << 10;

// Asks the watch on this thread, if any, whether the work may go on.
inline void poll_work() {
  if (WorkWatch* watch = detail::t_work_watch.load(std::memory_order_relaxed)) [[unlikely]]
    watch->poll();
}

// For the i-th element a loop walks: polls at every kPollElements-th, so a
// short loop never does (what calls it polls).
inline void poll_element(size_t i) {
  if (i % kPollElements == kPollElements - 1) [[unlikely]]
    poll_work();
}

// body(i) for each i below n, polling between runs of kPollElements: a
// tight loop stays as tight within a run.
template <class Body>
void for_each_polled(size_t n, Body&& body) {
  for (size_t from = 0; from < n; from += kPollElements) {
    if (from > 0) poll_work();
    const size_t to = n - from < kPollElements ? n : from + kPollElements;
    for (size_t i = from; i < to; ++i) body(i);
  }
}

// Room for a list being filled toward `total` elements is made ahead of
// what it holds rather than all at once: kFirstRoomBytes' worth at first,
// then twice what it has, never past `total`. Room costs in proportion to
// its size where it is made and where it is given back (the address
// sanitizer marks every byte of a block both times, and a page is touched
// wherever a byte of it is written), so a list of millions stopped by a
// poll after its first thousands has made, and gives back, about what it
// held rather than the room for millions. Lists up to the first room get
// all their room at once.
inline constexpr size_t kFirstRoomBytes = size_t{32} << 20;

// Room in `list` for `need` elements, made as above toward `total`.
template <class List>
void make_room(List& list, size_t need, size_t total) {
  if (need <= list.capacity()) return;
  constexpr size_t first = kFirstRoomBytes / sizeof(typename List::value_type);
  const size_t grown = std::max(first, 2 * list.capacity());
  list.reserve(std::max(need, std::min(total, grown)));
}

// Appends make(i) for each i below n to `out`, polling between runs of
// kPollElements and making room as it fills: a long list made from a count
// (a range, random draws).
template <class T, class Make>
void fill_polled(std::vector<T>& out, size_t n, Make&& make) {
  const size_t start = out.size();
  for (size_t from = 0; from < n; from += kPollElements) {
    if (from > 0) poll_work();
    const size_t to = n - from < kPollElements ? n : from + kPollElements;
    make_room(out, start + to, start + n);
    for (size_t i = from; i < to; ++i) out.push_back(make(i));
  }
}

// Appends `piece` to `text`, polling after every kPollBytes the text grew
// by; `since_poll` carries the bytes appended since the last poll from one
// piece to the next, so many short pieces poll as one long one does. The
// text's room doubles as it fills.
inline void append_polled(std::string& text, std::string_view piece, size_t& since_poll) {
  while (piece.size() >= kPollBytes - since_poll) {
    const size_t take = kPollBytes - since_poll;
    text.append(piece.substr(0, take));
    piece.remove_prefix(take);
    since_poll = 0;
    poll_work();
  }
  text.append(piece);
  since_poll += piece.size();
}

// A copy of `text` made a run of kPollBytes at a time with a poll between:
// a slice of a text of megabytes kept, a message made of one.
inline std::string copy_polled(std::string_view text) {
  std::string copy;
  copy.reserve(text.size());
  size_t since_poll = 0;
  append_polled(copy, text, since_poll);
  return copy;
}

// Appends `from` to `out`, polling between runs of kPollElements: the copy
// of a long list (a column cloned to be written, rows put together).
template <class T>
void append_polled(std::vector<T>& out, std::span<const T> from) {
  // The room doubles when it must grow, so a list appended to again and
  // again costs linear time.
  if (const size_t need = out.size() + from.size(); need > out.capacity())
    out.reserve(need > 2 * out.capacity() ? need : 2 * out.capacity());
  for (size_t at = 0; at < from.size(); at += kPollElements) {
    if (at > 0) poll_work();
    const size_t count = from.size() - at < kPollElements ? from.size() - at : kPollElements;
    out.insert(out.end(), from.begin() + static_cast<std::ptrdiff_t>(at),
               from.begin() + static_cast<std::ptrdiff_t>(at + count));
  }
}
template <class T>
void append_polled(std::vector<T>& out, const std::vector<T>& from) {
  append_polled(out, std::span<const T>(from));
}

// The first byte of `text` that `pred` holds for, or npos, polling between
// runs of kPollBytes: a scan of a text of megabytes that no library search
// does in one call.
template <class Pred>
size_t find_byte_polled(std::string_view text, Pred&& pred) {
  for (size_t from = 0; from < text.size(); from += kPollBytes) {
    if (from > 0) poll_work();
    const size_t to = text.size() - from < kPollBytes ? text.size() : from + kPollBytes;
    for (size_t i = from; i < to; ++i)
      if (pred(text[i])) return i;
  }
  return std::string_view::npos;
}

}  // namespace zelk::values
