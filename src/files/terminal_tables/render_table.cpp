// The grid: the widths are taken in one pass over the cell texts before any
// line is built, and the lines written in pieces as they are built, with
// the texts that pass kept for its first kKeptCells cells and made again
// for the rest; cell styles are computed once, and only with colour. The
// texts and the padding each stay within kPrintedTableBytes.
#include "files/terminal_tables/render_table.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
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

// The cell texts pass one keeps for the lines, back to back, column by
// column (cell (c, r) is c * rows + r), with each one's display width.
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
  Grid(const Table& table, bool colour)
      : table_(table),
        colour_(colour),
        rows_(table.row_count()),
        kept_rows_(std::min(rows_, kKeptCells / std::max<size_t>(table.schema.size(), 1))) {
    const size_t columns = table.schema.size();
    right_.resize(columns);
    widths_.resize(columns);
    budget_left_.resize(columns);
    cells_.ends.reserve(columns * kept_rows_);
    cells_.widths.reserve(columns * kept_rows_);
    // The widths, from every cell's text as the budget lets it show. The
    // texts of the first kept_rows_ rows are kept for the lines; the
    // others are made again as their lines are written, each column's
    // from what the budget had left at that row, so they come out the
    // same.
    size_t left = kPrintedTableBytes;
    for (size_t c = 0; c < columns; ++c) {
      right_[c] = is_numeric(table.schema[c].second.name());
      budget_left_[c] = left;
      values::display::TextBudget budget(left);
      size_t width = display_width(table.schema[c].first);
      for (size_t r = 0; r < rows_; ++r) {
        if (r == kept_rows_) budget_left_[c] = left;
        std::string& text = r < kept_rows_ ? cells_.texts : text_;
        if (r >= kept_rows_) text.clear();
        const size_t start = text.size();
        budget.append(text, table.columns[c].value_at(r));
        // What the budget spent: all of what it wrote, while there was
        // that much left.
        left -= std::min(left, text.size() - start);
        const size_t w = display_width(std::string_view(text).substr(start));
        if (r < kept_rows_) {
          cells_.ends.push_back(text.size());
          cells_.widths.push_back(w);
        }
        width = std::max(width, w);
      }
      widths_[c] = width;
    }
    narrow_wide_columns();
    if (colour_) styles_ = values::cell_styles(table);
    vertical_ = colour_ ? paint(kVertical, kBorderColour) : std::string(kVertical);
  }

  // The lines, handed to `write` whenever kPieceBytes of them are made.
  void render(const std::function<void(std::string_view)>& write) {
    border(kTop);
    out_ += '\n';
    header();
    if (rows_ > 0) {
      out_ += '\n';
      border(kMiddle);
      std::vector<values::display::TextBudget> budgets;
      budgets.reserve(widths_.size());
      for (const size_t left : budget_left_) budgets.emplace_back(left);
      for (size_t r = 0; r < rows_; ++r) {
        out_ += '\n';
        row(r, budgets);
        if (out_.size() >= kPieceBytes) {
          write(out_);
          out_.clear();
        }
      }
    }
    out_ += '\n';
    border(kBottom);
    write(out_);
    out_.clear();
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
    narrowed_ = low;
    for (size_t& w : widths_) w = std::min(w, low);
  }

  // Cell (r, c)'s text, as the budget shows it (kept, or made again
  // through the column's budget) and cut to a narrowed column; its width.
  std::pair<std::string_view, size_t> cell_text(size_t r, size_t c, values::display::TextBudget& budget) {
    std::string_view text;
    size_t width;
    if (r < kept_rows_) {
      const size_t i = c * kept_rows_ + r;
      text = cells_.at(i);
      width = cells_.widths[i];
    } else {
      text_.clear();
      budget.append(text_, table_.columns[c].value_at(r));
      text = text_;
      width = display_width(text);
    }
    if (width <= narrowed_) return {text, width};
    cut_.assign(text.substr(0, start_of_width(text, narrowed_ - 1)));
    width = display_width(cut_) + 1;
    cut_ += kCutMark;
    return {cut_, width};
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

  void row(size_t r, std::vector<values::display::TextBudget>& budgets) {
    out_ += vertical_;
    for (size_t c = 0; c < widths_.size(); ++c) {
      const auto [text, width] = cell_text(r, c, budgets[c]);
      out_ += ' ';
      if (colour_) {
        padded_.clear();
        append_padded(padded_, text, width, widths_[c], right_[c]);
        styled_cell(table_.columns[c].value_at(r), styles_[c][r], table_.schema[c].second.name(), text);
      } else {
        append_padded(out_, text, width, widths_[c], right_[c]);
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
  // The rows whose texts pass one keeps, from the first.
  const size_t kept_rows_;
  Cells cells_;
  // What the texts' budget had left as each column reached the first row
  // not kept.
  std::vector<size_t> budget_left_;
  // The width wider cells are cut to, when columns were narrowed.
  size_t narrowed_ = SIZE_MAX;
  std::vector<std::vector<CellStyle>> styles_;
  std::string vertical_;
  std::string text_;
  std::string cut_;
  std::string padded_;
  std::string out_;
};

}  // namespace

void write_table(const Table& table, bool colour, const std::function<void(std::string_view)>& write) {
  if (table.schema.empty()) {
    write("(empty table)");
    return;
  }
  Grid(table, colour).render(write);
}

std::string render_table(const Table& table, bool colour) {
  std::string text;
  write_table(table, colour, [&](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace zelk::cli_style
