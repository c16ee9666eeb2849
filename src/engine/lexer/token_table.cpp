// The token table's rows, each a hand-written anchored matcher. The matchers
// accept exactly the texts of the table's patterns with leftmost-first choice:
// digits (\d) and blanks (\s) are the Unicode classes; amounts are digit
// groups with single "_" between groups.
#include "engine/lexer/token_table.h"

#include <vector>

#include "engine/lexer/char_classes.h"

namespace zelk::syntax {
namespace {

using chars::digit_at;

bool at_char(std::string_view s, size_t i, char c) { return i < s.size() && s[i] == c; }

// substr throws when its start lies past the end, hence the first test; a tail shorter than t
// compares unequal.
bool at_text(std::string_view s, size_t i, std::string_view t) {
  return i <= s.size() && s.substr(i, t.size()) == t;
}

// \d+(?:_\d+)*
size_t digit_group(std::string_view s, size_t i) {
  size_t n = digit_at(s, i);
  if (n == 0) return kNoMatch;
  i += n;
  for (;;) {
    while ((n = digit_at(s, i)) != 0) i += n;
    // A "_" is taken only together with a digit after it: "1_000_" ends after "1_000", and "1__0"
    // ends after the first "1".
    if (at_char(s, i, '_') && (n = digit_at(s, i + 1)) != 0) {
      i += 1 + n;
      continue;
    }
    return i;
  }
}

// \d{count}
size_t exact_digits(std::string_view s, size_t i, int count) {
  // count is in digits, not bytes: a Unicode digit can take several bytes, so callers go on from
  // the returned offset and not from i + count.
  for (int k = 0; k < count; ++k) {
    size_t n = digit_at(s, i);
    if (n == 0) return kNoMatch;
    i += n;
  }
  return i;
}

// \d+ (no separators), or kNoMatch.
size_t plain_digits(std::string_view s, size_t i) {
  size_t n = digit_at(s, i);
  if (n == 0) return kNoMatch;
  i += n;
  while ((n = digit_at(s, i)) != 0) i += n;
  return i;
}

// An ASCII digit in [lo, hi].
bool digit_in(std::string_view s, size_t i, char lo, char hi) { return i < s.size() && s[i] >= lo && s[i] <= hi; }

// The duration amount: (?:D(?:\.D)?|\.D) with D the digit group; no trailing ".".
size_t duration_amount(std::string_view s, size_t i) {
  size_t d = digit_group(s, i);
  if (d != kNoMatch) {
    if (at_char(s, d, '.')) {
      size_t f = digit_group(s, d + 1);
      if (f != kNoMatch) return f;
    }
    // Without digits after it the dot is left alone: "1.5" ends at 3, "1." at 1.
    return d;
  }
  if (at_char(s, i, '.')) return digit_group(s, i + 1);
  return kNoMatch;
}

// The amount of currency, tonnage, percent and imaginary literals:
// (?:D(?:\.(?:D)?)?|\.D), which may end with ".".
size_t quantity_amount(std::string_view s, size_t i) {
  size_t d = digit_group(s, i);
  if (d != kNoMatch) {
    if (at_char(s, d, '.')) {
      size_t f = digit_group(s, d + 1);
      // The dot belongs to the amount even with no digits after it, and what follows is not looked
      // at: "5." ends at 2, and so does the amount in "5..9".
      return f != kNoMatch ? f : d + 1;
    }
    return d;
  }
  if (at_char(s, i, '.')) return digit_group(s, i + 1);
  return kNoMatch;
}

// (?:min|mo|ms|ns|us|µs|[dhwsy]), alternatives in this order.
size_t duration_unit(std::string_view s, size_t i) {
  static constexpr std::string_view kLong[] = {"min", "mo", "ms", "ns", "us", "\xC2\xB5s"};
  for (std::string_view unit : kLong)
    if (at_text(s, i, unit)) return i + unit.size();
  if (i < s.size()) {
    switch (s[i]) {
      case 'd': case 'h': case 'w': case 's': case 'y': return i + 1;
      default: break;
    }
  }
  return kNoMatch;
}

size_t blanks(std::string_view s, size_t i) {
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// \.\d{1,9}, optional: the end after it, or `i` when it is not there.
size_t fraction_of_second(std::string_view s, size_t i) {
  if (!at_char(s, i, '.')) return i;
  size_t k = i + 1;
  int count = 0;
  size_t n;
  while (count < 9 && (n = digit_at(s, k)) != 0) k += n, ++count;
  // Returning i gives the dot back when no digit follows it, so "12:30:05." ends before the last
  // dot. After nine digits the count stops the loop and a tenth stays unread.
  return count == 0 ? i : k;
}

size_t match_whitespace(std::string_view s, size_t i) {
  size_t k = i;
  while (k < s.size()) {
    chars::Decoded d = chars::decode(s, k);
    if (d.length == 0 || !chars::is_white_space(d.code_point)) break;
    k += d.length;
  }
  return k == i ? kNoMatch : k;
}

// \d{4}-(?:0[1-9]|1[0-2])-(?:0[1-9]|[12]\d|3[01]) (?:[01]\d|2[0-3]):[0-5]\d(?::[0-5]\d(?:\.\d{1,9})?)?
size_t match_date_time(std::string_view s, size_t i) {
  // Month, day, hour and minute are held to their ranges digit by digit, but the day is not
  // compared with the month: "2024-02-31 10:00" matches.
  size_t k = exact_digits(s, i, 4);
  if (k == kNoMatch || !at_char(s, k, '-')) return kNoMatch;
  ++k;
  if (at_char(s, k, '0') && digit_in(s, k + 1, '1', '9')) k += 2;
  else if (at_char(s, k, '1') && digit_in(s, k + 1, '0', '2')) k += 2;
  else return kNoMatch;
  if (!at_char(s, k, '-')) return kNoMatch;
  ++k;
  if (at_char(s, k, '0') && digit_in(s, k + 1, '1', '9')) {
    k += 2;
  } else if (digit_in(s, k, '1', '2') && digit_at(s, k + 1) != 0) {
    k += 1 + digit_at(s, k + 1);
  } else if (at_char(s, k, '3') && digit_in(s, k + 1, '0', '1')) {
    k += 2;
  } else {
    return kNoMatch;
  }
  if (!at_char(s, k, ' ')) return kNoMatch;
  ++k;
  if (digit_in(s, k, '0', '1') && digit_at(s, k + 1) != 0) k += 1 + digit_at(s, k + 1);
  else if (at_char(s, k, '2') && digit_in(s, k + 1, '0', '3')) k += 2;
  else return kNoMatch;
  if (!at_char(s, k, ':') || !digit_in(s, k + 1, '0', '5') || digit_at(s, k + 2) == 0) return kNoMatch;
  k += 2 + digit_at(s, k + 2);
  // Seconds are optional as a whole: in "2024-01-05 10:30:75" the 7 is out of range, so the match
  // ends at 16, after the minutes.
  if (at_char(s, k, ':') && digit_in(s, k + 1, '0', '5') && digit_at(s, k + 2) != 0)
    k = fraction_of_second(s, k + 2 + digit_at(s, k + 2));
  return k;
}

// \d{4}-\d{2}-\d{2}
size_t match_date(std::string_view s, size_t i) {
  size_t k = exact_digits(s, i, 4);
  if (k == kNoMatch || !at_char(s, k, '-')) return kNoMatch;
  // Any two digits pass as month and day here, so "2024-99-99" matches; the narrower ranges of
  // match_date_time do not apply.
  k = exact_digits(s, k + 1, 2);
  if (k == kNoMatch || !at_char(s, k, '-')) return kNoMatch;
  return exact_digits(s, k + 1, 2);
}

// \d{2}:\d{2}(?::\d{2}(?:\.\d{1,9})?)?
size_t match_time(std::string_view s, size_t i) {
  size_t k = exact_digits(s, i, 2);
  if (k == kNoMatch || !at_char(s, k, ':')) return kNoMatch;
  k = exact_digits(s, k + 1, 2);
  if (k == kNoMatch) return kNoMatch;
  if (at_char(s, k, ':')) {
    size_t sec = exact_digits(s, k + 1, 2);
    // When the seconds are incomplete k keeps its place after the minutes: "12:30:5" matches as
    // "12:30".
    if (sec != kNoMatch) k = fraction_of_second(s, sec);
  }
  return k;
}

// amount unit (?:[ \t]+ amount unit)*
size_t match_duration(std::string_view s, size_t i) {
  size_t a = duration_amount(s, i);
  if (a == kNoMatch) return kNoMatch;
  size_t end = duration_unit(s, a);
  if (end == kNoMatch) return kNoMatch;
  for (;;) {
    // end moves only once a blank, an amount and a unit have been read. "1h 30min" is one match,
    // "1h 30 x" ends after "1h" with the blank unread, and "1h30min" also ends there for want of a
    // blank.
    size_t k = blanks(s, end);
    if (k == end) return end;
    a = duration_amount(s, k);
    if (a == kNoMatch) return end;
    size_t u = duration_unit(s, a);
    if (u == kNoMatch) return end;
    end = u;
  }
}

// \$ amount
size_t match_dollar(std::string_view s, size_t i) {
  if (!at_char(s, i, '$')) return kNoMatch;
  return quantity_amount(s, i + 1);
}

// amount [ \t]+ [A-Z]{3} (?![A-Za-z0-9_])
size_t match_amount_and_code(std::string_view s, size_t i) {
  size_t a = quantity_amount(s, i);
  if (a == kNoMatch) return kNoMatch;
  size_t k = blanks(s, a);
  if (k == a) return kNoMatch;
  for (int n = 0; n < 3; ++n, ++k)
    if (k >= s.size() || !chars::is_ascii_upper(s[k])) return kNoMatch;
  // The code must end here, or the whole match fails: "100 USD" matches, while "100 USDT" and "100
  // USD_" do not match at all.
  if (k < s.size() && (chars::is_ascii_letter(s[k]) || chars::is_ascii_digit(s[k]) || s[k] == '_')) return kNoMatch;
  return k;
}

// The suffix is a template argument so that each instance has the plain (text, offset) signature
// the rows in kSpecs hold.
template <char Suffix>
size_t match_amount_with(std::string_view s, size_t i) {
  size_t a = quantity_amount(s, i);
  if (a == kNoMatch || !at_char(s, a, Suffix)) return kNoMatch;
  return a + 1;
}

size_t match_infinity(std::string_view s, size_t i) {
  return at_text(s, i, "\xE2\x88\x9E") ? i + 3 : kNoMatch;
}

// "(?:[^"\\]|\\.)*" -- a backslash escapes any character but a line feed.
size_t match_string(std::string_view s, size_t i) {
  if (!at_char(s, i, '"')) return kNoMatch;
  size_t k = i + 1;
  while (k < s.size()) {
    char c = s[k];
    if (c == '"') return k + 1;
    if (c == '\\') {
      // A plain line feed may stand in the text; one right after a backslash, or a backslash at
      // the very end, makes the whole match fail.
      if (k + 1 >= s.size() || s[k + 1] == '\n') return kNoMatch;
      k += 2;  // the escaped character's further bytes are neither '"' nor '\'
    } else {
      ++k;
    }
  }
  return kNoMatch;
}

// '(?:[^'\\]|\\u\{[0-9A-Fa-f]{1,6}\}|\\.)'
size_t match_char(std::string_view s, size_t i) {
  if (!at_char(s, i, '\'') || i + 1 >= s.size()) return kNoMatch;
  size_t k = i + 1;
  if (s[k] != '\'' && s[k] != '\\') {
    chars::Decoded d = chars::decode(s, k);
    if (d.length == 0) return kNoMatch;
    k += d.length;
    return at_char(s, k, '\'') ? k + 1 : kNoMatch;
  }
  // Here the character is a quote or a backslash; a quote means the empty literal '', which is no
  // match.
  if (s[k] != '\\') return kNoMatch;
  if (at_char(s, k + 1, 'u') && at_char(s, k + 2, '{')) {
    size_t h = k + 3;
    while (h < s.size() && h - (k + 3) < 6 && chars::is_hex_digit(s[h])) ++h;
    if (h > k + 3 && at_char(s, h, '}') && at_char(s, h + 1, '\'')) return h + 2;
  }
  if (k + 1 >= s.size() || s[k + 1] == '\n') return kNoMatch;
  chars::Decoded d = chars::decode(s, k + 1);
  if (d.length == 0) return kNoMatch;
  k += 1 + d.length;
  return at_char(s, k, '\'') ? k + 1 : kNoMatch;
}

template <bool (*IsDigit)(char)>
size_t radix_digits(std::string_view s, size_t i) {
  // The run must open with a digit, and a "_" needs one on both sides: "0x_F" is no match and
  // "0xF_" ends after the F.
  if (i >= s.size() || !IsDigit(s[i])) return kNoMatch;
  for (;;) {
    while (i < s.size() && IsDigit(s[i])) ++i;
    if (i + 1 < s.size() && s[i] == '_' && IsDigit(s[i + 1])) {
      ++i;
      continue;
    }
    return i;
  }
}

bool is_binary_digit(char c) { return c == '0' || c == '1'; }
bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return chars::is_hex_digit(c); }

// 0(?:[xX]H+(?:_H+)*|[bB][01]+(?:_[01]+)*|[oO][0-7]+(?:_[0-7]+)*)
size_t match_radix_integer(std::string_view s, size_t i) {
  if (!at_char(s, i, '0') || i + 1 >= s.size()) return kNoMatch;
  switch (s[i + 1]) {
    case 'x': case 'X': return radix_digits<is_hex>(s, i + 2);
    case 'b': case 'B': return radix_digits<is_binary_digit>(s, i + 2);
    case 'o': case 'O': return radix_digits<is_octal_digit>(s, i + 2);
    default: return kNoMatch;
  }
}

// (?:D\.D|\.D|D\.|D)(?:[eE][+-]?\d+)?
size_t match_number(std::string_view s, size_t i) {
  size_t end = quantity_amount(s, i);  // the four alternatives, in effect
  if (end == kNoMatch) return kNoMatch;
  if (at_char(s, end, 'e') || at_char(s, end, 'E')) {
    size_t k = end + 1;
    if (at_char(s, k, '+') || at_char(s, k, '-')) ++k;
    size_t e = plain_digits(s, k);
    // The exponent counts only when complete: "2e5" ends at 3, while "2e" and "2e+" end at 1,
    // before the e. plain_digits takes no "_", so "1e1_0" ends at 3.
    if (e != kNoMatch) end = e;
  }
  return end;
}

template <char Lead, char Quote = '"'>
size_t match_byte_string(std::string_view s, size_t i) {
  if (!at_char(s, i, Lead) || !at_char(s, i + 1, Quote)) return kNoMatch;
  for (size_t k = i + 2; k < s.size(); ++k) {
    if (s[k] == '"') return k + 1;
    if (s[k] == '\n') return kNoMatch;
  }
  return kNoMatch;
}

// [A-Za-z]{3}[UuJjZz]\d{7}
size_t match_container_code(std::string_view s, size_t i) {
  // Covers the four direct reads below; exact_digits tests its own bounds. Nothing looks past the
  // seventh digit, so "ABCU12345678" matches its first 11 bytes.
  if (i + 4 > s.size()) return kNoMatch;
  for (size_t k = i; k < i + 3; ++k)
    if (!chars::is_ascii_letter(s[k])) return kNoMatch;
  switch (s[i + 3]) {
    case 'U': case 'u': case 'J': case 'j': case 'Z': case 'z': break;
    default: return kNoMatch;
  }
  return exact_digits(s, i + 4, 7);
}

// [A-Za-z_][A-Za-z0-9_]*
size_t match_word(std::string_view s, size_t i) {
  if (i >= s.size() || !(chars::is_ascii_letter(s[i]) || s[i] == '_')) return kNoMatch;
  size_t k = i + 1;
  while (k < s.size() && (chars::is_ascii_letter(s[k]) || chars::is_ascii_digit(s[k]) || s[k] == '_')) ++k;
  return k;
}

// Fixed texts. ==? takes "==" whole.
template <char A, char B = 0, char C = 0>
size_t match_fixed(std::string_view s, size_t i) {
  // A zero argument means that the text is shorter. Longer texts do not win by themselves:
  // match_fixed<'<'> also matches at "<=", so the longer row has to stand first in kSpecs.
  if (!at_char(s, i, A)) return kNoMatch;
  if constexpr (B != 0) {
    if (!at_char(s, i + 1, B)) return kNoMatch;
    if constexpr (C != 0) {
      if (!at_char(s, i + 2, C)) return kNoMatch;
      return i + 3;
    }
    return i + 2;
  }
  return i + 1;
}

// Both spellings give the one kind Equal. At "=>" this takes the "=", which is why the FatArrow
// row stands before it.
size_t match_equal(std::string_view s, size_t i) {
  if (!at_char(s, i, '=')) return kNoMatch;
  return at_char(s, i + 1, '=') ? i + 2 : i + 1;
}

using K = TokenKind;
using R = RowCheck;

// Classes of first bytes, for the dispatch table.
enum StartClass : uint8_t {
  kDigit = 1,  // an ASCII digit, or a byte of 0x80 and above (a Unicode digit may start there)
  kDot = 2,
  kBlank = 4,  // ASCII white space, or 0x80 and above
  kLetter = 8,
};

// classes and leads together must cover each first byte the matcher can accept. A byte too many
// costs a failed try; a missing one keeps the row out of that byte's list, and its matcher is then
// not offered there.
struct RowSpec {
  TokenRow row;
  uint8_t classes;
  std::string_view leads;  // further first bytes
};

// The order decides between rows that match at one place, and the lists by first byte keep it.
// Date and Time stand before Number, which would take the "2024" of a date; ByteString and
// ContainerCode stand before Word, which would take the "b" of b"x".
constexpr RowSpec kSpecs[kTokenRowCount] = {
    {{K::Whitespace, R::None, match_whitespace}, kBlank, ""},
    {{K::DateTime, R::None, match_date_time}, kDigit, ""},
    {{K::Date, R::None, match_date}, kDigit, ""},
    {{K::Time, R::None, match_time}, kDigit, ""},
    {{K::Duration, R::None, match_duration}, kDigit | kDot, ""},
    {{K::Currency, R::Currency, match_dollar}, 0, "$"},
    {{K::Currency, R::Currency, match_amount_and_code}, kDigit | kDot, ""},
    {{K::Tonnage, R::None, match_amount_with<'t'>}, kDigit | kDot, ""},
    {{K::Percent, R::None, match_amount_with<'%'>}, kDigit | kDot, ""},
    {{K::Imaginary, R::None, match_amount_with<'i'>}, kDigit | kDot, ""},
    {{K::Infinity, R::None, match_infinity}, 0, "\xE2"},
    {{K::String, R::None, match_string}, 0, "\""},
    {{K::Char, R::None, match_char}, 0, "'"},
    {{K::RadixInteger, R::None, match_radix_integer}, 0, "0"},
    {{K::Number, R::Number, match_number}, kDigit | kDot, ""},
    {{K::PipeForward, R::None, match_fixed<'|', '>'>}, 0, "|"},
    {{K::Pipe, R::None, match_fixed<'|'>}, 0, "|"},
    {{K::RangeInclusive, R::None, match_fixed<'.', '.', '='>}, 0, "."},
    {{K::Range, R::None, match_fixed<'.', '.'>}, 0, "."},
    {{K::At, R::None, match_fixed<'@'>}, 0, "@"},
    {{K::NotEqual, R::None, match_fixed<'!', '='>}, 0, "!"},
    {{K::Bang, R::None, match_fixed<'!'>}, 0, "!"},
    {{K::Caret, R::None, match_fixed<'^'>}, 0, "^"},
    {{K::DoubleColon, R::None, match_fixed<':', ':'>}, 0, ":"},
    {{K::Colon, R::None, match_fixed<':'>}, 0, ":"},
    {{K::DoubleSlash, R::None, match_fixed<'/', '/'>}, 0, "/"},
    {{K::FatArrow, R::None, match_fixed<'=', '>'>}, 0, "="},
    {{K::LessEqual, R::None, match_fixed<'<', '='>}, 0, "<"},
    {{K::GreaterEqual, R::None, match_fixed<'>', '='>}, 0, ">"},
    {{K::NotEqual, R::None, match_fixed<'<', '>'>}, 0, "<"},
    {{K::Less, R::None, match_fixed<'<'>}, 0, "<"},
    {{K::Greater, R::None, match_fixed<'>'>}, 0, ">"},
    {{K::Equal, R::None, match_equal}, 0, "="},
    {{K::Plus, R::None, match_fixed<'+'>}, 0, "+"},
    {{K::Arrow, R::None, match_fixed<'-', '>'>}, 0, "-"},
    {{K::Minus, R::None, match_fixed<'-'>}, 0, "-"},
    {{K::Star, R::None, match_fixed<'*'>}, 0, "*"},
    {{K::Slash, R::None, match_fixed<'/'>}, 0, "/"},
    {{K::PercentSign, R::None, match_fixed<'%'>}, 0, "%"},
    {{K::LeftParen, R::None, match_fixed<'('>}, 0, "("},
    {{K::RightParen, R::None, match_fixed<')'>}, 0, ")"},
    {{K::LeftBracket, R::None, match_fixed<'['>}, 0, "["},
    {{K::RightBracket, R::None, match_fixed<']'>}, 0, "]"},
    {{K::LeftBrace, R::None, match_fixed<'{'>}, 0, "{"},
    {{K::RightBrace, R::None, match_fixed<'}'>}, 0, "}"},
    {{K::Comma, R::None, match_fixed<','>}, 0, ","},
    {{K::Semicolon, R::None, match_fixed<';'>}, 0, ";"},
    {{K::Question, R::None, match_fixed<'?'>}, 0, "?"},
    {{K::ByteString, R::None, match_byte_string<'b'>}, 0, "b"},
    {{K::HexByteString, R::None, match_byte_string<'x'>}, 0, "x"},
    {{K::ContainerCode, R::ContainerCode, match_container_code}, kLetter, ""},
    {{K::Word, R::None, match_word}, kLetter, "_"},
};

// by_first_byte points into rows of the same object, so a copied Table would still point into the
// one it was copied from.
struct Table {
  std::array<TokenRow, kTokenRowCount> rows;
  std::array<std::vector<const TokenRow*>, 256> by_first_byte;

