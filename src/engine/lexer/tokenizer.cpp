// The tokenizer loop: the comment test, the table search with its row checks,
// and the two lexing errors.
#include "engine/lexer/tokenizer.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/lexer/token_table.h"
#include "engine/values/currency.h"
#include "engine/values/work_poll.h"

namespace zelk::syntax {

using values::ExpressionError;

namespace {

[[noreturn]] void unexpected_character(char32_t c, size_t offset) {
  throw ExpressionError(fmt::format("Unexpected character {}.", quoted_char(c)), offset);
}

// The character right after a match is alphabetic, numeric or "_".
bool word_character_at(std::string_view s, size_t i) {
  if (i >= s.size()) return false;
  if (s[i] == '_') return true;
  chars::Decoded d = chars::decode(s, i);
  return d.length != 0 && chars::is_alphanumeric(d.code_point);
}

// The table search, kept inline in the tokenizer's loop, which runs it for
// every token of every script.
[[gnu::always_inline]] inline TableMatch search_table(std::string_view s, size_t offset) {
  for (const TokenRow* row : token_rows_starting_with(static_cast<unsigned char>(s[offset]))) {
    size_t end = row->match(s, offset);
    if (end == kNoMatch) continue;
    switch (row->check) {
      case RowCheck::None:
        break;
      case RowCheck::Currency:
        // "$5" stands; "5 XYZ" passes the row over (the number 5, then a word).
        if (s[offset] != '$' && !values::find_currency(s.substr(end - 3, 3))) continue;
        break;
      case RowCheck::ContainerCode:
        if (word_character_at(s, end)) continue;  // "ABCU1234567X" is a word
        break;
      case RowCheck::Number:
        // "1..5" is 1, "..", 5: the point belongs to the range.
        if (s[end - 1] == '.' && end < s.size() && s[end] == '.') --end;
        break;
    }
    return {end, row};
  }
  return {kNoMatch, nullptr};
}

}  // namespace

TableMatch match_table(std::string_view source, size_t offset) { return search_table(source, offset); }

std::vector<Token> tokenize_keeping(std::string_view source, bool keep_comments) {
  // Scripts are UTF-8 text; a byte that is not part of UTF-8 is a character
  // no row can read.
  if (auto bad = chars::first_invalid_utf8(source)) unexpected_character(0xFFFD, *bad);

  std::vector<Token> tokens;
  tokens.reserve(source.size() / 3 + 1);
  size_t offset = 0;
  while (offset < source.size()) {
    char first = source[offset];
    if ((first == ' ' || first == '\t' || first == '/') && comment_may_start(source, offset)) {
      size_t end = match_comment_body(source, offset);
      if (end != kNoMatch) {
        if (keep_comments) {
          size_t slash = source.find("//", offset);
          tokens.push_back(Token{std::string(source.substr(slash, end - slash)), slash, TokenKind::Comment});
        }
        offset = end;
        continue;
      }
    }

    auto [end, row] = search_table(source, offset);
    if (row == nullptr) unexpected_character(chars::decode(source, offset).code_point, offset);
    if ((row->kind == TokenKind::Currency || row->kind == TokenKind::RadixInteger ||
         row->kind == TokenKind::Number) &&
        end < source.size() && source[end] == '_')
      throw ExpressionError("A '_' separator must sit between two digits.", end);
    if (row->kind != TokenKind::Whitespace) {
      // A long text tokenized under a check's time stops within a few
      // thousand tokens of it.
      values::poll_element(tokens.size());
      tokens.push_back(Token{std::string(source.substr(offset, end - offset)), offset, row->kind});
    }
    offset = end;
  }
  tokens.push_back(Token{std::string(), source.size(), TokenKind::End});
  return tokens;
}

std::vector<Token> tokenize_with_comments(std::string_view source) { return tokenize_keeping(source, true); }

std::string_view token_kind_name(TokenKind kind) {
  static constexpr std::string_view kNames[kTokenKindCount] = {
      "Comment",      "Whitespace",   "DateTime",   "Date",        "Time",          "Duration",
      "Currency",     "Tonnage",      "Percent",    "Imaginary",   "Infinity",      "String",
      "Char",         "RadixInteger", "ByteString", "HexByteString", "Number",      "Caret",
      "DoubleColon",  "Colon",        "Arrow",      "FatArrow",    "PipeForward",   "Pipe",
      "RangeInclusive", "Range",      "At",         "Bang",        "DoubleSlash",   "LessEqual",
      "GreaterEqual", "NotEqual",     "Less",       "Greater",     "Equal",         "Plus",
      "Minus",        "Star",         "Slash",      "PercentSign", "LeftParen",     "RightParen",
      "LeftBracket",  "RightBracket", "LeftBrace",  "RightBrace",  "Comma",         "Semicolon",
      "Question",     "ContainerCode", "Word",      "End",
  };
  auto index = static_cast<size_t>(kind);
  return index < kTokenKindCount ? kNames[index] : "?";
}

}  // namespace zelk::syntax
