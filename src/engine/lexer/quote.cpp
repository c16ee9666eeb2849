// Debug forms of texts and characters for messages.
#include "engine/lexer/quote.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "engine/lexer/char_classes.h"

namespace zelk::syntax {
namespace {

// Characters that would not show, or would merge with their neighbour, are
// written as \u{hex}.
bool needs_unicode_escape(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return false;
  UChar32 u = static_cast<UChar32>(c);
  switch (u_charType(u)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return true;
    case U_SPACE_SEPARATOR:
      return c != ' ';
    default:
      return u_hasBinaryProperty(u, UCHAR_GRAPHEME_EXTEND);
  }
}

void append_escaped(std::string& out, char32_t c, char quote) {
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\0': out += "\\0"; return;
    case '\\': out += "\\\\"; return;
    default: break;
  }
  if (c == static_cast<char32_t>(quote)) {
    out.push_back('\\');
    out.push_back(quote);
  } else if (needs_unicode_escape(c)) {
    out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(c));
  } else {
    chars::append_utf8(out, c);
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    chars::Decoded d = chars::decode(text, i);
    if (d.length == 0) {  // not UTF-8: show the replacement character
      append_escaped(out, 0xFFFD, '"');
      ++i;
      continue;
    }
    append_escaped(out, d.code_point, '"');
    i += d.length;
  }
  out.push_back('"');
  return out;
}

std::string quoted_char(char32_t c) {
  std::string out = "'";
  append_escaped(out, c, '\'');
  out.push_back('\'');
  return out;
}

}  // namespace zelk::syntax
