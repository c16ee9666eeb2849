// The quoted debug form of a text.
#include "engine/values/debug_quote.h"

#include <fmt/format.h>

#include "engine/values/unicode.h"

namespace zelk::values {

// Decodes the text one code point at a time and builds the quoted form from escapes and re-encoded
// characters, not copied bytes; an empty text gives just the two quotes.
std::string debug_quoted(std::string_view text) {
  std::string out;
  // Room for the two quotes; escapes can still make it grow.
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto d = unicode::decode(text, i);
    i += d.length;
    switch (d.code_point) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (unicode::needs_debug_escape(d.code_point))
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(d.code_point));
        else
          unicode::append_utf8(out, d.code_point);
    }
  }
  out += '"';
  return out;
}

}  // namespace zelk::values
