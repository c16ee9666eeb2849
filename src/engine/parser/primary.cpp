// Postfix and primary expressions: literals, names, calls, column
// references, parenthesised expressions, closures, and the "::" suffixes
// (members, casts, method calls, qualified struct literals).
#include <fmt/format.h>

#include <unordered_set>

#include "engine/error/error.h"
#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/literal_tokens.h"
#include "engine/parser/literals.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

// cast := primary ("::" word [arguments | struct-literal])*
NodePtr Parser::parse_cast() {
  // Reads one operand and what is attached to it. parse_cast takes a primary and wraps it in one
  // node per "::" suffix, left to right, so what has been built so far becomes the target of the
  // next suffix. parse_primary picks the form from the current token's kind, then for words from
  // the text and some lookahead, and hands over to a helper. Parentheses and closures call
  // parse_pipeline for their contents, which makes the grammar recursive. The methods share the
  // parser's cursor: a bracketed helper starts on its opening token and takes the closing one.
  NodePtr node = parse_primary();
  while (at(TokenKind::DoubleColon)) {
    Position colons = advance().position;
    const Token& word = expect(TokenKind::Word, "a cast target after '::'");
    // Null unless the target is a bare name. In `a::b::Point {` the first suffix has already made
    // a Member, so Point becomes a Member too and the brace is left to the caller.
    const auto* ns = node->get<Node::Name>();
    // `geo::Point { ... }`: a lower-case namespace and a capitalised name that
    // is not all capitals (`x::INT` is a cast).
    if (ns != nullptr && ns->name == chars::to_lower(ns->name) && chars::is_ascii_upper(word.text[0]) &&
        word.text != chars::to_upper(word.text) && at(TokenKind::LeftBrace)) {
      --cursor_;  // back onto the type name
      node = parse_struct_literal(fmt::format("{}::{}", ns->name, word.text), ns->position);
    } else if (at(TokenKind::LeftParen)) {
      std::vector<NodePtr> args = parse_call_arguments();
      // The method name is lowered, so its case makes no difference. A Member keeps both forms:
      // `x::INT` stores `int` and `INT`.
      node = make_node(Node::MethodCall{std::move(node), chars::to_lower(word.text), std::move(args), colons});
    } else {
      node = make_node(Node::Member{std::move(node), chars::to_lower(word.text), word.text, colons, {}});
    }
  }
  return node;
}

NodePtr Parser::parse_primary() {
  const Token& token = current();
  if (is_literal_kind(token.kind) || token.is(TokenKind::ContainerCode)) {
    advance();
    return literal_node(token);
  }
  switch (token.kind) {
    case TokenKind::Pipe:
      return parse_closure();
    case TokenKind::LeftParen:
      return parse_parenthesized();
    case TokenKind::LeftBracket:
      return parse_column_reference();
    case TokenKind::Word:
      break;
    default:
      fail("Expected a number, date, duration, string, variable, function, '[column]', or '('.", token.position);
  }
  // `if` and `match` count as keywords just when the lookahead agrees; otherwise the word goes on
  // below as an ordinary name or call.
  if (token.text == "if" && if_expression_ahead()) return parse_if_expression();
  if (token.text == "true" || token.text == "false") {
    advance();
    return make_node(Node::Literal{values::Value::boolean(token.text == "true"), token.position});
  }
  if (token.text == "match" && match_expression_ahead()) return parse_match_expression();
  // The cursor stays on the type name, which is also where parse_cast steps back to before its own
  // call.
  if (chars::is_ascii_upper(token.text[0]) && peek().is(TokenKind::LeftBrace))
    return parse_struct_literal(token.text, token.position);
  advance();
  // The name is consumed first, so this tests the token after it and parse_call begins on the
  // parenthesis.
  if (at(TokenKind::LeftParen)) return parse_call(token);
  return make_node(Node::Name{token.text, token.position});
}

// The caller has already consumed the token. Strings take their own path because interpolation
// decides what node they become.
NodePtr Parser::literal_node(const Token& token) {
  switch (token.kind) {
    case TokenKind::String:
      return parse_interpolated_string(token.text, token.position);
    case TokenKind::ContainerCode: {
      values::Value value = decode_literal_token(token);
      values::warn(fmt::format(
          "The container literal {} is deprecated; write shipping::container({}) after 'import \"shipping\" as "
          "shipping' (or {}::CONTAINER).",
          token.text, quoted(token.text), quoted(token.text)));
      return make_node(Node::Literal{std::move(value), token.position});
    }
    default:
      return make_node(Node::Literal{decode_literal_token(token), token.position});
  }
}

// "(" pipeline ")": one level of nesting; a lone "=" compares again inside.
NodePtr Parser::parse_parenthesized() {
  Position position = advance().position;
  NodePtr inner;
  {
    // Both objects end with this block, before the closing parenthesis is expected, so the text
    // after it is read under the outer settings again.
    DepthGuard guard(depth_, kMaxNestingDepth, *this, position);
    RequiresClauseScope scope(requires_clause_, false);
    inner = parse_pipeline();
  }
  expect(TokenKind::RightParen, "')'");
  // No node records the parentheses; the grouping survives in the shape of the tree.
  return inner;
}

// "[" word "]"
NodePtr Parser::parse_column_reference() {
  Position position = advance().position;
  const Token& name = expect(TokenKind::Word, "a column name inside '[...]'");
  expect(TokenKind::RightBracket, "']'");
  return make_node(Node::Column{name.text, position});
}

// "|" [param ("," param)*] "|" pipeline, param := word [":" optional-type]
NodePtr Parser::parse_closure() {
  Position position = advance().position;
  Lambda lambda;
  // An immediate second pipe means no parameters. Otherwise each comma must be followed by another
  // name, so a trailing comma is an error.
  if (!at(TokenKind::Pipe)) {
    std::unordered_set<std::string> names;
    do {
      const Token& name = expect(TokenKind::Word, "a closure parameter name");
      reject_reserved_word(name, "a closure parameter name");
      if (!names.insert(name.text).second)
        fail(fmt::format("Duplicate parameter name {}.", quoted(name.text)), name.position);
      LambdaParam param{name.text, std::nullopt, name.position};
      // A union is not read here, because its "|" is also the token that closes the list: in `|a:
      // int| a` a union would take `int | a` as the type.
      if (accept(TokenKind::Colon)) param.type = parse_optional_type("a parameter type after ':'");
      lambda.params.push_back(std::move(param));
    } while (accept(TokenKind::Comma));
  }
  expect(TokenKind::Pipe, "'|' to close the closure's parameter list");
  lambda.body = parse_pipeline();
  return make_node(Node::Lambda{std::move(lambda), position});
}

}  // namespace zelk::syntax
