// The linear text search.
#include "engine/values/text_search.h"

#include <string.h>

namespace zelk::values {

size_t find_text(std::string_view text, std::string_view needle, size_t from) {
  if (needle.size() <= kScannedNeedleBytes) return text.find(needle, from);
  if (from > text.size() || needle.size() > text.size() - from) return std::string_view::npos;
  // glibc's memmem takes the two-way search for needles of this length:
  // linear in both lengths (a megabyte sought in two of a repeated byte, the
  // worst case of a plain scan, takes milliseconds).
  const void* found = ::memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
  return found ? static_cast<size_t>(static_cast<const char*>(found) - text.data()) : std::string_view::npos;
}

}  // namespace zelk::values
