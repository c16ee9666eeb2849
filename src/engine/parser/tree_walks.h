// Walks over syntax trees: direct children, the search for `try`, the names an
// expression reads from outside, and copies with calls rewritten. None of
// them changes the tree, and none recurses, so trees of any depth are safe.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/parser/node.h"

namespace zelk::syntax {

// The direct child expressions, in a fixed order per kind. For a match: the
// subject; each arm's pattern and result; then each arm's struct
// sub-patterns (fields written with ":"); then the catch-all's result.
std::vector<const Node*> child_nodes(const Node& node);

// Whether a prefix `try` occurs in the node or below it, not looking inside
// closures.
bool contains_try(const Node& node);

// The distinct names the expression reads from its surroundings, in byte
// order. Names bound inside it (closure parameters, block bindings, a type
// arm's binding, the fields a struct arm binds, a catch handler's error name)
// are left out where they are bound; callee, member and column names are no
// variables.
std::vector<std::string> variables_in(const Node& node);

// Given a call, a replacement node, or null to keep the call.
using CallRewrite = std::function<NodePtr(const Call&)>;

// The tree with every call offered to `rewrite` in pre-order (a call before
// its arguments, siblings in field order). A replacement is taken as it is
// and not walked further; a kept call's arguments are rewritten. Subtrees
// without a replacement are shared with the input, which is the same as
// copying them since trees never change.
NodePtr rewrite_calls(const NodePtr& node, const CallRewrite& rewrite);

// Given a call and its node, a replacement node (the node itself keeps the
// call whole, its arguments unwalked), or null to keep the call.
using CallNodeRewrite = std::function<NodePtr(const NodePtr&, const Call&)>;

// Whether a rewrite of calls walks into the bodies of closures.
enum class Closures : bool { Enter, Skip };

// The same walk, the rewrite seeing each call's node; with Closures::Skip a
// closure is kept whole, its body unwalked.
NodePtr rewrite_calls(const NodePtr& node, const CallNodeRewrite& rewrite, Closures closures);

}  // namespace zelk::syntax
