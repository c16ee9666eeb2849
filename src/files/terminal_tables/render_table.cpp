// The grid: cell texts and their widths are taken in one pass before any
// line is built; cell styles are computed once, and only with colour. The
// texts and the padding each stay within kPrintedTableBytes.
#include "files/terminal_tables/render_table.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "files/terminal_tables/limits.h"
#include "files/terminal_tables/palette.h"
#include "files/terminal_tables/terminal_text.h"
#include "engine/formatting/shown_text.h"
#include "engine/values/cell_styles.h"
#include "engine/values/unicode.h"

namespace zelk::cli_style {

namespace {

using values::CellStyle;
using values::Table;
using values::Value;
using values::display::kCutMark;

constexpr std::string_view kVertical = "│";
constexpr std::string_view kHorizontal = "─";

struct BorderPieces {
  std::string_view left, junction, right;
};
constexpr BorderPieces kTop{"╭", "┬", "╮"};
constexpr BorderPieces kMiddle{"├", "┼", "┤"};
constexpr BorderPieces kBottom{"╰", "┴", "╯"};

// Cell texts of the whole table stored back to back, column by column
// (cell (c, r) is c * rows + r), with each one's display width.
struct Cells {
  std::string texts;
  std::vector<size_t> ends;
  std::vector<size_t> widths;

  std::string_view at(size_t i) const {
    const size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(texts).substr(start, ends[i] - start);
  }
};

class Grid {
 public:
  Grid(const Table& table, bool colour) : table_(table), colour_(colour), rows_(table.row_count()) {
    const size_t columns = table.schema.size();
    right_.resize(columns);
    widths_.resize(columns);
    cells_.ends.reserve(columns * rows_);
    cells_.widths.reserve(columns * rows_);
    values::display::TextBudget budget(kPrintedTableBytes);
    for (size_t c = 0; c < columns; ++c) {
      right_[c] = is_numeric(table.schema[c].second.name());
      size_t width = display_width(table.schema[c].first);
      for (size_t r = 0; r < rows_; ++r) {
        const size_t start = cells_.texts.size();
        budget.append(cells_.texts, table.columns[c].value_at(r));
        cells_.ends.push_back(cells_.texts.size());
        const size_t w = display_width(std::string_view(cells_.texts).substr(start));
        cells_.widths.push_back(w);
        width = std::max(width, w);
      }
      widths_[c] = width;
    }
    narrow_wide_columns();
    if (colour_) styles_ = values::cell_styles(table);
    vertical_ = colour_ ? paint(kVertical, kBorderColour) : std::string(kVertical);
  }

  std::string render() {
    border(kTop);
    out_ += '\n';
    header();
    if (rows_ > 0) {
      out_ += '\n';
      border(kMiddle);
      for (size_t r = 0; r < rows_; ++r) {
        out_ += '\n';
        row(r);
      }
    }
    out_ += '\n';
    border(kBottom);
    return std::move(out_);
  }

 private:
  // A column's width is paid on every line: padded in each row and in the
  // header, and at three bytes a column in each of the three borders, so one
  // wide cell costs its width that many times. When the lines come to more
  // than the budget, the widest columns are narrowed to the one width that
  // fits (never below kNarrowestColumn), their wider cells and names cut to
  // it with the cut mark.
  void narrow_wide_columns() {
    if (widths_.empty()) return;
    const size_t per_row = kPrintedTableBytes / (rows_ + 1 + 3 * kHorizontal.size());
    const auto row_width = [&](size_t limit) {
      size_t sum = 0;
      for (size_t w : widths_) sum += std::min(w, limit);
      return sum;
    };
    const size_t widest = *std::max_element(widths_.begin(), widths_.end());
    if (widest <= kNarrowestColumn || row_width(widest) <= per_row) return;
    size_t low = kNarrowestColumn;
    size_t high = widest;
    while (low < high) {
      const size_t mid = low + (high - low + 1) / 2;
      if (row_width(mid) <= per_row)
        low = mid;
      else
        high = mid - 1;
    }
    Cells narrowed;
    narrowed.ends.reserve(cells_.ends.size());
    narrowed.widths.reserve(cells_.widths.size());
    for (size_t i = 0; i < cells_.ends.size(); ++i) {
      const std::string_view text = cells_.at(i);
      size_t width = cells_.widths[i];
      if (width > low) {
        const std::string_view kept = text.substr(0, start_of_width(text, low - 1));
        narrowed.texts += kept;
        narrowed.texts += kCutMark;
        width = display_width(kept) + 1;
      } else {
        narrowed.texts += text;
      }
      narrowed.ends.push_back(narrowed.texts.size());
      narrowed.widths.push_back(width);
    }
    cells_ = std::move(narrowed);
    for (size_t& w : widths_) w = std::min(w, low);
  }

