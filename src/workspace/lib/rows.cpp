// Row windows: the grid pages a held table by id, asking for the rows and
// the columns in view. A window is bounded as its answer: at most
// kWindowColumns columns, and rows while their texts and paint come to
// kRowsAnswerBytes as JSON; the rows past that are the page's to ask for
// next. A styled table's column-wide figures (scales, bars) are worked out
// once a column and kept; the styles themselves only for the cells the
// window carries.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/formatting/shown_text.h"
#include "engine/values/collection.h"
#include "engine/values/unicode.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace {

// The most rows one answer carries, whatever count is asked.
constexpr uint64_t kWindowCap = 2000;
// Text on its fill below this contrast ratio is reported as hard to read.
constexpr double kReadableContrast = 4.5;
// The JSON of a number in a paint: no more than this many bytes.
constexpr size_t kNumberBytes = 24;
// The JSON of a blank cell or an unpainted one: null.
constexpr size_t kNullBytes = 4;
// The most bytes of JSON one byte of a text takes: "\u00XX".
constexpr size_t kEscapeBytes = 6;

using Cell = std::optional<std::string>;
using Paint = std::optional<CellPaint>;

// A cell's JSON, or with `exact` false a bound above it that is quicker to
// sum: every byte of its text counted as an escape.
size_t cell_bytes(const Cell& cell, bool exact) {
  if (!cell) return kNullBytes;
  return exact ? json_text_bytes(*cell) : kEscapeBytes * cell->size() + 2;
}

// The JSON of a paint, or a little more (its numbers counted at their
// longest). Its texts are colour texts, which JSON writes as they are.
size_t paint_bytes(const Paint& paint) {
  if (!paint) return kNullBytes;
  size_t bytes = 2;  // braces
  size_t fields = 0;
  const auto text = [&](std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    bytes += key.size() + 3 + value->size() + 2;
    ++fields;
  };
  const auto number = [&](std::string_view key, const std::optional<double>& value) {
    if (!value) return;
    bytes += key.size() + 3 + kNumberBytes;
    ++fields;
  };
  text("fill", paint->fill);
  text("text", paint->text);
  number("bar", paint->bar);
  text("bar_color", paint->bar_color);
  number("low_contrast", paint->low_contrast);
  return bytes + (fields > 0 ? fields - 1 : 0);
}

// A JSON list's brackets and commas.
size_t list_bytes(size_t items) { return 2 + (items > 0 ? items - 1 : 0); }

// The row's bytes as JSON in the answer, its cells' list and its paints',
// or a bound above them (cell_bytes).
size_t row_bytes(const std::vector<Cell>& cells, const std::vector<Paint>* paints, bool exact = true) {
  size_t bytes = list_bytes(cells.size()) + 1;  // and the comma after it
  for (const Cell& cell : cells) bytes += cell_bytes(cell, exact);
  if (paints) {
    bytes += list_bytes(paints->size()) + 1;
    for (const Paint& paint : *paints) bytes += paint_bytes(paint);
  }
  return bytes;
}

// Cuts the texts of a row that alone takes more than `room` bytes: they
// are kept whole from the first while they fit, the rest cut (to the cut
// mark alone once nothing is left). Its other parts fit any room a window
// starts with: kWindowColumns cells of null or a cut mark, and their paints.
void fit_row(std::vector<Cell>& cells, const std::vector<Paint>* paints, size_t room) {
  const size_t mark = json_text_bytes(values::display::kCutMark);
  // Every text at its least: the mark, or itself when shorter.
  size_t least = row_bytes(cells, paints);
  for (const Cell& cell : cells)
    if (cell) least -= json_text_bytes(*cell) - std::min(json_text_bytes(*cell), mark);
  size_t left = room - std::min(room, least);
  for (Cell& cell : cells) {
    if (!cell) continue;
    const size_t bytes = json_text_bytes(*cell);
    const size_t floor = std::min(bytes, mark);
    if (bytes - floor > left) cut_json(*cell, floor + left);
    left -= std::min(left, json_text_bytes(*cell) - floor);
  }
}

}  // namespace

std::optional<CellPaint> CellPaint::from_style(const values::CellStyle& style) {
  if (style.is_plain()) return std::nullopt;
  CellPaint paint;
  if (style.fill) paint.fill = style.fill->to_string();
  if (style.fill && style.text) {
    const double ratio = values::Color::contrast(*style.text, *style.fill);
    if (ratio < kReadableContrast) paint.low_contrast = std::round(ratio * 10) / 10;
  }
  if (const auto text = style.text_or_readable()) paint.text = text->to_string();
  if (style.bar) {
    paint.bar = *style.bar;
    paint.bar_color = style.bar_color.to_string();
  }
  return paint;
}

