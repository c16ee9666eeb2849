// Debug forms used inside messages: a text in double quotes and a character
// in single quotes, with backslash escapes for quotes, backslashes, control
// characters and other characters that would not show.
#pragma once

#include <string>
#include <string_view>

#include "engine/values/value.h"

namespace zelk::syntax {

// "a\"b" for the text a"b: the value model's quoted form of a text.
inline std::string quoted(std::string_view text) { return values::debug_quoted(text); }
// '#' for #, '\'' for a single quote.
std::string quoted_char(char32_t c);

}  // namespace zelk::syntax
