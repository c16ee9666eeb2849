// The debug form of a character for messages: like a text's, in single
// quotes, with the single quote escaped instead of the double quote.
#include "engine/lexer/quote.h"

#include <fmt/format.h>

#include "engine/values/unicode.h"

namespace zelk::syntax {

std::string quoted_char(char32_t c) {
  std::string out = "'";
  switch (c) {
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '\n': out += "\\n"; break;
    case '\0': out += "\\0"; break;
    case '\\': out += "\\\\"; break;
    case '\'': out += "\\'"; break;
    default:
      if (values::unicode::needs_debug_escape(c))
        out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
      else
        values::unicode::append_utf8(out, c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace zelk::syntax
