// Display texts under a byte budget. Cells may share one long text (a
// workbook's shared string, a repeated cell), so a table of a few kilobytes
// can stand for gigabytes of shown text; whatever shows many cells at once
// (a grid's row window, a printed table) writes them through one budget,
// which counts every copy it shows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/formatting/limits.h"
#include "engine/values/value.h"

namespace zelk::values::display {

// The end of a cut text: the one ellipsis character.
inline constexpr std::string_view kCutMark = "…";

// The longest start of the text of at most `bytes` bytes that ends on a
// character boundary.
std::string_view text_start(std::string_view text, std::size_t bytes);

class TextBudget {
 public:
  explicit TextBudget(std::size_t bytes) : left_(bytes) {}
  // What is left of the budget from now on.
  void allow(std::size_t bytes) { left_ = bytes; }

  // Appends the value's display text, whole when it fits both the cell's
  // kShownCellBytes and what is left of the budget; otherwise the start
  // that fits, then kCutMark (the mark alone once the budget is spent).
  // Answers whether the text was cut.
  bool append(std::string& out, const Value& value);
  bool append(std::string& out, std::string_view text);

 private:
  std::size_t left_;
  std::string scratch_;
};

}  // namespace zelk::values::display
