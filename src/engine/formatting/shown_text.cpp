// A cell's text is written into what the cell and the budget have room for,
// so a value that stands for far more text than that (an array holding one
// array twice at every level) costs only the room.
#include "engine/formatting/shown_text.h"

#include <algorithm>

#include "engine/formatting/format.h"

namespace zelk::values::display {

namespace {

// The bytes of `out` from `from` on, taken from what is left.
void spend(std::size_t& left, const std::string& out, std::size_t from) { left -= std::min(left, out.size() - from); }

}  // namespace

bool TextBudget::append(std::string& out, const Value& value) {
  const std::size_t from = out.size();
  const bool cut = append_result(out, value, std::min(left_, kShownCellBytes));
  spend(left_, out, from);
  return cut;
}

bool TextBudget::append(std::string& out, std::string_view text) {
  const std::size_t from = out.size();
  TextSink sink(out, std::min(left_, kShownCellBytes));
  sink.append(text);
  spend(left_, out, from);
  return sink.full();
}

}  // namespace zelk::values::display
