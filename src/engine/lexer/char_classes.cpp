// UTF-8 validation for the tokenizer.
#include "engine/lexer/char_classes.h"

namespace zelk::syntax::chars {

std::optional<size_t> first_invalid_utf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    if (static_cast<unsigned char>(s[i]) < 0x80) {
      ++i;
      continue;
    }
    values::unicode::Decoded d = values::unicode::decode(s, i);
    // The offset is where the bad sequence starts, not the byte inside it that broke it, since i
    // moves by whole characters.
    if (!d.valid) return i;
    i += d.length;
  }
  return std::nullopt;
}

}  // namespace zelk::syntax::chars
