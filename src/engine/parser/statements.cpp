// Statements: the declaration forms (fn, struct, enum and error sets, impl,
// type aliases, imports, constants, variables), told apart by their first
// tokens; anything else is an expression statement.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/literals.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

// Decides what a statement is from up to four tokens, without consuming any, then hands over to
// the parser for that form. A word such as `type` or `struct` opens a declaration just when the
// tokens after it fit; otherwise the statement is read as an expression. The helpers start on the
// keyword, and several step over tokens with a bare advance() because the shape was checked here,
// so a looser test here needs new checks there. Values go through parse_pipeline and types through
// parse_type_union.
Statement Parser::parse_statement() {
  const Token& first = current();
  const Token& second = peek();
  const Token& third = peek_at(2);
  // Tests the two tokens after the keyword, as in `struct Point {`. `fn(x)` fails it, since a
  // parenthesis follows `fn` directly, and is parsed as an expression.
  auto word_then = [&](TokenKind kind) { return second.is(TokenKind::Word) && third.is(kind); };
  if (first.is(TokenKind::Word)) {
    const std::string& w = first.text;
    if (w == "fn" && word_then(TokenKind::LeftParen)) return FnDef(parse_function_definition());
    if (w == "struct" && word_then(TokenKind::LeftBrace)) return parse_struct_declaration();
    if ((w == "enum" || w == "error") && word_then(TokenKind::LeftBrace)) return parse_enum_declaration();
    if (w == "impl" && word_then(TokenKind::LeftBrace)) return parse_impl_block();
    // The capital is required here because parse_type_alias takes the name without checking it.
    if (w == "type" && second.is(TokenKind::Word) && chars::is_ascii_upper(second.text[0]) &&
        third.is(TokenKind::Equal))
      return parse_type_alias();
    if (w == "import" && second.is(TokenKind::String)) return parse_import();
    // A constant is never mutable.
    if ((w == "let" && second.is_word("mut") && third.is_word("const")) ||
        (w == "let" && second.is_word("const") && third.is_word("mut")))
      fail("A constant cannot be mutable. Remove \"mut\".", (second.is_word("mut") ? second : third).position);
    // The third token must be a word, so `const mut = 5` is not caught here. It reaches
    // parse_constant with `mut` as the name, where the reserved word check looks at it.
    if (w == "const" && second.is_word("mut") && third.is(TokenKind::Word))
      fail("A constant cannot be mutable. Remove \"mut\".", second.position);
    // The fourth token is needed for `let const x = 1`, where the extra keyword moves "=" one
    // place along.
    if ((w == "let" && second.is_word("const") && third.is(TokenKind::Word) && peek_at(3).is(TokenKind::Equal)) ||
        (w == "const" && word_then(TokenKind::Equal)))
      return parse_constant();
    if (w == "let" && second.is_word("mut") && third.is(TokenKind::Word) && peek_at(3).is(TokenKind::Equal))
      return parse_variable(true);
    if (w == "let" && word_then(TokenKind::Equal)) return parse_variable(false);
  }
  // Half-formed declarations end up here too, so their errors are those of the expression parser.
  return Statement::Expr{parse_pipeline()};
}

// "let" ["mut"] name "=" pipeline
Statement Parser::parse_variable(bool is_mutable) {
  Position position = advance().position;
  // Steps over `mut`, which parse_statement has already seen; the name and "=" are taken on the
  // same promise.
  if (is_mutable) advance();
  const Token& name = advance();
  advance();  // =
  reject_reserved_word(name, "a variable name");
  NodePtr value = parse_pipeline();
  // The last two flags are mutable and constant. parse_constant builds the same node with false
  // and true.
  return Let{name.text, std::move(value), std::nullopt, position, name.position, is_mutable, false};
}

// ("const" | "let" "const") name "=" (pipeline | "import" string)
Statement Parser::parse_constant() {
  Position position = advance().position;
  accept_word("const");
  const Token& name = advance();
  advance();  // =
  reject_reserved_word(name, "a constant name");
  // `const geo = import "shapes"` gives an Import with an Alias binding, as `import "shapes" as
  // geo` does, instead of a Let. Without a string after it, `import` is left to the expression
  // parser.
  if (at_word("import") && peek().is(TokenKind::String)) {
    advance();
    const Token& module = advance();
    return Import{parse_string_literal(module.text, module.position), ImportBinding::Alias{name.text}, position};
  }
  NodePtr value = parse_pipeline();
  return Let{name.text, std::move(value), std::nullopt, position, name.position, false, true};
}

// "import" string ["as" name | "exposing" name ("," name)*]
Statement Parser::parse_import() {
  Position position = advance().position;
  const Token& module = advance();
  // Starts with no binding; at most one of the two clauses below replaces it.
  Import import{parse_string_literal(module.text, module.position), ImportBinding::None{}, position};
  if (accept_word("as")) {
    const Token& alias = expect(TokenKind::Word, "a namespace name after 'as'");
    reject_reserved_word(alias, "a namespace name");
    std::string lower = chars::to_lower(alias.text);
    // A capital is refused, not silently lowered: `as Geo` fails with a message that proposes
    // `geo`.
    if (lower != alias.text)
      fail(fmt::format("Namespace names must be lowercase: use {} instead of {}.", quoted(lower), quoted(alias.text)),
           alias.position);
    import.binding = ImportBinding::Alias{alias.text};
  } else if (accept_word("exposing")) {
    ImportBinding::Exposing exposing;
    do {
      const Token& member = expect(TokenKind::Word, "a member name after 'exposing'");
      // Names are compared as written, so two that differ in case are both kept.
      if (std::find(exposing.names.begin(), exposing.names.end(), member.text) != exposing.names.end())
        fail(fmt::format("{} is listed twice.", quoted(member.text)), member.position);
      exposing.names.push_back(member.text);
    } while (accept(TokenKind::Comma));
    import.binding = std::move(exposing);
  }
  return import;
}

