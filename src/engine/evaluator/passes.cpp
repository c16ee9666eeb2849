// The length limit and parsing shared by the passes.
#include "engine/evaluator/passes.h"

#include <string>

#include "engine/evaluator/limits.h"
#include "engine/parser/parser.h"

namespace zelk::eval {

void refuse_too_long(std::string_view text) {
  if (text.size() > kMaxScriptBytes) throw values::ExpressionError("The expression is too long.");
}

std::vector<syntax::Statement> parse_statements(std::string_view text) {
  return syntax::parse_script(std::string(text));
}

}  // namespace zelk::eval
