// Unicode services for the whole engine: UTF-8 decoding and encoding,
// character counts, character properties and case mapping. The only module
// that calls ICU; ASCII takes fast paths that never reach it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zelk::values::unicode {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;
inline constexpr char32_t kMaxCodePoint = 0x10FFFF;

// A Unicode scalar value: at most U+10FFFF and not a surrogate.
constexpr bool is_scalar_value(char32_t c) { return c <= kMaxCodePoint && (c < 0xD800 || c > 0xDFFF); }

// One code point decoded from UTF-8. An ill-formed sequence reads as
// U+FFFD, not valid, and advances past its longest well-formed prefix (at
// least one byte), so a scan always makes progress.
struct Decoded {
  char32_t code_point;
  size_t length;
  bool valid;
};
// `at` must be below text.size().
Decoded decode(std::string_view text, size_t at);
bool is_valid_utf8(std::string_view text);

// Appends the UTF-8 form of `c`; a value that is no scalar value appends U+FFFD.
void append_utf8(std::string& out, char32_t c);
std::string encode(char32_t c);

// The number of characters (code points; each ill-formed sequence counts as one).
size_t count_chars(std::string_view text);
// The byte offset of character `index`; text.size() when the text has no
// more than `index` characters.
size_t byte_offset(std::string_view text, size_t index);

// Properties.
bool is_alphabetic(char32_t c);     // the Alphabetic property
bool is_numeric(char32_t c);        // general category Nd, Nl or No
bool is_decimal_digit(char32_t c);  // general category Nd
bool is_alphanumeric(char32_t c);   // alphabetic or numeric
bool is_white_space(char32_t c);    // the White_Space property
// Characters that the debug text of a text writes as \u{...}: controls,
// formats, line and paragraph separators, space separators other than the
// space itself, surrogates, private use and unassigned code points, and
// characters that extend a grapheme (combining marks).
bool needs_debug_escape(char32_t c);

// A–Z lowered, every other byte kept: for names, codes and keywords whose
// case is compared over ASCII letters only.
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

// The text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// Full, language-independent case mapping of a whole text: upper-casing may
// lengthen it ("ß" becomes "SS"); lower-casing turns a final capital sigma
// into "ς". Ill-formed bytes are kept as they are.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);
// The same, appended to `out`.
void append_lower(std::string& out, std::string_view text);
void append_upper(std::string& out, std::string_view text);
// Full mapping of one character, without context ("ß" appends "SS").
void append_lower(std::string& out, char32_t c);
void append_upper(std::string& out, char32_t c);
// Simple one-to-one mappings ("ß" stays "ß" in upper case).
char32_t simple_lower(char32_t c);
char32_t simple_upper(char32_t c);

}  // namespace zelk::values::unicode
