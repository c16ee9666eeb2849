// Cells: rows of text numbers, each row cut after its last non-empty text.
#include "files/readers/cells.h"

namespace zelk::tabular {

void Cells::row(std::size_t row, std::vector<std::string_view>& out) const {
  const std::size_t begin = row == 0 ? 0 : row_ends_[row - 1];
  const std::size_t end = row_ends_[row];
  out.assign(headers.size(), std::string_view());
  for (std::size_t i = begin; i < end; ++i) out[i - begin] = texts.text(numbers_[i]);
}

void Cells::add_row(std::span<const std::uint32_t> numbers) {
  std::size_t kept = numbers.size();
  while (kept > 0 && numbers[kept - 1] == 0) --kept;
  numbers_.insert(numbers_.end(), numbers.begin(), numbers.begin() + static_cast<std::ptrdiff_t>(kept));
  row_ends_.push_back(numbers_.size());
}

bool Cells::operator==(const Cells& other) const {
  if (headers != other.headers || row_count() != other.row_count()) return false;
  for (std::size_t i = 0; i < row_count(); ++i)
    for (std::size_t j = 0; j < headers.size(); ++j)
      if (at(i, j) != other.at(i, j)) return false;
  return true;
}

}  // namespace zelk::tabular
