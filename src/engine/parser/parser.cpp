// The parser frame: construction, the cursor, look-aheads, name checks, the
// nesting limit, and the two entry points with test blocks.
#include "engine/parser/parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "engine/error/error.h"
#include "engine/lexer/char_classes.h"
#include "engine/lexer/quote.h"
#include "engine/lexer/tokenizer.h"
#include "engine/parser/literals.h"
#include "engine/values/work_poll.h"

namespace zelk::syntax {

using values::ExpressionError;

Parser::Parser(std::vector<Token> tokens, std::string source, Position base)
    : tokens_(std::move(tokens)), source_(std::move(source)), base_(base) {}

Parser Parser::make(std::string source) {
  // Tokenizing has to come first, because the next line moves `source` into the parser. Base 0
  // makes token positions plain offsets into that text.
  std::vector<Token> tokens = tokenize_keeping(source, false);
  return Parser(std::move(tokens), std::move(source), 0);
}

Parser Parser::fragment(std::string_view text, Position base) {
  std::vector<Token> tokens = tokenize_keeping(text, false);
  // Token positions start out relative to the fragment. With base 100, a token at offset 4 ends up
  // at 104, and source_between subtracts the base again to index source_.
  for (Token& token : tokens) token.position += base;
  return Parser(std::move(tokens), std::string(text), base);
}

// --- Cursor -------------------------------------------------------------------

const Token& Parser::peek_at(size_t n) const { return tokens_[std::min(cursor_ + n, tokens_.size() - 1)]; }

const Token& Parser::advance() {
  const Token& token = tokens_[cursor_];
  // The cursor stops on the last token, so repeated calls at the end keep returning it. The
  // operator rules hold the returned reference while they parse the right operand, so tokens_ must
  // not be resized during parsing.
  if (cursor_ + 1 < tokens_.size()) ++cursor_;
  // A long text read under a check's time (a table's formula, a script)
  // stops within a few thousand tokens of it.
  values::poll_element(cursor_);
  return token;
}

// Returns null and leaves the cursor alone when the kind differs, so callers can use it to test
// for an optional token.
const Token* Parser::accept(TokenKind kind) {
  if (!at(kind)) return nullptr;
  return &advance();
}

const Token& Parser::expect(TokenKind kind, std::string_view what) {
  if (!at(kind)) fail(fmt::format("Expected {}.", what), current().position);
  return advance();
}

bool Parser::accept_word(std::string_view word) {
  if (!at_word(word)) return false;
  advance();
  return true;
}

const Token& Parser::expect_keyword(std::string_view keyword, std::string_view context) {
  if (!at_word(keyword)) fail(fmt::format("Expected {} {}.", quoted(keyword), context), current().position);
  return advance();
}

void Parser::fail(std::string message, Position position) const { throw ExpressionError(std::move(message), position); }

Parser::DepthGuard::DepthGuard(uint32_t& depth, uint32_t limit, const Parser& parser, Position position)
    : depth_(depth) {
  // A depth equal to the limit still passes. The count is taken back by hand before failing,
  // because a constructor that throws never gets its destructor run.
  if (++depth_ > limit) {
    --depth_;
    parser.fail("The expression is nested too deeply.", position);
  }
}

std::string_view Parser::source_between(Position from, Position to) const {
  // Once `from` is at least base_ and `to` at least `from`, neither subtraction can go below zero.
  // With base 100 and 20 bytes of source, 105 to 110 yields the five bytes from index 5, while an
  // end of 121 yields an empty view. The view points into source_, so text that must outlive the
  // parser has to be copied.
  if (from < base_ || to < from || to - base_ > source_.size()) return {};
  return std::string_view(source_).substr(from - base_, to - from);
}

// --- Look-aheads --------------------------------------------------------------

bool Parser::newline_before_current() const {
  // previous() reads the token at cursor_ - 1, which does not exist for the first token.
  if (cursor_ == 0) return false;
  // Comments are not tokens, so they are part of this gap, and a line feed inside or after one
  // counts as well.
  std::string_view gap = source_between(previous().end(), current().position);
  return gap.find('\n') != std::string_view::npos;
}

bool Parser::word_operator_starts_call() const {
  return newline_before_current() && peek().is(TokenKind::LeftParen);
}

// then_ahead_[i] answers the scan that starts after token i with bracket depth
// 0: true at a `then` at depth 0; false at "," or "=>" at depth 0, at ";", at
// the end, or at a closing bracket that takes the depth below 0. Filled right
// to left: an opening bracket jumps to its partner (false when there is none
// or a ";" lies between them), anything else defers to the next token.
void Parser::compute_then_ahead() const {
  size_t n = tokens_.size();
  auto opens = [](TokenKind k) {
    return k == TokenKind::LeftParen || k == TokenKind::LeftBracket || k == TokenKind::LeftBrace;
  };
  auto closes = [](TokenKind k) {
    return k == TokenKind::RightParen || k == TokenKind::RightBracket || k == TokenKind::RightBrace;
  };
  // The largest size_t doubles as "no semicolon": it compares greater than any bracket index, so
  // the test for a ";" before the closing bracket needs no special case.
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<size_t> partner(n, kNone);
  std::vector<size_t> open_stack;
  for (size_t i = 0; i < n; ++i) {
    if (opens(tokens_[i].kind)) {
      open_stack.push_back(i);
    } else if (closes(tokens_[i].kind) && !open_stack.empty()) {
      // A closing bracket pairs with the innermost open one. Brackets still on the stack at the
      // end keep kNone as their partner.
      partner[open_stack.back()] = i;
      open_stack.pop_back();
    }
  }
  // The extra entry at index n lets the last token read its right neighbour without a bounds
  // check.
  std::vector<size_t> next_semicolon(n + 1, kNone);
  for (size_t i = n; i-- > 0;)
    next_semicolon[i] = tokens_[i].is(TokenKind::Semicolon) ? i : next_semicolon[i + 1];

  then_ahead_.assign(n, false);
  // The first index handled is n - 2. The last token has nothing after it and keeps the false from
  // assign.
  for (size_t i = n - 1; i-- > 0;) {
    const Token& next = tokens_[i + 1];
    switch (next.kind) {
      case TokenKind::Word:
        // In `if a then b` the entry for `a` is true because `then` comes next, and the entry for
        // `if` copies it. The entry for `then` itself is false, since only `b` and the end follow.
        then_ahead_[i] = next.text == "then" || then_ahead_[i + 1];
        break;
      case TokenKind::Comma:
      case TokenKind::FatArrow:
      case TokenKind::Semicolon:
      case TokenKind::End:
      case TokenKind::RightParen:
      case TokenKind::RightBracket:
      case TokenKind::RightBrace:
        then_ahead_[i] = false;
        break;
      case TokenKind::LeftParen:
      case TokenKind::LeftBracket:
      case TokenKind::LeftBrace: {
        size_t close = partner[i + 1];
        // In `if (x) then y` the entry for `if` takes the answer stored for ")", which is true. A
        // `then` inside the brackets is therefore not seen from outside them. The entry at `close`
        // is already final because the loop runs right to left.
        then_ahead_[i] = close != kNone && next_semicolon[i + 1] > close && then_ahead_[close];
        break;
      }
      default:
        then_ahead_[i] = then_ahead_[i + 1];
        break;
    }
  }
}

bool Parser::if_expression_ahead() const {
  // Filled once for all tokens; later calls only look up the entry at the cursor, which must be on
  // the `if`.
  if (then_ahead_.empty()) compute_then_ahead();
  return then_ahead_[cursor_];
}

bool Parser::match_expression_ahead() const {
  TokenKind k = peek().kind;
  return is_literal_kind(k) || k == TokenKind::Plus || k == TokenKind::Minus || k == TokenKind::LeftParen ||
         k == TokenKind::LeftBracket || k == TokenKind::LeftBrace || k == TokenKind::ContainerCode ||
         k == TokenKind::Word;
}

// --- Name checks --------------------------------------------------------------

bool Parser::is_reserved_word(std::string_view word) {
  // Words that the grammar recognises by their place, such as `and`, `in`, `test`, `expect` and
  // `end`, are not listed, so reject_reserved_word lets them through as names.
  static constexpr std::array<std::string_view, 15> kReserved = {
      "let", "mut", "try", "fn", "if", "struct", "import", "const", "match", "false", "enum", "impl", "then",
      "else", "true"};
  return std::find(kReserved.begin(), kReserved.end(), word) != kReserved.end();
}

void Parser::reject_reserved_word(const Token& name, std::string_view usage) const {
  if (is_reserved_word(name.text))
    fail(fmt::format("{} is a reserved word and can't be used as {}.", quoted(name.text), usage), name.position);
}

void Parser::require_uppercase_name(const Token& name, std::string_view kind) const {
  if (!name.text.empty() && chars::is_ascii_upper(name.text[0])) return;
  std::string suggestion = name.text;
  // Only an ASCII lowercase first letter is changed: `point` is answered with `Point`, as 'p' is
  // 112 and 'P' is 80.
  if (!suggestion.empty() && chars::is_ascii_lower(suggestion[0])) suggestion[0] = static_cast<char>(suggestion[0] - 32);
  fail(fmt::format("{} names must start with an uppercase letter: use {} instead of {}.", kind, quoted(suggestion),
                   quoted(name.text)),
       name.position);
}

void Parser::require_lowercase_function_name(const Token& name) const {
  std::string lower = chars::to_lower(name.text);
  if (lower != name.text)
    fail(fmt::format("Function names must be lowercase: use {} instead of {}.", quoted(lower), quoted(name.text)),
         name.position);
}

// --- Entry points -------------------------------------------------------------

NodePtr Parser::parse() {
  if (at_end()) fail("Enter an expression.", current().position);
  NodePtr node = parse_pipeline();
  // An expression must use up all tokens. For `1 2` the pipeline stops after `1`, and the error
  // points at `2`.
  if (!at_end()) fail(fmt::format("Unexpected {}.", quoted(current().text)), current().position);
  return node;
}

bool Parser::destructuring_ahead() const {
  // The third token separates the forms: `let a, b` and `let P {` match, while `let a = 1` does
  // not and goes to parse_statement.
  return at_word("let") && peek().is(TokenKind::Word) &&
         (peek_at(2).is(TokenKind::LeftBrace) || peek_at(2).is(TokenKind::Comma));
}

std::vector<Statement> Parser::parse_script() {
  std::vector<Statement> statements;
  auto blank_statement = [&] {
    statements.emplace_back(Statement::Expr{make_node(Node::Literal{values::Value::blank(), 0})});
  };
  // A script with nothing in it (or only comments) is the blank value.
  if (at_end()) {
    blank_statement();
    return statements;
  }
  for (;;) {
    // One destructuring `let` can expand to several statements, which are appended in order. It is
    // tested before the general case because a plain `let` begins with the same word.
    if (destructuring_ahead()) {
      for (Statement& s : parse_destructuring()) statements.push_back(std::move(s));
    } else if (at_word("test") && peek().is(TokenKind::String) && peek_at(2).is_word("do")) {
      parse_test_block();
    } else {
      statements.push_back(parse_statement());
    }
    // Statements are separated by a semicolon or a line feed. With neither, as in `a b` on one
    // line, the loop ends and the check after it reports `b`.
    if (!accept(TokenKind::Semicolon) && !newline_before_current()) break;
    if (at_end()) break;
  }
  // Test blocks add nothing to `statements`, so a script made only of them also yields the blank
  // value.
  if (statements.empty()) blank_statement();
  if (!at_end()) fail(fmt::format("Unexpected {}.", quoted(current().text)), current().position);
  return statements;
}

// test "name" do (let bindings | expect e | e)* end
void Parser::parse_test_block() {
  // parse_script has already checked for `test`, a string and `do`, so these three tokens are
  // stepped over without tests of their own.
  Position position = advance().position;  // test
  const Token& name_token = advance();
  std::string name = parse_string_literal(name_token.text, name_token.position);
  advance();  // do
  std::vector<TestStep> steps;
  for (;;) {
    if (accept_word("end")) break;
    if (at_end()) fail(fmt::format("The test {} needs an 'end'.", quoted(name)), position);
    if (destructuring_ahead()) {
      // std::get throws std::bad_variant_access for any other alternative, so parse_destructuring
      // must return nothing but Let statements here.
      for (Statement& s : parse_destructuring()) steps.emplace_back(std::move(std::get<Let>(s.data)));
    } else if (at_word("expect")) {
      Position expect_position = advance().position;
      Position start = current().position;
      NodePtr expr = parse_pipeline();
      // The check keeps its own copy of the source text, up to the end of the last token read.
      // `expect a == b` stores "a == b" with the position of `expect`; a bare expression uses its
      // own start instead.
      steps.emplace_back(TestStep::Check{expr, std::string(source_between(start, previous().end())), expect_position});
    } else {
      Position start = current().position;
      Statement statement = parse_statement();
      if (auto* expr = std::get_if<Statement::Expr>(&statement.data)) {
        steps.emplace_back(TestStep::Check{expr->expr, std::string(source_between(start, previous().end())), start});
      } else if (auto* let = std::get_if<Let>(&statement.data)) {
        steps.emplace_back(std::move(*let));
      } else {
        // The statement has been parsed by now, so the error points at its last token.
        fail("A test holds only 'let' bindings, 'expect' lines and checks.", previous().position);
      }
    }
    // The semicolon is optional and, unlike in parse_script, no line feed is needed in its place.
    accept(TokenKind::Semicolon);
  }
  tests_.push_back(TestBlock{std::move(name), std::move(steps), position});
}

// --- Free entry points ----------------------------------------------------------

std::vector<Statement> parse_script(std::string source) {
  try {
    // The parser is a temporary, so its collected test blocks are gone on return. A caller that
    // needs tests() must keep a Parser of its own.
    return Parser::make(std::move(source)).parse_script();
  } catch (ExpressionError& e) {
    // A category set deeper down is kept. The exception is caught by reference and rethrown with a
    // bare `throw`, so the caller receives this same, updated object.
    e.category_if_unset(values::ErrorCategory::Syntax);
    throw;
  }
}

NodePtr parse(std::string source) {
  try {
    return Parser::make(std::move(source)).parse();
  } catch (ExpressionError& e) {
    e.category_if_unset(values::ErrorCategory::Syntax);
    throw;
  }
}

}  // namespace zelk::syntax
