// Literal decoders for strings, interpolated strings, characters, durations
// and container numbers.
#include "engine/parser/literals.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

#include "engine/error/error.h"
#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

using values::ExpressionError;

namespace {

// The content between the delimiters: the text without its first and last byte.
std::string_view content_of(std::string_view text) {
  // The size test keeps the subtraction from wrapping: a text of fewer than two bytes has empty
  // content.
  return text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
}

// One code point of `s` at `i` (valid UTF-8 is assured by the tokenizer; a
// stray byte reads as itself).
chars::Decoded next_char(std::string_view s, size_t i) {
  // Needs i < s.size(). A length of 0 from decode is replaced by 1, so loops that step by the
  // length always move forward.
  chars::Decoded d = chars::decode(s, i);
  if (d.length == 0) d = {static_cast<unsigned char>(s[i]), 1};
  return d;
}

// Why a \u escape gives no character: written wrongly, or naming no
// character (the digits as written).
struct UnicodeEscapeError {
  bool malformed = false;
  std::string digits;
};

// Reads "{h...}" after "\u" starting at `i` (on the "{"); gives the code point
// and moves `i` past the "}", or the reason it is no character.
std::optional<char32_t> read_unicode_escape(std::string_view s, size_t& i, UnicodeEscapeError& error) {
  // Several failures return after i has moved, so i is of use to the caller only when a code point
  // comes back.
  if (i >= s.size() || s[i] != '{') {
    error.malformed = true;
    return std::nullopt;
  }
  ++i;
  std::string digits;
  for (;;) {
    if (i >= s.size()) {
      error.malformed = true;
      return std::nullopt;
    }
    char c = s[i++];
    if (c == '}') break;
    // The length is tested before the digit is added, so a seventh digit is refused. Six hex
    // digits fit in 24 bits, which keeps the sum below from overflowing.
    if (!chars::is_hex_digit(c) || digits.size() == 6) {
      error.malformed = true;
      return std::nullopt;
    }
    digits.push_back(c);
  }
  uint32_t code = 0;
  // Each digit shifts the code by one hex place: 41 gives 4 * 16 + 1 = 65, the letter A.
  for (char c : digits) code = code * 16 + static_cast<uint32_t>(chars::is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  // Three well-formed cases still name no character: no digits at all, a code beyond the last code
  // point 10FFFF, and the surrogates D800 to DFFF, which UTF-8 can't hold. The digits go back as
  // written, for the message.
  if (digits.empty() || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    error.digits = std::move(digits);
    return std::nullopt;
  }
  return static_cast<char32_t>(code);
}

[[noreturn]] void unicode_escape_failure(const UnicodeEscapeError& error, std::string_view literal_kind,
                                         Position position) {
  // The doubled braces in the format strings print as single ones.
  if (error.malformed)
    throw ExpressionError(
        fmt::format("A \\u escape in {} is written \\u{{41}}, with 1 to 6 hex digits.", literal_kind), position);
  throw ExpressionError(fmt::format("\\u{{{}}} is not a valid Unicode character.", error.digits), position);
}

[[noreturn]] void unknown_escape(std::string_view character, std::string_view literal_kind, Position position) {
  throw ExpressionError(fmt::format("Unknown escape sequence '\\{}' in {}.", character, literal_kind), position);
}

// The simple escapes shared by strings, chars and interpolations.
std::optional<char> simple_escape(char c) {
  switch (c) {
    case '\\': return '\\';
    case 'n': return '\n';
    case 't': return '\t';
    default: return std::nullopt;
  }
}

// "${" opens an expression where the "$" follows an even number of backslashes.
bool has_interpolation(std::string_view content) {
  size_t backslashes = 0;
  // Stops one short of the end because each step looks at a pair of characters. The count covers
  // just the backslashes directly before the current character. In \${ it is 1, so the "$" is
  // escaped; in \\${ it is 2, an escaped backslash, and the "${" opens an expression.
  for (size_t i = 0; i + 1 < content.size(); ++i) {
    if (content[i] == '\\') {
      ++backslashes;
      continue;
    }
    if (content[i] == '$' && content[i + 1] == '{' && backslashes % 2 == 0) return true;
    backslashes = 0;
  }
  return false;
}

NodePtr text_node(std::string text, Position position) {
  return make_node(Node::Literal{values::Value::text(std::move(text)), position});
}

}  // namespace

// Decodes in one pass from left to right, taking each escape whole, so its output is never decoded
// again: a doubled backslash followed by n gives a backslash and an n, not a line break.
std::string parse_string_literal(std::string_view text, Position position) {
  std::string_view content = content_of(text);
  std::string out;
  out.reserve(content.size());
  size_t i = 0;
  while (i < content.size()) {
    char c = content[i];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= content.size()) throw ExpressionError("Trailing backslash in a string literal.", position);
    char e = content[i + 1];
    if (auto simple = simple_escape(e)) {
      out.push_back(*simple);
      i += 2;
    } else if (e == '"' || e == '$') {
      out.push_back(e);
      i += 2;
    } else if (e == 'u') {
      // Steps over the backslash and the u to the "{"; read_unicode_escape then moves i past the
      // "}", so no further step is needed here.
      i += 2;
      UnicodeEscapeError error;
      auto code = read_unicode_escape(content, i, error);
      if (!code) unicode_escape_failure(error, "a string literal", position);
      chars::append_utf8(out, *code);
    } else {
      // Reads a whole code point, so the message shows the full character and not just its first
      // byte.
      chars::Decoded d = next_char(content, i + 1);
      unknown_escape(content.substr(i + 1, d.length), "a string literal", position);
    }
  }
  return out;
}

