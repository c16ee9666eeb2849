// Calls, struct literals, if-expressions (lowered to a call of "if") and
// catch expressions.
#include <fmt/format.h>

#include <unordered_set>

#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

// call := name arguments; function names are lower case.
NodePtr Parser::parse_call(const Token& name) {
  require_lowercase_function_name(name);
  std::vector<NodePtr> args = parse_call_arguments();
  return make_node(Call{name.text, std::move(args), name.position});
}

// arguments := "(" [pipeline ("," pipeline)*] ")"; a lone "=" compares again
// inside, also within a requires condition.
std::vector<NodePtr> Parser::parse_call_arguments() {
  expect(TokenKind::LeftParen, "'('");
  std::vector<NodePtr> args;
  {
    RequiresClauseScope scope(requires_clause_, false);
    if (!at(TokenKind::RightParen)) {
      do {
        args.push_back(parse_pipeline());
      } while (accept(TokenKind::Comma));
    }
  }
  expect(TokenKind::RightParen, "')'");
  return args;
}

// if := "if" pipeline "then" pipeline "else" pipeline, lowered to if(c, a, b).
NodePtr Parser::parse_if_expression() {
  Position position = advance().position;
  NodePtr condition = parse_pipeline();
  expect_keyword("then", "after the if-condition");
  NodePtr when_true = parse_pipeline();
  expect_keyword("else", "to complete the if-expression");
  NodePtr when_false = parse_pipeline();
  return make_node(Call{"if", {std::move(condition), std::move(when_true), std::move(when_false)}, position});
}

// struct-literal := Name "{" [field ":" pipeline ("," ...)* [","]] "}"
NodePtr Parser::parse_struct_literal(std::string type_name, Position position) {
  advance();  // the type name
  advance();  // {
  std::vector<std::pair<std::string, NodePtr>> fields;
  std::unordered_set<std::string> seen;
  if (!at(TokenKind::RightBrace)) {
    for (;;) {
      const Token& field = expect(TokenKind::Word, "a field name");
      std::string lower = chars::to_lower(field.text);
      if (!seen.insert(lower).second) fail(fmt::format("Duplicate field {}.", quoted(field.text)), field.position);
      expect(TokenKind::Colon, "':' after the field name");
      NodePtr value = parse_pipeline();
      fields.emplace_back(std::move(lower), std::move(value));
      if (!accept(TokenKind::Comma) || at(TokenKind::RightBrace)) break;
    }
  }
  expect(TokenKind::RightBrace, "'}' to close the struct literal");
  return make_node(Node::StructLiteral{std::move(type_name), std::move(fields), position});
}

// catch := or ("catch" (name do-block | or))*, nesting to the left.
NodePtr Parser::parse_catch(NodePtr given) {
  NodePtr left = given ? std::move(given) : parse_or();
  while (at_word("catch") && !word_operator_starts_call()) {
    Position position = advance().position;
    if (at(TokenKind::Word) && peek().is_word("do")) {
      const Token& name = advance();
      reject_reserved_word(name, "an error's name");
      // A handler block nests a whole expression without passing through the
      // prefix level, so it counts a level of its own: handlers nested inside
      // handlers stay within the nesting limit instead of the stack's.
      DepthGuard guard(depth_, kMaxNestingDepth, *this, position);
      NodePtr handler = parse_block_body();
      left = make_node(Node::Catch{std::move(left), name.text, std::move(handler), position});
    } else {
      NodePtr handler = parse_or();
      left = make_node(Node::Catch{std::move(left), std::nullopt, std::move(handler), position});
    }
  }
  return left;
}

}  // namespace zelk::syntax
