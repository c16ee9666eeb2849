// Text readers and writers of the cast table.
#include "engine/casts/text_converters.h"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/date_time_format.h"
#include "engine/values/unicode.h"

namespace zelk::ops {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Kind;
using values::Value;
namespace unicode = values::unicode;

namespace {

// The one layout text_to_date accepts, as in 2024-03-09; date-times and times have two patterns
// each to try.
constexpr std::string_view kDatePattern = "%Y-%m-%d";
// Date-times with a "T" or a blank between date and time; seconds required.
constexpr std::string_view kDateTimePatterns[] = {"%Y-%m-%dT%H:%M:%S%.f", "%Y-%m-%d %H:%M:%S%.f"};
// Tried in order: "14:30:05" fits the first, while "14:30", having no seconds, needs the second.
constexpr std::string_view kTimePatterns[] = {"%H:%M:%S%.f", "%H:%M"};

[[noreturn]] void expected(std::string_view what) { throw ExpressionError(fmt::format("Expected {}", what)); }

// The view borrows the characters held by v, so it must not be kept longer than v. The readers
// finish with it before they return.
std::string_view as_text(const Value& v) {
  if (!v.is_text()) expected("text");
  return v.as_text();
}

// Reads an optional sign and decimal digits, without trimming, and gives nullopt on failure so
// that the caller words the message. The digits are read as an unsigned magnitude and the sign is
// applied last, because the most negative int64 has a magnitude that no positive int64 can hold.
std::optional<int64_t> read_int(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = !text.empty() && (text.front() == '-' || text.front() == '+') ? text.substr(1) : text;
  // Catches the empty text as well as a lone "-" or "+".
  if (digits.empty()) return std::nullopt;
  // One sign has been removed already, so a second one, as in "--5", is refused here as a
  // non-digit.
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t magnitude = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  // A number of digits alone can still exceed 64 unsigned bits; from_chars reports that as an
  // error.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  constexpr uint64_t kLargest = std::numeric_limits<int64_t>::max();
  // The negative side reaches one further: 9223372036854775808 passes with a minus sign and is
  // refused without one.
  if (magnitude > kLargest + (negative ? 1 : 0)) return std::nullopt;
  // Negating in unsigned arithmetic keeps the most negative value exact.
  return negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
}

// Folds A to Z in text alone, so lower_word must be lower case already. Other bytes are compared
// as they are.
bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower_word) {
  if (text.size() != lower_word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != lower_word[i]) return false;
  }
  return true;
}

}  // namespace

// Returns the error instead of throwing it, so callers write the throw themselves. They pass the
// untrimmed operand, which keeps its surrounding blanks visible in the quoted message.
ExpressionError not_valid(std::string_view operand, std::string_view what) {
  return ExpressionError(fmt::format("{} is not a valid {}.", values::debug_quoted(operand), what));
}

// ---- Readers ----

int64_t int_of_text(std::string_view text) {
  // "+7" gives 7, while "3.0" and "1,000" are refused, because read_int knows neither a decimal
  // point nor separators.
  const auto n = read_int(unicode::trim_white_space(text));
  if (!n) throw not_valid(text, "integer");
  return *n;
}

Decimal decimal_of_text(std::string_view text) {
  const auto d = Decimal::parse(unicode::trim_white_space(text));
  if (!d) throw not_valid(text, "decimal number");
  return *d;
}

Value text_to_int(const Value& v) { return Value::integer(int_of_text(as_text(v))); }

Value text_to_decimal(const Value& v) { return Value::decimal(decimal_of_text(as_text(v))); }

Value text_to_boolean(const Value& v) {
  // No other character lower-cases to an ASCII letter of these words, so an
  // ASCII comparison decides as full lower-casing would.
  const std::string_view text = as_text(v);
  // Both views are needed: word is compared, and text is what the refusal quotes.
  const std::string_view word = unicode::trim_white_space(text);
  if (equals_ignoring_ascii_case(word, "true")) return Value::boolean(true);
  if (equals_ignoring_ascii_case(word, "false")) return Value::boolean(false);
  throw not_valid(text, "boolean (use 'true' or 'false')");
}

