// References of expressions and the dependency orders built from them.
#include "engine/namespaces/ordering.h"

#include <map>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/stack_growth.h"

namespace zelk::eval {

using syntax::Node;
using syntax::NodeKind;

namespace {

// Works out which names and methods an expression refers to, and sorts declarations so that each
// comes after those it depends on. The tree walk gathers free names and called method names into
// two sets; the ordering functions turn these into index dependencies, which a shared topological
// sort resolves. Callables and constants differ in how they treat a cycle: callables fall back to
// their given order, constants raise an error. The walk recurses through the public entry point,
// not directly, so that every level gets its stack check.
void collect_node(const Node& node, std::set<std::string>& names, std::set<std::string>& methods);

// The references of a subtree collected apart, so the names its own scope
// binds can be taken out before they join the enclosing set.
void collect_scoped(const Node& node, const std::vector<std::string>& bound, std::set<std::string>& names,
                    std::set<std::string>& methods) {
  // A separate set is needed because erasing from the enclosing one would also drop a name used
  // outside this scope. In an expression using x both inside a lambda with parameter x and beside
  // it, the outer x must survive. Method names go straight to the shared set, since a bound
  // variable does not hide them.
  std::set<std::string> inner;
  collect_references(node, inner, methods);
  for (const std::string& b : bound) inner.erase(b);
  names.insert(inner.begin(), inner.end());
}

}  // namespace

void collect_references(const Node& node, std::set<std::string>& names, std::set<std::string>& methods) {
  // One level per node, so deep trees move to fresh stack segments.
  with_enough_stack([&] { collect_node(node, names, methods); });
}

namespace {

void collect_node(const Node& node, std::set<std::string>& names, std::set<std::string>& methods) {
  switch (node.kind()) {
    case NodeKind::Literal:
    case NodeKind::Column: return;
    case NodeKind::Name: names.insert(node.as<Node::Name>().name); return;
    case NodeKind::Unary: collect_references(*node.as<Node::Unary>().operand, names, methods); return;
    case NodeKind::Binary: {
      const auto& b = node.as<Node::Binary>();
      collect_references(*b.left, names, methods);
      collect_references(*b.right, names, methods);
      return;
    }
    case NodeKind::Call: {
      const auto& call = node.as<syntax::Call>();
      // A called function's name joins the same set as plain names, so a parameter or binding of
      // that name removes it too.
      names.insert(call.name);
      for (const auto& a : call.args) collect_references(*a, names, methods);
      return;
    }
    case NodeKind::Member: collect_references(*node.as<Node::Member>().target, names, methods); return;
    case NodeKind::MethodCall: {
      const auto& m = node.as<Node::MethodCall>();
      // Only the method's name is known here, not the type of its target, so methods are kept
      // apart from names and matched by name alone later.
      methods.insert(m.name);
      collect_references(*m.target, names, methods);
      for (const auto& a : m.args) collect_references(*a, names, methods);
      return;
    }
    case NodeKind::StructLiteral:
      // Only the field values are walked; field names are not references.
      for (const auto& f : node.as<Node::StructLiteral>().fields) collect_references(*f.second, names, methods);
      return;
    case NodeKind::Match: {
      const auto& m = node.as<Node::Match>();
      collect_references(*m.subject, names, methods);
      for (const auto& arm : m.arms) {
        collect_references(*arm.pattern, names, methods);
        collect_references(*arm.result, names, methods);
      }
      if (m.otherwise) collect_references(*m.otherwise, names, methods);
      return;
    }
    case NodeKind::Lambda: {
      const auto& lambda = node.as<Node::Lambda>().lambda;
      std::vector<std::string> params;
      for (const auto& p : lambda.params) params.push_back(p.name);
      collect_scoped(*lambda.body, params, names, methods);
      return;
    }
    case NodeKind::Block: {
      const auto& block = node.as<Node::Block>();
      std::set<std::string> inner;
      for (const auto& binding : block.bindings) collect_references(*binding.value, inner, methods);
      collect_references(*block.result, inner, methods);
      // Binding names are erased only after all values and the result are collected, so one
      // binding's use of another does not leak out. With a = k, b = a + 1 and result b, the inner
      // set is k, a, b and only k reaches the enclosing scope.
      for (const auto& binding : block.bindings) inner.erase(binding.name);
      names.insert(inner.begin(), inner.end());
      return;
    }
    case NodeKind::Catch: {
      const auto& c = node.as<Node::Catch>();
      collect_references(*c.expr, names, methods);
      std::vector<std::string> bound;
      if (c.error_name) bound.push_back(*c.error_name);
      // The error name is bound in the handler only; the same name in the guarded expression still
      // counts as a reference.
      collect_scoped(*c.handler, bound, names, methods);
      return;
    }
  }
}

}  // namespace

// Places one item per round and restarts from index 0, which keeps the result stable. With item 0
// depending on 2 and items 1 and 2 free, the rounds place 1, then 2, then 0.
TopologicalOrder topological_order(const std::vector<std::set<size_t>>& dependencies) {
  const size_t n = dependencies.size();
  std::vector<bool> placed(n, false);
  TopologicalOrder out;
  while (out.order.size() < n) {
    bool progress = false;
    for (size_t i = 0; i < n; ++i) {
      if (placed[i]) continue;
      bool ready = true;
      // An index outside the list can never be placed, so it counts as satisfied instead of
      // blocking the item.
      for (size_t d : dependencies[i]) ready = ready && (d >= n || placed[d]);
      if (!ready) continue;
      placed[i] = true;
      out.order.push_back(i);
      progress = true;
      break;  // the next item placed is again the lowest-numbered ready one
    }
    if (!progress) {
      // Nothing was ready, so a cycle remains. The rest holds the cycle's members and also items
      // that merely wait on them: if 0 and 1 need each other and 2 needs 0, all three are
      // unplaced.
      for (size_t i = 0; i < n; ++i)
        if (!placed[i]) out.unplaced.push_back(i);
      return out;
    }
  }
  return out;
}

std::vector<Callable> order_callables(const std::vector<Callable>& callables) {
  std::map<std::string, size_t, std::less<>> functions;
  std::map<std::string, std::vector<size_t>, std::less<>> methods;
  for (size_t i = 0; i < callables.size(); ++i) {
    if (const auto* fn = std::get_if<const syntax::FnDef*>(&callables[i].declaration)) {
      // For functions sharing a name, the last one's index is kept.
      functions.insert_or_assign((*fn)->name, i);
    } else {
      // An impl block is ordered as one unit, so each of its methods maps to the block's index;
      // several blocks may offer the same method name.
      for (const syntax::FnDef& m : std::get<const syntax::ImplBlock*>(callables[i].declaration)->methods)
        methods[m.name].push_back(i);
    }
  }
  std::vector<std::set<size_t>> dependencies(callables.size());
  auto add_function = [&](size_t i, const syntax::FnDef& fn) {
    std::set<std::string> names;
    std::set<std::string> called;
    collect_references(*fn.body, names, called);
    // Parameters hide functions of the same name within the body, so they must go before the
    // lookup.
    for (const auto& p : fn.params) names.erase(p.name);
    for (const std::string& name : names)
      if (auto it = functions.find(name); it != functions.end()) dependencies[i].insert(it->second);
    // The receiver's type is unknown, so a call depends on every block that has a method of that
    // name.
    for (const std::string& name : called)
      if (auto it = methods.find(name); it != methods.end()) dependencies[i].insert(it->second.begin(), it->second.end());
  };
  for (size_t i = 0; i < callables.size(); ++i) {
    if (const auto* fn = std::get_if<const syntax::FnDef*>(&callables[i].declaration)) {
      add_function(i, **fn);
    } else {
      for (const syntax::FnDef& m : std::get<const syntax::ImplBlock*>(callables[i].declaration)->methods)
        add_function(i, m);
    }
    // Recursion, or methods of one block calling each other, makes an item depend on itself; left
    // in, it could never become ready and the whole order would be given up.
    dependencies[i].erase(i);
  }
  TopologicalOrder sorted = topological_order(dependencies);
  if (!sorted.unplaced.empty()) return callables;  // a cycle among functions is no error here
  std::vector<Callable> out;
  out.reserve(callables.size());
  for (size_t i : sorted.order) out.push_back(callables[i]);
  return out;
}

std::vector<const syntax::Let*> order_constants(const std::vector<const syntax::Let*>& constants) {
  std::map<std::string, size_t, std::less<>> numbers;
  for (size_t i = 0; i < constants.size(); ++i) numbers.insert_or_assign(constants[i]->name, i);
  std::vector<std::set<size_t>> dependencies(constants.size());
  for (size_t i = 0; i < constants.size(); ++i) {
    const syntax::Let& let = *constants[i];
    std::set<std::string> names;
    std::set<std::string> ignored;
    collect_references(*let.value, names, ignored);
    // Checked before sorting, so that a constant using itself gets its own message and position
    // instead of being reported as a cycle.
    if (names.contains(let.name)) {
      throw values::ExpressionError(fmt::format("Constant {} refers to itself.", values::debug_quoted(let.name)),
                                    let.position);
    }
    // Names that are not constants in this list add no dependency, and called methods are ignored
    // altogether.
    for (const std::string& name : names)
      if (auto it = numbers.find(name); it != numbers.end() && it->second != i) dependencies[i].insert(it->second);
  }
  TopologicalOrder sorted = topological_order(dependencies);
  if (!sorted.unplaced.empty()) {
    std::string listed;
    for (size_t i : sorted.unplaced) listed += (listed.empty() ? "" : ", ") + constants[i]->name;
    // The error is placed at the unplaced constant that comes first in the given list.
    throw values::ExpressionError(fmt::format("Constants {} refer to each other.", listed),
                                  constants[sorted.unplaced.front()]->position);
  }
  std::vector<const syntax::Let*> out;
  for (size_t i : sorted.order) out.push_back(constants[i]);
  return out;
}

}  // namespace zelk::eval
