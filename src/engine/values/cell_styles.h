// The computed look of table cells: a table's style rules applied to its
// rows, and the colour interpolation of colour scales.
#pragma once

#include <cstddef>
#include <map>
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
// style: its least and greatest number (a scale's ends) and its largest
// magnitude (a bar's full length).
struct ColumnFigures {
  double least = 0;
  double greatest = 0;
  double largest = 0;
};

// What a table's rules need beyond the cells of a window: the columns each
// rule styles, found once, and the figures of the columns scales and bars
// style. Each column's figures are worked out by one pass over it, the
// first time a window shows it, however many rules style it: a window is
// then styled from its own rows alone. The figures are filled in by the
// windows styled with it (a cache), so one is used by one thread at a time.
class StyleSpans {
 public:
  StyleSpans() = default;
  explicit StyleSpans(const Table& table);

  // The figures of a column, none when no cell of it holds a number; null
  // while no window has shown it (or no scale or bars rule styles it).
  const std::optional<ColumnFigures>* figures(size_t column) const;
  // The passes made over whole columns for their figures so far.
  size_t passes() const { return passes_; }
  // What they hold, near enough to bound a store of them by.
  size_t bytes() const;

 private:
  friend class WindowStyler;
  // For each rule in order: the columns it styles, in schema order; every
  // column of the table for a rule without one (`every`).
  std::vector<std::vector<size_t>> targets_;
  std::vector<bool> every_;
  mutable std::map<size_t, std::optional<ColumnFigures>> figures_;
  mutable size_t passes_ = 0;
};
StyleSpans style_spans(const Table& table);

// Rows first .. end - 1 and columns from .. to - 1 of a table.
struct CellWindow {
  size_t first = 0;
  size_t end = 0;
  size_t from = 0;
  size_t to = 0;
};

// Styles the cells of a window's columns a row at a time: what the rules
// need of the table (each highlight's row map, the figures of the columns
// shown) is made once, when it is made, and a row costs only its own cells
// and a highlight's call of its predicate.
class WindowStyler {
 public:
  // Columns from .. to - 1 (cut to the table's); `spans` must be made
  // from the same table and outlive the styler.
  WindowStyler(const Table& table, const StyleSpans& spans, size_t from, size_t to);
  ~WindowStyler();
  WindowStyler(const WindowStyler&) = delete;
  WindowStyler& operator=(const WindowStyler&) = delete;

  // Row r's styles, one per column of the window, each the style
  // cell_styles gives that cell; `out` holds one per column and starts
  // plain.
  void style_row(size_t r, std::span<CellStyle> out);

 private:
  struct Painter;
  const Table& table_;
  size_t from_ = 0;
  std::vector<Painter> painters_;
};

// The styles of the window's cells: one list per column of the window, of
// one style per row of it, each the style cell_styles gives that cell. A
// highlight calls its predicate for the window's rows only.
std::vector<std::vector<CellStyle>> cell_styles(const Table& table, const StyleSpans& spans, CellWindow window);

// The colour at position t (clamped to 0..1) of the gradient through
// `stops`: white without stops, the one stop alone.
Color gradient(std::span<const Color> stops, double t);

}  // namespace zelk::values
