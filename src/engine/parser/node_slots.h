// The child-node slots of a node in the declared order of its fields, for the
// walks that copy, rebuild or release trees. Internal to the parser library.
#pragma once

#include "engine/parser/node.h"

namespace zelk::syntax::detail {

// Calls `visit(NodePtr&)` for every child slot of `node` in field order:
// operands, arguments, a match's subject, then per arm its pattern, result and
// struct sub-patterns, then the catch-all; absent optional children are
// skipped. `N` is Node or const Node.
template <class N, class F>
void for_each_child_slot(N& node, F&& visit) {
  std::visit(
      [&](auto& payload) {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Node::Unary>) {
          visit(payload.operand);
        } else if constexpr (std::is_same_v<T, Node::Binary>) {
          visit(payload.left);
          visit(payload.right);
        } else if constexpr (std::is_same_v<T, Node::Call>) {
          for (auto& arg : payload.args) visit(arg);
        } else if constexpr (std::is_same_v<T, Node::Member>) {
          visit(payload.target);
        } else if constexpr (std::is_same_v<T, Node::MethodCall>) {
          visit(payload.target);
          for (auto& arg : payload.args) visit(arg);
        } else if constexpr (std::is_same_v<T, Node::StructLiteral>) {
          for (auto& field : payload.fields) visit(field.second);
        } else if constexpr (std::is_same_v<T, Node::Match>) {
          visit(payload.subject);
          for (auto& arm : payload.arms) {
            visit(arm.pattern);
            visit(arm.result);
            if (arm.struct_pattern)
              for (auto& field : arm.struct_pattern->fields)
                if (field.pattern) visit(field.pattern);
          }
          if (payload.otherwise) visit(payload.otherwise);
        } else if constexpr (std::is_same_v<T, Node::Lambda>) {
          visit(payload.lambda.body);
        } else if constexpr (std::is_same_v<T, Node::Block>) {
          for (auto& binding : payload.bindings) visit(binding.value);
          visit(payload.result);
        } else if constexpr (std::is_same_v<T, Node::Catch>) {
          visit(payload.expr);
          visit(payload.handler);
        }
      },
      node.data);
}

// Literals, names and column references have no children.
inline bool is_leaf(const Node& node) {
  NodeKind k = node.kind();
  return k == NodeKind::Literal || k == NodeKind::Name || k == NodeKind::Column;
}

}  // namespace zelk::syntax::detail
