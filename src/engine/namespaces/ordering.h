// The order in which the declaration pass registers constants and
// callables: each after what it refers to, so declarations may be written
// in any order.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/parser/node.h"

namespace zelk::eval {

// One function declaration or one impl block.
struct Callable {
  std::variant<const syntax::FnDef*, const syntax::ImplBlock*> declaration;
};

// Adds the names the expression reads or calls to `names` and the method
// names it calls to `methods`. Names bound inside it (closure parameters,
// block bindings, a catch's error name) are no references there.
void collect_references(const syntax::Node& node, std::set<std::string>& names, std::set<std::string>& methods);

// Items 0..n-1 placed so that each comes after its dependencies, always the
// lowest-numbered ready item next; on a cycle, the unplaced items
// (those on it and those depending on one) in increasing order.
struct TopologicalOrder {
  std::vector<size_t> order;
  std::vector<size_t> unplaced;  // empty when every item was placed
};
TopologicalOrder topological_order(const std::vector<std::set<size_t>>& dependencies);

// The callables in dependency order; source order when they form a cycle.
std::vector<Callable> order_callables(const std::vector<Callable>& callables);

// The constant lets in dependency order; throws on a constant that names
// itself or on constants that refer to each other.
std::vector<const syntax::Let*> order_constants(const std::vector<const syntax::Let*>& constants);

}  // namespace zelk::eval
