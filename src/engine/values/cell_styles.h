// The computed look of table cells: a table's style rules applied to its
// rows, and the colour interpolation of colour scales.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/values/value.h"

namespace zelk::values {

// The style of one cell. The plain style sets nothing.
struct CellStyle {
  std::optional<double> bar;  // data-bar length, 0..1
  Color bar_color;            // meaningful only with `bar`
  std::optional<Color> fill;
  std::optional<Color> text;

  bool is_plain() const { return !bar && !fill && !text; }
  // The text colour; else, under a fill, the readable text colour for it.
  std::optional<Color> text_or_readable() const;
};

// One list per schema column, in schema order, of one style per row (the
// length of the first column). Never fails: a rule on a missing column is
// skipped, cells without a number take no part in scales and bars, and a
// highlight predicate that fails on a row leaves that row unstyled.
std::vector<std::vector<CellStyle>> cell_styles(const Table& table);

// The colour at position t (clamped to 0..1) of the gradient through
// `stops`: white without stops, the one stop alone.
Color gradient(std::span<const Color> stops, double t);

}  // namespace zelk::values
