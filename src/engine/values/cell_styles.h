// The computed look of table cells: a table's style rules applied to its
// rows, and the colour interpolation of colour scales.
#pragma once

#include <cstddef>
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

// What scales and data bars place a cell by, over the whole column they
// style: a scale's least and greatest number, a bar's largest magnitude.
// Worked out once for a table, in one pass over each column such a rule
// styles, they let a window of rows be styled from its own rows alone.
struct ColumnSpan {
  size_t column = 0;
  double low = 0;   // a scale's least number
  double high = 0;  // a scale's greatest number, a bar's largest magnitude
};
struct StyleSpans {
  // For each rule in order: the columns it styles that hold a number (none
  // for a highlight).
  std::vector<std::vector<ColumnSpan>> rules;

  // What they hold, near enough to bound a store of them by.
  size_t bytes() const;
};
StyleSpans style_spans(const Table& table);

// Rows first .. end - 1 and columns from .. to - 1 of a table.
struct CellWindow {
  size_t first = 0;
  size_t end = 0;
  size_t from = 0;
  size_t to = 0;
};
// The styles of the window's cells: one list per column of the window, of
// one style per row of it, each the style cell_styles gives that cell. A
// highlight calls its predicate for the window's rows only.
std::vector<std::vector<CellStyle>> cell_styles(const Table& table, const StyleSpans& spans, CellWindow window);

// The colour at position t (clamped to 0..1) of the gradient through
// `stops`: white without stops, the one stop alone.
Color gradient(std::span<const Color> stops, double t);

}  // namespace zelk::values
