// Renaming a row closure's parameters to the names of the row scope. The
// walk follows the binders of the language: a name bound inside the body
// (by a closure, a block, a type or struct arm, or a catch) is another
// variable there, so the parameter it hides is left alone.
#include <algorithm>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/runtime/stack_growth.h"

namespace zelk::eval {

namespace {

using syntax::Node;
using syntax::NodePtr;

const std::string* renamed(const std::string& name, const RowScopeRenames& renames) {
  for (const auto& [old_name, new_name] : renames)
    if (old_name == name) return &new_name;
  return nullptr;
}

// The renames with the names bound by `binds` left out.
template <class Binds>
RowScopeRenames without_bound(const RowScopeRenames& renames, Binds&& binds) {
  RowScopeRenames kept;
  for (const auto& pair : renames)
    if (!binds(pair.first)) kept.push_back(pair);
  return kept;
}

NodePtr substitute(const NodePtr& node, const RowScopeRenames& renames);

// Substitutes into a child slot of a copy; notes whether it changed.
void substitute_into(NodePtr& slot, const RowScopeRenames& renames, bool& changed) {
  if (!slot) return;
  NodePtr next = with_enough_stack([&] { return substitute(slot, renames); });
  if (next != slot) {
    slot = std::move(next);
    changed = true;
  }
}

// A copy of the node's payload with `edit` applied to it, or the node
// itself when nothing changed.
template <class Payload, class Edit>
NodePtr rebuilt(const NodePtr& node, const Payload& payload, Edit&& edit) {
  Payload copy = payload;
  bool changed = false;
  edit(copy, changed);
  return changed ? syntax::make_node(std::move(copy)) : node;
}

NodePtr substitute_match(const NodePtr& node, const Node::Match& match, const RowScopeRenames& renames) {
  return rebuilt(node, match, [&](Node::Match& m, bool& changed) {
    substitute_into(m.subject, renames, changed);
    for (syntax::MatchArm& arm : m.arms) {
      // Patterns are values read in the match's scope; the arm's bindings
      // belong to its result only.
      substitute_into(arm.pattern, renames, changed);
      std::vector<const std::string*> bound;
      if (arm.type_pattern && arm.type_pattern->binding) bound.push_back(&*arm.type_pattern->binding);
      if (arm.struct_pattern) {
        for (syntax::StructPatternField& field : arm.struct_pattern->fields) {
          if (field.pattern)
            substitute_into(field.pattern, renames, changed);
          else
            bound.push_back(&field.name);
        }
      }
      if (bound.empty()) {
        substitute_into(arm.result, renames, changed);
      } else {
        const RowScopeRenames visible = without_bound(renames, [&](const std::string& name) {
          return std::any_of(bound.begin(), bound.end(), [&](const std::string* b) { return *b == name; });
        });
        substitute_into(arm.result, visible, changed);
      }
    }
    substitute_into(m.otherwise, renames, changed);
  });
}

NodePtr substitute_block(const NodePtr& node, const Node::Block& block, const RowScopeRenames& renames) {
  return rebuilt(node, block, [&](Node::Block& b, bool& changed) {
    // A binding's value still reads the outer name; from the binding on,
    // the name is the block's own.
    RowScopeRenames visible = renames;
    for (syntax::BlockBinding& binding : b.bindings) {
      substitute_into(binding.value, visible, changed);
      if (renamed(binding.name, visible))
        visible = without_bound(visible, [&](const std::string& name) { return name == binding.name; });
    }
    substitute_into(b.result, visible, changed);
  });
}

NodePtr substitute(const NodePtr& node, const RowScopeRenames& renames) {
  if (renames.empty()) return node;
  return std::visit(
      [&](const auto& payload) -> NodePtr {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Node::Name>) {
          const std::string* to = renamed(payload.name, renames);
          return to ? syntax::make_node(Node::Column{*to, payload.position}) : node;
        } else if constexpr (std::is_same_v<T, Node::Literal> || std::is_same_v<T, Node::Column>) {
          return node;
        } else if constexpr (std::is_same_v<T, Node::Unary>) {
          return rebuilt(node, payload, [&](T& u, bool& changed) { substitute_into(u.operand, renames, changed); });
        } else if constexpr (std::is_same_v<T, Node::Binary>) {
          return rebuilt(node, payload, [&](T& b, bool& changed) {
            substitute_into(b.left, renames, changed);
            substitute_into(b.right, renames, changed);
          });
        } else if constexpr (std::is_same_v<T, Node::Call>) {
          return rebuilt(node, payload, [&](T& call, bool& changed) {
            if (const std::string* to = renamed(call.name, renames)) {
              call.name = *to;
              changed = true;
            }
            for (NodePtr& arg : call.args) substitute_into(arg, renames, changed);
          });
        } else if constexpr (std::is_same_v<T, Node::Member>) {
          return rebuilt(node, payload, [&](T& m, bool& changed) { substitute_into(m.target, renames, changed); });
        } else if constexpr (std::is_same_v<T, Node::MethodCall>) {
          return rebuilt(node, payload, [&](T& m, bool& changed) {
            substitute_into(m.target, renames, changed);
            for (NodePtr& arg : m.args) substitute_into(arg, renames, changed);
          });
        } else if constexpr (std::is_same_v<T, Node::StructLiteral>) {
          return rebuilt(node, payload, [&](T& s, bool& changed) {
            for (auto& field : s.fields) substitute_into(field.second, renames, changed);
          });
        } else if constexpr (std::is_same_v<T, Node::Match>) {
          return substitute_match(node, payload, renames);
        } else if constexpr (std::is_same_v<T, Node::Lambda>) {
          const auto& params = payload.lambda.params;
          const RowScopeRenames visible = without_bound(renames, [&](const std::string& name) {
            return std::any_of(params.begin(), params.end(), [&](const syntax::LambdaParam& p) { return p.name == name; });
          });
          return rebuilt(node, payload, [&](T& l, bool& changed) { substitute_into(l.lambda.body, visible, changed); });
        } else if constexpr (std::is_same_v<T, Node::Block>) {
          return substitute_block(node, payload, renames);
        } else {
          static_assert(std::is_same_v<T, Node::Catch>);
          return rebuilt(node, payload, [&](T& c, bool& changed) {
            substitute_into(c.expr, renames, changed);
            if (c.error_name) {
              const std::string& error_name = *c.error_name;
              substitute_into(c.handler, without_bound(renames, [&](const std::string& n) { return n == error_name; }),
                              changed);
            } else {
              substitute_into(c.handler, renames, changed);
            }
          });
        }
      },
      node->data);
}

}  // namespace

NodePtr substitute_row_scope_names(const NodePtr& node, const RowScopeRenames& renames) {
  return with_enough_stack([&] { return substitute(node, renames); });
}

}  // namespace zelk::eval
