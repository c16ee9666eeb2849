// The tokenizer: script text into tokens by the ordered token table, with line
// comments dropped or kept.
#pragma once

#include <string_view>
#include <vector>

#include "engine/lexer/token.h"
#include "engine/lexer/token_table.h"

namespace zelk::syntax {

// The tokens of `source` in order, ending with exactly one End token. Never
// holds Whitespace; holds Comment tokens only when `keep_comments` is set.
// Throws an ExpressionError (position, no category) for a character that no
// row matches or a "_" right after a number.
std::vector<Token> tokenize_keeping(std::string_view source, bool keep_comments);

// tokenize_keeping with comments kept (for tools that edit script text).
std::vector<Token> tokenize_with_comments(std::string_view source);

// One step of the tokenizer at `offset` (below the source's size): the first
// row whose match there passes its row check, and the match's end; no row
// (and kNoMatch) when none does.
struct TableMatch {
  size_t end;
  const TokenRow* row;
};
TableMatch match_table(std::string_view source, size_t offset);

// Whether a line comment may start at `offset`: where the bytes before it,
// read backwards over spaces and tabs, reach the text's start, a line feed
// or a ";". A carriage return alone is no line break here.
inline bool comment_may_start(std::string_view source, size_t offset) {
  size_t k = offset;
  while (k > 0) {
    const char c = source[k - 1];
    if (c != ' ' && c != '\t') return c == '\n' || c == ';';
    --k;
  }
  return true;
}

}  // namespace zelk::syntax
