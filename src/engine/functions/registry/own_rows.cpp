// The parts of an expression that read the rows of the verb it is written
// in, and the rewrite of the calls there.
#include "engine/functions/registry/own_rows.h"

#include "engine/runtime/function_spec.h"

namespace zelk::eval {

std::optional<size_t> own_rows_from(const syntax::Call& call, const FunctionTable& functions) {
  const FunctionSpec* entry = functions.find(call.name);
  if (!entry) return std::nullopt;
  // summarize names no row argument, but reads the expressions after its
  // table in that table's rows all the same.
  if (entry->is_builtin() && entry->name == "summarize") return 1;
  return entry->row_argument;
}

syntax::NodePtr rewrite_own_row_calls(const syntax::NodePtr& node, const syntax::CallRewrite& rewrite,
                                      const FunctionTable& functions) {
  return syntax::rewrite_calls(
      node,
      [&](const syntax::NodePtr& at, const syntax::Call& call) -> syntax::NodePtr {
        if (syntax::NodePtr replaced = rewrite(call)) return replaced;
        const std::optional<size_t> from = own_rows_from(call, functions);
        if (!from || *from >= call.args.size()) return nullptr;
        // The arguments before the row expressions still read these rows;
        // the call is taken as it comes back, so the walk stops at it.
        syntax::Call kept = call.clone();
        bool changed = false;
        for (size_t i = 0; i < *from; ++i) {
          syntax::NodePtr argument = rewrite_own_row_calls(call.args[i], rewrite, functions);
          changed = changed || argument != call.args[i];
          kept.args[i] = std::move(argument);
        }
        return changed ? syntax::make_node(std::move(kept)) : at;
      },
      syntax::Closures::Skip);
}

}  // namespace zelk::eval
