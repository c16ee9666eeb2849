// Row windows: the grid pages a held table by id. A styled table's styles
// are computed once for all its rows on the first window and shared by the
// later ones. The cell texts of one window share one byte budget.
#include <cmath>

#include <fmt/format.h>

#include "engine/formatting/shown_text.h"
#include "engine/values/collection.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {

namespace {

// The most rows one answer carries, whatever count is asked.
constexpr uint64_t kWindowCap = 2000;
// Text on its fill below this contrast ratio is reported as hard to read.
constexpr double kReadableContrast = 4.5;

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

RowWindow Workspace::rows(uint64_t id, uint64_t start, uint64_t count) {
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

  RowWindow window;
  window.start = start;
  window.rows.reserve(end - first);
  values::display::TextBudget budget(kRowsTextBytes);
  for (uint64_t r = first; r < end; ++r) {
    auto& row = window.rows.emplace_back();
    row.reserve(table->columns.size());
    for (const values::ColumnStore& column : table->columns) {
      const values::Value cell = column.value_at(r);
      if (cell.is_blank()) {
        row.emplace_back();
      } else {
        budget.append(row.emplace_back().emplace(), cell);
      }
    }
  }

  if (!table->rules.empty()) {
    std::shared_ptr<const StyleColumns> styles;
    {
      auto cache = style_cache.borrow();
      auto& entry = (*cache)[id];
      if (!entry) entry = std::make_shared<const StyleColumns>(values::cell_styles(*table));
      styles = entry;
    }
    auto& paint = window.styles.emplace();
    paint.reserve(end - first);
    for (uint64_t r = first; r < end; ++r) {
      auto& row = paint.emplace_back();
      row.reserve(styles->size());
      for (const auto& column : *styles) row.push_back(CellPaint::from_style(column[r]));
    }
  }
  return window;
}

}  // namespace zelk::workspace
