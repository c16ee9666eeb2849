// File names as texts. A name the file system gives is bytes, which need not
// be UTF-8; a text is always UTF-8. A listed name is shown with every byte
// that is no part of a character as one character of a reserved private-use
// block (the byte plus 0xEF00: U+EF80 to U+EFFF), and the characters of that
// block a name really holds with their bytes so too; a text naming a file is
// turned back into the name's bytes by the reverse. So a name listed opens
// the file it was listed for, and a text without those characters is its
// own bytes.
#pragma once

#include <string>
#include <string_view>

namespace zelk::values {

// The text a file name is listed as: always UTF-8.
std::string shown_file_name(std::string_view bytes);

// The bytes of the file name a text names: the reverse of shown_file_name.
std::string file_name_bytes(std::string_view text);

// A NUL cuts a file name where the system reads it: a text holding one names
// no file at all.
constexpr bool holds_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace zelk::values