  Table() {
    for (size_t r = 0; r < kTokenRowCount; ++r) rows[r] = kSpecs[r].row;
    for (int b = 0; b < 256; ++b) {
      char c = static_cast<char>(b);
      bool high = b >= 0x80;
      for (size_t r = 0; r < kTokenRowCount; ++r) {
        const RowSpec& spec = kSpecs[r];
        bool may = spec.leads.find(c) != std::string_view::npos;
        // Every high byte admits the row, since the byte alone does not tell which character it
        // starts; the matcher decodes and decides.
        if ((spec.classes & kDigit) && (chars::is_ascii_digit(c) || high)) may = true;
        if ((spec.classes & kDot) && c == '.') may = true;
        if ((spec.classes & kBlank) && (c == ' ' || (c >= '\t' && c <= '\r') || high)) may = true;
        if ((spec.classes & kLetter) && chars::is_ascii_letter(c)) may = true;
        // One flag gathers the tests, so a row enters a list once, in table order. The list for
        // "." is Duration, Currency, Tonnage, Percent, Imaginary, Number, RangeInclusive, Range.
        if (may) by_first_byte[b].push_back(&rows[r]);
      }
    }
  }
};

// Built at the first call, and by one thread only, as the language guarantees for a local static;
// it is const afterwards and lasts until the program exits, so the spans handed out below stay
// valid.
const Table& table() {
  static const Table instance;
  return instance;
}

}  // namespace

std::span<const TokenRow> token_rows() { return table().rows; }

std::span<const TokenRow* const> token_rows_starting_with(unsigned char first_byte) {
  return table().by_first_byte[first_byte];
}

// The caller must already know that a comment may start here: "//" is also the DoubleSlash
// operator, and this does not tell them apart; walk_lexemes asks comment_may_start first. The line
// break is left out of the match, both bytes of it for "\r\n".
size_t match_comment_body(std::string_view s, size_t i) {
  size_t k = blanks(s, i);
  if (!at_text(s, k, "//")) return kNoMatch;
  k += 2;
  while (k < s.size() && s[k] != '\r' && s[k] != '\n') ++k;
  return k;
}

}  // namespace zelk::syntax
