// Renaming a row closure's parameters to the names of the row scope. The
// walk follows the binders of the language: a name bound inside the body
// (by a closure, a block, a type or struct arm, or a catch) is another
// variable there, so the parameter it hides is left alone. Inside the row
// expression of a call written in the body, [_] and [acc] would be that
// call's own, so there a parameter becomes the variable the closure binds
// it to instead.
#include <algorithm>

#include <fmt/format.h>

#include "engine/evaluator/argument_rewrites.h"
#include "engine/functions/registry/own_rows.h"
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

// Whether argument `index` of a call is a row expression of its own. Every
// entry that takes one is lazy, and a lazy entry is never a value, so only
// its own name (or m::f on an imported module m) reaches it.
bool row_position(const syntax::Call& call, size_t index, const FunctionTable& functions) {
  const std::optional<size_t> from = own_rows_from(call, functions);
  return from && index >= *from;
}

bool row_position(const Node::MethodCall& method, size_t index, const FunctionTable& functions) {
  const auto* target = method.target->get<Node::Name>();
  if (!target) return false;
  const FunctionSpec* entry = functions.find(fmt::format("{}::{}", target->name, method.name));
  return entry && entry->row_argument && index >= *entry->row_argument;
}

// One walk: the renames still visible, whether it is inside a nested row
// expression, and (when nested row expressions are told apart at all) the
// function table that tells them and where the names read there are noted.
struct Walk {
  const RowScopeRenames& renames;
  bool nested = false;
  const FunctionTable* functions = nullptr;
  std::vector<std::string>* read_nested = nullptr;

  Walk with(const RowScopeRenames& visible) const { return Walk{visible, nested, functions, read_nested}; }
  // The walk into argument `index` of a call as written.
  template <class CallNode>
  Walk argument(const CallNode& call, size_t index) const {
    if (nested || !functions || !row_position(call, index, *functions)) return *this;
    return Walk{renames, true, functions, read_nested};
  }

  // What a use of the old name becomes: [new name] or, nested, the
  // closure's variable. None when the name is not renamed.
  std::optional<std::string> target(const std::string& name) const {
    const std::string* to = renamed(name, renames);
    if (!to) return std::nullopt;
    if (!nested) return *to;
    if (std::find(read_nested->begin(), read_nested->end(), name) == read_nested->end()) read_nested->push_back(name);
    return row_variable(name);
  }
};

NodePtr substitute(const NodePtr& node, const Walk& walk);

