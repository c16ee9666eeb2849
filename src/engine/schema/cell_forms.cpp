// The number forms of cell texts that inference and the table builder share.
#include "engine/schema/cell_forms.h"

#include "engine/values/checked.h"
#include "engine/values/decimal.h"
#include "engine/values/unicode.h"

namespace zelk::table_workbench {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view without_minus(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  return text;
}

std::string_view trim_end(std::string_view text) {
  const std::string_view trimmed = values::unicode::trim_white_space(text);
  if (trimmed.empty()) return {};
  // Only the end: the text's start is kept as it is.
  return text.substr(0, static_cast<std::size_t>(trimmed.data() - text.data()) + trimmed.size());
}

}  // namespace

bool is_decimal_literal(std::string_view text, bool exact) {
  const std::string_view rest = without_minus(text);
  if (rest.empty() || !(is_digit(rest.front()) || rest.front() == '.')) return false;
  for (char c : rest)
    if (!is_digit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E') return false;
  bool rounded = false;
  const auto number = values::Decimal::parse(text, rounded);
  return number && !(exact && (rounded || values::is_infinite(*number)));
}

bool fits_percent(std::string_view cell) {
  // No white space between the number and the sign: "12 %" is text.
  return cell.ends_with('%') && is_decimal_literal(cell.substr(0, cell.size() - 1));
}

bool fits_tonnage(std::string_view cell) {
  return cell.ends_with('t') && is_decimal_literal(trim_end(cell.substr(0, cell.size() - 1)));
}

}  // namespace zelk::table_workbench
