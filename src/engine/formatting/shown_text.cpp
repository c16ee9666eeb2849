// A text is read in place: the display text of a text value is the value
// itself, so only other kinds are written out before they are measured.
#include "engine/formatting/shown_text.h"

#include <algorithm>

#include "engine/formatting/format.h"

namespace zelk::values::display {

std::string_view text_start(std::string_view text, std::size_t bytes) {
  if (bytes >= text.size()) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

bool TextBudget::append(std::string& out, const Value& value) {
  if (value.is_text()) return append(out, value.as_text());
  scratch_.clear();
  append_result(scratch_, value);
  return append(out, scratch_);
}

bool TextBudget::append(std::string& out, std::string_view text) {
  const std::size_t room = std::min(left_, kShownCellBytes);
  if (text.size() <= room) {
    out += text;
    left_ -= text.size();
    return false;
  }
  const std::string_view kept = text_start(text, room > kCutMark.size() ? room - kCutMark.size() : 0);
  out += kept;
  out += kCutMark;
  left_ -= std::min(left_, kept.size() + kCutMark.size());
  return true;
}

}  // namespace zelk::values::display
