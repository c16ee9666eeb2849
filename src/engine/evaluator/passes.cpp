// The length limit and parsing shared by the passes.
#include "engine/evaluator/passes.h"

#include <string>

#include <fmt/format.h>

#include "engine/evaluator/limits.h"
#include "engine/formatting/format.h"
#include "engine/parser/parser.h"

namespace zelk::eval {

void refuse_too_long(std::string_view text) {
  if (text.size() > kMaxScriptBytes) {
    throw values::ExpressionError(
        fmt::format("The script is too long: {} bytes; a script may have at most {} bytes.",
                    values::format_with_commas(static_cast<int64_t>(text.size())),
                    values::format_with_commas(static_cast<int64_t>(kMaxScriptBytes))));
  }
}

std::vector<syntax::Statement> parse_statements(std::string_view text) {
  return syntax::parse_script(std::string(text));
}

}  // namespace zelk::eval
