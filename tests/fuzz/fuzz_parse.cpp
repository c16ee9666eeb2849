// Fuzzes the tokenizer and the parser: arbitrary bytes as a script and as one
// expression, then the tree walks over whatever parsed, and the walk that
// places a position, which must agree with the tokens of a script that lexes.
// Errors are expected; crashes, hangs and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/lexer/places.h"
#include "engine/lexer/tokenizer.h"
#include "engine/parser/dump.h"
#include "engine/parser/parser.h"
#include "engine/parser/tree_walks.h"
#include "fuzz_support.h"

namespace {

using namespace zelk::syntax;

void walk(const NodePtr& node) {
  (void)contains_try(*node);
  (void)variables_in(*node);
  (void)child_nodes(*node);
  NodePtr rewritten = rewrite_calls(node, [](const Call& call) -> NodePtr {
    if (call.args.size() == 1) return call.args[0];
    return nullptr;
  });
  (void)rewritten->position();
}

void walk_function(const FnDef& fn) {
  for (const FnParameter& param : fn.params)
    if (param.default_value) walk(param.default_value);
  for (const Requirement& requirement : fn.requirements) walk(requirement.condition);
  walk(fn.body);
}

// Every expression a statement holds: values, bodies, defaults, conditions.
void walk_statement(const Statement& statement) {
  if (const auto* expr = statement.get<Statement::Expr>()) walk(expr->expr);
  if (const auto* let = statement.get<Let>()) walk(let->value);
  if (const auto* fn = statement.get<FnDef>()) walk_function(*fn);
  if (const auto* impl = statement.get<ImplBlock>())
    for (const FnDef& method : impl->methods) walk_function(method);
  if (const auto* declaration = statement.get<Statement::Struct>())
    for (const StructField& field : declaration->fields)
      if (field.default_value) walk(field.default_value);
}

// Inside a literal or comment token the walk finds that literal or comment.
void check_places(const std::string& source, const std::vector<Token>& tokens) {
  for (const Token& token : tokens) {
    if (token.kind == TokenKind::End || token.text.size() < 2) continue;
    const PlaceAt at = place_at(source, token.position + 1);
    Place expected = Place::Code;
    if (token.kind == TokenKind::String) expected = at.place == Place::Interpolation ? Place::Interpolation : Place::Text;
    if (token.kind == TokenKind::Char) expected = Place::Char;
    if (token.kind == TokenKind::ByteString || token.kind == TokenKind::HexByteString) expected = Place::Bytes;
    if (token.kind == TokenKind::Comment) expected = Place::Comment;
    zelk::fuzz::require(at.place == expected && at.start == token.position);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string source(reinterpret_cast<const char*>(data), size);
  (void)place_at(source, size / 2);
  (void)place_at(source, size);
  try {
    const std::vector<Token> tokens = tokenize_with_comments(source);
    if (size < 4096) check_places(source, tokens);  // a walk per token: keep it to small scripts
  } catch (const zelk::values::ExpressionError&) {
  }
  try {
    Parser parser = Parser::make(source);
    for (const Statement& statement : parser.parse_script()) {
      walk_statement(statement);
      if (size < 4096) (void)dump(statement);  // the dump recurses; keep it to small trees
    }
    for (const TestBlock& test : parser.tests()) {
      for (const TestStep& step : test.steps) {
        if (const auto* let = step.get<Let>()) walk(let->value);
        if (const auto* check = step.get<TestStep::Check>()) walk(check->expr);
      }
    }
  } catch (const zelk::values::ExpressionError&) {
  }
  try {
    walk(Parser::make(source).parse());
  } catch (const zelk::values::ExpressionError&) {
  }
  zelk::values::clear_warnings();
  return 0;
}