char32_t parse_char_literal(std::string_view text, Position position) {
  std::string_view content = content_of(text);
  // The tests on the size come before content[0] and content[1] are read, so neither index runs
  // past the end.
  if (content.empty()) throw ExpressionError("Empty char literal ''.", position);
  if (content[0] != '\\') return next_char(content, 0).code_point;
  if (content.size() == 1) throw ExpressionError("Trailing backslash in a char literal.", position);
  char e = content[1];
  if (auto simple = simple_escape(e)) return static_cast<unsigned char>(*simple);
  if (e == '\'') return '\'';
  if (e == 'u') {
    // Index 2 is where the "{" must stand, after the backslash and the u.
    size_t i = 2;
    UnicodeEscapeError error;
    auto code = read_unicode_escape(content, i, error);
    if (!code) unicode_escape_failure(error, "a char literal", position);
    return *code;
  }
  unknown_escape(content.substr(1, next_char(content, 1).length), "a char literal", position);
}

// A string without "${" becomes one text node. Otherwise the loop gathers plain characters in
// pending and, at each "${", closes that run as a text node and adds the expression wrapped in a
// cast to text. The parts are joined in order by a concat call: a${x}b gives the text a, the cast
// of x and the text b.
NodePtr parse_interpolated_string(std::string_view text, Position position) {
  std::string_view content = content_of(text);
  if (!has_interpolation(content)) return text_node(parse_string_literal(text, position), position);

  // Where the content starts in the script, for the embedded expressions.
  const Position content_start = position + 1;
  std::vector<NodePtr> parts;
  std::string pending;
  size_t i = 0;
  while (i < content.size()) {
    char c = content[i];
    if (c == '\\') {
      if (i + 1 >= content.size()) throw ExpressionError("Trailing backslash in a string literal.", position);
      char e = content[i + 1];
      if (auto simple = simple_escape(e)) {
        pending.push_back(*simple);
      } else if (e == '"' || e == '$') {
        // An escaped "$" lands in pending as a plain character, so a "{" after it doesn't open an
        // expression.
        pending.push_back(e);
      } else {
        unknown_escape(content.substr(i + 1, next_char(content, i + 1).length), "a string literal", position);
      }
      i += 2;
      continue;
    }
    // A "$" counts as an opening only with "{" right behind it; on its own it is ordinary text.
    if (c != '$' || i + 1 >= content.size() || content[i + 1] != '{') {
      pending.push_back(c);
      ++i;
      continue;
    }
    // The clear is needed because a moved-from string has an unspecified content, and pending is
    // used again for the next run. The comma keeps both steps under the if.
    if (!pending.empty()) parts.push_back(text_node(std::move(pending), position)), pending.clear();
    size_t start = i + 2;
    size_t k = start;
    int braces = 0;
    // Finds the "}" that matches the opening one by counting the braces in between. In ${f({a})}
    // the count goes to 1 at the inner "{", back to 0 at its "}", and the next "}" ends the
    // expression.
    for (;; ++k) {
      if (k >= content.size()) throw ExpressionError("Unterminated '${' in a string.", position);
      if (content[k] == '{') {
        ++braces;
      } else if (content[k] == '}') {
        if (braces == 0) break;
        --braces;
      }
    }
    std::string_view raw = content.substr(start, k - start);
    std::string_view expression = chars::trim_white_space(raw);
    if (expression.empty()) throw ExpressionError("Empty '${}' in a string.", position);
    // The trimmed view points into raw, so the pointer difference is the number of bytes trimmed
    // in front. With the literal at 10 and the text "a${ x }", the content starts at 11, start is
    // 3 and one blank is trimmed, so x stands at 11 + 3 + 1 = 15.
    Position expression_start = content_start + start + static_cast<size_t>(expression.data() - raw.data());
    NodePtr parsed;
    try {
      parsed = Parser::fragment(expression, expression_start).parse();
    } catch (const ExpressionError& inner) {
      // The message names the embedded expression, while the position reported is that of the
      // whole string.
      throw ExpressionError(fmt::format("In the '${{…}}' expression {}: {}", quoted(expression), inner.message),
                            position);
    }
    // The cast to text stands at the "${", where its errors belong.
    parts.push_back(make_node(
        Node::Member{std::move(parsed), "text", "TEXT", content_start + i, std::string(expression)}));
    // k stands on the closing "}", so reading goes on right behind it.
    i = k + 1;
  }
  // Adds the text after the last expression. The second test makes sure that parts holds at least
  // one node before front() is called.
  if (!pending.empty() || parts.empty()) parts.push_back(text_node(std::move(pending), position));
  // A string that is nothing but one expression, "${x}", gives the cast to text alone, without a
  // concat call.
  if (parts.size() == 1) return parts.front();
  return make_node(Call{"concat", std::move(parts), position});
}