// Substitutes into a child slot of a copy; notes whether it changed.
void substitute_into(NodePtr& slot, const Walk& walk, bool& changed) {
  if (!slot) return;
  NodePtr next = with_enough_stack([&] { return substitute(slot, walk); });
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

NodePtr substitute_match(const NodePtr& node, const Node::Match& match, const Walk& walk) {
  return rebuilt(node, match, [&](Node::Match& m, bool& changed) {
    substitute_into(m.subject, walk, changed);
    for (syntax::MatchArm& arm : m.arms) {
      // Patterns are values read in the match's scope; the arm's bindings
      // belong to its result only.
      substitute_into(arm.pattern, walk, changed);
      std::vector<const std::string*> bound;
      if (arm.type_pattern && arm.type_pattern->binding) bound.push_back(&*arm.type_pattern->binding);
      if (arm.struct_pattern) {
        for (syntax::StructPatternField& field : arm.struct_pattern->fields) {
          if (field.pattern)
            substitute_into(field.pattern, walk, changed);
          else
            bound.push_back(&field.name);
        }
      }
      if (bound.empty()) {
        substitute_into(arm.result, walk, changed);
      } else {
        const RowScopeRenames visible = without_bound(walk.renames, [&](const std::string& name) {
          return std::any_of(bound.begin(), bound.end(), [&](const std::string* b) { return *b == name; });
        });
        substitute_into(arm.result, walk.with(visible), changed);
      }
    }
    substitute_into(m.otherwise, walk, changed);
  });
}

NodePtr substitute_block(const NodePtr& node, const Node::Block& block, const Walk& walk) {
  return rebuilt(node, block, [&](Node::Block& b, bool& changed) {
    // A binding's value still reads the outer name; from the binding on,
    // the name is the block's own.
    RowScopeRenames visible = walk.renames;
    for (syntax::BlockBinding& binding : b.bindings) {
      substitute_into(binding.value, walk.with(visible), changed);
      if (renamed(binding.name, visible))
        visible = without_bound(visible, [&](const std::string& name) { return name == binding.name; });
    }
    substitute_into(b.result, walk.with(visible), changed);
  });
}

NodePtr substitute(const NodePtr& node, const Walk& walk) {
  if (walk.renames.empty()) return node;
  return std::visit(
      [&](const auto& payload) -> NodePtr {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Node::Name>) {
          const std::optional<std::string> to = walk.target(payload.name);
          if (!to) return node;
          if (walk.nested) return syntax::make_node(Node::Name{*to, payload.position});
          return syntax::make_node(Node::Column{*to, payload.position});
        } else if constexpr (std::is_same_v<T, Node::Literal> || std::is_same_v<T, Node::Column>) {
          return node;
        } else if constexpr (std::is_same_v<T, Node::Unary>) {
          return rebuilt(node, payload, [&](T& u, bool& changed) { substitute_into(u.operand, walk, changed); });
        } else if constexpr (std::is_same_v<T, Node::Binary>) {
          return rebuilt(node, payload, [&](T& b, bool& changed) {
            substitute_into(b.left, walk, changed);
            substitute_into(b.right, walk, changed);
          });
        } else if constexpr (std::is_same_v<T, Node::Call>) {
          return rebuilt(node, payload, [&](T& call, bool& changed) {
            for (size_t i = 0; i < call.args.size(); ++i)
              substitute_into(call.args[i], walk.argument(payload, i), changed);
            if (std::optional<std::string> to = walk.target(call.name)) {
              // The call still knows the name it was written with: a
              // function of that name is called in the parameter's stead
              // where it would be over a variable, and messages name it.
              if (call.written_name.empty()) call.written_name = std::move(call.name);
              call.name = std::move(*to);
              changed = true;
            }
          });
        } else if constexpr (std::is_same_v<T, Node::Member>) {
          return rebuilt(node, payload, [&](T& m, bool& changed) { substitute_into(m.target, walk, changed); });
        } else if constexpr (std::is_same_v<T, Node::MethodCall>) {
          return rebuilt(node, payload, [&](T& m, bool& changed) {
            substitute_into(m.target, walk, changed);
            for (size_t i = 0; i < m.args.size(); ++i) substitute_into(m.args[i], walk.argument(payload, i), changed);
          });
        } else if constexpr (std::is_same_v<T, Node::StructLiteral>) {
          return rebuilt(node, payload, [&](T& s, bool& changed) {
            for (auto& field : s.fields) substitute_into(field.second, walk, changed);
          });
        } else if constexpr (std::is_same_v<T, Node::Match>) {
          return substitute_match(node, payload, walk);
        } else if constexpr (std::is_same_v<T, Node::Lambda>) {
          const auto& params = payload.lambda.params;
          const RowScopeRenames visible = without_bound(walk.renames, [&](const std::string& name) {
            return std::any_of(params.begin(), params.end(), [&](const syntax::LambdaParam& p) { return p.name == name; });
          });
          return rebuilt(node, payload,
                         [&](T& l, bool& changed) { substitute_into(l.lambda.body, walk.with(visible), changed); });
        } else if constexpr (std::is_same_v<T, Node::Block>) {
          return substitute_block(node, payload, walk);
        } else {
          static_assert(std::is_same_v<T, Node::Catch>);
          return rebuilt(node, payload, [&](T& c, bool& changed) {
            substitute_into(c.expr, walk, changed);
            if (c.error_name) {
              const std::string& error_name = *c.error_name;
              const RowScopeRenames visible =
                  without_bound(walk.renames, [&](const std::string& n) { return n == error_name; });
              substitute_into(c.handler, walk.with(visible), changed);
            } else {
              substitute_into(c.handler, walk, changed);
            }
          });
        }
      },
      node->data);
}

}  // namespace

NodePtr substitute_row_scope_names(const NodePtr& node, const RowScopeRenames& renames) {
  return with_enough_stack([&] { return substitute(node, Walk{renames}); });
}

NodePtr substitute_row_scope_names(const NodePtr& node, const RowScopeRenames& renames, const FunctionTable& functions,
                                   std::vector<std::string>& read_nested) {
  return with_enough_stack([&] { return substitute(node, Walk{renames, false, &functions, &read_nested}); });
}

std::string row_variable(std::string_view parameter) { return fmt::format("__row:{}", parameter); }

}  // namespace zelk::eval
