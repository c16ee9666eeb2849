// Destructuring lets, lowered to a temporary and one plain let per name, and
// do blocks (`do let a = ...; result end`).
#include <fmt/format.h>

#include <unordered_set>

#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

// destructuring := "let" (Name "{" fields [","] "}" | name ("," name)*) "=" pipeline
std::vector<Statement> Parser::parse_destructuring() {
  Position let_position = advance().position;
  bool by_field = peek().is(TokenKind::LeftBrace);
  std::string type_name;
  std::vector<const Token*> names;
  if (by_field) {
    const Token& type_token = current();
    require_uppercase_name(type_token, "Struct");
    type_name = type_token.text;
    advance();
    advance();  // {
    for (;;) {
      names.push_back(&expect(TokenKind::Word, "a field name"));
      if (!accept(TokenKind::Comma) || at(TokenKind::RightBrace)) break;
    }
    expect(TokenKind::RightBrace, "'}' to close the field names");
  } else {
    do {
      names.push_back(&expect(TokenKind::Word, "a name"));
    } while (accept(TokenKind::Comma));
  }
  expect(TokenKind::Equal, "'=' after the pattern");
  NodePtr value = parse_pipeline();

  // Names the system makes up begin with two underscores; the offset of the
  // `let` keeps temporaries of one script apart.
  std::string temporary = fmt::format("__destructure_{}", let_position);
  std::vector<Statement> statements;
  statements.emplace_back(Let{temporary, value, std::nullopt, let_position, let_position, false, false});
  std::vector<std::string> fields;
  std::unordered_set<std::string> bound;
  for (size_t index = 0; index < names.size(); ++index) {
    const Token& name = *names[index];
    if (by_field) fields.push_back(chars::to_lower(name.text));
    if (name.text == "_") continue;
    reject_reserved_word(name, "a variable name");
    if (!bound.insert(name.text).second)
      fail(fmt::format("{} appears twice in this pattern.", quoted(name.text)), name.position);
    NodePtr source = make_node(Node::Name{temporary, let_position});
    NodePtr read;
    if (by_field) {
      std::string field = fields.back();
      read = make_node(Node::Member{std::move(source), field, field, name.position, {}});
    } else {
      NodePtr index_literal =
          make_node(Node::Literal{values::Value::integer(static_cast<int64_t>(index)), name.position});
      read = make_node(Call{"at", {std::move(source), std::move(index_literal)}, name.position});
    }
    statements.emplace_back(Let{name.text, std::move(read), std::nullopt, let_position, let_position, false, false});
  }
  Let& head = std::get<Let>(statements.front().data);
  if (by_field)
    head.destructure = Destructure::Struct{std::move(type_name), std::move(fields)};
  else
    head.destructure = Destructure::Tuple{names.size()};
  return statements;
}

// block := "do" (binding (";" | newline))* pipeline [";"] "end",
// binding := "let" ["const"] name "=" pipeline
NodePtr Parser::parse_block_body() {
  Position do_position = advance().position;
  std::vector<BlockBinding> bindings;
  std::unordered_set<std::string> bound;
  for (;;) {
    if (at_word("end")) fail("A do block needs a final expression before 'end'.", do_position);
    if (!at_word("let")) break;
    Position let_position = advance().position;
    if (at_word("mut")) fail("'let mut' isn't allowed in a function body; functions never reassign.", let_position);
    accept_word("const");
    const Token& name = expect(TokenKind::Word, "a name after 'let'");
    reject_reserved_word(name, "a variable name");
    if (!bound.insert(name.text).second)
      fail(fmt::format("{} is already bound in this block.", quoted(name.text)), name.position);
    expect(TokenKind::Equal, "'=' after the name");
    NodePtr value = parse_pipeline();
    bindings.push_back(BlockBinding{name.text, std::move(value), let_position});
    // `end` right after a binding is a block that lacks its final expression,
    // which the next round reports; anything else on the line needs a ";".
    if (!accept(TokenKind::Semicolon) && !newline_before_current() && !at_word("end"))
      fail("Expected a newline or ';' after the binding.", current().position);
  }
  NodePtr result = parse_pipeline();
  accept(TokenKind::Semicolon);
  if (!accept_word("end")) fail("Expected 'end' after the block's final expression.", current().position);
  return make_node(Node::Block{std::move(bindings), std::move(result), do_position});
}

}  // namespace zelk::syntax