// Adds up parts separated by white space, each an amount with its unit attached. Months and years
// add to a count of months, the other units to a count of nanoseconds; the two stay apart because
// a month has no fixed length. Text with no parts gives a default duration without a unit.
values::Duration parse_duration_literal(std::string_view text, Position position) {
  values::Duration total;
  std::optional<values::DurationUnit> only_unit;
  size_t parts = 0;
  size_t i = 0;
  while (i < text.size()) {
    chars::Decoded d = next_char(text, i);
    if (chars::is_white_space(d.code_point)) {
      i += d.length;
      continue;
    }
    size_t end = i;
    while (end < text.size()) {
      chars::Decoded e = next_char(text, end);
      if (chars::is_white_space(e.code_point)) break;
      end += e.length;
    }
    // A part contains no white space, so a number standing apart from its unit is a part with an
    // empty unit and is refused below.
    std::string_view part = text.substr(i, end - i);
    i = end;
    ++parts;

    size_t amount_end = 0;
    // Only digits, points and underscores belong to the amount; a sign, like any other character,
    // begins the unit text.
    while (amount_end < part.size() &&
           (chars::is_ascii_digit(part[amount_end]) || part[amount_end] == '.' || part[amount_end] == '_'))
      ++amount_end;
    std::string_view amount_text = part.substr(0, amount_end);
    std::string_view unit_text = part.substr(amount_end);
    if (unit_text.empty()) throw ExpressionError(fmt::format("Invalid duration: {}.", quoted(text)), position);
    auto unit = values::duration_unit_from_suffix(unit_text);
    if (!unit) throw ExpressionError(fmt::format("Unknown duration unit {}.", quoted(unit_text)), position);

    std::string digits;
    for (char c : amount_text)
      if (c != '_') digits.push_back(c);
    // Gives .5 its leading zero, so that 0.5 is what gets parsed.
    if (!digits.empty() && digits.front() == '.') digits.insert(digits.begin(), '0');
    std::optional<values::Decimal> amount;
    // An amount without digits or with a second point, like 1.2.3, is never parsed and so fails
    // below.
    if (!digits.empty() && std::count(digits.begin(), digits.end(), '.') <= 1) amount = values::Decimal::parse(digits);
    if (!amount) throw ExpressionError(fmt::format("Invalid duration amount: {}.", quoted(amount_text)), position);

    bool calendar = *unit == values::DurationUnit::Month || *unit == values::DurationUnit::Year;
    // The factor is in months for the calendar units and in nanoseconds for the others.
    int64_t factor = 1;
    switch (*unit) {
      case values::DurationUnit::Nanosecond: factor = 1; break;
      case values::DurationUnit::Microsecond: factor = 1'000; break;
      case values::DurationUnit::Millisecond: factor = 1'000'000; break;
      case values::DurationUnit::Second: factor = 1'000'000'000; break;
      case values::DurationUnit::Minute: factor = 60'000'000'000; break;
      case values::DurationUnit::Hour: factor = 3'600'000'000'000; break;
      case values::DurationUnit::Day: factor = 86'400'000'000'000; break;
      case values::DurationUnit::Week: factor = 604'800'000'000'000; break;
      case values::DurationUnit::Month: factor = 1; break;
      case values::DurationUnit::Year: factor = 12; break;
    }
    // Multiplies before asking for a whole number, so fractions that come out even are allowed:
    // 0.5 years is 6 months and 1.5 hours is 5400000000000 nanoseconds, while 0.3 years would be
    // 3.6 months and is refused.
    auto product = amount->checked_mul(values::Decimal::from_i64(factor));
    if (!product) throw ExpressionError::overflow(position);
    if (!product->is_integer())
      throw ExpressionError::with_category(
          fmt::format("{} is not a whole number of {}.", part, calendar ? "months" : "nanoseconds"),
          values::ErrorCategory::Type, position);
    if (calendar) {
      // Two overflows are caught: a product that doesn't fit the integer type, and a sum that
      // doesn't. The same holds for the nanoseconds, in 128 bits.
      auto months = product->to_i64();
      if (!months || __builtin_add_overflow(total.months, *months, &total.months))
        throw ExpressionError::overflow(position);
    } else {
      auto nanos = product->to_i128();
      if (!nanos || __builtin_add_overflow(total.nanos, *nanos, &total.nanos))
        throw ExpressionError::overflow(position);
    }
    only_unit = unit;
  }
  // The unit is kept just for a duration written as a single part; with two or more it stays
  // unset, even if they share one unit.
  if (parts == 1) total.unit = only_unit;
  return total;
}

