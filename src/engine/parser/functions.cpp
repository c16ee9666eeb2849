// Function definitions: name, parameters (typed, defaulted, `many`), return
// type, generic clauses (`for any`, `where ... supports/accepts`), `requires`
// conditions and the body.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/lexer/quote.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

namespace {

// The capabilities a type variable may be required to support, in the order
// the error message lists them.
constexpr std::array<std::string_view, 6> kCapabilities = {"add",   "subtract", "multiply",
                                                           "divide", "equal",    "ordered"};

// Compares whole words with exact case. The where clause asks this twice: to refuse an unknown
// capability, and to decide whether a comma continues the list.
bool is_capability(std::string_view word) {
  return std::find(kCapabilities.begin(), kCapabilities.end(), word) != kCapabilities.end();
}

}  // namespace

// fn := "fn" name "(" params ")" "->" type generics ("requires" pipeline)*
//       ("=" pipeline | do-block)
FnDef Parser::parse_function_definition() {
  // The caller must stand on the "fn" token: the first advance takes it without looking at its
  // kind and keeps its position for the definition.
  FnDef def;
  def.position = advance().position;
  const Token& name = expect(TokenKind::Word, "a function name after 'fn'");
  reject_reserved_word(name, "a function name");
  require_lowercase_function_name(name);
  def.name = name.text;
  expect(TokenKind::LeftParen, "'(' after the function name");

  // An empty list skips the loop. Inside it each comma leads back to a required name, so a comma
  // right before ")" is an error.
  if (!at(TokenKind::RightParen)) {
    for (;;) {
      const Token& param_name = expect(TokenKind::Word, "a parameter name");
      reject_reserved_word(param_name, "a parameter name");
      // The new parameter isn't in def.params yet, so it can't collide with itself.
      for (const FnParameter& earlier : def.params)
        if (earlier.name == param_name.text)
          fail(fmt::format("Duplicate parameter name {}.", quoted(param_name.text)), param_name.position);
      expect(TokenKind::Colon, "':' after the parameter name");
      FnParameter param{param_name.text, values::Type(), nullptr, param_name.position, false};
      // `x: many` followed by ")" or "," names a type called many.
      if (at_word("many") && (peek().is(TokenKind::LeftParen) || peek().is(TokenKind::Word))) {
        // Takes just the word; the type after it is read below, the same way as for an ordinary
        // parameter.
        advance();
        param.variadic = true;
      }
      param.type = parse_type_union("a parameter type after ':'");
      if (accept(TokenKind::Equal)) param.default_value = parse_pipeline();
      // Comparing each parameter with the one before it is enough to order the whole list: plain
      // ones, then defaulted ones, then at most one `many`. In (a: int = 1, b: int) the check
      // fails at b, while (a: int = 1, xs: many int) passes, since a `many` parameter may follow a
      // default. The test must run before the push, while back() is still the previous parameter.
      if (!def.params.empty()) {
        const FnParameter& previous_param = def.params.back();
        if (previous_param.variadic)
          fail(fmt::format("A 'many' parameter ({}) must be the last one.", previous_param.name),
               previous_param.position);
        if (!param.variadic && !param.default_value && previous_param.default_value)
          fail(fmt::format("Parameter {} has no default, but comes after one that does; defaulted parameters must "
                           "come last.",
                           quoted(param.name)),
               param.position);
      }
      if (param.variadic && param.default_value) fail("A 'many' parameter can't have a default.", param.position);
      def.params.push_back(std::move(param));
      if (!accept(TokenKind::Comma)) break;
    }
  }
  expect(TokenKind::RightParen, "')' after the parameters");
  expect(TokenKind::Arrow, "'->' before the return type");
  def.return_type = parse_type_union("a return type after '->'");
  def.type_vars = parse_generic_clauses();

  // The clause may be repeated; each round adds one requirement, in source order.
  while (at_word("requires")) {
    Position requires_position = advance().position;
    // Two positions are kept: that of the keyword, stored in the requirement, and that of the
    // first condition token, where the quoted text begins.
    Position start = current().position;
    NodePtr condition;
    {
      // A lone "=" ends the condition: it starts the body.
      RequiresClauseScope scope(requires_clause_, true);
      // The inner block ends the scope object's life here, before a further clause or the body is
      // parsed.
      condition = parse_pipeline();
    }
    // Runs from the first condition token to the end of the last one consumed, so blanks before
    // the body are left out: for `requires n > 0 = n` the text is `n > 0`.
    std::string text(source_between(start, previous().end()));
    def.requirements.push_back(Requirement{std::move(condition), std::move(text), requires_position});
  }

  // A do-block stands without "=", while an expression body needs it.
  if (at_word("do")) {
    def.body = parse_block_body();
  } else {
    expect(TokenKind::Equal, "'=' or 'do' before the function body");
    def.body = parse_pipeline();
  }
  return def;
}

// generics := ["for" "any" Name ("," Name)*] ["where" condition ("and" condition)*],
// condition := Name ("supports" capability ("," capability)* | "accepts" type)
std::vector<TypeVarDecl> Parser::parse_generic_clauses() {
  std::vector<TypeVarDecl> decls;
  // Both words are looked at before either is taken, so a `for` without `any` stays unread for the
  // caller.
  if (at_word("for") && peek().is_word("any")) {
    advance();
    advance();
    do {
      const Token& name = expect(TokenKind::Word, "a type variable name after 'for any'");
      require_uppercase_name(name, "Type variable");
      for (const TypeVarDecl& earlier : decls)
        if (earlier.name == name.text)
          fail(fmt::format("Type variable {} is declared twice.", quoted(name.text)), name.position);
      // The two empty lists are the capabilities and the accepted types, filled by the where
      // clause below.
      decls.push_back(TypeVarDecl{name.text, {}, {}, name.position});
    } while (accept(TokenKind::Comma));
  }
  if (!accept_word("where")) return decls;
  do {
    const Token& name = expect(TokenKind::Word, "a type variable in the where clause");
    // The iterator stays valid because decls no longer grows once the where clause begins. A
    // variable may appear in several conditions; each adds to the same entry. Without a `for any`
    // part decls is empty, so the first name in a where clause already fails.
    auto decl = std::find_if(decls.begin(), decls.end(), [&](const TypeVarDecl& d) { return d.name == name.text; });
    if (decl == decls.end())
      fail(fmt::format("{} isn't a declared type variable; declare it first with 'for any {}'.", quoted(name.text),
                       name.text),
           name.position);
    if (accept_word("supports")) {
      for (;;) {
        const Token& capability = expect(TokenKind::Word, "a capability after 'supports'");
        if (!is_capability(capability.text))
          fail(fmt::format("Unknown capability {}. Available: {}.", quoted(capability.text),
                           fmt::join(kCapabilities, ", ")),
               capability.position);
        decl->supports.push_back(capability.text);
        // A comma continues the list only when a capability follows it.
        if (!(at(TokenKind::Comma) && peek().is(TokenKind::Word) && is_capability(peek().text))) break;
        // Takes the comma alone, leaving the capability for the next round. In `supports add,
        // equal` the loop stores add, sees equal behind the comma and goes on; any other comma is
        // left unread.
        advance();
      }
    } else if (accept_word("accepts")) {
      // One condition takes one type, itself possibly a union; further types need another
      // condition after `and`.
      decl->accepts.push_back(parse_type_union("a type after 'accepts'"));
    } else {
      fail("Expected 'supports' or 'accepts' in the where clause.", current().position);
    }
  } while (accept_word("and"));
  return decls;
}

}  // namespace zelk::syntax
