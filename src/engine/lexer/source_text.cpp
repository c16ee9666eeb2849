// Lines and columns of positions in script text.
#include "engine/lexer/source_text.h"

#include <algorithm>

namespace zelk::syntax {

namespace {

bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

}  // namespace

LineColumn line_and_column(std::string_view source, uint64_t position) {
  // The clamp runs in 64 bits, before the narrowing to size_t, so a position past the text becomes
  // its end; there the loop has no byte to look at and stops.
  size_t end = static_cast<size_t>(std::min<uint64_t>(position, source.size()));
  while (end > 0 && end < source.size() && is_continuation(source[end])) --end;
  const std::string_view before = source.substr(0, end);
  const size_t last_break = before.rfind('\n');
  const size_t line_start = last_break == std::string_view::npos ? 0 : last_break + 1;
  LineColumn at;
  at.line = 1 + static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n'));
  // In "é\nàb" position 5 is the b: its line starts at byte 3 and one character lies before it, so
  // the column is 2.
  at.column = 1 + static_cast<uint64_t>(std::count_if(before.begin() + static_cast<std::ptrdiff_t>(line_start),
                                                      before.end(), [](char c) { return !is_continuation(c); }));
  return at;
}

}  // namespace zelk::syntax
