// Test helpers: parse a text and give its tree dump, or the error as
// "error MESSAGE @POSITION".
#pragma once

#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/parser/dump.h"
#include "engine/parser/parser.h"

namespace zelk::syntax::testing {

inline std::string error_text(const values::ExpressionError& e) {
  return "error " + e.message + " @" + (e.position ? std::to_string(*e.position) : "none");
}

// One expression, as Parser::parse reads it.
inline std::string expr(const std::string& source) {
  try {
    return dump(*Parser::make(source).parse());
  } catch (const values::ExpressionError& e) {
    return error_text(e);
  }
}

// A whole script, statements separated by "; ".
inline std::string script(const std::string& source) {
  try {
    return dump(Parser::make(source).parse_script());
  } catch (const values::ExpressionError& e) {
    return error_text(e);
  }
}

struct Case {
  std::string source;
  std::string expected;
};

}  // namespace zelk::syntax::testing
