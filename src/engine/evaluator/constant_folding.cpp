// Constant folding and constant values of the check pass.
//
// Whether a node is constant depends on its whole subtree, and deep trees
// are common (1+1+...+1), so the flags are computed bottom-up in one
// iterative walk rather than by re-walking every subtree from each node.
#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

#include "engine/evaluator/calls.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/evaluate.h"
#include "engine/namespaces/namespaces.h"
#include "engine/runtime/function_spec.h"
#include "engine/runtime/run_budget.h"
#include "engine/user_functions/constant_expression.h"
#include "engine/operators/resolve.h"
#include "engine/parser/tree_walks.h"

namespace zelk::eval {

using syntax::NodeKind;

namespace {

struct Flags {
  bool constant = false;  // a constant expression
  bool has_try = false;   // a try in it or below it, not inside closures
};

using FlagMap = std::unordered_map<const Node*, Flags>;

// A fold is made without variables, so what a variable stands for must not
// be folded: a name bound as a variable (which hides a constant or type of
// that name), and a call of a variable holding a function (which stands in
// for the built-in of its name).
bool reads_a_variable(const Node& n, const VariableTypes* variables) {
  if (!variables) return false;
  if (const auto* name = n.get<Node::Name>()) return variables->contains(name->name);
  const auto* call = n.get<syntax::Call>();
  if (!call) return false;
  auto it = variables->find(call->name);
  return it != variables->end() && holds_function(it->second);
}

// A constant a check left to the run, named or read from a module, and a
// struct literal that takes a default the check left to the run, have no
// value to fold with: what reads them is left to the run, while the rest
// of the expression still folds.
bool reads_left_to_run(const Node& n, const FunctionTable& functions) {
  if (const auto* literal = n.get<Node::StructLiteral>()) {
    const FunctionSpec* entry = functions.find(literal->type_name);
    if (!entry) return false;
    for (const std::string& field : entry->field_defaults_left_to_run) {
      const bool written = std::any_of(literal->fields.begin(), literal->fields.end(),
                                       [&](const auto& given) { return given.first == field; });
      if (!written) return true;
    }
    return false;
  }
  std::string key;
  if (const auto* name = n.get<Node::Name>()) {
    key = name->name;
  } else if (const auto* member = n.get<Node::Member>()) {
    std::optional<std::string> module = namespace_of(*member->target, functions);
    if (!module) return false;
    key = fmt::format("{}::{}", *module, member->raw_name);
  } else {
    return false;
  }
  const FunctionSpec* entry = functions.find(key);
  const auto* constant = entry && entry->shape ? entry->shape->get<TypeShape::Constant>() : nullptr;
  return constant && constant->left_to_run;
}

FlagMap compute_flags(const Node& root, const FunctionTable& functions, const VariableTypes* variables) {
  FlagMap flags;
  struct Frame {
    const Node* node;
    bool expanded;
  };
  std::vector<Frame> stack{{&root, false}};
  std::vector<const Node*> operands;
  while (!stack.empty()) {
    Frame frame = stack.back();
    stack.pop_back();
    const Node& n = *frame.node;
    if (!frame.expanded) {
      stack.push_back({&n, true});
      for (const Node* child : syntax::child_nodes(n)) stack.push_back({child, false});
      continue;
    }
    Flags f;
    if (n.is(NodeKind::Lambda)) {
      flags[&n] = f;  // never constant, and a try inside a closure does not count
      continue;
    }
    if (const auto* unary = n.get<Node::Unary>()) f.has_try = unary->op == "try";
    for (const Node* child : syntax::child_nodes(n)) f.has_try = f.has_try || flags[child].has_try;
    f.constant =
        !constant_refusal(n, functions) && !reads_a_variable(n, variables) && !reads_left_to_run(n, functions);
    if (f.constant) {
      operands.clear();
      constant_operands(n, operands);
      for (const Node* operand : operands) f.constant = f.constant && flags[operand].constant;
    }
    flags[&n] = f;
  }
  return flags;
}

// Calls of expect_error keep their arguments unevaluated: those are meant
// to fail.
bool is_expect_error(const Node& n, const FunctionTable& functions) {
  std::string key;
  if (const auto* call = n.get<syntax::Call>()) {
    key = call->name;
  } else if (const auto* method = n.get<Node::MethodCall>()) {
    const auto* target = method->target->get<Node::Name>();
    if (!target) return false;
    key = target->name + "::" + method->name;
  } else {
    return false;
  }
  const FunctionSpec* entry = functions.find(key);
  return entry && entry->name == "expect_error";
}

void fold(const Node& n, const FunctionTable& functions) {
  Environment env{Variables{}, functions};
  try {
    (void)evaluate_node_inner(n, env, nullptr);
  } catch (values::ExpressionError& e) {
    if (e.propagated) return;  // an error value raised by try is no failure here
    // Past a check's budget a fold is given up: folding only finds errors
    // early, and the run finds this one, if any.
    if (RunBudget::stopped_here()) return;
    e.at_if_unset(n.position());
    throw;
  }
}

}  // namespace

void fold_constants(const Node& node, const FunctionTable& functions, const VariableTypes* variables) {
  const FlagMap flags = compute_flags(node, functions, variables);
  std::vector<const Node*> pending{&node};
  while (!pending.empty()) {
    const Node& n = *pending.back();
    pending.pop_back();
    if (is_expect_error(n, functions)) continue;
    const bool leaf_like = n.is(NodeKind::Literal) || n.is(NodeKind::Name) || n.is(NodeKind::Lambda);
    if (!leaf_like) {
      const Flags& f = flags.at(&n);
      if (f.constant && !f.has_try) {
        fold(n, functions);
        continue;
      }
    }
    auto children = syntax::child_nodes(n);
    pending.insert(pending.end(), children.rbegin(), children.rend());
  }
}

std::optional<Value> constant_value(const Node& node, const FunctionTable& functions) {
  // Count the minus signs in front, then negate the innermost value that
  // many times.
  size_t negations = 0;
  const Node* n = &node;
  while (const auto* unary = n->get<Node::Unary>()) {
    if (unary->op != "-") return std::nullopt;
    ++negations;
    n = unary->operand.get();
  }
  std::optional<Value> value;
  if (const auto* literal = n->get<Node::Literal>()) {
    value = literal->value;
  } else if (const auto* name = n->get<Node::Name>()) {
    const FunctionSpec* entry = functions.find(name->name);
    if (!entry || !entry->shape) return std::nullopt;
    const auto* constant = entry->shape->get<TypeShape::Constant>();
    // A constant left to the run is known by its type alone.
    if (!constant || constant->left_to_run) return std::nullopt;
    value = constant->value;
  } else {
    return std::nullopt;
  }
  for (; negations > 0; --negations) {
    auto rule = ops::resolve_unary("-", values::type_of(*value));
    if (!rule) return std::nullopt;
    try {
      value = rule->kernel(*value);
    } catch (const values::ExpressionError&) {
      return std::nullopt;
    }
  }
  return value;
}

}  // namespace zelk::eval
