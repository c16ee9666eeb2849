// The plain shapes of cell texts, told apart in one look, and the candidates
// a text fits. A shaped text fits exactly the candidates its shape names
// (the cell tests agree; the tests of this folder hold them to it), so the
// common cells of a data file cost no candidate-by-candidate testing.
#include "files/inference/candidates.h"
#include "files/inference/column_tally.h"
#include "files/inference/limits.h"
#include "engine/values/unicode.h"

namespace zelk::csv_inference {
namespace {

static_assert(static_cast<unsigned>(Candidate::Tonnage) + 1 == 9, "kAllCandidates holds a bit per candidate");

constexpr std::size_t kDateBytes = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A date's digits at fixed places: YYYY-MM-DD.
ShapedCell date_shape(std::string_view text) {
  if (text[4] != '-' || text[7] != '-') return {};
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!is_digit(text[i])) return {};
  auto number = [&](std::size_t from, std::size_t count) {
    std::uint32_t n = 0;
    for (std::size_t i = from; i < from + count; ++i) n = n * 10 + static_cast<std::uint32_t>(text[i] - '0');
    return n;
  };
  const auto date = values::Date::from_ymd(static_cast<std::int32_t>(number(0, 4)), number(5, 2), number(8, 2));
  if (!date) return {};
  ShapedCell shaped;
  shaped.shape = Shape::Date;
  shaped.date = *date;
  return shaped;
}

std::uint16_t numeric_looking_bits() {
  static const std::uint16_t bits = [] {
    std::uint16_t b = 0;
    for (Candidate c : NUMERIC_LOOKING) b |= candidate_bit(c);
    return b;
  }();
  return bits;
}

// True when the text fits none of the candidates that make a value look
// numeric, told by the first thing each of their tests asks: a decimal
// begins with "-", "." or a digit, a currency amount with "-" or "$" or has
// a space before its code, a percent ends in "%", a tonnage in "t", and a
// date has ten bytes. Words, the usual text cells, answer here at once.
bool cannot_look_numeric(std::string_view text) {
  if (text.empty() || text.size() == kDateBytes) return false;
  const char first = text.front();
  if (first == '-' || first == '.' || first == '$' || is_digit(first)) return false;
  if (text.back() == '%' || text.back() == 't') return false;
  return text.find(' ') == std::string_view::npos;
}

}  // namespace

ShapedCell shape_of(std::string_view text) {
  if (text.size() == kDateBytes && is_digit(text[0])) {
    if (ShapedCell date = date_shape(text); date.shape == Shape::Date) return date;
  }
  std::string_view rest = text;
  const bool negative = !rest.empty() && rest.front() == '-';
  if (negative) rest.remove_prefix(1);
  if (rest.empty() || rest.size() > kShapeDigits + 1) return {};
  std::uint64_t mantissa = 0;
  std::size_t digits = 0, point = 0;  // point: 1 + the point's index, 0 for none
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = rest[i];
    if (is_digit(c)) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
    } else if (c == '.' && point == 0 && i > 0) {
      point = i + 1;
    } else {
      return {};
    }
  }
  if (digits > kShapeDigits) return {};
  ShapedCell shaped;
  if (point == 0) {
    shaped.shape = Shape::Int;
    const auto magnitude = static_cast<std::int64_t>(mantissa);
    shaped.integer = negative ? -magnitude : magnitude;
    return shaped;
  }
  if (point == rest.size()) return {};  // "5.": a point with no digits after it
  const auto decimal = values::Decimal::from_parts(mantissa, static_cast<std::uint32_t>(rest.size() - point), negative);
  if (!decimal) return {};
  shaped.shape = Shape::Decimal;
  shaped.decimal = *decimal;
  return shaped;
}

std::uint16_t fitting(std::string_view text, const ShapedCell& shaped, std::uint16_t wanted) {
  switch (shaped.shape) {
    case Shape::Int:
      return wanted & (candidate_bit(Candidate::Int) | candidate_bit(Candidate::Decimal));
    case Shape::Decimal:
      return wanted & candidate_bit(Candidate::Decimal);
    case Shape::Date:
      return wanted & candidate_bit(Candidate::Date);
    case Shape::Other:
      break;
  }
  if ((wanted & ~numeric_looking_bits()) == 0 && cannot_look_numeric(text)) return 0;
  std::uint16_t fits = 0;
  for (unsigned c = 0; wanted >> c; ++c) {
    const auto candidate = static_cast<Candidate>(c);
    if ((wanted & candidate_bit(candidate)) && row_of(candidate).fits(text)) fits |= candidate_bit(candidate);
  }
  return fits;
}

std::string_view trimmed_cell(std::string_view cell) {
  // Most cells begin and end with visible ASCII, which no trimming changes;
  // any other white space begins with a byte of 0x80 or more.
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  if (!cell.empty() && visible(cell.front()) && visible(cell.back())) return cell;
  return values::unicode::trim_white_space(cell);
}

}  // namespace zelk::csv_inference
