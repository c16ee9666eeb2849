// What the run pass, the check pass and the session's pre-pass share: the
// length limit, parsing, and the default category an error takes when it
// leaves a pass without one.
#pragma once

#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/parser/node.h"

namespace zelk::eval {

// Throws "The expression is too long." (no position, no category) for a
// text over kMaxScriptBytes.
void refuse_too_long(std::string_view text);

// The script's statements; a parse error without a category gets Syntax.
std::vector<syntax::Statement> parse_statements(std::string_view text);

// f(), giving an error that leaves it without a category the given one.
template <class F>
auto defaulting(values::ErrorCategory category, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (values::ExpressionError& e) {
    e.category_if_unset(category);
    throw;
  }
}

}  // namespace zelk::eval
