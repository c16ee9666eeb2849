// The recursive-descent parser: one per source text, used once. This header
// declares the frame (cursor, look-aheads, name checks, nesting limit, the two
// entry points) and every grammar rule; each grammar area lives in its own
// source file.
//
// Parse errors are thrown as ExpressionError with the byte position of the
// token concerned and no category; the free functions `parse_script` and
// `parse` give them the Syntax category.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer/token.h"
#include "engine/parser/limits.h"
#include "engine/parser/node.h"

namespace zelk::syntax {

class Parser {
 public:
  // Tokenizes the source with comments dropped (throws the lexing error).
  static Parser make(std::string source);
  // A parser over a piece of a larger script that starts at byte `base` of
  // it: every position it produces is an offset into the whole script.
  static Parser fragment(std::string_view text, Position base);

  // Exactly one expression; "Enter an expression." for an empty source.
  NodePtr parse();
  // The statements of a script in order; test blocks go to tests(). An empty
  // or comment-only script is one expression statement holding blank.
  std::vector<Statement> parse_script();
  const std::vector<TestBlock>& tests() const { return tests_; }

  // --- Cursor ---------------------------------------------------------------
  const Token& current() const { return tokens_[cursor_]; }
  // The token after the current one (the End token at the end).
  const Token& peek() const { return peek_at(1); }
  // The token `n` places after the current one, clamped to the End token.
  const Token& peek_at(size_t n) const;
  // The token before the current one; only valid after the first advance.
  const Token& previous() const { return tokens_[cursor_ - 1]; }
  bool at(TokenKind kind) const { return current().kind == kind; }
  bool at_word(std::string_view word) const { return current().is_word(word); }
  bool at_end() const { return at(TokenKind::End); }
  // Steps over the current token (never the End token) and returns it.
  const Token& advance();
  const Token* accept(TokenKind kind);
  // The current token when it has the kind, else "Expected {what}.".
  const Token& expect(TokenKind kind, std::string_view what);
  bool accept_word(std::string_view word);
  // The current token when it is the word, else "Expected "{keyword}" {context}.".
  const Token& expect_keyword(std::string_view keyword, std::string_view context);

  // --- Look-aheads ----------------------------------------------------------
  // A line feed lies between the previous token and the current one.
  bool newline_before_current() const;
  // The `if` at the cursor starts an if-expression: a `then` follows at
  // bracket depth 0 before any ",", "=>", ";", unmatched closing bracket or
  // the end.
  bool if_expression_ahead() const;
  // The token after `match` can start a subject or the arms.
  bool match_expression_ahead() const;
  // `or`, `and`, `is`, `in` and `catch` are no operators when they begin a
  // line and "(" follows: the line then starts a call.
  bool word_operator_starts_call() const;

  // --- Name checks ----------------------------------------------------------
  static bool is_reserved_word(std::string_view word);
  void reject_reserved_word(const Token& name, std::string_view usage) const;
  void require_uppercase_name(const Token& name, std::string_view kind) const;
  // "Function names must be lowercase: ..." when the name changes when
  // lower-cased.
  void require_lowercase_function_name(const Token& name) const;

  [[noreturn]] void fail(std::string message, Position position) const;
  // The source text between two script positions.
  std::string_view source_between(Position from, Position to) const;

  // --- Grammar: statements (statements.cpp) -----------------------------------
  Statement parse_statement();
  Statement parse_variable(bool is_mutable);
  Statement parse_constant();
  Statement parse_import();
  Statement parse_struct_declaration();
  Statement parse_enum_declaration();
  Statement parse_impl_block();
  Statement parse_type_alias();

  // --- Grammar: function definitions (functions.cpp) ----------------------------
  FnDef parse_function_definition();
  std::vector<TypeVarDecl> parse_generic_clauses();

  // --- Grammar: destructuring and do blocks (blocks.cpp) --------------------------
  std::vector<Statement> parse_destructuring();
  NodePtr parse_block_body();
  // `let` Word then "{" or ",": a destructuring let.
  bool destructuring_ahead() const;

  // --- Grammar: operators, loosest to tightest (operators.cpp) --------------------
  NodePtr parse_pipeline();
  NodePtr parse_or();
  NodePtr parse_and();
  NodePtr parse_not();
  NodePtr parse_membership();
  NodePtr parse_range();
  NodePtr parse_comparison();
  NodePtr parse_addition();
  NodePtr parse_multiplication();
  NodePtr parse_unary();
  NodePtr parse_power();

  // --- Grammar: postfix and primary expressions (primary.cpp) ---------------------
  NodePtr parse_cast();
  NodePtr parse_primary();

  // --- Grammar: calls, struct literals, conditionals, catch (calls.cpp) -----------
  NodePtr parse_call(const Token& name);
  std::vector<NodePtr> parse_call_arguments();
  NodePtr parse_if_expression();
  // The cursor is on the type name's token; `type_name` and `position` are
  // what the literal records (a qualified name for `ns::T { ... }`).
  NodePtr parse_struct_literal(std::string type_name, Position position);
  // `given` is an expression already parsed, or null to parse an or-level one.
  NodePtr parse_catch(NodePtr given);

  // --- Grammar: match (match.cpp) ----------------------------------------------
  NodePtr parse_match_expression();

  // --- Grammar: type syntax (type_syntax.cpp) -----------------------------------
  values::Type parse_type_union(std::string_view what);
  values::Type parse_optional_type(std::string_view what);
  values::Type parse_table_schema();
  // The normal form of one written type name.
  static std::string parse_base_type(std::string_view word);

 private:
  Parser(std::vector<Token> tokens, std::string source, Position base);

  // Raises the expression nesting depth for the life of the guard; fails with
  // "The expression is nested too deeply." at `position` above the limit.
  class DepthGuard {
   public:
    DepthGuard(uint32_t& depth, uint32_t limit, const Parser& parser, Position position);
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    uint32_t& depth_;
  };

  // Sets the requires-clause flag for the life of the guard, restoring the
  // previous value when it ends.
  class RequiresClauseScope {
   public:
    RequiresClauseScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~RequiresClauseScope() { flag_ = saved_; }
    RequiresClauseScope(const RequiresClauseScope&) = delete;
    RequiresClauseScope& operator=(const RequiresClauseScope&) = delete;

   private:
    bool& flag_;
    bool saved_;
  };

  void parse_test_block();
  NodePtr lower_pipeline_stage(NodePtr left, const NodePtr& stage, Position pipe_position);
  NodePtr literal_node(const Token& token);
  NodePtr parse_parenthesized();
  NodePtr parse_column_reference();
  NodePtr parse_closure();
  bool comparison_ahead() const;
  void compute_then_ahead() const;

  std::vector<Token> tokens_;
  std::string source_;
  Position base_ = 0;  // the script offset of source_'s first byte
  size_t cursor_ = 0;
  uint32_t depth_ = 0;
  uint32_t type_depth_ = 0;
  bool requires_clause_ = false;
  std::vector<TestBlock> tests_;
  // Per token: whether an if-expression's `then` lies ahead of it (filled on
  // the first `if`, so a script of many `if` names stays linear).
  mutable std::vector<bool> then_ahead_;
};

// Parses a whole script; errors without a category get Syntax.
std::vector<Statement> parse_script(std::string source);
// Parses one expression; errors without a category get Syntax.
NodePtr parse(std::string source);

}  // namespace zelk::syntax
