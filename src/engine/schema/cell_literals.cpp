// Literal cells: the cell's tokens, by the language's tokenizer, checked
// for the shape of one value of the type and decoded by the literal
// decoders; signs are applied by the language's negation and sums by its
// addition, so a cell reads as the same text would as a literal.
#include "engine/schema/cell_literals.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/casts/text_converters.h"
#include "engine/error/error.h"
#include "engine/lexer/tokenizer.h"
#include "engine/operators/duration_kernels.h"
#include "engine/operators/unary_kernels.h"
#include "engine/parser/literal_tokens.h"
#include "engine/values/unicode.h"

namespace zelk::table_workbench {

using syntax::Token;
using syntax::TokenKind;
using values::Decimal;
using values::ExpressionError;
using values::Value;

namespace {

constexpr std::string_view kTonnage = "tonnage (e.g. 12.5t)";
constexpr std::string_view kPercent = "percent (e.g. 12.5%)";
constexpr std::string_view kDuration = "duration (e.g. 1h 30min)";
constexpr std::string_view kComplex = "complex number (e.g. 3+4i)";

// The tokens of a text, or none when some character starts no token.
std::vector<Token> tokens_of(std::string_view text) {
  try {
    return syntax::tokenize_keeping(text, false);
  } catch (const ExpressionError&) {
    return {};
  }
}

// The literal decoder's value, its error carrying only the message.
Value decoded(const Token& token) {
  try {
    return syntax::decode_literal_token(token);
  } catch (const ExpressionError& error) {
    throw ExpressionError(error.message);
  }
}

// "-"? and one literal token of `kind`, with the value the language gives
// the same text.
Value signed_literal(std::string_view cell, std::string_view text, TokenKind kind, std::string_view what,
                     Value (*negate)(const Value&)) {
  const std::vector<Token> tokens = tokens_of(text);
  const bool negative = !tokens.empty() && tokens[0].is(TokenKind::Minus);
  const size_t at = negative ? 1 : 0;
  if (tokens.size() != at + 2 || !tokens[at].is(kind)) throw ops::not_valid(cell, what);
  const Value value = decoded(tokens[at]);
  return negative ? negate(value) : value;
}

// A number token's value as a decimal.
Decimal decimal_of(const Value& number) {
  return number.is_int() ? Decimal::from_i64(number.as_int()) : number.as_decimal();
}

using values::DurationUnit;
using values::i128;
using u128 = unsigned __int128;

// A fixed unit's length in nanoseconds, a calendar unit's in months.
u128 unit_size(DurationUnit unit) {
  switch (unit) {
    case DurationUnit::Nanosecond: return 1;
    case DurationUnit::Microsecond: return 1'000;
    case DurationUnit::Millisecond: return 1'000'000;
    case DurationUnit::Second: return 1'000'000'000;
    case DurationUnit::Minute: return 60'000'000'000;
    case DurationUnit::Hour: return 3'600'000'000'000;
    case DurationUnit::Day: return 86'400'000'000'000;
    case DurationUnit::Week: return 604'800'000'000'000;
    case DurationUnit::Month: return 1;
    case DurationUnit::Year: return 12;
  }
  return 1;
}

// A duration in the form its display writes, read exactly: parts of an
// optional "-", digits and a unit, one space between, each part with its
// own sign. Its counts may pass what a decimal holds (a long duration's
// days in nanoseconds), which literal tokens can't read; nothing for any
// other text, or a sum past what a duration holds, which literal tokens
// then read or refuse.
std::optional<values::Duration> displayed_duration(std::string_view text) {
  constexpr u128 kMostNanos = static_cast<u128>(~u128{0} >> 1);  // 2^127 - 1
  values::Duration total;
  i128 months = 0;
  std::optional<DurationUnit> only_unit;
  for (size_t parts = 0; !text.empty(); ++parts) {
    const size_t blank = text.find(' ');
    std::string_view part = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    const bool negative = part.starts_with('-');
    if (negative) part.remove_prefix(1);
    size_t digits = 0;
    u128 count = 0;
    for (; digits < part.size() && part[digits] >= '0' && part[digits] <= '9'; ++digits)
      if (__builtin_mul_overflow(count, u128{10}, &count) || __builtin_add_overflow(count, u128(part[digits] - '0'), &count))
        return std::nullopt;
    const std::optional<DurationUnit> unit = values::duration_unit_from_suffix(part.substr(digits));
    u128 size = 0;
    if (digits == 0 || !unit || __builtin_mul_overflow(count, unit_size(*unit), &size)) return std::nullopt;
    // -2^127 is the one amount whose magnitude no i128 holds.
    if (size > kMostNanos + (negative ? 1 : 0)) return std::nullopt;
    const i128 amount = negative ? -static_cast<i128>(size - 1) - 1 : static_cast<i128>(size);
    i128& into = *unit == DurationUnit::Month || *unit == DurationUnit::Year ? months : total.nanos;
    if (__builtin_add_overflow(into, amount, &into)) return std::nullopt;
    only_unit = parts == 0 ? unit : std::nullopt;
  }
  if (months < INT64_MIN || months > INT64_MAX) return std::nullopt;
  total.months = static_cast<int64_t>(months);
  total.unit = only_unit;
  return total;
}

}  // namespace

Value tonnage_cell(std::string_view cell) {
  return signed_literal(cell, values::unicode::trim_white_space(cell), TokenKind::Tonnage, kTonnage,
                        ops::quantity_negate);
}

Value percent_cell(std::string_view cell) {
  return signed_literal(cell, values::unicode::trim_white_space(cell), TokenKind::Percent, kPercent,
                        ops::quantity_negate);
}

Value duration_cell(std::string_view cell) {
  // Each part carries its own sign, as the display writes it ("1mo -2d" is
  // a month less two days), so the parts are read one at a time.
  std::string_view rest = values::unicode::trim_white_space(cell);
  if (rest.empty()) throw ops::not_valid(cell, kDuration);
  if (const std::optional<values::Duration> shown = displayed_duration(rest)) return Value::duration(*shown);
  std::optional<Value> total;
  while (!rest.empty()) {
    const size_t blank = rest.find_first_of(" \t");
    const std::string_view part = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(rest.find_first_not_of(" \t", blank));
    const Value value = signed_literal(cell, part, TokenKind::Duration, kDuration, ops::duration_negate);
    total = total ? ops::duration_add(*total, value) : value;
  }
  if (!total) throw ops::not_valid(cell, kDuration);
  return *total;
}

Value complex_cell(std::string_view cell) {
  const std::vector<Token> tokens = tokens_of(values::unicode::trim_white_space(cell));
  size_t at = 0;
  auto next_is = [&](TokenKind kind) { return at < tokens.size() && tokens[at].is(kind); };
  const bool negative = next_is(TokenKind::Minus);
  at += negative ? 1 : 0;
  values::Complex value;
  if (next_is(TokenKind::Imaginary)) {
    value.imag = decoded(tokens[at++]).as_complex().imag;
    if (negative) value.imag = -value.imag;
  } else if (next_is(TokenKind::Number)) {
    value.real = decimal_of(decoded(tokens[at++]));
    if (negative) value.real = -value.real;
    if (next_is(TokenKind::Plus) || next_is(TokenKind::Minus)) {
      const bool minus = tokens[at++].is(TokenKind::Minus);
      if (!next_is(TokenKind::Imaginary)) throw ops::not_valid(cell, kComplex);
      value.imag = decoded(tokens[at++]).as_complex().imag;
      if (minus) value.imag = -value.imag;
    }
  }
  if (at == (negative ? 1 : 0) || !next_is(TokenKind::End)) throw ops::not_valid(cell, kComplex);
  return Value::complex(value);
}

}  // namespace zelk::table_workbench
