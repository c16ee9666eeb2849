// Type syntax: annotations into Types -- named types with parameters, table
// schemas, function types, optional types and unions. Names are normalised
// here, not resolved.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

using values::Type;
using values::TypeParam;

// union := member ("|" member)*
Type Parser::parse_type_union(std::string_view what) {
  Type first = parse_optional_type(what);
  if (!at(TokenKind::Pipe)) return first;
  std::vector<Type> members{first};
  while (accept(TokenKind::Pipe)) members.push_back(parse_optional_type("a type after '|'"));
  return Type::union_of(members);
}

// member := ( "(" [union ("," union)*] ")" "->" union
//           | name ("::" name)* ["{" parameters-or-schema "}"] ) ["?"]
Type Parser::parse_optional_type(std::string_view what) {
  DepthGuard guard(type_depth_, kMaxTypeNestingDepth, *this, current().position);
  Type member;
  if (at(TokenKind::LeftParen)) {
    expect(TokenKind::LeftParen, "'(' to start a function type");
    std::vector<Type> parameters;
    if (!at(TokenKind::RightParen)) {
      do {
        parameters.push_back(parse_type_union("a parameter type"));
      } while (accept(TokenKind::Comma));
    }
    expect(TokenKind::RightParen, "')' to close the function type's parameters");
    expect(TokenKind::Arrow, "'->' before the function type's return type");
    Type result = parse_type_union("the function type's return type");
    member = Type::function(std::move(parameters), std::move(result));
  } else {
    // Every part before the last is a module name, in lower case; each is
    // lowered once, when the next "::" shows it is not the last.
    std::string name = parse_base_type(expect(TokenKind::Word, what).text);
    size_t last_part = 0;
    while (accept(TokenKind::DoubleColon)) {
      const Token& part = expect(TokenKind::Word, "a type name after '::'");
      name.replace(last_part, std::string::npos, chars::to_lower(std::string_view(name).substr(last_part)));
      name += "::";
      last_part = name.size();
      name += parse_base_type(part.text);
    }
    if (accept(TokenKind::LeftBrace)) {
      if (name == Type::kTable) {
        member = parse_table_schema();
      } else {
        std::vector<TypeParam> parameters;
        do {
          parameters.emplace_back(parse_type_union("a type parameter inside '{...}'"));
        } while (accept(TokenKind::Comma));
        expect(TokenKind::RightBrace, "'}' to close the type parameters");
        member = Type::make(std::move(name), std::move(parameters));
      }
    } else {
      member = Type::flat(name);
    }
  }
  if (accept(TokenKind::Question)) member = Type::union_of({member, Type::flat(Type::kBlank)});
  return member;
}

// schema := (column ":" union | "..") ("," ...)* "}", ".." only last
Type Parser::parse_table_schema() {
  std::vector<TypeParam> entries;
  std::unordered_set<std::string> seen;
  for (;;) {
    if (at(TokenKind::Range)) {
      Position dots = advance().position;
      entries.emplace_back(std::string(Type::kOpenSchemaLabel), Type::flat("any"));
      if (!at(TokenKind::RightBrace)) fail("'..' must be the last entry of a table schema.", dots);
      break;
    }
    const Token& column = expect(TokenKind::Word, "a column name or '..' in the table schema");
    if (!seen.insert(chars::to_lower(column.text)).second)
      fail(fmt::format("Duplicate column {} in the table schema.", quoted(column.text)), column.position);
    expect(TokenKind::Colon, "':' after the column name");
    Type type = parse_type_union("a column type after ':'");
    entries.emplace_back(column.text, std::move(type));
    if (!accept(TokenKind::Comma)) break;
  }
  expect(TokenKind::RightBrace, "'}' to close the table schema");
  return Type::make(std::string(Type::kTable), std::move(entries));
}

// A name that starts in lower case is lower case throughout. The names
// whose form the parser itself reads (the containers, whose parameters are
// element types or a schema) and `Self` are case-insensitive; every other
// capitalised name keeps its case, built-in type names included: whether
// Color is the built-in colour or a declared type of that name is for the
// resolution against the declarations to say.
std::string Parser::parse_base_type(std::string_view word) {
  static constexpr std::array<std::string_view, 5> kContainers = {"map", "array", "table", "column", "matrix"};
  if (word.empty()) return std::string();
  if (!chars::is_ascii_upper(word[0])) return chars::to_lower(word);
  if (word == "Self") return "self";
  std::string lower = chars::to_lower(word);
  if (std::find(kContainers.begin(), kContainers.end(), lower) != kContainers.end()) return lower;
  return std::string(word);
}

}  // namespace zelk::syntax