Value text_to_date(const Value& v) {
  const std::string_view text = as_text(v);
  const auto d = values::parse_date(unicode::trim_white_space(text), kDatePattern);
  if (!d) throw not_valid(text, "date");
  return Value::date(*d);
}

Value text_to_datetime(const Value& v) {
  const std::string_view text = as_text(v);
  const std::string_view trimmed = unicode::trim_white_space(text);
  // The first pattern that parses decides, and the refusal comes after both have failed.
  for (std::string_view pattern : kDateTimePatterns)
    if (const auto dt = values::parse_datetime(trimmed, pattern)) return Value::datetime(*dt);
  throw not_valid(text, "datetime");
}

Value text_to_time(const Value& v) {
  const std::string_view text = as_text(v);
  const std::string_view trimmed = unicode::trim_white_space(text);
  for (std::string_view pattern : kTimePatterns)
    if (const auto t = values::parse_time(trimmed, pattern)) return Value::time(*t);
  throw not_valid(text, "time");
}

Value text_to_char(const Value& v) {
  const std::string_view text = as_text(v);
  // Characters are counted, not bytes: "é" takes two bytes in UTF-8 and still passes. An empty
  // text is refused with a count of 0, so the decode at index 0 below has a character to read.
  const size_t count = unicode::count_chars(text);
  if (count != 1)
    throw ExpressionError(fmt::format("{} is not a single character (has {}).", values::debug_quoted(text), count));
  return Value::character(values::Char{static_cast<uint32_t>(unicode::decode(text, 0).code_point)});
}

Value text_to_bitstring(const Value& v) {
  auto bits = values::Bitstring::parse(as_text(v));
  // This refusal states the rule without quoting the operand and sets the Cast category, which
  // not_valid does not set.
  if (!bits) throw ExpressionError::with_category("A bitstring may contain only 0 and 1.", ErrorCategory::Cast);
  return Value::bitstring(std::move(*bits));
}

Value text_to_blob(const Value& v) {
  const std::string_view text = as_text(v);
  // Each char becomes a uint8_t with the same bits, so blob_to_text can turn these bytes back into
  // the same text when they are valid UTF-8.
  return Value::blob(values::Blob{std::vector<uint8_t>(text.begin(), text.end())});
}

// The colour parser skips white space itself, so it is handed the operand as
// given and its message quotes it untrimmed, like the other readers'.
Value text_to_color(const Value& v) { return Value::color(values::Color::parse(as_text(v))); }

Value text_to_container(const Value& v) {
  return Value::container(values::ContainerNumber::parse(unicode::trim_white_space(as_text(v))));
}

// ---- Money amounts ----

namespace {

// The text split at runs of white space.
std::vector<std::string_view> split_at_white_space(std::string_view text) {
  std::vector<std::string_view> pieces;
  // start marks where the current piece begins and at is the scan position; both are byte offsets,
  // moved by whole decoded characters.
  size_t start = 0, at = 0;
  while (at < text.size()) {
    const unicode::Decoded d = unicode::decode(text, at);
    if (unicode::is_white_space(d.code_point)) {
      // The test drops empty pieces between neighbouring blanks. In "USD  12.50" the blank at 3
      // ends "USD" and sets start to 4; the blank at 4 adds nothing and sets start to 5, where
      // "12.50" begins.
      if (at > start) pieces.push_back(text.substr(start, at - start));
      start = at + d.length;
    }
    at += d.length;
  }
  // The last piece has no white space after it to end it, so it is added here.
  if (at > start) pieces.push_back(text.substr(start, at - start));
  return pieces;
}

bool is_currency_code(std::string_view piece) { return values::find_currency(piece).has_value(); }

ExpressionError not_an_amount(std::string_view operand) {
  return ExpressionError::with_category(
      fmt::format("{} isn't an amount like \"$12.50\" or \"250.00 AED\".", values::debug_quoted(operand)),
      ErrorCategory::Cast);
}

}  // namespace

