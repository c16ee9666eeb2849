// The tree walks, each with an explicit stack instead of recursion.
#include "engine/parser/tree_walks.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "engine/parser/node_slots.h"

namespace zelk::syntax {

// Walks syntax trees with pending work held in vectors, so a deep tree costs heap memory and not
// call stack. Most kinds get their children from detail::for_each_child_slot; kinds are handled by
// hand where order or name binding matters. contains_try and variables_in pop nodes until the
// stack is empty, the latter pairing each node with the scope it is read in. rewrite_calls instead
// keeps a frame per open ancestor and passes each finished child up to its parent, sharing
// whatever did not change.
std::vector<const Node*> child_nodes(const Node& node) {
  std::vector<const Node*> children;
  if (const auto* match = node.get<Node::Match>()) {
    children.push_back(match->subject.get());
    for (const MatchArm& arm : match->arms) {
      children.push_back(arm.pattern.get());
      children.push_back(arm.result.get());
    }
    // A second pass puts the sub-patterns after all arms. With two arms, the first holding one
    // sub-pattern f, the order is subject, pattern 1, result 1, pattern 2, result 2, f, catch-all.
    for (const MatchArm& arm : match->arms)
      if (arm.struct_pattern)
        for (const StructPatternField& field : arm.struct_pattern->fields)
          if (field.pattern) children.push_back(field.pattern.get());
    if (match->otherwise) children.push_back(match->otherwise.get());
    return children;
  }
  detail::for_each_child_slot(node, [&](const NodePtr& child) { children.push_back(child.get()); });
  return children;
}

bool contains_try(const Node& root) {
  std::vector<const Node*> stack{&root};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (const auto* unary = node->get<Node::Unary>(); unary && unary->op == "try") return true;
    // Drops the closure with everything below it, so a root that is itself a closure gives false.
    if (node->is(NodeKind::Lambda)) continue;
    detail::for_each_child_slot(*node, [&](const NodePtr& child) { stack.push_back(child.get()); });
  }
  return false;
}

namespace {

// Names bound around a subtree: a few names, or a prefix of a block's
// bindings, chained to the enclosing scope.
struct Scope {
  const Scope* parent = nullptr;
  std::vector<std::string_view> names;
  // Maps a binding's name to its position in the block. All scopes of one block share the map and
  // differ in block_count, which avoids a separate name set for each binding.
  const std::unordered_map<std::string_view, size_t>* block_index = nullptr;
  size_t block_count = 0;  // bindings of the block visible here

  static bool binds(const Scope* scope, std::string_view name) {
    for (; scope != nullptr; scope = scope->parent) {
      if (std::find(scope->names.begin(), scope->names.end(), name) != scope->names.end()) return true;
      if (scope->block_index != nullptr) {
        auto it = scope->block_index->find(name);
        // A binding counts once its position is below the visible count: with a count of 2,
        // positions 0 and 1 are bound and 2 is not, so the search goes on outward.
        if (it != scope->block_index->end() && it->second < scope->block_count) return true;
      }
    }
    return false;
  }
};

}  // namespace

