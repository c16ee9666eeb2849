// The precedence ladder of operator expressions, loosest to tightest:
// pipeline, catch, or, and, not, is/in, ranges, comparisons, + -, * / // % @,
// prefix try + -, postfix ! and ^. `and`, `or`, `not`, ranges and pipelines
// become calls; the rest become unary and binary nodes with canonical texts.
#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/lexer/char_classes.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

namespace {

NodePtr call_node(std::string name, std::vector<NodePtr> args, Position position) {
  return make_node(Call{std::move(name), std::move(args), position});
}

NodePtr binary(std::string op, NodePtr left, NodePtr right, Position position, std::string_view written = {}) {
  return make_node(Node::Binary{std::move(op), std::move(left), std::move(right), position, written});
}

NodePtr unary(std::string op, NodePtr operand, Position position) {
  return make_node(Node::Unary{std::move(op), std::move(operand), position});
}

// The kinds that may follow a prefix `not` or `try`.
bool starts_operand(TokenKind k, bool allow_sign, bool allow_paren) {
  if (is_literal_kind(k) || k == TokenKind::LeftBracket || k == TokenKind::ContainerCode || k == TokenKind::Word)
    return true;
  if (allow_sign && (k == TokenKind::Plus || k == TokenKind::Minus)) return true;
  return allow_paren && k == TokenKind::LeftParen;
}

}  // namespace

// pipeline := catch ("|>" comparison)*, each stage a call with the left side
// inserted as its first argument.
NodePtr Parser::parse_pipeline() {
  NodePtr left = parse_catch(nullptr);
  while (at(TokenKind::PipeForward)) {
    Position pipe = advance().position;
    NodePtr stage = parse_comparison();
    left = parse_catch(lower_pipeline_stage(std::move(left), stage, pipe));
  }
  return left;
}

NodePtr Parser::lower_pipeline_stage(NodePtr left, const NodePtr& stage, Position pipe_position) {
  if (const auto* name = stage->get<Node::Name>())
    return call_node(chars::to_lower(name->name), {std::move(left)}, name->position);
  if (const auto* call = stage->get<Call>()) {
    std::vector<NodePtr> args{std::move(left)};
    args.insert(args.end(), call->args.begin(), call->args.end());
    return call_node(call->name, std::move(args), call->position);
  }
  if (const auto* member = stage->get<Node::Member>()) {
    if (const auto* ns = member->target->get<Node::Name>())
      return call_node(fmt::format("{}::{}", ns->name, member->raw_name), {std::move(left)}, member->position);
  }
  if (const auto* method = stage->get<Node::MethodCall>()) {
    if (const auto* ns = method->target->get<Node::Name>()) {
      std::vector<NodePtr> args{std::move(left)};
      args.insert(args.end(), method->args.begin(), method->args.end());
      return call_node(fmt::format("{}::{}", ns->name, method->name), std::move(args), method->position);
    }
  }
  fail("The right-hand side of '|>' must be a function call.", pipe_position);
}

// or := and ("or" and)*
NodePtr Parser::parse_or() {
  NodePtr left = parse_and();
  while (at_word("or") && !word_operator_starts_call()) {
    Position position = advance().position;
    left = call_node("or", {std::move(left), parse_and()}, position);
  }
  return left;
}

// and := not ("and" not)*
NodePtr Parser::parse_and() {
  NodePtr left = parse_not();
  while (at_word("and") && !word_operator_starts_call()) {
    Position position = advance().position;
    left = call_node("and", {std::move(left), parse_not()}, position);
  }
  return left;
}

// not := "not" not | membership. `not(x)` is left to the primary level, a
// call of the function `not`.
NodePtr Parser::parse_not() {
  if (at_word("not") && starts_operand(peek().kind, true, false)) {
    Position position = advance().position;
    DepthGuard guard(depth_, kMaxNestingDepth, *this, position);
    return call_node("not", {parse_not()}, position);
  }
  return parse_membership();
}

// membership := range ["is" type | "in" range]
NodePtr Parser::parse_membership() {
  NodePtr left = parse_range();
  if (at_word("is") && !word_operator_starts_call()) {
    Position position = advance().position;
    values::Type type = parse_type_union("a type after 'is'");
    NodePtr literal = make_node(Node::Literal{values::Value::type(std::move(type)), position});
    return binary("is", std::move(left), std::move(literal), position);
  }
  if (at_word("in") && !word_operator_starts_call()) {
    Position position = advance().position;
    NodePtr right = parse_range();
    if (at_word("in") && !word_operator_starts_call())
      fail("Chained 'in' tests are not supported; combine them with 'and'.", current().position);
    return binary("in", std::move(left), std::move(right), position);
  }
  return left;
}