// Takes off a leading sign, then finds the unit from "$" or a currency code, then reads the rest
// as a number. For "-$1,234.56" the sign goes first, "$" selects the plain currency unit,
// "1,234.56" becomes "1234.56", and the parsed number is negated at the end.
Value text_to_currency(const Value& v) {
  const std::string_view operand = as_text(v);
  std::string_view text = unicode::trim_white_space(operand);
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    // Trimming again lets blanks stand between the sign and what follows, as in "- $5".
    text = unicode::trim_white_space(text.substr(1));
  }

  values::Unit unit = values::Unit::currency();
  std::string_view amount;
  if (!text.empty() && text.front() == '$') {
    amount = text.substr(1);
  } else {
    const auto pieces = split_at_white_space(text);
    // A bare "12.50" has one piece and "USD 1 000" has three; both are refused.
    if (pieces.size() != 2) throw not_an_amount(operand);
    // The code may follow the amount or precede it; codes are upper case.
    const bool code_last = is_currency_code(pieces[1]);
    // If both pieces are codes, the last is taken as the code and the first is left to the number
    // parser.
    if (!code_last && !is_currency_code(pieces[0])) throw not_an_amount(operand);
    const std::string_view code = code_last ? pieces[1] : pieces[0];
    amount = code_last ? pieces[0] : pieces[1];
    unit = values::Unit::money(values::CurrencyCode::of(code));
  }
  // A sign may also stand directly before the number, as in "$-5" or "USD -5". It flips the
  // earlier sign rather than setting it, so "-$-5" comes out positive.
  if (!amount.empty() && amount.front() == '-') {
    negative = !negative;
    amount.remove_prefix(1);
  }

  // Commas and underscores are dropped wherever they stand. This needs a new string, since a view
  // cannot leave out characters in its middle.
  std::string digits;
  digits.reserve(amount.size());
  for (char c : amount)
    if (c != ',' && c != '_') digits += c;
  const auto number = Decimal::parse(digits);
  // Quotes the whole operand, since digits has already lost its sign, unit and separators.
  if (!number) throw not_an_amount(operand);
  return Value::quantity(values::Quantity::make(negative ? number->negated() : *number, unit));
}

// ---- Writers ----

Value display_text(const Value& v) { return Value::text(values::format_result(v)); }

Value bitstring_to_text(const Value& v) {
  if (!v.is(Kind::Bitstring)) expected("bitstring");
  return Value::text(v.as_bitstring().digits());
}

Value blob_to_text(const Value& v) {
  if (!v.is(Kind::Blob)) expected("blob");
  return Value::text(decode_utf8(v.as_blob().bytes));
}

Value container_to_text(const Value& v) {
  if (!v.is(Kind::ContainerNumber)) expected("a container number");
  return Value::text(v.as_container().to_string());
}

std::string decode_utf8(std::span<const uint8_t> bytes) {
  // Views the bytes in place; they are copied once they have proved valid.
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (unicode::is_valid_utf8(text)) return std::string(text);
  size_t at = 0;
  while (at < text.size()) {
    // Reached when the whole is known to be invalid; the scan repeats the decoding to find where.
    // For the bytes 41 C3 41 the first decodes with length 1 and the second starts a broken
    // sequence, so byte 1 is reported.
    const unicode::Decoded d = unicode::decode(text, at);
    if (!d.valid) break;
    at += d.length;
  }
  throw ExpressionError::with_category(fmt::format("Blob contains invalid UTF-8 at byte {}.", at),
                                       ErrorCategory::Value);
}

}  // namespace zelk::ops
