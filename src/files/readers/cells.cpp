// Cells: rows of text numbers, each row cut after its last non-empty text.
#include "files/readers/cells.h"

#include <algorithm>

namespace zelk::tabular {

// Stores a table as one flat array of text numbers plus the end offset of each row, and reads rows
// back padded to the header width. With row ends 3 and 5, row 1 is numbers 3 and 4. Currency codes
// sit in a list sorted by text number, which holds only while mark_number is called in ascending
// order.
void Cells::row(std::size_t row, std::vector<std::string_view>& out) const {
  const std::size_t begin = row == 0 ? 0 : row_ends_[row - 1];
  const std::size_t end = row_ends_[row];
  out.assign(headers.size(), std::string_view());
  for (std::size_t i = begin; i < end; ++i) out[i - begin] = texts.text(numbers_[i]);
}

void Cells::row(std::size_t row, std::vector<std::string_view>& out, std::vector<SheetNumber>& numbers) const {
  const std::size_t begin = row == 0 ? 0 : row_ends_[row - 1];
  const std::size_t end = row_ends_[row];
  out.assign(headers.size(), std::string_view());
  numbers.assign(headers.size(), SheetNumber{});
  for (std::size_t i = begin; i < end; ++i) {
    const std::uint32_t text = numbers_[i];
    out[i - begin] = texts.text(text);
    if (text >= number_texts_.size() || !number_texts_[text]) continue;
    numbers[i - begin].number = true;
    // Code 0 sorts before a stored code, so the search lands on this text's entry if it has one.
    const auto code = std::lower_bound(codes_.begin(), codes_.end(), std::pair<std::uint32_t, std::uint16_t>{text, 0});
    if (code != codes_.end() && code->first == text) numbers[i - begin].code = code->second;
  }
}

void Cells::mark_number(std::uint32_t text, std::uint16_t code) {
  if (text >= number_texts_.size()) number_texts_.resize(std::max<std::size_t>(text + 1, 2 * number_texts_.size()));
  number_texts_[text] = true;
  if (code != 0) codes_.emplace_back(text, code);
}

void Cells::add_row(std::span<const std::uint32_t> numbers) {
  // Number 0 is the empty text: 5, 0, 7, 0, 0 keeps 5, 0, 7.
  std::size_t kept = numbers.size();
  while (kept > 0 && numbers[kept - 1] == 0) --kept;
  numbers_.insert(numbers_.end(), numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(kept));
  row_ends_.push_back(numbers_.size());
}

// Compares texts, since two stores may number the same text differently.
bool Cells::operator==(const Cells& other) const {
  if (headers != other.headers || row_count() != other.row_count()) return false;
  for (std::size_t i = 0; i < row_count(); ++i)
    for (std::size_t j = 0; j < headers.size(); ++j)
      if (at(i, j) != other.at(i, j)) return false;
  return true;
}

}  // namespace zelk::tabular