// "struct" Name "{" field ":" type ["=" or] ("," ...)* [","] "}"
Statement Parser::parse_struct_declaration() {
  Position position = advance().position;
  const Token& name = expect(TokenKind::Word, "a struct name after 'struct'");
  require_uppercase_name(name, "Struct");
  expect(TokenKind::LeftBrace, "'{' after the struct name");
  Statement::Struct decl{name.text, {}, position};
  std::unordered_set<std::string> seen;
  if (!at(TokenKind::RightBrace)) {
    for (;;) {
      const Token& field = expect(TokenKind::Word, "a field name");
      std::string lower = chars::to_lower(field.text);
      // Duplicates are found on the lowered name, so `Id` and `id` clash, while the message shows
      // the spelling used. The set takes its copy before `lower` is moved into the entry below.
      if (!seen.insert(lower).second) fail(fmt::format("Duplicate field name {}.", quoted(field.text)), field.position);
      expect(TokenKind::Colon, "':' after the field name");
      StructField entry{std::move(lower), parse_type_union("a field type after ':'"), nullptr};
      // Without "=" the default stays null, which is how a field with no default is told apart.
      if (accept(TokenKind::Equal)) entry.default_value = parse_or();
      decl.fields.push_back(std::move(entry));
      // A comma may be followed by the closing brace, so a trailing comma is accepted. With no
      // comma the loop ends and the expect below reports whatever stands in place of the brace.
      if (!accept(TokenKind::Comma) || at(TokenKind::RightBrace)) break;
    }
  }
  expect(TokenKind::RightBrace, "'}' to close the struct fields");
  // Tested after the closing brace, so `struct P {}` gets this message, placed at the keyword.
  if (decl.fields.empty()) fail("A struct needs at least one field.", position);
  return decl;
}

// ("enum" | "error") Name "{" Variant ("," Variant)* [","] "}"
Statement Parser::parse_enum_declaration() {
  const Token& keyword = advance();
  // Both keywords share this grammar; the flag is kept in the declaration and also chooses the
  // wording of the name check.
  bool error_set = keyword.text == "error";
  const Token& name = expect(TokenKind::Word, "a name after 'enum'");
  require_uppercase_name(name, error_set ? "Error set" : "Enum");
  expect(TokenKind::LeftBrace, "'{' after the enum name");
  Statement::Enum decl{name.text, {}, keyword.position, error_set};
  if (!at(TokenKind::RightBrace)) {
    for (;;) {
      const Token& variant = expect(TokenKind::Word, "a variant name");
      require_uppercase_name(variant, "Variant");
      // Unlike struct fields, variants are compared with their case, so `Red` and `RED` are two
      // variants.
      if (std::find(decl.variants.begin(), decl.variants.end(), variant.text) != decl.variants.end())
        fail(fmt::format("Duplicate variant name {}.", quoted(variant.text)), variant.position);
      decl.variants.push_back(variant.text);
      if (!accept(TokenKind::Comma) || at(TokenKind::RightBrace)) break;
    }
  }
  expect(TokenKind::RightBrace, "'}' to close the enum variants");
  if (decl.variants.empty()) fail("An enum needs at least one variant.", keyword.position);
  return decl;
}

// "impl" Name "{" fn-definition ((";" | newline) fn-definition)* "}"
Statement Parser::parse_impl_block() {
  Position position = advance().position;
  const Token& name = expect(TokenKind::Word, "a struct name after 'impl'");
  require_uppercase_name(name, "Struct");
  expect(TokenKind::LeftBrace, "'{' after the impl target");
  ImplBlock impl{name.text, {}, position};
  // The same three-token test that parse_statement makes for `fn`, so parse_function_definition is
  // entered with the same shape ahead of it.
  auto method_ahead = [&] {
    return at_word("fn") && peek().is(TokenKind::Word) && peek_at(2).is(TokenKind::LeftParen);
  };
  if (!at(TokenKind::RightBrace)) {
    for (;;) {
      if (!method_ahead()) fail("An impl block may only contain 'fn' method definitions.", current().position);
      FnDef method = parse_function_definition();
      // Runs after the whole method has been parsed, so an error inside its body is reported
      // before a repeated name.
      for (const FnDef& earlier : impl.methods)
        if (earlier.name == method.name)
          fail(fmt::format("Duplicate method name {}.", quoted(method.name)), method.position);
      impl.methods.push_back(std::move(method));
      if (at(TokenKind::RightBrace)) break;
      // The last method needs no separator, as the brace test above comes first. Between methods
      // one ";" or a line break will do; a second ";" is refused below because it is not a word.
      if (!accept(TokenKind::Semicolon) && !newline_before_current())
        fail("Expected a newline or ';' between methods.", current().position);
      // Reached with a brace only after a ";", which allows `fn ...; }`.
      if (at(TokenKind::RightBrace)) break;
      if (!at(TokenKind::Word)) fail("An impl block may only contain 'fn' method definitions.", current().position);
    }
  }
  expect(TokenKind::RightBrace, "'}' to close the impl block");
  if (impl.methods.empty()) fail("An impl block needs at least one method.", position);
  return impl;
}

// "type" Name "=" type
Statement Parser::parse_type_alias() {
  Position position = advance().position;
  const Token& name = advance();
  advance();  // =
  // The target is a full union, so an alias may stand for several types, as in `type Id = int |
  // string`.
  return Statement::TypeAlias{name.text, parse_type_union("a type after '='"), position};
}

}  // namespace zelk::syntax