// range := comparison [(".." | "..=") comparison]
NodePtr Parser::parse_range() {
  NodePtr left = parse_comparison();
  const char* name = at(TokenKind::RangeInclusive) ? "range_inclusive" : at(TokenKind::Range) ? "range" : nullptr;
  if (name == nullptr) return left;
  Position position = advance().position;
  return call_node(name, {std::move(left), parse_comparison()}, position);
}

// Inside a requires condition a lone "=" ends the expression: it starts the body.
bool Parser::comparison_ahead() const {
  TokenKind k = current().kind;
  if (k < TokenKind::LessEqual || k > TokenKind::Equal) return false;
  return !(requires_clause_ && current().text == "=");
}

// comparison := addition [op addition], not chained. The node's text comes
// from the token kind, so "=" and "==" both give "=", "!=" and "<>" give "<>".
NodePtr Parser::parse_comparison() {
  NodePtr left = parse_addition();
  if (!comparison_ahead()) return left;
  const Token& op = advance();
  NodePtr right = parse_addition();
  if (op.text == "=") {
    values::warn("Comparing with '=' is deprecated and will be removed; write '=='.");
  } else if (op.text == "<>") {
    values::warn("'<>' is deprecated and will be removed; write '!='.");
  } else if (op.text == "!=" && op.position > base_) {
    char before = source_[op.position - base_ - 1];
    bool blank = before == ' ' || before == '\t' || before == '\n' || before == '\f' || before == '\r';
    if (!blank) values::warn("'x!=y' now means 'x != y'; for a factorial comparison write '(x!) == y'.");
  }
  const char* text = "=";
  switch (op.kind) {
    case TokenKind::LessEqual: text = "<="; break;
    case TokenKind::GreaterEqual: text = ">="; break;
    case TokenKind::NotEqual: text = "<>"; break;
    case TokenKind::Less: text = "<"; break;
    case TokenKind::Greater: text = ">"; break;
    default: break;
  }
  // Messages name the operator as written.
  std::string_view written;
  if (op.text == "==") written = "==";
  if (op.text == "!=") written = "!=";
  NodePtr node = binary(text, std::move(left), std::move(right), op.position, written);
  if (comparison_ahead()) fail("Chained comparisons are not supported.", current().position);
  return node;
}

// addition := multiplication (("+" | "-") multiplication)*
NodePtr Parser::parse_addition() {
  NodePtr left = parse_multiplication();
  while (at(TokenKind::Plus) || at(TokenKind::Minus)) {
    const Token& op = advance();
    left = binary(op.text, std::move(left), parse_multiplication(), op.position);
  }
  return left;
}

// multiplication := unary (("*" | "/" | "//" | "%" | "@") unary)*
NodePtr Parser::parse_multiplication() {
  NodePtr left = parse_unary();
  for (;;) {
    TokenKind k = current().kind;
    if (k != TokenKind::Star && k != TokenKind::Slash && k != TokenKind::DoubleSlash && k != TokenKind::PercentSign &&
        k != TokenKind::At)
      return left;
    const Token& op = advance();
    left = binary(op.text, std::move(left), parse_unary(), op.position);
  }
}

// unary := "try" unary | ("+" | "-") unary | power. Every entry is one level
// of nesting, so chains of signs count one level per sign.
NodePtr Parser::parse_unary() {
  DepthGuard guard(depth_, kMaxNestingDepth, *this, current().position);
  if (at_word("try") && starts_operand(peek().kind, false, true)) {
    Position position = advance().position;
    return unary("try", parse_unary(), position);
  }
  if (at(TokenKind::Plus) || at(TokenKind::Minus)) {
    const Token& sign = advance();
    return unary(sign.text, parse_unary(), sign.position);
  }
  return parse_power();
}

// power := cast "!"* ["^" unary]; "^" is right-associative through unary.
NodePtr Parser::parse_power() {
  NodePtr base = parse_cast();
  while (at(TokenKind::Bang)) base = unary("!", std::move(base), advance().position);
  if (at(TokenKind::Caret)) {
    Position position = advance().position;
    return binary("**", std::move(base), parse_unary(), position, "^");
  }
  return base;
}

}  // namespace zelk::syntax
