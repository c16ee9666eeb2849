// Messages for node kinds whose checker and evaluator rules are not built
// yet. Each kind's entry goes once its own family file exists.
#include "engine/evaluator/not_supported.h"

#include <fmt/format.h>

namespace zelk::eval {

using syntax::NodeKind;

values::ExpressionError not_supported_yet(const syntax::Node& node) {
  std::string_view what = "This expression";
  switch (node.kind()) {
    case NodeKind::Match: what = "Match expressions"; break;
    case NodeKind::Lambda: what = "Closures"; break;
    case NodeKind::Block: what = "Do blocks"; break;
    case NodeKind::Catch: what = "Catch expressions"; break;
    default: break;
  }
  return values::ExpressionError::with_category(fmt::format("{} are not supported yet.", what),
                                                 values::ErrorCategory::Type, node.position());
}

}  // namespace zelk::eval
