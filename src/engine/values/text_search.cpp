// The linear text search.
#include "engine/values/text_search.h"

#include <string.h>

#include <algorithm>

#include "engine/values/work_poll.h"

namespace zelk::values {

namespace {

// A search through a long text looks a window of about this many bytes at
// a time and polls between windows (work_poll.h).
constexpr size_t kSearchWindowBytes = size_t{1} << 20;

size_t find_in(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() <= kScannedNeedleBytes) return text.find(needle, from);
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  // glibc's memmem takes the two-way search for needles of this length:
  // linear in both lengths (a megabyte sought in two of a repeated byte, the
  // worst case of a plain scan, takes milliseconds).
  const void* found = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

}  // namespace

size_t find_text(std::string_view text, std::string_view needle, size_t from) {
  // Windows overlap by the needle's length less one byte, so an occurrence
  // that starts in one is found whole; a window is a few times the needle,
  // so the search stays linear.
  const size_t window = std::max(kSearchWindowBytes, 4 * needle.size());
  while (!needle.empty() && from < text.size() && text.size() - from > window) {
    const size_t end = from + window;
    const size_t found = find_in(text.substr(0, end + needle.size() - 1), needle, from);
    if (found != std::string_view::npos) return found;
    from = end;
    poll_work();
  }
  return find_in(text, needle, from);
}

}  // namespace zelk::values
