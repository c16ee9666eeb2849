// The parts of an expression that read the rows of the verb it is written
// in, and the rewrite of the calls there.
#include "engine/functions/registry/own_rows.h"

#include <algorithm>
#include <string>
#include <vector>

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

namespace {

// Where the row expressions of a method call m::f(...) begin: the row
// argument of the entry "m::f", when its target is a bare name.
std::optional<size_t> own_rows_from(const syntax::Node::MethodCall& method, const FunctionTable& functions) {
  const auto* target = method.target->get<syntax::Node::Name>();
  if (!target) return std::nullopt;
  const FunctionSpec* entry = functions.find(target->name + "::" + method.name);
  return entry ? entry->row_argument : std::nullopt;
}

// The arguments before `from` (every one without it), the ones that still
// read the rows the call is written in.
void push_before(std::vector<const syntax::Node*>& pending, const std::vector<syntax::NodePtr>& args,
                 std::optional<size_t> from) {
  const size_t end = std::min(from.value_or(args.size()), args.size());
  for (size_t i = 0; i < end; ++i) pending.push_back(args[i].get());
}

}  // namespace

bool reads_own_column(const syntax::Node& node, const FunctionTable& functions, std::string_view name) {
  std::vector<const syntax::Node*> pending{&node};
  while (!pending.empty()) {
    const syntax::Node* n = pending.back();
    pending.pop_back();
    if (const auto* column = n->get<syntax::Node::Column>()) {
      if (name.empty() || column->name == name) return true;
      continue;
    }
    if (n->is(syntax::NodeKind::Lambda)) continue;
    if (const auto* call = n->get<syntax::Call>()) {
      push_before(pending, call->args, own_rows_from(*call, functions));
      continue;
    }
    if (const auto* method = n->get<syntax::Node::MethodCall>()) {
      pending.push_back(method->target.get());
      push_before(pending, method->args, own_rows_from(*method, functions));
      continue;
    }
    for (const syntax::Node* child : syntax::child_nodes(*n)) pending.push_back(child);
  }
  return false;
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
