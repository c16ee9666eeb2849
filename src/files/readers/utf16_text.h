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

// One text whose code units come in pieces (an xls string continued from
// record to record, each piece two bytes or one a unit): a surrogate pair
// split between two pieces is still one character. What `finish` leaves in
// `out` is what append_utf16le gives for all the units at once.
class Utf16Pieces {
 public:
  explicit Utf16Pieces(std::string& out) : out_(out) {}
  void add_utf16le(std::string_view bytes);
  void add_latin1(std::string_view bytes);
  // Ends the text: a high surrogate left waiting is alone, U+FFFD.
  void finish();

 private:
  std::string& out_;
  std::uint32_t waiting_ = 0;  // a high surrogate that ended the last piece, or 0
};

}  // namespace zelk::tabular
