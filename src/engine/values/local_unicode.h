// Small Unicode services for the payload parsers (white space, full
// upper-casing, the quoted debug form of a text). They stand in until the
// shared Unicode wrapper and the value model's text escaping are available.
#pragma once

#include <string>
#include <string_view>

namespace zelk::values::local_unicode {

// One code point decoded from UTF-8; an invalid byte reads as U+FFFD and
// advances by one byte, so the scan always makes progress.
struct Decoded {
  char32_t code_point;
  size_t length;
};
Decoded decode(std::string_view text, size_t at);

bool is_white_space(char32_t c);
// The text without Unicode white space at either end.
std::string_view trim_white_space(std::string_view text);
// Full Unicode upper-casing ("ß" becomes "SS").
std::string to_upper(std::string_view text);
// The text in double quotes with backslash escapes, as a text's debug form.
std::string debug_quoted(std::string_view text);

}  // namespace zelk::values::local_unicode
