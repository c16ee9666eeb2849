// Syntax-tree basics: positions, copies, the parser's look-aheads, and trees
// far deeper than the stack could walk recursively.
#include <gtest/gtest.h>

#include "engine/parser/parse_helpers.h"
#include "engine/parser/tree_walks.h"

namespace zelk::syntax {
namespace {

NodePtr parse_expr(const std::string& source) { return Parser::make(source).parse(); }

TEST(TreeTest, Positions) {
  const std::pair<std::string, Position> cases[] = {
      {"x::TEXT", 1},        {"  f(1)", 2},          {"a + b", 2},        {"|x| x", 0},
      {"(1)", 1},            {"-x", 0},              {"x!", 1},           {"[c]", 0},
      {"a and b", 2},        {"1..2", 1},            {"t |> f(1)", 5},    {"t |> ns::m", 7},
      {"if a then b else c", 0},                     {"match x { 1 => 2 }", 0},
      {"match { a => 1, else => 2 }", 0},            {"e catch 0", 2},    {"P { x: 1 }", 0},
      {"geo::Pt { x: 1 }", 0},                        {"x is int", 2},
  };
  for (const auto& [source, position] : cases) EXPECT_EQ(parse_expr(source)->position(), position) << source;

  // The subject of a match without one is true, at the match.
  NodePtr subjectless = parse_expr("  match { a => 1, else => 2 }");
  const auto& match = subjectless->as<Node::Match>();
  EXPECT_EQ(match.subject->position(), 2u);
  EXPECT_TRUE(match.subject->as<Node::Literal>().value.as_bool());
  // Type and struct arms hold a blank literal at their pattern's position.
  NodePtr arms = parse_expr("match v { is int n => n, P { a } => a }");
  const auto& arm_list = arms->as<Node::Match>().arms;
  EXPECT_EQ(arm_list[0].pattern->position(), 10u);
  EXPECT_TRUE(arm_list[0].pattern->as<Node::Literal>().value.is_blank());
  EXPECT_EQ(arm_list[0].type_pattern->position, 10u);
  EXPECT_EQ(arm_list[1].pattern->position(), 25u);
  EXPECT_EQ(arm_list[1].struct_pattern->position, 25u);
}

TEST(TreeTest, CopiesKeepOptionalParts) {
  NodePtr plain = parse_expr("f() catch 0");
  Node copy = plain->clone();
  EXPECT_FALSE(copy.as<Node::Catch>().error_name.has_value());
  NodePtr named = parse_expr("f() catch e do e end");
  Node named_copy = named->clone();
  named.reset();  // the copy outlives the tree it came from
  EXPECT_EQ(named_copy.as<Node::Catch>().error_name, std::optional<std::string>("e"));
  EXPECT_EQ(dump(named_copy), "(catch (call f) e (do e))");
  Node match_copy = parse_expr("match x { 1 => 2 }")->clone();
  EXPECT_EQ(match_copy.as<Node::Match>().otherwise, nullptr);
  Call call = parse_expr("f(1, 2)")->as<Call>().clone();
  EXPECT_EQ(call.name, "f");
  EXPECT_EQ(call.args.size(), 2u);
}

// A node keeps the type its checks agree on, and none once two disagree, so
// the run never gives a value a type proved in another scope; a call keeps
// its rewrite only for the function table it was made under. Copies start
// without either.
TEST(TreeTest, ProvedTypesAndKeptRewrites) {
  using values::Type;
  NodePtr node = parse_expr("f(1)");
  EXPECT_FALSE(node->checked.get());
  const Type ints = Type::array_of(Type::flat("int"));
  node->checked.record(ints, false);
  node->checked.record(Type::array_of(Type::flat("int")), false);
  ASSERT_TRUE(node->checked.get());
  EXPECT_EQ(*node->checked.get().type, ints);
  EXPECT_FALSE(node->clone().checked.get());
  node->checked.record(Type::array_of(Type::flat("text")), false);
  EXPECT_FALSE(node->checked.get());
  node->checked.record(ints, false);
  EXPECT_FALSE(node->checked.get());

  const Call& call = node->as<Call>();
  Call rewritten = call.clone();
  rewritten.name = "g";
  EXPECT_EQ(call.rewritten.find(7), nullptr);
  const Call* kept = call.rewritten.keep(7, rewritten);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->name, "g");
  EXPECT_EQ(call.rewritten.find(7), kept);
  EXPECT_EQ(call.rewritten.find(8), nullptr);
  EXPECT_EQ(call.rewritten.keep(8, rewritten), nullptr);
  EXPECT_EQ(call.clone().rewritten.find(7), nullptr);
}

TEST(TreeTest, LookAheads) {
  struct Case {
    std::string source;
    bool if_ahead;
  };
  const Case cases[] = {
      {"if (a, then)", false}, {"if x, then", false},  {"if f(x) then", true},    {"if a; then", false},
      {"if a => then", false}, {"if ) then", false},   {"if [a then", false},     {"if (a) then", true},
      {"if", false},           {"if { a; b } then", false}, {"if {a, b} then", true},
  };
  for (const Case& c : cases) EXPECT_EQ(Parser::make(c.source).if_expression_ahead(), c.if_ahead) << c.source;

  Parser lines = Parser::make("a\n// note\nb c");
  EXPECT_FALSE(lines.newline_before_current());
  lines.advance();
  EXPECT_TRUE(lines.newline_before_current());
  lines.advance();
  EXPECT_FALSE(lines.newline_before_current());
}

// Left-nested chains grow one level per operator; a 64 KiB script of them is
// parsed, walked, rewritten and released without deep recursion.
TEST(TreeTest, DeepTrees) {
  std::string sum = "1";
  while (sum.size() < 65'000) sum += "+a";
  NodePtr chain = parse_expr(sum);
  EXPECT_EQ(variables_in(*chain), std::vector<std::string>{"a"});
  EXPECT_FALSE(contains_try(*chain));
  NodePtr rewritten = rewrite_calls(chain, [](const Call&) { return nullptr; });
  EXPECT_EQ(rewritten, chain);  // nothing replaced: the same tree

  std::string calls = "x";
  while (calls.size() < 65'000) calls += "|>f";
  NodePtr piped = parse_expr(calls);
  NodePtr renamed = rewrite_calls(piped, [](const Call& call) -> NodePtr {
    if (!call.args.empty() && call.args[0]->is(NodeKind::Name))
      return make_node(Node::Name{"y", call.position});
    return nullptr;
  });
  EXPECT_NE(renamed, piped);
  EXPECT_TRUE(contains_try(*parse_expr("try " + calls)));
  piped.reset();
  renamed.reset();

  NodePtr bangs = parse_expr("x" + std::string(65'000, '!'));
  EXPECT_EQ(child_nodes(*bangs).size(), 1u);
  bangs.reset();

  std::vector<Statement> statements = Parser::make("let a = " + sum).parse_script();
  EXPECT_EQ(statements.size(), 1u);
}

}  // namespace
}  // namespace zelk::syntax
