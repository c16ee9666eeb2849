// Match expressions: with a subject (`match x { 1 => a, _ => b }`) or
// without (`match { cond => a, else => b }`); value, type, struct and
// catch-all arms.
#include <fmt/format.h>

#include <unordered_set>

#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/parser/parser.h"

namespace zelk::syntax {

// Consumes the match keyword, takes an optional subject, then reads one arm per loop turn,
// choosing its form from the current token and the one after it. The catch-all's result goes to
// `otherwise`, not to `arms`, so the checks after the closing brace look at the two separately.
NodePtr Parser::parse_match_expression() {
  Position position = advance().position;
  bool has_subject = !at(TokenKind::LeftBrace);
  // Without a subject the literal true stands in, so in `match { a > 1 => x, else => y }` the
  // condition `a > 1` is stored as an ordinary value pattern.
  NodePtr subject = has_subject ? parse_pipeline()
                                : make_node(Node::Literal{values::Value::boolean(true), position});
  expect(TokenKind::LeftBrace, "'{' to open the match arms");

  std::vector<MatchArm> arms;
  NodePtr otherwise;
  auto blank_at = [](Position at) { return make_node(Node::Literal{values::Value::blank(), at}); };
  while (!at(TokenKind::RightBrace)) {
    // Both are references, and `first` is still read after advance(), so tokens must stay in place
    // while the parser moves on.
    const Token& first = current();
    const Token& next = peek();
    bool else_arrow = first.is_word("else") && next.is(TokenKind::FatArrow);
    // Tested before the "must be last" branch, so a second `_` gets the more exact message about
    // duplicates.
    if (first.is_word("_") || (else_arrow && !has_subject)) {
      advance();
      if (otherwise) fail("A match can have only one '_' catch-all arm.", first.position);
      expect(TokenKind::FatArrow, "'=>' after '_' or 'else'");
      otherwise = parse_pipeline();
    } else if (else_arrow) {
      fail("'else =>' is for a match without a subject; here, write '_ =>' for any other value.", first.position);
    } else if (otherwise) {
      fail("The '_' catch-all must be the last arm of a match.", first.position);
    } else if (first.is_word("is") && (next.is(TokenKind::Word) || next.is(TokenKind::LeftParen))) {
      Position is_position = advance().position;
      TypePattern pattern{parse_type_union("a type after 'is'"), std::nullopt, is_position};
      if (at(TokenKind::Word)) {
        const Token& binding = advance();
        reject_reserved_word(binding, "a pattern binding");
        pattern.binding = binding.text;
      }
      expect(TokenKind::FatArrow, "'=>' after the type pattern");
      NodePtr result = parse_pipeline();
      // The blank literal only fills the pattern slot; `type_pattern` marks the arm's real form.
      arms.push_back(MatchArm{blank_at(is_position), std::move(result), std::move(pattern), std::nullopt});
    } else if (first.is(TokenKind::Word) && chars::is_ascii_upper(first.text[0]) && next.is(TokenKind::LeftBrace)) {
      advance();
      advance();
      StructPattern pattern{first.text, {}, first.position};
      std::unordered_set<std::string> seen;
      while (!at(TokenKind::RightBrace)) {
        const Token& field = expect(TokenKind::Word, "a field name");
        std::string lower = chars::to_lower(field.text);
        // Names are compared in lower case, so `Point { X, x }` is rejected as a duplicate, while
        // the message quotes the spelling written.
        if (!seen.insert(lower).second)
          fail(fmt::format("Field {} appears twice in this pattern.", quoted(field.text)), field.position);
        NodePtr sub_pattern;
        if (accept(TokenKind::Colon)) {
          sub_pattern = parse_or();
        } else {
          // Only a field without ":" binds its own name, so only then is a reserved word refused.
          reject_reserved_word(field, "a pattern binding");
        }
        pattern.fields.push_back(StructPatternField{std::move(lower), std::move(sub_pattern)});
        // The loop condition rechecks for "}", so a trailing comma and an empty `{}` are both
        // accepted.
        if (!accept(TokenKind::Comma)) break;
      }
      expect(TokenKind::RightBrace, "'}' to close the struct pattern");
      expect(TokenKind::FatArrow, "'=>' after the struct pattern");
      NodePtr result = parse_pipeline();
      arms.push_back(MatchArm{blank_at(first.position), std::move(result), std::nullopt, std::move(pattern)});
    } else {
      NodePtr pattern = parse_pipeline();
      expect(TokenKind::FatArrow, "'=>' after the pattern");
      NodePtr result = parse_pipeline();
      arms.push_back(MatchArm{std::move(pattern), std::move(result), std::nullopt, std::nullopt});
    }
    if (!accept(TokenKind::Comma)) break;
  }
  expect(TokenKind::RightBrace, "'}' to close the match arms");
  if (!has_subject && !otherwise)
    fail("A match without a subject needs a final 'else => …' (or '_ => …') arm, for when no condition holds.",
         position);
  // The catch-all doesn't count as an arm: `match x { _ => 1 }` fails here, just as `match x {}`
  // does.
  if (arms.empty()) fail("A match needs at least one 'value => …' arm.", position);
  return make_node(Node::Match{std::move(subject), std::move(arms), std::move(otherwise), position});
}

}  // namespace zelk::syntax