RowWindow Workspace::rows(uint64_t id, uint64_t start, uint64_t count, uint64_t first_column, uint64_t columns,
                          bool headers) {
  const values::Table* table = nullptr;
  if (auto it = tables.find(id); it != tables.end()) table = &it->second;
  else if (auto view = views.find(id); view != views.end()) table = &view->second;
  if (!table) throw Rejection{fmt::format("Table {} is no longer available; run the script again.", id)};

  const uint64_t total = table->row_count();
  // Added without wrapping: a start near the top of the range gives an
  // empty window.
  const uint64_t take = std::min(count, kWindowCap);
  const uint64_t end = start > total || take > total - start ? total : start + take;
  const uint64_t first = std::min(start, end);
  const uint64_t width = table->columns.size();
  const uint64_t from = std::min(first_column, width);
  const uint64_t to = from + std::min({columns, kWindowColumns, width - from});

  // A styled table's rows are styled as they are taken: the rows past the
  // byte bound are never styled.
  std::shared_ptr<const values::StyleSpans> spans;
  std::optional<values::WindowStyler> styler;
  if (!table->rules.empty()) {
    {
      auto cache = style_cache.borrow();
      auto& entry = (*cache)[id];
      if (!entry) entry = std::make_shared<const values::StyleSpans>(*table);
      spans = entry;
    }
    styler.emplace(*table, *spans, from, to);
  }
  const bool styles = styler.has_value();
  std::vector<values::CellStyle> row_styles(styles ? to - from : 0);

  RowWindow window;
  window.start = start;
  // The columns' names take their room first.
  size_t bound = kRowsAnswerBytes;
  if (headers) {
    window.headers = headers_of(*table, from, to);
    bound -= std::min(bound, columns_bytes(*window.headers));
  }
  if (styles) window.styles.emplace().reserve(end - first);
  // Cells are cut at kShownCellBytes, and a row's texts at what is left
  // of the bound (JSON takes at least a text's own bytes): a row found too
  // large costs no more than the bound to make.
  values::display::TextBudget shown(bound);
  // What the rows taken come to as JSON: while far below the bound, a bound
  // above it, quicker to sum; exactly from the row that would cross it.
  size_t used = 0;
  bool exact = false;
  size_t texts = 0;  // the bytes of their texts, which their JSON takes at least
  std::vector<Cell> cells;
  std::vector<Paint> paints;
  window.rows.reserve(end - first);
  for (uint64_t r = first; r < end; ++r) {
    shown.allow(bound - std::min(bound, texts));
    cells.clear();
    cells.reserve(to - from);
    for (uint64_t c = from; c < to; ++c) {
      const values::Value cell = table->columns[c].value_at(r);
      if (cell.is_blank()) {
        cells.emplace_back();
      } else {
        shown.append(cells.emplace_back().emplace(), cell);
        texts += cells.back()->size();
      }
    }
    paints.clear();
    if (styles) {
      std::fill(row_styles.begin(), row_styles.end(), values::CellStyle{});
      styler->style_row(r, row_styles);
      paints.reserve(to - from);
      for (const values::CellStyle& style : row_styles) paints.push_back(CellPaint::from_style(style));
    }
    const std::vector<Paint>* painted = styles ? &paints : nullptr;
    size_t bytes = row_bytes(cells, painted, exact);
    if (!exact && used + bytes > bound) {
      exact = true;
      used = 0;
      for (size_t i = 0; i < window.rows.size(); ++i)
        used += row_bytes(window.rows[i], styles ? &(*window.styles)[i] : nullptr);
      bytes = row_bytes(cells, painted);
    }
    if (used + bytes > bound) {
      // The rows from here are the page's to ask for next; a first row
      // alone too large is sent with its texts cut.
      if (!window.rows.empty()) break;
      fit_row(cells, painted, bound);
      bytes = row_bytes(cells, painted);
    }
    used += bytes;
    window.rows.push_back(std::move(cells));
    if (styles) window.styles->push_back(std::move(paints));
    cells = {};
    paints = {};
  }
  return window;
}

}  // namespace zelk::workspace
