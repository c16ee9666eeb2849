// Values of literal tokens: dates, times, durations, quantities, numbers,
// radix integers, characters, byte strings, infinity and container codes.
// (Strings go through parse_interpolated_string, which may build a call.)
#pragma once

#include "engine/lexer/token.h"
#include "engine/values/value.h"

namespace zelk::syntax {

// The value of a literal token (kinds DateTime to Number except String, and
// ContainerCode). Throws an ExpressionError at the token for a malformed one.
values::Value decode_literal_token(const Token& token);

}  // namespace zelk::syntax
