// Literal decoders: the text of a String, Char, Duration or ContainerCode
// token (delimiters included) into its value, and interpolated strings into
// a "concat" call. Every error carries the token's position.
#pragma once

#include <string>
#include <string_view>

#include "engine/parser/node.h"
#include "engine/values/container.h"
#include "engine/values/duration.h"

namespace zelk::syntax {

// The text of a string literal, escapes resolved.
std::string parse_string_literal(std::string_view text, Position position);
// A string literal inside an expression: a text literal, or for "${...}"
// pieces a "concat" call of text pieces and `expr::TEXT` members.
NodePtr parse_interpolated_string(std::string_view text, Position position);
// The character of a char literal.
char32_t parse_char_literal(std::string_view text, Position position);
// The duration of a literal such as "1h 30min".
values::Duration parse_duration_literal(std::string_view text, Position position);
// The container number of an eleven-character container code.
values::ContainerNumber parse_container_literal(std::string_view text, Position position);

// The text as a string literal that reads back as exactly that text: in
// double quotes, with \\, \", \$, \t and \n escaped, every other control
// character (U+0000 to U+001F, U+007F to U+009F) as \u{hex}, and all else
// (non-ASCII included) as it is. "$" is escaped so that "${" never starts
// an interpolation; no control character is left to end the line the
// literal is written on (an editor takes a carriage return for a line
// break).
std::string text_literal(std::string_view text);

}  // namespace zelk::syntax
