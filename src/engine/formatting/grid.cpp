// Table and matrix layout. Column widths count bytes while padding counts
// characters, so a column holding a character of several bytes comes out
// wider than its widest text; every cell of a column still ends up with the
// same number of characters.
#include "engine/formatting/grid.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::values::display {

namespace {

constexpr std::string_view kTableSeparator = " | ";
constexpr std::string_view kTableRuleJoint = "-+-";
constexpr std::string_view kMatrixSeparator = "  ";

// Spaces that bring `text` to `width` characters; none for an over-wide column.
size_t padding(std::string_view text, size_t width) {
  if (width > kMaxPaddedWidth) return 0;
  return width - std::min(width, unicode::count_chars(text));
}

void append_left_aligned(TextSink& out, std::string_view text, size_t width) {
  out.append(text);
  out.append(padding(text, width), ' ');
}

}  // namespace

size_t grid_cell_room(size_t room) {
  // Past the room by a cut text's mark and a character's bytes it may back
  // off, and past the padded width, so that a cut cell stays over-wide.
  constexpr size_t kBeyond = 2 * kCutMark.size();
  const size_t least = std::max(room, kMaxPaddedWidth + 1);
  return least > SIZE_MAX - kBeyond ? SIZE_MAX : least + kBeyond;
}

void layout_table(TextSink& out, std::span<const SchemaEntry> schema, size_t rows, const CellTexts& cells) {
  const size_t columns = schema.size();
  std::vector<size_t> widths(columns);
  size_t line_width = 0;
  for (size_t c = 0; c < columns; ++c) {
    size_t w = schema[c].first.size();
    for (size_t r = 0; r < rows; ++r) w = std::max(w, cells.at(c * rows + r).size());
    widths[c] = w;
    line_width += (w > kMaxPaddedWidth ? 0 : w) + kTableSeparator.size();
  }
  // Padded lines, plus room for the texts of unpadded columns and for bytes
  // beyond one per character.
  out.reserve((rows + 2) * (line_width + 1) + cells.texts.size());

  for (size_t c = 0; c < columns && !out.full(); ++c) {
    if (c > 0) out.append(kTableSeparator);
    append_left_aligned(out, schema[c].first, widths[c]);
  }
  out.append('\n');
  for (size_t c = 0; c < columns && !out.full(); ++c) {
    if (c > 0) out.append(kTableRuleJoint);
    out.append(widths[c], '-');
  }
  for (size_t r = 0; r < rows && !out.full(); ++r) {
    poll_element(r);
    out.append('\n');
    for (size_t c = 0; c < columns && !out.full(); ++c) {
      if (c > 0) out.append(kTableSeparator);
      append_left_aligned(out, cells.at(c * rows + r), widths[c]);
    }
  }
}

void layout_matrix(TextSink& out, size_t rows, size_t width, const CellTexts& cells, const Type& element_type) {
  if (rows == 0) {
    out.append("[]\n");
    element_type.write_display(out);
    return;
  }
  std::vector<size_t> widths(width);
  for (size_t r = 0; r < rows; ++r)
    for (size_t c = 0; c < width; ++c) widths[c] = std::max(widths[c], cells.at(r * width + c).size());

  out.append('[');
  for (size_t r = 0; r < rows && !out.full(); ++r) {
    poll_element(r);
    if (r > 0) out.append('\n');
    for (size_t c = 0; c < width && !out.full(); ++c) {
      if (c > 0) out.append(kMatrixSeparator);
      const std::string_view text = cells.at(r * width + c);
      out.append(padding(text, widths[c]), ' ');
      out.append(text);
    }
  }
  out.append("]\n");
  element_type.write_display(out);
}

}  // namespace zelk::values::display
