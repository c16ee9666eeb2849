// The tokenizer: script text into tokens by the ordered token table, with line
// comments dropped or kept.
#pragma once

#include <string_view>
#include <vector>

#include "engine/lexer/token.h"

namespace zelk::syntax {

// The tokens of `source` in order, ending with exactly one End token. Never
// holds Whitespace; holds Comment tokens only when `keep_comments` is set.
// Throws an ExpressionError (position, no category) for a character that no
// row matches or a "_" right after a number.
std::vector<Token> tokenize_keeping(std::string_view source, bool keep_comments);

// tokenize_keeping with comments kept (for tools that edit script text).
std::vector<Token> tokenize_with_comments(std::string_view source);

}  // namespace zelk::syntax
