// The place of a position in a script, from one walk of the lexemes before it.
#include "engine/lexer/places.h"

#include <algorithm>

namespace zelk::syntax {

namespace {

// Whether `position`, inside the text whose opening quote is at `quote`, is
// in the code of a "${…}": read as a text that interpolates reads its
// contents. Outside a "${…}" a backslash takes the character after it along
// and "${" opens one; inside, the characters count as written, each "{"
// nesting and each "}" closing a level. (The text's end is the tokenizer's,
// found before: a quote ends it even inside a "${…}".)
bool in_interpolation(std::string_view source, size_t quote, size_t position) {
  size_t depth = 0;
  size_t k = quote + 1;
  while (k < position) {
    const char c = source[k];
    if (depth == 0) {
      if (c == '\\') {
        k += 2;
        continue;
      }
      if (c == '$' && k + 1 < position && source[k + 1] == '{') {
        depth = 1;
        k += 2;
        continue;
      }
    } else if (c == '{') {
      ++depth;
    } else if (c == '}') {
      --depth;
    }
    ++k;
  }
  return depth > 0;
}

Place place_of(TokenKind kind) {
  switch (kind) {
    case TokenKind::String: return Place::Text;
    case TokenKind::Char: return Place::Char;
    case TokenKind::ByteString:
    case TokenKind::HexByteString: return Place::Bytes;
    case TokenKind::Comment: return Place::Comment;
    default: return Place::Code;
  }
}

}  // namespace

PlaceAt place_at(std::string_view source, size_t position) {
  position = std::min(position, source.size());
  PlaceAt at;
  at.start = position;
  walk_lexemes(source, [&](const Lexeme& lexeme) {
    if (lexeme.start >= position) return false;
    const bool runs_on = lexeme.unclosed || lexeme.kind == TokenKind::Comment;
    if (runs_on ? position <= lexeme.end : position < lexeme.end) {
      at.start = lexeme.start;
      at.place = place_of(lexeme.kind);
      if (at.place == Place::Text && in_interpolation(source, lexeme.start, position)) at.place = Place::Interpolation;
      return false;
    }
    if (lexeme.kind != TokenKind::Comment) {
      at.before[1] = at.before[0];
      at.before[0] = source.substr(lexeme.start, lexeme.end - lexeme.start);
    }
    return true;
  });
  return at;
}

std::string_view place_name(Place place) {
  switch (place) {
    case Place::Code: return "code";
    case Place::Text: return "text";
    case Place::Interpolation: return "interpolation";
    case Place::Char: return "char";
    case Place::Bytes: return "bytes";
    case Place::Comment: return "comment";
  }
  return "code";
}

}  // namespace zelk::syntax
