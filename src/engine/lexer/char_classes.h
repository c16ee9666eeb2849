// The character classes the lexer and the literal decoders test, on top of
// the engine's Unicode services: UTF-8 decoding and the classes of decimal
// digits, white space, letters and numerals, with ASCII answered inline.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/values/unicode.h"

namespace zelk::syntax::chars {

struct Decoded {
  char32_t code_point = 0;
  uint8_t length = 0;  // bytes; 0 when the bytes at the offset are not valid UTF-8
};

// The code point that starts at byte `i` of `s` (which must be below s.size()).
inline Decoded decode(std::string_view s, size_t i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {b, 1};
  values::unicode::Decoded d = values::unicode::decode(s, i);
  if (!d.valid) return {};
  return {d.code_point, static_cast<uint8_t>(d.length)};
}

// The offset of the first byte that is not part of valid UTF-8, if any.
std::optional<size_t> first_invalid_utf8(std::string_view s);

inline void append_utf8(std::string& out, char32_t c) { values::unicode::append_utf8(out, c); }

// Unicode decimal digit (general category Nd).
inline bool is_decimal_digit(char32_t c) {
  return c < 0x80 ? (c >= '0' && c <= '9') : values::unicode::is_decimal_digit(c);
}
// The White_Space property (line feeds and carriage returns included).
inline bool is_white_space(char32_t c) {
  return c < 0x80 ? (c == ' ' || (c >= '\t' && c <= '\r')) : values::unicode::is_white_space(c);
}
// Alphabetic, or numeric (Nd, Nl, No).
inline bool is_alphanumeric(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  return values::unicode::is_alphanumeric(c);
}

// Byte length of a Unicode decimal digit at byte `i`, or 0 when none is there.
inline size_t digit_at(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  unsigned char b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return (b >= '0' && b <= '9') ? 1 : 0;
  Decoded d = decode(s, i);
  return d.length != 0 && values::unicode::is_decimal_digit(d.code_point) ? d.length : 0;
}

inline bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
inline bool is_ascii_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_ascii_letter(char c) { return is_ascii_upper(c) || is_ascii_lower(c); }
inline bool is_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Full Unicode lower-casing and upper-casing of a text.
inline std::string to_lower(std::string_view s) { return values::unicode::to_lower(s); }
inline std::string to_upper(std::string_view s) { return values::unicode::to_upper(s); }
// The text without Unicode white space at either end.
inline std::string_view trim_white_space(std::string_view s) { return values::unicode::trim_white_space(s); }

}  // namespace zelk::syntax::chars
