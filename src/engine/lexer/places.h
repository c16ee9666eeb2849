// Where a position of a script lies, read as the tokenizer reads the whole
// text: in code, in a text literal or the code of a "${…}" inside one, in a
// character literal, a byte string or a line comment. Tools that put text
// into a script (completion) decide by it, on every keystroke, so the walk
// is one linear pass that allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/lexer/char_classes.h"
#include "engine/lexer/token.h"
#include "engine/lexer/tokenizer.h"

namespace zelk::syntax {

// One lexeme of a walk. The walk makes the tokenizer's tokens, and steps over
// the tokenizer's failures so that a half-typed script still reads as it will
// once finished: a text that no quote closes runs to the end of the source, a
// backslash escapes a line feed as it escapes any other character, a
// character no row reads is a lexeme of its own, and a "_" after a number
// starts the next token.
struct Lexeme {
  size_t start = 0;
  size_t end = 0;
  TokenKind kind = TokenKind::End;  // Comment from its "//"; End for an unreadable character
  bool unclosed = false;            // a text that runs to the end of the source
};

struct TextEnd {
  size_t end;
  bool closed;
};

// The end of the text literal whose opening quote is at `quote`: after the
// first double quote no backslash escapes, or the source's end.
inline TextEnd text_literal_end(std::string_view source, size_t quote) {
  size_t k = quote + 1;
  while (k < source.size()) {
    const char c = source[k];
    if (c == '"') return {k + 1, true};
    // The escaped character's further bytes are neither a quote nor a backslash.
    k += c == '\\' ? 2 : 1;
  }
  return {source.size(), false};
}

// Calls `visit` with every lexeme of `source` in order, white space left
// out, until it returns false.
template <class Visit>
void walk_lexemes(std::string_view source, Visit&& visit) {
  size_t offset = 0;
  while (offset < source.size()) {
    const char first = source[offset];
    if ((first == ' ' || first == '\t' || first == '/') && comment_may_start(source, offset)) {
      const size_t end = match_comment_body(source, offset);
      if (end != kNoMatch) {
        if (!visit(Lexeme{source.find("//", offset), end, TokenKind::Comment, false})) return;
        offset = end;
        continue;
      }
    }
    if (first == '"') {
      const TextEnd text = text_literal_end(source, offset);
      if (!visit(Lexeme{offset, text.end, TokenKind::String, !text.closed})) return;
      offset = text.end;
      continue;
    }
    TableMatch match = match_table(source, offset);
    if (match.row == nullptr) {
      const chars::Decoded d = chars::decode(source, offset);
      match.end = offset + (d.length != 0 ? d.length : 1);
      if (!visit(Lexeme{offset, match.end, TokenKind::End, false})) return;
    } else if (match.row->kind != TokenKind::Whitespace) {
      if (!visit(Lexeme{offset, match.end, match.row->kind, false})) return;
    }
    offset = match.end;
  }
}

enum class Place : uint8_t {
  Code,
  Text,           // between a text's quotes, outside its "${…}"
  Interpolation,  // the code of a "${…}" inside a text
  Char,
  Bytes,          // a byte string (b"…" or x"…"), which has no escapes
  Comment,
};

struct PlaceAt {
  Place place = Place::Code;
  // Where the lexeme holding the position starts (a text's opening quote, a
  // comment's "//"); the position itself between lexemes.
  size_t start = 0;
  // The texts of the two lexemes before `start`, comments left out, the
  // nearest first; empty where there is none.
  std::array<std::string_view, 2> before;
};

// The place of the position `position` (at most the source's size). A
// position inside a lexeme is in it; a text or comment that runs to its end
// (or to its line's end) also holds the position there.
PlaceAt place_at(std::string_view source, size_t position);

// "code", "text", "interpolation", "char", "bytes", "comment".
std::string_view place_name(Place place);

}  // namespace zelk::syntax
