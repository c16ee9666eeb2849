// Finding one text inside another in time linear in their lengths. Every
// search for a text the user gives (contains, split, replace, the text
// module's searches, split_column) goes through here: a plain scan that
// compares the whole sought text at every place it could start takes
// time the product of both lengths, minutes for a few megabytes.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelk::values {

// Sought texts up to this many bytes are found by a scan that compares them
// at each place their first byte occurs: at most this many byte comparisons
// a place, done a vector at a time, and nothing to prepare. Longer ones go
// to the C library's two-way search, linear whatever the texts hold.
inline constexpr size_t kScannedNeedleBytes = 256;

// The byte position of the first occurrence of `needle` in `text` that
// starts at or after `from`, or npos; an empty needle occurs at `from`
// itself while `from` is within the text.
size_t find_text(std::string_view text, std::string_view needle, size_t from = 0);

}  // namespace zelk::values