  // A name wider than its narrowed column, cut to it with the cut mark.
  std::string shown_name(size_t c) const {
    const std::string& name = table_.schema[c].first;
    if (display_width(name) <= widths_[c]) return name;
    return std::string(name.substr(0, start_of_width(name, widths_[c] - 1))) + std::string(kCutMark);
  }

  void border(const BorderPieces& pieces) {
    std::string line(pieces.left);
    for (size_t c = 0; c < widths_.size(); ++c) {
      if (c > 0) line += pieces.junction;
      for (size_t i = 0; i < widths_[c] + 2; ++i) line += kHorizontal;
    }
    line += pieces.right;
    if (colour_)
      append_paint(out_, line, kBorderColour);
    else
      out_ += line;
  }

  void header() {
    out_ += vertical_;
    for (size_t c = 0; c < widths_.size(); ++c) {
      const std::string name = shown_name(c);
      out_ += ' ';
      if (colour_) {
        append_paint(out_, pad(name, widths_[c], right_[c]), kHeaderColour, true);
      } else {
        append_padded(out_, name, display_width(name), widths_[c], right_[c]);
      }
      out_ += ' ';
      out_ += vertical_;
    }
  }

  void row(size_t r) {
    out_ += vertical_;
    for (size_t c = 0; c < widths_.size(); ++c) {
      const size_t i = c * rows_ + r;
      out_ += ' ';
      if (colour_) {
        padded_.clear();
        append_padded(padded_, cells_.at(i), cells_.widths[i], widths_[c], right_[c]);
        styled_cell(table_.columns[c].value_at(r), styles_[c][r], table_.schema[c].second.name(), cells_.at(i));
      } else {
        append_padded(out_, cells_.at(i), cells_.widths[i], widths_[c], right_[c]);
      }
      out_ += ' ';
      out_ += vertical_;
    }
  }

  // The first rule that applies: a colour value, a bar, a fill, the type's
  // colour; `padded_` holds the padded text.
  void styled_cell(const Value& value, const CellStyle& style, std::string_view type_name, std::string_view text) {
    if (value.is(values::Kind::Color)) {
      const values::Color c = value.as_color();
      append_on_fill(out_, padded_, c, values::Color::readable_text(c));
      return;
    }
    if (style.bar) {
      const double chars = static_cast<double>(values::unicode::count_chars(padded_));
      const double covered = std::clamp(std::round(*style.bar * chars), 0.0, chars);
      const size_t split = values::unicode::byte_offset(padded_, static_cast<size_t>(covered));
      const std::string_view text_view(padded_);
      append_on_fill(out_, text_view.substr(0, split), style.bar_color, values::Color::readable_text(style.bar_color));
      if (style.fill)
        append_on_fill(out_, text_view.substr(split), *style.fill, *style.text_or_readable());
      else
        out_ += text_view.substr(split);
      return;
    }
    if (style.fill) {
      append_on_fill(out_, padded_, *style.fill, *style.text_or_readable());
      return;
    }
    if (auto colour = value_color(type_name, text))
      append_paint(out_, padded_, *colour);
    else
      out_ += padded_;
  }

  const Table& table_;
  const bool colour_;
  const size_t rows_;
  std::vector<bool> right_;
  std::vector<size_t> widths_;
  Cells cells_;
  std::vector<std::vector<CellStyle>> styles_;
  std::string vertical_;
  std::string padded_;
  std::string out_;
};

}  // namespace

std::string render_table(const Table& table, bool colour) {
  if (table.schema.empty()) return "(empty table)";
  return Grid(table, colour).render();
}

}  // namespace zelk::cli_style
