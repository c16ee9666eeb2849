// Scripts and statements: the script loop, declarations, function
// definitions, destructuring, do blocks and test blocks.
#include <gtest/gtest.h>

#include "engine/parser/parse_helpers.h"

namespace zelk::syntax {
namespace {

using testing::Case;
using testing::script;

// One failing row doesn't hide the rest: EXPECT_EQ records the mismatch and the loop goes on. The
// script helper turns an ExpressionError into text, so rows that parse and rows that fail share
// one table. The source is added to the message because every row fails at this same line.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(script(c.source), c.expected) << "source: " << c.source;
}

// Offsets count from zero, so in "1 2" the stray 2 is at 2. "\n" and "\r\n" end a statement, a
// lone "\r" doesn't. One trailing ";" is accepted, while a second is read as the start of an
// expression and fails. A line starting with an operator continues the one before, but `or` or
// `catch` with "(" right after it on a new line starts a call, which is why "a\n  or b" is one
// statement and "a\nor(b, c)" is two.
TEST(ScriptTest, StatementSeparators) {
  check({
      {"1 2", "error Unexpected \"2\". @2"},
      {"1; 2", "1; 2"},
      {"1\n2", "1; 2"},
      {"1\r\n2", "1; 2"},
      {"1\r2", "error Unexpected \"2\". @2"},
      {"1;", "1"},
      {"1;;", "error Expected a number, date, duration, string, variable, function, '[column]', or '('. @2"},
      {"1\n// a comment line\n2", "1; 2"},
      {"a\n  or b", "(call or a b)"},
      {"a\nor(b, c)", "a; (call or b c)"},
      {"a\ncatch(x)", "a; (call catch x)"},
      {"a catch (x)", "(catch a x)"},
      {"a\n+ b", "(+ a b)"},
      // A script with nothing in it is the blank value.
      {"", "blank"},
      {"  \n", "blank"},
      {"// only a comment\n", "blank"},
  });
}

// The parser's own errors carry no category; the free entry points give the
// missing ones Syntax and keep a decoder's own (a fraction of a month is Type).
TEST(ScriptTest, ErrorCategories) {
  // Both expectations are kept per source because the same error can leave the two layers with
  // different categories: "1 2" has none from the parser and Syntax from the entry points, while
  // "1.5mo" has Type from both.
  struct CategoryCase {
    std::string source;
    const char* parser;  // category of Parser::parse_script's error, or "none"
    const char* entry;   // category of the free parse_script's and parse's
  };
  const CategoryCase cases[] = {
      {"1 2", "none", "Syntax"},
      {"#", "none", "Syntax"},
      {"1.5mo", "Type", "Type"},
  };
  // Keeps three outcomes apart: a category's name, "none" for an error without one, and "no error"
  // when the call returns. A source that unexpectedly parses therefore can't pass as "none".
  auto category_of = [](auto&& run) -> std::string {
    try {
      run();
    } catch (const values::ExpressionError& e) {
      return e.category ? std::string(values::category_name(*e.category)) : "none";
    }
    return "no error";
  };
  for (const CategoryCase& c : cases) {
    // Parser::make runs inside the lambda, so an error raised while making the parser is caught as
    // well as one from the parse.
    EXPECT_EQ(category_of([&] { Parser::make(c.source).parse_script(); }), c.parser) << c.source;
    EXPECT_EQ(category_of([&] { parse_script(c.source); }), c.entry) << c.source;
    // The single-expression entry point has to fail on these sources too, with the same category
    // as the script one.
    EXPECT_EQ(category_of([&] { parse(c.source); }), c.entry) << c.source;
  }
}

// A `mut` beside `const` is reported at the word `mut` whichever comes first: 4 in "let mut const
// X", 10 in "let const mut X". Without an "=", "let x" isn't a binding at all, so the error is the
// unexpected x rather than a missing sign. Reserved words match by exact case, which leaves `Let`
// free as a name.
TEST(ScriptTest, Bindings) {
  check({
      {"let x = 1", "(let x 1)"},
      {"let mut x = 1", "(let mut x 1)"},
      {"const X = 1", "(const X 1)"},
      {"let const X = 1", "(const X 1)"},
      {"let x == 1", "(let x 1)"},
      {"let x", "error Unexpected \"x\". @4"},
      {"let mut = 5", "error \"mut\" is a reserved word and can't be used as a variable name. @4"},
      {"let if = 5", "error \"if\" is a reserved word and can't be used as a variable name. @4"},
      {"let mut const X = 1", "error A constant cannot be mutable. Remove \"mut\". @4"},
      {"let const mut X = 1", "error A constant cannot be mutable. Remove \"mut\". @10"},
      {"const mut X = 1", "error A constant cannot be mutable. Remove \"mut\". @6"},
      {"const if = 1", "error \"if\" is a reserved word and can't be used as a constant name. @6"},
      {"let Let = 1", "(let Let 1)"},
  });
}

TEST(ScriptTest, BindingPositions) {
  // The first line has 15 characters and its newline is at 15, so the second `let` starts at 16
  // and its y, eight further on, at 24. The statement's position is the `let` even where `const`
  // or `mut` follows.
  std::vector<Statement> statements = Parser::make("let const X = 1\nlet mut y = 2").parse_script();
  // ASSERT rather than EXPECT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(statements.size(), 2u);
  const Let& constant = statements[0].as<Let>();
  EXPECT_EQ(constant.position, 0u);
  EXPECT_EQ(constant.name_position, 10u);
  EXPECT_TRUE(constant.is_constant);
  EXPECT_FALSE(constant.is_mutable);
  const Let& variable = statements[1].as<Let>();
  EXPECT_EQ(variable.position, 16u);
  EXPECT_EQ(variable.name_position, 24u);
  EXPECT_TRUE(variable.is_mutable);
  EXPECT_EQ(statements[1].position(), 16u);
}

TEST(ScriptTest, Imports) {
  check({
      {"import \"stats\"", "(import \"stats\")"},
      {"import \"stats\" as stats", "(import \"stats\" as stats)"},
      {"import \"stats\" exposing mean, median", "(import \"stats\" exposing mean median)"},
      {"import \"m\" exposing match", "(import \"m\" exposing match)"},
      {"import \"a\\u{62}c\"", "(import \"abc\")"},
      {"const Fx = import \"fx\"", "(import \"fx\" as Fx)"},
      {"let const m = import \"fx\"", "(import \"fx\" as m)"},
      {"import \"stats\" as Stats", "error Namespace names must be lowercase: use \"stats\" instead of \"Stats\". @18"},
      {"import \"stats\" as if", "error \"if\" is a reserved word and can't be used as a namespace name. @18"},
      {"import \"stats\" as", "error Expected a namespace name after 'as'. @17"},
      {"import \"stats\" exposing mean, mean", "error \"mean\" is listed twice. @30"},
      {"import \"stats\" exposing mean,", "error Expected a member name after 'exposing'. @29"},
  });
}

// The alias is what follows the last "/", with hyphens turned into underscores and case kept:
// "a/b/c-d-e" gives "c_d_e". A module ending in "/" gives an empty alias.
TEST(ScriptTest, DefaultAlias) {
  const std::pair<const char*, const char*> cases[] = {
      {"stats", "stats"}, {"lib/date-utils", "date_utils"}, {"My-Lib", "My_Lib"}, {"lib/", ""}, {"a/b/c-d-e", "c_d_e"}};
  for (const auto& [module, alias] : cases) EXPECT_EQ(Import::default_alias(module), alias) << module;
}

// Field names are lowercased before the duplicate check, so `Total` and `total` clash, reported at
// the second one. A field default stops before "|>", which then fails as a missing "}". The words
// `error` and `type` open a declaration just when a fitting name follows: `error("failed")` stays
// a call and `type = 5` a comparison. Empty bodies are reported at the start of the declaration.
TEST(ScriptTest, TypeDeclarations) {
  check({
      {"struct Point { x: int, y: int, }", "(struct Point (x int) (y int))"},
      {"struct Row { Total: int }", "(struct Row (total int))"},
      {"struct S { n: int = 1 }", "(struct S (n int = 1))"},
      {"struct S { n: int = a |> f }", "error Expected '}' to close the struct fields. @22"},
      {"struct S { match: int }", "(struct S (match int))"},
      {"struct Point { x: int y: int }", "error Expected '}' to close the struct fields. @22"},
      {"struct Row { Total: int, total: decimal }", "error Duplicate field name \"total\". @25"},
      {"struct Point {}", "error A struct needs at least one field. @0"},
      {"struct point { x: int }",
       "error Struct names must start with an uppercase letter: use \"Point\" instead of \"point\". @7"},
      {"struct S { x int }", "error Expected ':' after the field name. @13"},
      {"struct S { x: }", "error Expected a field type after ':'. @14"},
      {"enum Color { Red, Green, Blue }", "(enum Color Red Green Blue)"},
      {"enum Color { Red, }", "(enum Color Red)"},
      {"enum Color { red }",
       "error Variant names must start with an uppercase letter: use \"Red\" instead of \"red\". @13"},
      {"enum Color { Red, Red }", "error Duplicate variant name \"Red\". @18"},
      {"enum Color {}", "error An enum needs at least one variant. @0"},
      {"error Failure { Timeout, Refused }", "(error Failure Timeout Refused)"},
      {"error failure { X }",
       "error Error set names must start with an uppercase letter: use \"Failure\" instead of \"failure\". @6"},
      {"error Failure {}", "error An enum needs at least one variant. @0"},
      {"error(\"failed\")", "(call error \"failed\")"},
      {"type Money = currency", "(type Money currency)"},
      {"type Pair = table{a: int, ..}", "(type Pair table{a: int, ..})"},
      {"type money = currency", "error Unexpected \"money\". @5"},
      {"type = 5", "(= type 5)"},
  });
}

// Methods need a newline or ";" between them, even though each starts with `fn`. A duplicate is
// reported at the second method's `fn`, 29 in the row below, and not at its name.
TEST(ScriptTest, ImplBlocks) {
  check({
      {"impl P { fn a() -> int = 1; fn b() -> int = 2 }", "(impl P (fn a () -> int 1) (fn b () -> int 2))"},
      {"impl P {\n fn a() -> int = 1\n fn b() -> int = 2\n}", "(impl P (fn a () -> int 1) (fn b () -> int 2))"},
      {"impl Point {}", "error An impl block needs at least one method. @0"},
      {"impl Point { let x = 1 }", "error An impl block may only contain 'fn' method definitions. @13"},
      {"impl P { fn a() -> int = 1; 5 }", "error An impl block may only contain 'fn' method definitions. @28"},
      {"impl P { fn a() -> int = 1 fn b() -> int = 2 }", "error Expected a newline or ';' between methods. @27"},
      {"impl P {\n fn a() -> int = 1\n fn a() -> int = 2\n}", "error Duplicate method name \"a\". @29"},
      {"impl p { fn a() -> int = 1 }",
       "error Struct names must start with an uppercase letter: use \"P\" instead of \"p\". @5"},
  });
}

// `many` is a modifier when a type follows it, otherwise an ordinary word: `many: int` is a
// parameter of that name and `x: many` a type of that name. A `many` parameter may follow
// defaulted ones although it can't have a default itself. Unlike struct fields and enum variants,
// parameters take no trailing comma.
TEST(ScriptTest, FunctionDefinitions) {
  check({
      {"fn f() -> int = 1", "(fn f () -> int 1)"},
      {"fn f(a: int, b: int = 2) -> int = a + b", "(fn f ((a int) (b int = 2)) -> int (+ a b))"},
      {"fn f(a: int = 1, xs: many int) -> int = a", "(fn f ((a int = 1) (xs many int)) -> int a)"},
      {"fn f(many: int) -> int = many", "(fn f ((many int)) -> int many)"},
      {"fn f(x: many) -> int = 1", "(fn f ((x many)) -> int 1)"},
      {"fn f(x: int) -> int do let y = x; y end", "(fn f ((x int)) -> int (do (let y x) y))"},
      {"fn f() = 1", "error Expected '->' before the return type. @7"},
      {"fn f() -> int 1", "error Expected '=' or 'do' before the function body. @14"},
      {"fn Total(x: int) -> int = x", "error Function names must be lowercase: use \"total\" instead of \"Total\". @3"},
      {"fn if(x: int) -> int = x", "error \"if\" is a reserved word and can't be used as a function name. @3"},
      {"fn f(a: int = 1, b: int) -> int = a",
       "error Parameter \"b\" has no default, but comes after one that does; defaulted parameters must come last. @17"},
      {"fn f(xs: many int, y: int) -> int = y", "error A 'many' parameter (xs) must be the last one. @5"},
      {"fn f(xs: many int = 1) -> int = 1", "error A 'many' parameter can't have a default. @5"},
      {"fn f(a: int, a: int) -> int = a", "error Duplicate parameter name \"a\". @13"},
      {"fn f(a: int,) -> int = a", "error Expected a parameter name. @12"},
      {"fn f(let: int) -> int = 1", "error \"let\" is a reserved word and can't be used as a parameter name. @5"},
      {"fn f(x) -> int = 1", "error Expected ':' after the parameter name. @6"},
      {"fn f(x: int -> int = 1", "error Expected ')' after the parameters. @12"},
  });
}

// A bare "=" ends a requirement and starts the body, so a requirement that compares with "=" needs
// parentheses or a call around it. In a where clause a comma continues the capability list and
// `and` starts the next constraint. That is why "supports add, U = x" fails at the comma, offset
// 46: U is no capability, so the list ends before it and a body is expected there.
TEST(ScriptTest, RequiresAndGenerics) {
  check({
      {"fn f(x: int) -> int requires x > 0 = x", "(fn f ((x int)) -> int (requires (> x 0)) x)"},
      {"fn f(x: int) -> int requires a requires b = x", "(fn f ((x int)) -> int (requires a) (requires b) x)"},
      {"fn f(x: int) -> int requires (x = 0) = x", "(fn f ((x int)) -> int (requires (= x 0)) x)"},
      {"fn f(x: int) -> int requires g(x = 1) = x", "(fn f ((x int)) -> int (requires (call g (= x 1))) x)"},
      {"fn mean(values: array{T}) -> T for any T where T supports add, divide and T accepts int = sum(values)",
       "(fn mean ((values array{T})) -> T (for T add divide accepts int) (call sum values))"},
      {"fn f(x: T) -> T for any T, U where U supports ordered, equal = x",
       "(fn f ((x T)) -> T (for T) (for U ordered equal) x)"},
      {"fn f(x: T) -> T for any T, T = x", "error Type variable \"T\" is declared twice. @27"},
      {"fn f(x: int) -> int for any t = x",
       "error Type variable names must start with an uppercase letter: use \"T\" instead of \"t\". @28"},
      {"fn f(x: int) -> int where U supports add = x",
       "error \"U\" isn't a declared type variable; declare it first with 'for any U'. @26"},
      {"fn f(x: T) -> T for any T where T supports addition = x",
       "error Unknown capability \"addition\". Available: add, subtract, multiply, divide, equal, ordered. @43"},
      {"fn f(x: T) -> T for any T where T supports add, U = x",
       "error Expected '=' or 'do' before the function body. @46"},
      {"fn f(x: T) -> T for any T where T needs add = x",
       "error Expected 'supports' or 'accepts' in the where clause. @34"},
  });
}

// The text of a requirement is the source as written, with its double spaces, comments and line
// breaks, not a dump of the tree. Its position is that of the word `requires`, 20 here, while the
// text starts after that word.
TEST(ScriptTest, RequirementTextAndPosition) {
  std::vector<Statement> statements =
      Parser::make("fn f(x: int) -> int requires x >  0\n  requires (x // c\n = 1) = x").parse_script();
  const FnDef& fn = statements.at(0).as<FnDef>();
  ASSERT_EQ(fn.requirements.size(), 2u);
  EXPECT_EQ(fn.requirements[0].text, "x >  0");
  EXPECT_EQ(fn.requirements[0].position, 20u);
  EXPECT_EQ(fn.requirements[1].text, "(x // c\n = 1)");
}

// A pattern becomes one hidden let holding the value, then one let per bound name that reads from
// it, so the value is evaluated once. The hidden name ends in the statement's offset, which keeps
// two patterns in a script apart: 2 and 15 below. "_" makes no let but still counts, so in `let _,
// _, x = t` the tuple size is 3 and x reads index 2. A struct pattern binds the name as written
// but reads the lowercase field.
TEST(ScriptTest, Destructuring) {
  check({
      {"let a, b = pair",
       "(let __destructure_0 pair (tuple 2)); (let a (call at __destructure_0 0)); (let b (call at __destructure_0 1))"},
      {"let _, b = pair", "(let __destructure_0 pair (tuple 2)); (let b (call at __destructure_0 1))"},
      {"let _, _ = pair", "(let __destructure_0 pair (tuple 2))"},
      {"let _, _, x = t", "(let __destructure_0 t (tuple 3)); (let x (call at __destructure_0 2))"},
      {"let Point {x, y,} = p",
       "(let __destructure_0 p (Point x y)); (let x (member __destructure_0 x)); (let y (member __destructure_0 y))"},
      {"let Point {X} = p", "(let __destructure_0 p (Point x)); (let X (member __destructure_0 x))"},
      {"let Point {X, x} = p",
       "(let __destructure_0 p (Point x x)); (let X (member __destructure_0 x)); (let x (member __destructure_0 x))"},
      {"x\nlet a, b = p\nlet c, d = q",
       "x; (let __destructure_2 p (tuple 2)); (let a (call at __destructure_2 0)); (let b (call at __destructure_2 1)); "
       "(let __destructure_15 q (tuple 2)); (let c (call at __destructure_15 0)); (let d (call at __destructure_15 1))"},
      {"let a, a = pair", "error \"a\" appears twice in this pattern. @7"},
      {"let a, b, = pair", "error Expected a name. @10"},
      {"let Point {} = p", "error Expected a field name. @11"},
      {"let Point {x y} = p", "error Expected '}' to close the field names. @13"},
      {"let Point {x} p", "error Expected '=' after the pattern. @14"},
      {"let point {x} = p",
       "error Struct names must start with an uppercase letter: use \"Point\" instead of \"point\". @4"},
      {"let if, b = pair", "error \"if\" is a reserved word and can't be used as a variable name. @4"},
      // An error in the value comes before one in the pattern.
      {"let if, b = ]",
       "error Expected a number, date, duration, string, variable, function, '[column]', or '('. @12"},
  });
}

// The three lets made from one pattern share the position of the source `let`, and just the first
// carries the destructure shape.
TEST(ScriptTest, GeneratedLetsArePlain) {
  std::vector<Statement> statements = Parser::make("1\nlet a, b = pair").parse_script();
  ASSERT_EQ(statements.size(), 4u);
  // Index 0 is the expression 1, index 1 the hidden let, and 2 and 3 the lets for a and b.
  for (size_t i = 1; i < 4; ++i) {
    const Let& let = statements[i].as<Let>();
    EXPECT_EQ(let.position, 2u);
    EXPECT_EQ(let.name_position, 2u);
    EXPECT_FALSE(let.is_mutable || let.is_constant);
    EXPECT_EQ(let.destructure.has_value(), i == 1);
  }
  // The read of b stands at b's own place in the pattern, offset 9, as does its index argument, so
  // an error there points at the name. The hidden variable it reads from keeps the statement's
  // offset, 2.
  const Call& read = statements[3].as<Let>().value->as<Call>();
  EXPECT_EQ(read.position, 9u);
  EXPECT_EQ(read.args[0]->position(), 2u);
  EXPECT_EQ(read.args[1]->position(), 9u);
}

// A block needs a final expression, and its absence is reported at `do`, 14 in these rows. A name
// can't be bound twice in one block, and `let const` gives a plain let. Inside a block `let` is
// committed to being a binding, so "let x 1" asks for "=", where a script would call x unexpected.
TEST(ScriptTest, DoBlocks) {
  check({
      {"fn f() -> int do x + 1 end", "(fn f () -> int (do (+ x 1)))"},
      {"fn f() -> int do let const x = 1; x end", "(fn f () -> int (do (let x 1) x))"},
      {"fn f() -> int do 1; end", "(fn f () -> int (do 1))"},
      {"fn f() -> int do\n  let x = 2\n  let y = x\n  x * y\nend", "(fn f () -> int (do (let x 2) (let y x) (* x y)))"},
      {"fn f() -> int do end", "error A do block needs a final expression before 'end'. @14"},
      {"fn f() -> int do let x = 1\nend", "error A do block needs a final expression before 'end'. @14"},
      {"fn f() -> int do let x = 1; end", "error A do block needs a final expression before 'end'. @14"},
      // On one line a binding needs ";" before whatever follows, unless `end`
      // follows: then the final expression is what is missing.
      {"fn f() -> int do let x = 1 end", "error A do block needs a final expression before 'end'. @14"},
      {"fn f() -> int do let x = 1 let y = 2 y end", "error Expected a newline or ';' after the binding. @27"},
      {"fn f() -> int do let x = 1; let x = 2; x end", "error \"x\" is already bound in this block. @32"},
      {"fn f() -> int do let mut x = 1; x end",
       "error 'let mut' isn't allowed in a function body; functions never reassign. @17"},
      {"fn f() -> int do let if = 1; x end", "error \"if\" is a reserved word and can't be used as a variable name. @21"},
      {"fn f() -> int do let x 1; x end", "error Expected '=' after the name. @23"},
      {"fn f() -> int do let 1; x end", "error Expected a name after 'let'. @21"},
      {"fn f() -> int do 1 2 end", "error Expected 'end' after the block's final expression. @19"},
  });
}

TEST(ScriptTest, TestBlocks) {
  // The parser is a named variable because the tests are read from it after the parse. No
  // separator is needed between `let a = 1` and `expect`.
  Parser parser = Parser::make("test \"t\" do let a = 1 expect a ==  1; a + 1\n  let b, c = p end\nx");
  // Test blocks don't appear among the returned statements, so the dump shows x alone. The parse
  // has to run before tests() is read.
  EXPECT_EQ(dump(parser.parse_script()), "x");
  ASSERT_EQ(parser.tests().size(), 1u);
  const TestBlock& test = parser.tests()[0];
  EXPECT_EQ(test.name, "t");
  EXPECT_EQ(test.position, 0u);
  // Six steps from four written ones: the pattern `let b, c = p` becomes a hidden let and one let
  // for each name.
  ASSERT_EQ(test.steps.size(), 6u);
  EXPECT_EQ(test.steps[0].as<Let>().name, "a");
  // The text leaves out the word `expect` and keeps the double space, while the position is that
  // of `expect` itself, 22. A bare check has its position at the expression.
  const auto& expect = test.steps[1].as<TestStep::Check>();
  EXPECT_EQ(expect.text, "a ==  1");
  EXPECT_EQ(expect.position, 22u);
  const auto& bare = test.steps[2].as<TestStep::Check>();
  EXPECT_EQ(bare.text, "a + 1");
  EXPECT_EQ(bare.position, 38u);
  EXPECT_EQ(test.steps[3].as<Let>().name, "__destructure_46");
  EXPECT_EQ(test.steps[5].as<Let>().name, "c");

  // A script of test blocks only is the blank value.
  Parser only = Parser::make("test \"t\" do expect 1 == 1 end");
  EXPECT_EQ(dump(only.parse_script()), "blank");
  ASSERT_EQ(only.tests().size(), 1u);
  EXPECT_EQ(only.tests()[0].steps[0].as<TestStep::Check>().position, 12u);

  // A definition inside a test is parsed in full before it is refused, so a malformed one gives
  // its own error first, and a well-formed one is reported at its last token, such as the "}" at
  // 30. A missing `end` is reported at the start of the test. Tests need a separator between them
  // like other statements, and the last row dumps as 3 because the helper shows statements, not
  // tests.
  check({
      {"test \"t\" do fn f(x) = x end", "error Expected ':' after the parameter name. @18"},
      {"test \"t\" do fn f(x: int) -> int = x end",
       "error A test holds only 'let' bindings, 'expect' lines and checks. @34"},
      {"test \"t\" do struct S { x: int } end",
       "error A test holds only 'let' bindings, 'expect' lines and checks. @30"},
      {"test \"t\" do 1", "error The test \"t\" needs an 'end'. @0"},
      {"test \"t\\q\" do 1 end", "error Unknown escape sequence '\\q' in a string literal. @5"},
      {"test x do 1 end", "error Unexpected \"x\". @5"},
      {"test \"t\" 1", "error Unexpected \"\\\"t\\\"\". @5"},
      {"test \"a\" do 1 end test \"b\" do 2 end", "error Unexpected \"test\". @18"},
      {"test \"a\" do 1 end; test \"b\" do 2 end\n3", "3"},
  });
}

}  // namespace
}  // namespace zelk::syntax
