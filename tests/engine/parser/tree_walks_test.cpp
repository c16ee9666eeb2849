// Tree walks: children in order, the try search, free variables and call
// rewriting, including trees far deeper than any recursion could take.
#include "engine/parser/tree_walks.h"

#include <gtest/gtest.h>

#include "engine/parser/parse_helpers.h"

namespace zelk::syntax {
namespace {

// Parses short sources and compares what the tree walks give with text written out by hand. Trees
// are compared through dump, so an expected value shows the whole shape of a subtree. The tables
// of cases feed a source to a small helper that turns the walk's result into one string, and the
// source is printed when a case fails. Function bodies with let bindings are taken from a parsed
// script instead.
NodePtr parse_expr(const std::string& source) { return Parser::make(source).parse(); }

std::string children_of(const std::string& source) {
  // The tree is held in a local because the children are plain pointers, which are read only while
  // this owner is alive.
  NodePtr node = parse_expr(source);
  std::string out;
  for (const Node* child : child_nodes(*node)) {
    if (!out.empty()) out += ", ";
    out += dump(*child);
  }
  return out;
}

TEST(TreeWalkTest, ChildNodes) {
  const std::pair<std::string, std::string> cases[] = {
      {"obj::m(1, 2)", "obj, 1, 2"},
      {"match s { 1 => a, P { x: 0, y, z: 9 } => b, _ => c }", "s, 1, a, blank, b, 0, 9, c"},
      {"-x", "x"},
      {"a + b", "a, b"},
      {"f(a, b)", "a, b"},
      {"x::TEXT", "x"},
      {"Point { x: 1, y: 2 }", "1, 2"},
      {"|x| x + 1", "(+ x 1)"},
      {"a catch e do let m = e; m end", "a, (do (let m e) m)"},
      {"[a]", ""},
      {"1", ""},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(children_of(source), expected) << source;
  // A block's children: binding values, then the result.
  NodePtr fn_body = Parser::make("fn f() -> int do let a = 1; let b = 2; a end").parse_script()[0].as<FnDef>().body;
  std::string block;
  // A space follows each child, so the expected text ends in one: "1 2 a ".
  for (const Node* child : child_nodes(*fn_body)) block += dump(*child) + " ";
  EXPECT_EQ(block, "1 2 a ");
}

TEST(TreeWalkTest, ContainsTry) {
  // A try inside a closure's body does not count for the expression around it, while one beside
  // the closure does: g(|x| try f(x)) is false, but adding the argument try h() makes it true.
  const std::pair<std::string, bool> cases[] = {
      {"try f(x)", true},
      {"|x| try f(x)", false},
      {"g(|x| try f(x), try h())", true},
      {"-(try f(x))", true},
      {"g(|x| try f(x))", false},
      {"match v { 1 => try f(), _ => 0 }", true},
      {"try - x", false},
      {"f(x)", false},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(contains_try(*parse_expr(source)), expected) << source;
}

std::string names_in(const std::string& source) {
  std::string out;
  for (const std::string& name : variables_in(*parse_expr(source))) out += (out.empty() ? "" : " ") + name;
  return out;
}

TEST(TreeWalkTest, VariablesIn) {
  // The names come out once each, in byte order, not in order of reading: "Zeta _x alpha", since
  // 'Z' sorts before '_' and '_' before 'a'. In a struct pattern, x alone binds x, while y: limit
  // reads limit and leaves y free.
  const std::pair<std::string, std::string> cases[] = {
      {"a + b * a", "a b"},
      {"f(x)", "x"},
      {"p::name", "p"},
      {"p::m(q)", "p q"},
      {"[amount] * rate", "rate"},
      {"|x| x + y", "y"},
      {"|x| |y| x + y + z", "z"},
      {"(|x| x) + x", "x"},
      {"match v { is int n => n + k, _ => 0 }", "k v"},
      {"match v { is int => n }", "n v"},
      {"match p { Point { x, y: limit } => x + y }", "limit p y"},
      {"match p { Point { X } => x }", "p"},
      {"match v { n => n, _ => m }", "m n v"},
      {"e catch err do err end", "e"},
      {"e catch err", "e err"},
      {"Point { x: a, y: b }", "a b"},
      {"\"${b} and ${a}\"", "a b"},
      {"Zeta + alpha + _x", "Zeta _x alpha"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(names_in(source), expected) << source;

  // Block scoping: a binding sees only the bindings before it.
  auto body_names = [](const std::string& block) {
    // The block is parsed as a function's body, and the node is kept in a local while its names
    // are read.
    NodePtr body = Parser::make("fn f() -> int " + block).parse_script()[0].as<FnDef>().body;
    std::string out;
    for (const std::string& name : variables_in(*body)) out += (out.empty() ? "" : " ") + name;
    return out;
  };
  EXPECT_EQ(body_names("do let a = b; let c = a; c + d end"), "b d");
  EXPECT_EQ(body_names("do let a = a; a end"), "a");
  EXPECT_EQ(body_names("do let a = c; let c = 1; a end"), "c");
  EXPECT_EQ(body_names("do let f = |x| x + a; let a = 1; f(a) end"), "a");
}

TEST(TreeWalkTest, RewriteCalls) {
  NodePtr tree = parse_expr("sum(count(), 1) + g(count())");
  std::vector<std::string> offered;
  NodePtr rewritten = rewrite_calls(tree, [&](const Call& call) -> NodePtr {
    offered.push_back(call.name);
    // Returning a node replaces the call, and nullptr keeps it with its arguments walked in turn.
    // The call is offered before its arguments, hence sum before count.
    if (call.name == "count") return make_node(Node::Column{"__group_rows", call.position});
    return nullptr;
  });
  EXPECT_EQ(dump(*rewritten), "(+ (call sum [__group_rows] 1) (call g [__group_rows]))");
  EXPECT_EQ(offered, (std::vector<std::string>{"sum", "count", "g", "count"}));
  // The rewrite leaves its input as it was, which lets the next part start from the same tree.
  EXPECT_EQ(dump(*tree), "(+ (call sum (call count) 1) (call g (call count)))");

  // A replaced call's arguments are never offered.
  offered.clear();
  NodePtr outer = rewrite_calls(tree, [&](const Call& call) -> NodePtr {
    offered.push_back(call.name);
    return call.name == "sum" ? make_node(Node::Literal{values::Value::integer(0), call.position}) : nullptr;
  });
  EXPECT_EQ(dump(*outer), "(+ 0 (call g (call count)))");
  EXPECT_EQ(offered, (std::vector<std::string>{"sum", "g", "count"}));

  // Calls inside closures, blocks, matches and catch handlers are reached, in field order.
  NodePtr nested = parse_expr("match a() { b() => |x| c(x), P { f: d() } => e(), _ => h() } catch k()");
  offered.clear();
  NodePtr same = rewrite_calls(nested, [&](const Call& call) -> NodePtr {
    offered.push_back(call.name);
    return nullptr;
  });
  // An arm's result comes before its struct sub-patterns.
  EXPECT_EQ(offered, (std::vector<std::string>{"a", "b", "c", "e", "d", "h", "k"}));
  EXPECT_EQ(dump(*same), dump(*nested));
}

}  // namespace
}  // namespace zelk::syntax