std::vector<std::string> variables_in(const Node& root) {
  // Scopes and block indexes live until the walk ends; deques keep them put.
  std::deque<Scope> scopes;
  std::deque<std::unordered_map<std::string_view, size_t>> block_indexes;
  auto scope_with = [&](const Scope* parent, std::vector<std::string_view> names) {
    scopes.push_back(Scope{parent, std::move(names), nullptr, 0});
    return &scopes.back();
  };

  // The views point into the tree's own strings, as do those in the scopes; they are copied into
  // real strings at the end.
  std::unordered_set<std::string_view> found;
  std::vector<std::pair<const Node*, const Scope*>> stack{{&root, nullptr}};
  while (!stack.empty()) {
    const Node* node = stack.back().first;
    const Scope* scope = stack.back().second;
    stack.pop_back();
    switch (node->kind()) {
      case NodeKind::Name: {
        const std::string& name = node->as<Node::Name>().name;
        // Decided for each occurrence. A name bound inside a closure is still reported if it is
        // also read outside that closure.
        if (!Scope::binds(scope, name)) found.insert(name);
        break;
      }
      case NodeKind::Lambda: {
        const Lambda& lambda = node->as<Node::Lambda>().lambda;
        std::vector<std::string_view> params;
        for (const LambdaParam& p : lambda.params) params.push_back(p.name);
        stack.emplace_back(lambda.body.get(), scope_with(scope, std::move(params)));
        break;
      }
      case NodeKind::Block: {
        const auto& block = node->as<Node::Block>();
        auto& index = block_indexes.emplace_back();
        // emplace keeps the first position of a repeated name, so the name is visible from its
        // earliest binding onward.
        for (size_t i = 0; i < block.bindings.size(); ++i) index.emplace(block.bindings[i].name, i);
        for (size_t i = 0; i < block.bindings.size(); ++i) {
          // Value i sees the i bindings before it, not itself or later ones. For `a = b`, `b = a`
          // and result `b`, the first value sees nothing and reports b, the second finds a, and
          // the result sees both, so the answer is just b.
          scopes.push_back(Scope{scope, {}, &index, i});
          stack.emplace_back(block.bindings[i].value.get(), &scopes.back());
        }
        scopes.push_back(Scope{scope, {}, &index, block.bindings.size()});
        stack.emplace_back(block.result.get(), &scopes.back());
        break;
      }
      case NodeKind::Catch: {
        const auto& c = node->as<Node::Catch>();
        // The guarded expression keeps the outer scope; the error name is bound in the handler
        // alone.
        stack.emplace_back(c.expr.get(), scope);
        std::vector<std::string_view> bound;
        if (c.error_name) bound.push_back(*c.error_name);
        stack.emplace_back(c.handler.get(), bound.empty() ? scope : scope_with(scope, std::move(bound)));
        break;
      }
      case NodeKind::Match: {
        const auto& match = node->as<Node::Match>();
        stack.emplace_back(match.subject.get(), scope);
        for (const MatchArm& arm : match.arms) {
          stack.emplace_back(arm.pattern.get(), scope);
          std::vector<std::string_view> bound;
          if (arm.type_pattern && arm.type_pattern->binding) bound.push_back(*arm.type_pattern->binding);
          if (arm.struct_pattern) {
            for (const StructPatternField& field : arm.struct_pattern->fields) {
              // A field with a sub-pattern reads names from outside, and one without binds its own
              // name. `Point { x, y: k }` reads k and binds x, which is visible in this arm's
              // result but not in its patterns.
              if (field.pattern)
                stack.emplace_back(field.pattern.get(), scope);
              else
                bound.push_back(field.name);
            }
          }
          stack.emplace_back(arm.result.get(), bound.empty() ? scope : scope_with(scope, std::move(bound)));
        }
        if (match.otherwise) stack.emplace_back(match.otherwise.get(), scope);
        break;
      }
      default:
        // Literals and columns add nothing; the rest add what their children add.
        detail::for_each_child_slot(*node, [&](const NodePtr& child) { stack.emplace_back(child.get(), scope); });
        break;
    }
  }
  // The set has no defined order, so sorting is what makes the result repeatable.
  std::vector<std::string> names(found.begin(), found.end());
  std::sort(names.begin(), names.end());
  return names;
}

NodePtr rewrite_calls(const NodePtr& root, const CallRewrite& rewrite) {
  return rewrite_calls(
      root, [&](const NodePtr&, const Call& call) { return rewrite(call); }, Closures::Enter);
}

NodePtr rewrite_calls(const NodePtr& root, const CallNodeRewrite& rewrite, Closures closures) {
  // A node being rebuilt: its copy, the copy's child slots in field order,
  // and the next slot to fill.
  struct Frame {
    NodePtr original;
    std::unique_ptr<Node> copy;
    // These point into the heap copy, not into the frame, so they stay valid when the vector of
    // frames grows and moves its elements.
    std::vector<NodePtr*> slots;
    size_t next = 0;
    bool changed = false;
  };
  std::vector<Frame> frames;
  NodePtr finished;  // the result of the subtree completed last

  // Offers a call to the rewrite, shares a leaf, or opens a frame. Gives
  // true when `finished` holds the subtree's result.
  auto start = [&](const NodePtr& node) {
    if (const auto* call = node->get<Call>()) {
      // A rewrite may return the node itself. It then counts as finished without its arguments
      // being walked, and the parent sees no change.
      if (NodePtr replacement = rewrite(node, *call)) {
        finished = std::move(replacement);
        return true;
      }
    }
    if (detail::is_leaf(*node) || (closures == Closures::Skip && node->is(NodeKind::Lambda))) {
      finished = node;
      return true;
    }
    // The copy is made before any child is visited, because results are written into its slots and
    // the input must stay untouched.
    Frame frame{node, std::make_unique<Node>(*node), {}, 0, false};
    detail::for_each_child_slot(*frame.copy, [&](NodePtr& slot) { frame.slots.push_back(&slot); });
    frames.push_back(std::move(frame));
    return false;
  };

  if (start(root)) return finished;
  for (;;) {
    Frame& top = frames.back();
    if (top.next < top.slots.size()) {
      // Opening a child frame may reallocate `frames` and leave `top` dangling, so the loop starts
      // over and fetches it again.
      if (!start(*top.slots[top.next])) continue;  // a child frame opened
    } else {
      // With no change below, the copy is dropped and the original handed up, so the parent's
      // pointer comparison also finds nothing changed.
      finished = top.changed ? NodePtr(std::move(top.copy)) : top.original;
      frames.pop_back();
      if (frames.empty()) return finished;
    }
    Frame& parent = frames.back();
    // `next` moves on here, once the child is done. While a child frame is open it still marks
    // that child's slot, which is where the result belongs.
    NodePtr& slot = *parent.slots[parent.next++];
    if (slot != finished) {
      parent.changed = true;
      slot = std::move(finished);
    }
  }
}

}  // namespace zelk::syntax
