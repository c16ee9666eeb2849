// Debug forms of texts and characters for messages.
#include "engine/lexer/quote.h"

#include <fmt/format.h>

#include "engine/lexer/char_classes.h"

namespace zelk::syntax {
namespace {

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
  } else if (values::unicode::needs_debug_escape(c)) {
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
  for (size_t i = 0; i < text.size();) {
    values::unicode::Decoded d = values::unicode::decode(text, i);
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
