// The constant-expression rule, node by node, and its walk (iterative, so
// trees of any depth are safe).
#include "engine/user_functions/constant_expression.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/tables/windows/window.h"

namespace zelk::eval {

using syntax::Node;
using syntax::NodeKind;

namespace {

// Calls whose value depends on the moment or the place of the run.
constexpr std::string_view kRunDependent[] = {"now",  "today", "args",  "load",   "open",       "save",
                                              "print", "input", "sheets", "load_sheet", "read_bytes", "write_bytes"};

// Tests run from the most specific reason to the most general, and the first that applies words
// the message. The run-dependent names are compared before the table is read, so such a call gets
// that reason even when the script declares a function of the same name.
std::optional<std::string> call_refusal(const syntax::Call& call, const FunctionTable& functions,
                                        const PassFunctions* pass_functions) {
  for (std::string_view name : kRunDependent) {
    if (call.name == name)
      return fmt::format("{}() depends on when or where the script runs; bind it with a plain 'let'.", call.name);
  }
  // Has to come before the lookup: a declared function may share its name with a built-in already
  // in the table, and the lookup alone would accept the call as that built-in.
  if (pass_functions && pass_functions->contains(call.name))
    return fmt::format("{}() isn't a built-in function.", call.name);
  // The tests below read through this pointer, so the null test must stay directly after the
  // lookup.
  const FunctionSpec* entry = functions.find(call.name);
  if (!entry) return fmt::format("{}() isn't a known function.", call.name);
  // A window call has a value only per row of an extend; folded on its own
  // it would only run its refusing body.
  if (entry->is_builtin() && window::is_window_function(entry->name))
    return fmt::format("{}() is only valid inside extend(), where it reads neighbouring rows.", call.name);
  // Refuses the whole prefix at once, going by the entry's own name rather than the name written
  // in the call.
  if (entry->name.starts_with("random::"))
    return fmt::format("{}() gives a different value each run; bind it with a plain 'let'.", call.name);
  // Only a built-in runs at check time: a user function, generic or not,
  // is refused like a marker.
  if (!entry->signature && !entry->generic_signature && !entry->shape) return std::nullopt;
  return fmt::format("{}() isn't a built-in function.", call.name);
}

}  // namespace

// Judges one node without looking below it. constant_operands lists what else must be judged, and
// check_constant_expression joins the two.
std::optional<std::string> constant_refusal(const Node& node, const FunctionTable& functions,
                                            const PassFunctions* pass_functions) {
  switch (node.kind()) {
    case NodeKind::Name: {
      const auto& name = node.as<Node::Name>().name;
      const FunctionSpec* entry = functions.find(name);
      // A bare name passes only when its entry has a shape. A call of that same entry is refused
      // by call_refusal, so naming and calling differ here.
      if (entry && entry->shape) return std::nullopt;
      return fmt::format("{} isn't a constant. Use only literals, other constants and built-in functions.",
                         values::debug_quoted(name));
    }
    case NodeKind::Column: return fmt::format("[{}] is a row reference.", node.as<Node::Column>().name);
    case NodeKind::Call: return call_refusal(node.as<syntax::Call>(), functions, pass_functions);
    case NodeKind::MethodCall:
      return fmt::format("the method call ::{}() isn't allowed.", node.as<Node::MethodCall>().name);
    case NodeKind::Lambda: return std::string("a closure isn't a constant.");
    case NodeKind::Block: return std::string("a block isn't a constant.");
    case NodeKind::Catch: return std::string("a catch isn't a constant.");
    // Kinds that end here are accepted as they stand, and their parts are checked only if
    // constant_operands lists them. A new node kind with operands therefore needs a case there, or
    // a refusal here.
    default: return std::nullopt;
  }
}

// Appends to `out` without clearing it. The pointers are borrowed from the tree and hold only
// while `node` lives. Kinds that constant_refusal rejects outright, such as closures and blocks,
// need no case, since the walk throws before asking for their operands.
void constant_operands(const Node& node, std::vector<const Node*>& out) {
  switch (node.kind()) {
    case NodeKind::Unary: out.push_back(node.as<Node::Unary>().operand.get()); break;
    case NodeKind::Binary: {
      const auto& b = node.as<Node::Binary>();
      out.push_back(b.left.get());
      out.push_back(b.right.get());
      break;
    }
    case NodeKind::Member: out.push_back(node.as<Node::Member>().target.get()); break;
    case NodeKind::Call:
      for (const auto& a : node.as<syntax::Call>().args) out.push_back(a.get());
      break;
    case NodeKind::StructLiteral:
      for (const auto& f : node.as<Node::StructLiteral>().fields) out.push_back(f.second.get());
      break;
    case NodeKind::Match: {
      const auto& m = node.as<Node::Match>();
      out.push_back(m.subject.get());
      for (const auto& arm : m.arms) {
        out.push_back(arm.pattern.get());
        out.push_back(arm.result.get());
        // A field's sub-pattern is evaluated like a value arm's pattern.
        if (arm.struct_pattern) {
          for (const auto& field : arm.struct_pattern->fields)
            if (field.pattern) out.push_back(field.pattern.get());
        }
      }
      // Left out when absent, because the walk dereferences each pointer it takes from the list.
      if (m.otherwise) out.push_back(m.otherwise.get());
      break;
    }
    default: break;
  }
}

void check_constant_expression(const Node& node, std::string_view description, const FunctionTable& functions,
                               const PassFunctions* pass_functions) {
  std::vector<const Node*> pending{&node};
  std::vector<const Node*> operands;
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    // The node is judged before its operands, so a refused call is reported itself, not something
    // inside its arguments. The error carries the position of that node, not of the whole
    // expression.
    if (auto reason = constant_refusal(*n, functions, pass_functions)) {
      throw values::ExpressionError(fmt::format("{} must be a constant expression: {}", description, *reason),
                                    n->position());
    }
    // One buffer serves the whole walk; without the clear, operands of earlier nodes would be
    // queued again.
    operands.clear();
    constant_operands(*n, operands);
    // Pushed in reverse so that the first operand is on top of the stack. For `f(1) + g(2)` the
    // stack gets g(2), then f(1); f(1) and its argument are finished before g(2), and if both
    // calls are refused the message names f.
    pending.insert(pending.end(), operands.rbegin(), operands.rend());
  }
}

}  // namespace zelk::eval
