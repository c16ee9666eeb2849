// The ordered token table: one anchored matcher per row, tried in row order at
// each position; the first row that matches (and passes its row check in the
// tokenizer) makes the token.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "engine/lexer/token.h"

namespace zelk::syntax {

// Rows whose match the tokenizer checks further before it stands.
enum class RowCheck : uint8_t {
  None,
  Currency,       // the code after the amount must be a known currency
  ContainerCode,  // no letter, digit or "_" may follow
  Number,         // a final "." that starts ".." is given back
};

struct TokenRow {
  TokenKind kind;
  RowCheck check;
  // The end offset of the match that starts at `at`, or kNoMatch. Anchored: a
  // matcher never looks for a match further on. No row matches empty text.
  size_t (*match)(std::string_view source, size_t at);
};

inline constexpr size_t kNoMatch = static_cast<size_t>(-1);
inline constexpr size_t kTokenRowCount = 52;

// All rows in table order.
std::span<const TokenRow> token_rows();
// The rows that can match a text starting with `first_byte`, in table order.
std::span<const TokenRow* const> token_rows_starting_with(unsigned char first_byte);

// The line comment at `at`: blanks, "//", and the rest of the line up to a
// carriage return or line feed. Gives the end offset or kNoMatch.
size_t match_comment_body(std::string_view source, size_t at);

}  // namespace zelk::syntax
