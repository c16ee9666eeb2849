// UTF-16 little-endian text, as xls and xlsb store it, appended as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::tabular {

// Appends the code units in `bytes` (two bytes each, little-endian). A lone
// surrogate becomes U+FFFD, so the result is always valid UTF-8.
void append_utf16le(std::string& out, std::string_view bytes);

// Appends one byte a character: the "compressed" form whose high bytes are zero.
void append_latin1(std::string& out, std::string_view bytes);

}  // namespace zelk::tabular
