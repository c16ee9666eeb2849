// Tokens: the 52 token kinds (numbers are stable; the grammar reads them)
// and the token record the lexer produces.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::syntax {

enum class TokenKind : uint8_t {
  Comment = 0,
  Whitespace = 1,
  DateTime = 2,
  Date = 3,
  Time = 4,
  Duration = 5,
  Currency = 6,
  Tonnage = 7,
  Percent = 8,
  Imaginary = 9,
  Infinity = 10,
  String = 11,
  Char = 12,
  RadixInteger = 13,
  ByteString = 14,
  HexByteString = 15,
  Number = 16,
  Caret = 17,
  DoubleColon = 18,
  Colon = 19,
  Arrow = 20,
  FatArrow = 21,
  PipeForward = 22,
  Pipe = 23,
  RangeInclusive = 24,
  Range = 25,
  At = 26,
  Bang = 27,
  DoubleSlash = 28,
  LessEqual = 29,
  GreaterEqual = 30,
  NotEqual = 31,
  Less = 32,
  Greater = 33,
  Equal = 34,
  Plus = 35,
  Minus = 36,
  Star = 37,
  Slash = 38,
  PercentSign = 39,
  LeftParen = 40,
  RightParen = 41,
  LeftBracket = 42,
  RightBracket = 43,
  LeftBrace = 44,
  RightBrace = 45,
  Comma = 46,
  Semicolon = 47,
  Question = 48,
  ContainerCode = 49,
  Word = 50,
  End = 51,
};

inline constexpr int kTokenKindCount = 52;

// "Word", "LeftParen", ...: the kind's name, for dumps and test output.
std::string_view token_kind_name(TokenKind kind);

// Literal tokens (DateTime to Number): the kinds whose text a decoder reads.
constexpr bool is_literal_kind(TokenKind kind) {
  return kind >= TokenKind::DateTime && kind <= TokenKind::Number;
}

struct Token {
  // The matched source text. A kept comment has no leading blanks; the End
  // token's text is empty.
  std::string text;
  // Byte offset of the first byte in the source (the source length for End).
  uint64_t position = 0;
  TokenKind kind = TokenKind::End;

  // Byte offset just past the token's text.
  uint64_t end() const { return position + text.size(); }
  bool is(TokenKind k) const { return kind == k; }
  bool is_word(std::string_view word) const { return kind == TokenKind::Word && text == word; }
};

}  // namespace zelk::syntax
