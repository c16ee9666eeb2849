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
#include "engine/values/text_sink.h"
#include "engine/values/value.h"

namespace zelk::values::display {

// The end of a cut text, and the longest start of a text within a number of
// bytes that ends on a character boundary (text_sink.h).
using values::kCutMark;
using values::text_start;

class TextBudget {
 public:
  explicit TextBudget(std::size_t bytes) : left_(bytes) {}
  // What is left of the budget from now on.
  void allow(std::size_t bytes) { left_ = bytes; }

  // Appends the value's display text, whole when it fits both the cell's
  // kShownCellBytes and what is left of the budget; otherwise the start
  // that fits, then kCutMark (the mark alone once the budget is spent).
  // What is cut is never made. Answers whether the text was cut.
  bool append(std::string& out, const Value& value);
  bool append(std::string& out, std::string_view text);

 private:
  std::size_t left_;
};

}  // namespace zelk::values::display
