// Decoding of the literal tokens the primary level meets.
#include "engine/parser/literal_tokens.h"

#include <fmt/format.h>

#include <optional>

#include "engine/error/error.h"
#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/literals.h"
#include "engine/values/checked.h"
#include "engine/values/date_time_format.h"

namespace zelk::syntax {

using values::Decimal;
using values::ExpressionError;
using values::Value;

namespace {

// Turns the text of a literal token into its value. decode_literal_token hands the token to
// literal_value, which picks a reader by the token's kind; the readers throw at the token's
// position when the text doesn't fit, and decode_literal_token adds that position to errors raised
// without one. Number, radix, currency and suffixed literals first pass through
// without_separators, which drops each underscore wherever it stands, so 1_000 is read as 1000.
std::string without_separators(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '_') out.push_back(c);
  return out;
}

// Never returns, which lets the value readers below end on this call without a return of their
// own.
[[noreturn]] void invalid(const Token& token, std::string_view what) {
  throw ExpressionError(fmt::format("{} is not a valid {}.", quoted(token.text), what), token.position);
}

// Dates and times are read by the calendar patterns, tried in order.
Value date_time_value(const Token& token) {
  // The form with seconds is tried first and the one that stops at minutes second; the first that
  // parses gives the value, and the error is raised when both have failed.
  for (std::string_view pattern : {"%Y-%m-%d %H:%M:%S%.f", "%Y-%m-%d %H:%M"})
    if (auto value = values::parse_datetime(token.text, pattern)) return Value::datetime(*value);
  invalid(token, "datetime");
}

Value date_value(const Token& token) {
  if (auto value = values::parse_date(token.text, "%Y-%m-%d")) return Value::date(*value);
  invalid(token, "date");
}

Value time_value(const Token& token) {
  // A text such as 10:30 has no seconds, so it is left to the second pattern.
  for (std::string_view pattern : {"%H:%M:%S%.f", "%H:%M"})
    if (auto value = values::parse_time(token.text, pattern)) return Value::time(*value);
  invalid(token, "time");
}

// An amount without its one-character suffix ("t", "%", "i").
std::optional<Decimal> suffixed_amount(const Token& token) {
  // The token must hold at least its suffix, or the length would wrap below zero. For 12% the
  // parsed text is 12.
  return Decimal::parse(without_separators(std::string_view(token.text).substr(0, token.text.size() - 1)));
}

// Reads two forms. A leading "$" gives the plain currency unit, so $1_200 is 1200 of
// Unit::currency(). Otherwise a code ends the text, so 12.50 EUR is 12.50 of the money unit for
// EUR. Both leave amount empty when the number doesn't parse, and one check after the branches
// reports that.
Value currency_value(const Token& token) {
  std::string_view text = token.text;
  std::optional<Decimal> amount;
  values::Unit unit = values::Unit::currency();
  if (!text.empty() && text[0] == '$') {
    amount = Decimal::parse(without_separators(text.substr(1)));
  } else {
    // Splits at the last blank; further blanks before it stay with the amount and are trimmed
    // there. With no blank at all, the whole text is tried as the code and the amount is left
    // empty.
    size_t blank = text.find_last_of(" \t");
    std::string_view code = blank == std::string_view::npos ? text : text.substr(blank + 1);
    // Only a three-byte code that find_currency knows gets past this test, so the code handed to
    // CurrencyCode::of below is one from that lookup.
    if (code.size() != 3 || !values::find_currency(code))
      throw ExpressionError(fmt::format("{} isn't an ISO 4217 currency code.", quoted(code)), token.position);
    std::string_view before = blank == std::string_view::npos ? std::string_view() : text.substr(0, blank);
    amount = Decimal::parse(without_separators(chars::trim_white_space(before)));
    unit = values::Unit::money(values::CurrencyCode::of(code));
  }
  if (!amount) throw ExpressionError("Invalid currency amount.", token.position);
  return Value::quantity(values::Quantity::make(*amount, unit));
}

[[noreturn]] void integer_out_of_range(const Token& token) {
  throw ExpressionError(fmt::format("Integer literal {} is out of range.", token.text), token.position);
}

// Digits in `radix` into a 64-bit signed integer, or none on overflow or a
// foreign digit.
std::optional<int64_t> read_integer(std::string_view digits, int radix) {
  // Without this test an empty run of digits would come out as 0.
  if (digits.empty()) return std::nullopt;
  int64_t value = 0;
  for (char c : digits) {
    int digit;
    // Setting bit 0x20 turns an upper-case letter into its lower-case form, so F and f both give
    // 15.
    if (chars::is_ascii_digit(c)) digit = c - '0';
    else if (chars::is_hex_digit(c)) digit = (c | 0x20) - 'a' + 10;
    else return std::nullopt;
    // Refuses digits the radix doesn't have, such as 8 in octal or 2 in binary.
    if (digit >= radix) return std::nullopt;
    // Both steps are checked, so the largest value read is 9223372036854775807. With a last digit
    // of 8 the multiplication still fits, giving 9223372036854775800, and the addition overflows.
    if (__builtin_mul_overflow(value, radix, &value) || __builtin_add_overflow(value, digit, &value))
      return std::nullopt;
  }
  return value;
}

Value radix_value(const Token& token) {
  // The character after the leading one names the radix, so the text must have at least two.
  // Anything but b or x, in either case, is read as octal. For 0x1F the digits are 1F, or 1 * 16 +
  // 15 = 31.
  char marker = token.text[1];
  int radix = (marker == 'b' || marker == 'B') ? 2 : (marker == 'x' || marker == 'X') ? 16 : 8;
  auto value = read_integer(without_separators(std::string_view(token.text).substr(2)), radix);
  if (!value) integer_out_of_range(token);
  return Value::integer(*value);
}

Value number_value(const Token& token) {
  std::string text = without_separators(token.text);
  // A point or an exponent makes the number a decimal even when its value is whole: 1e3 is a
  // decimal, 1000 an integer. An integer too large for 64 bits is an error and doesn't turn into a
  // decimal.
  if (text.find_first_of(".eE") != std::string::npos) {
    auto decimal = Decimal::parse(text);
    if (!decimal) throw ExpressionError(fmt::format("Invalid decimal literal: {}", quoted(token.text)), token.position);
    return Value::decimal(*decimal);
  }
  auto value = read_integer(text, 10);
  if (!value) integer_out_of_range(token);
  return Value::integer(*value);
}

// The quoted part of b"..." and x"...".
std::string_view byte_string_content(const Token& token) {
  // Drops two bytes in front, the prefix and the quote, and one at the end: b"101" has six bytes,
  // and the three from index 2 remain. The text must have at least three bytes, or the length
  // would wrap.
  return std::string_view(token.text).substr(2, token.text.size() - 3);
}

Value literal_value(const Token& token) {
  switch (token.kind) {
    case TokenKind::DateTime:
      return date_time_value(token);
    case TokenKind::Date:
      return date_value(token);
    case TokenKind::Time:
      return time_value(token);
    case TokenKind::Duration:
      return Value::duration(parse_duration_literal(token.text, token.position));
    case TokenKind::Currency:
      return currency_value(token);
    case TokenKind::Tonnage: {
      auto amount = suffixed_amount(token);
      if (!amount) throw ExpressionError("Invalid tonnage amount.", token.position);
      return Value::quantity(values::Quantity::make(*amount, values::Unit::tonnage()));
    }
    case TokenKind::Percent: {
      auto amount = suffixed_amount(token);
      if (!amount) throw ExpressionError("Invalid percentage.", token.position);
      // A percentage is stored as its fraction, so 25% holds 0.25 with the percent unit.
      auto fraction = amount->checked_div(Decimal::from_i64(100));
      if (!fraction) throw ExpressionError("Invalid percentage.", token.position);
      return Value::quantity(values::Quantity::make(*fraction, values::Unit::percent()));
    }
    case TokenKind::Imaginary: {
      auto amount = suffixed_amount(token);
      if (!amount) throw ExpressionError("Invalid imaginary literal.", token.position);
      // The literal gives the imaginary part; the real part is zero.
      return Value::complex(values::Complex{Decimal::zero(), *amount});
    }
    case TokenKind::Infinity:
      return Value::decimal(values::infinity());
    case TokenKind::Char:
      return Value::character(values::Char{static_cast<uint32_t>(parse_char_literal(token.text, token.position))});
    case TokenKind::RadixInteger:
      return radix_value(token);
    case TokenKind::ByteString: {
      auto bits = values::Bitstring::parse(byte_string_content(token));
      if (!bits) throw ExpressionError("A bitstring may contain only 0 and 1.", token.position);
      return Value::bitstring(std::move(*bits));
    }
    case TokenKind::HexByteString:
      try {
        return Value::blob(values::Blob::from_hex(byte_string_content(token)));
      } catch (const ExpressionError& e) {
        // Keeps the message from from_hex and puts the token's position on it.
        throw ExpressionError(e.message, token.position);
      }
    case TokenKind::Number:
      return number_value(token);
    case TokenKind::ContainerCode:
      return Value::container(parse_container_literal(token.text, token.position));
    case TokenKind::String:
      // This yields a value, not a node, so a "${" in the text isn't parsed as an expression: its
      // characters are copied as they stand.
      return Value::text(parse_string_literal(token.text, token.position));
    default:
      throw ExpressionError(fmt::format("Unexpected {}.", quoted(token.text)), token.position);
  }
}

}  // namespace

Value decode_literal_token(const Token& token) {
  try {
    return literal_value(token);
  } catch (ExpressionError& e) {
    // The value constructors raise without a position (an infinite money
    // amount, say); a literal that fails is a parse error at its token.
    e.at_if_unset(token.position);
    // Rethrows the same object, which was caught by non-const reference so that the position set
    // on it goes along.
    throw;
  }
}

}  // namespace zelk::syntax