values::ContainerNumber parse_container_literal(std::string_view text, Position position) {
  // The views collected in characters point into upper, so it must stay alive and unchanged until
  // the end of the function.
  std::string upper = chars::to_upper(text);
  std::vector<std::string_view> characters;
  for (size_t i = 0; i < upper.size();) {
    size_t n = next_char(upper, i).length;
    characters.push_back(std::string_view(upper).substr(i, n));
    i += n;
  }
  // Counts characters, not bytes, and wants exactly 11. The last must be a single ASCII digit,
  // since '0' is subtracted from it below.
  if (characters.size() != 11 || characters[10].size() != 1 || !chars::is_ascii_digit(characters[10][0]))
    throw ExpressionError("Invalid container check digit.", position);
  // Joins the characters from `from` up to but not including `to`. ABCU1234567 is split into ABC,
  // U, 123456 and the digit 7.
  auto join = [&](size_t from, size_t to) {
    std::string out;
    for (size_t k = from; k < to; ++k) out += characters[k];
    return out;
  };
  try {
    return values::ContainerNumber::make(join(0, 3), characters[3], join(4, 10),
                                         static_cast<uint32_t>(characters[10][0] - '0'));
  } catch (const ExpressionError& e) {
    throw ExpressionError(e.message, position);
  }
}

}  // namespace zelk::syntax

namespace zelk::syntax {

// Writes text so that parse_string_literal reads the same text back. Each "$" is escaped, so a
// "${" in the text can't open an expression when the result is parsed as an interpolated string.
std::string text_literal(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for being
    // below 0x20; the unsigned copy prevents that.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '$': out += "\\$"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", byte);
        } else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
          // U+0080 to U+009F, the second range of control characters.
          out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
        } else {
          // Other bytes are copied one by one, which leaves longer UTF-8 sequences intact.
          out += c;
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace zelk::syntax
