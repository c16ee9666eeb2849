// Expressions as the parser reads them: precedence, lowerings to calls,
// suffixes, primaries, calls, conditionals, catch and match, as tree dumps
// or the first error.
#include <gtest/gtest.h>

#include "engine/parser/parse_helpers.h"

namespace zelk::syntax {
namespace {

using testing::Case;
using testing::expr;

// A failed parse is compared in the same way as a tree, as "error", the message and "@" with the
// offset in the source. The source is printed on a mismatch because the tables share this one
// assertion.
void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(expr(c.source), c.expected) << "source: " << c.source;
}

// The dumps are fully parenthesised, so a change in binding strength or associativity shows up as
// a different string.
TEST(ExpressionTest, Precedence) {
  // Power binds tighter than a sign on its left, so -2^2 is -(2^2), yet its right operand may
  // carry a sign, as in 2^-1. It groups to the right, 2^3^2 being 2^(3^2), while the other
  // arithmetic operators group to the left. A postfix "!" binds tighter still. A range is looser
  // than a comparison, so 1..n == 5 ends at n == 5, but tighter than "in". "try" is a prefix
  // before f(x) or [a], but before "-" it is read as a plain name and the minus as subtraction.
  check({
      {"1 + 2 * 3", "(+ 1 (* 2 3))"},
      {"a - b - c", "(- (- a b) c)"},
      {"2*3*4", "(* (* 2 3) 4)"},
      {"a // b % c @ d / e", "(/ (@ (% (// a b) c) d) e)"},
      {"-2^2", "(- (** 2 2))"},
      {"2^-1", "(** 2 (- 1))"},
      {"2^3^2", "(** 2 (** 3 2))"},
      {"3!^2", "(** (! 3) 2)"},
      {"-x!", "(- (! x))"},
      {"n!!", "(! (! n))"},
      {"+x", "(+ x)"},
      {"a and not b or c", "(call or (call and a (call not b)) c)"},
      {"a or b or c", "(call or (call or a b) c)"},
      {"not a == b", "(call not (= a b))"},
      {"not(x)", "(call not x)"},
      {"not not x", "(call not (call not x))"},
      {"not (x)", "(call not x)"},
      {"1..n == 5", "(call range 1 (= n 5))"},
      {"x in 1..10", "(in x (call range 1 10))"},
      {"1..=9", "(call range_inclusive 1 9)"},
      {"x is int?", "(is x (type int?))"},
      {"x is Array{Int} | blank", "(is x (type array{Int}?))"},
      {"a == b", "(= a b)"},
      {"a != b", "(<> a b)"},
      {"a <= b", "(<= a b)"},
      {"a >= b", "(>= a b)"},
      {"a < b", "(< a b)"},
      {"a > b", "(> a b)"},
      {"try f(x)", "(try (call f x))"},
      {"try -x", "(- try x)"},
      {"try [a]", "(try [a])"},
  });
}

// A pipeline leaves no node of its own: the left side becomes the first argument of the call on
// the right.
TEST(ExpressionTest, PipelinesAndCatch) {
  // In t |> f |> g(1), f(t) is built first and then becomes the first argument of g, ahead of 1. A
  // bare name is lowercased, so Sqrt becomes sqrt, but a qualified one keeps its spelling, as
  // Math::LN does. One qualifier is the limit, and a bad right-hand side is reported at the "|>",
  // not at the operand. "catch" is looser than both "|>" and "or". A name after it is an error
  // binding only when "do" follows; otherwise it is the fallback expression.
  check({
      {"t |> f |> g(1)", "(call g (call f t) 1)"},
      {"x |> Sqrt", "(call sqrt x)"},
      {"x |> round(2)", "(call round x 2)"},
      {"x |> math::ln", "(call math::ln x)"},
      {"x |> Math::LN", "(call Math::LN x)"},
      {"x |> math::log(10)", "(call math::log x 10)"},
      {"x |> f() catch 0", "(catch (call f x) 0)"},
      {"a |> f and b", "error Unexpected \"and\". @7"},
      {"x |> 5", "error The right-hand side of '|>' must be a function call. @2"},
      {"x |> a::b::c", "error The right-hand side of '|>' must be a function call. @2"},
      {"x |> |y| y", "error The right-hand side of '|>' must be a function call. @2"},
      {"a catch b catch c", "(catch (catch a b) c)"},
      {"f() catch e do let m = e; m end", "(catch (call f) e (do (let m e) m))"},
      {"f() catch e", "(catch (call f) e)"},
      {"a or b catch c", "(catch (call or a b) c)"},
      {"f() catch let do 1 end", "error \"let\" is a reserved word and can't be used as an error's name. @10"},
  });
}

// Comparisons, "in" and ranges do not associate, so a second one in a row is an error at the
// second operator.
TEST(ExpressionTest, ChainsAndErrors) {
  // In a < b < c the offset 6 is that of the second "<". Blank input fails at the end of the text,
  // so three spaces report 3. XYZ is not a known currency code, so 12.50 is read as a number and
  // the name after it is left over at 6.
  check({
      {"a < b < c", "error Chained comparisons are not supported. @6"},
      {"a == b == c", "error Chained comparisons are not supported. @7"},
      {"x in a in b", "error Chained 'in' tests are not supported; combine them with 'and'. @7"},
      {"1..2..3", "error Unexpected \"..\". @4"},
      {"1 )", "error Unexpected \")\". @2"},
      {"", "error Enter an expression. @0"},
      {"   ", "error Enter an expression. @3"},
      {"]", "error Expected a number, date, duration, string, variable, function, '[column]', or '('. @0"},
      {"12.50 XYZ", "error Unexpected \"XYZ\". @6"},
  });
}

TEST(ExpressionTest, SuffixesAndPrimaries) {
  // What follows the "::" decides the node: a plain name is a member, a name with parentheses a
  // method whose name is lowercased, and a name with braces a struct. The struct form needs a
  // lowercase qualifier and a capitalised, not fully uppercase, type name. For geo::POINT and
  // Geo::Point the brace is therefore left over at offset 11. In a closure's parameter list "|"
  // always closes the list, so in |x: int | text| x the body is text and the next "|", at 14, is
  // unexpected. "match" and "if" standing alone are ordinary names.
  check({
      {"x::INT", "(member x INT)"},
      {"a::b::C", "(member (member a b) C)"},
      {"math::log(x, 10)", "(method math log x 10)"},
      {"obj::Total(1)", "(method obj total 1)"},
      {"geo::Point { x: 1 }", "(struct geo::Point (x 1))"},
      {"geo::POINT { x: 1 }", "error Unexpected \"{\". @11"},
      {"Geo::Point { x: 1 }", "error Unexpected \"{\". @11"},
      {"x::", "error Expected a cast target after '::'. @3"},
      {"[Price] * rate", "(* [Price] rate)"},
      {"[Unit Price]", "error Expected ']'. @6"},
      {"[1]", "error Expected a column name inside '[...]'. @1"},
      {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
      {"(1", "error Expected ')'. @2"},
      {"|x, y: int| x + y", "(fn (x y:int) (+ x y))"},
      {"|x: int?| x", "(fn (x:int?) x)"},
      {"|| 1", "(fn () 1)"},
      {"|x, x| x", "error Duplicate parameter name \"x\". @4"},
      {"|let| 1", "error \"let\" is a reserved word and can't be used as a closure parameter name. @1"},
      {"|x 1", "error Expected '|' to close the closure's parameter list. @3"},
      {"|x: int | text| x", "error Unexpected \"|\". @14"},
      {"true", "true"},
      {"false", "false"},
      {"blank", "blank"},
      {"match", "match"},
      {"if", "if"},
  });
}

// Conditionals become calls to if, so the later stages see one shape for both spellings.
TEST(ExpressionTest, CallsStructsAndConditionals) {
  // "if" is read in three ways. With "then" it is a conditional, directly before parentheses with
  // several arguments it is a plain call, and otherwise it is a name, which is why "if x, then"
  // fails at x. The else branch takes everything after it, including a pipeline. In f(x = 1) the
  // argument is a comparison, not a named argument. A trailing comma is refused in calls but
  // accepted in struct literals. Field names are lowercased before the duplicate check, so x and X
  // collide, while the message keeps the spelling written.
  check({
      {"f()", "(call f)"},
      {"f(a, b)", "(call f a b)"},
      {"f(a,)", "error Expected a number, date, duration, string, variable, function, '[column]', or '('. @4"},
      {"f(a b)", "error Expected ')'. @4"},
      {"Max(1, 2)", "error Function names must be lowercase: use \"max\" instead of \"Max\". @0"},
      {"f(x = 1)", "(call f (= x 1))"},
      {"if a then b else c", "(call if a b c)"},
      {"if a then 1 else if b then 2 else 3", "(call if a 1 (call if b 2 3))"},
      {"if c then a else b |> f()", "(call if c a (call f b))"},
      {"if(c, 1, 2)", "(call if c 1 2)"},
      {"if (c) then a else b", "(call if c a b)"},
      {"if f(x) then 1 else 2", "(call if (call f x) 1 2)"},
      {"if (a, then)", "(call if a then)"},
      {"if x, then", "error Unexpected \"x\". @3"},
      {"if a then b", "error Expected \"else\" to complete the if-expression. @11"},
      {"if a b then c else d", "error Expected \"then\" after the if-condition. @5"},
      {"[if a then 1 else 2]", "error Expected ']'. @4"},
      {"Point { x: 1, y: 2, }", "(struct Point (x 1) (y 2))"},
      {"Point {}", "(struct Point)"},
      {"Point { X: 1 }", "(struct Point (x 1))"},
      {"Point { match: 1 }", "(struct Point (match 1))"},
      {"Point { x: 1, X: 2 }", "error Duplicate field \"X\". @14"},
      {"Point { x 1 }", "error Expected ':' after the field name. @10"},
      {"Point { x: 1 y: 2 }", "error Expected '}' to close the struct literal. @13"},
      {"point { x: 1 }", "error Unexpected \"{\". @6"},
  });
}

TEST(ExpressionTest, Match) {
  // A brace right after "match" means there is no subject; the tree then matches against true, and
  // a final "else" or "_" arm is required. With a subject the catch-all is optional and must be
  // written "_", but it cannot be the only arm. A bare field in a struct pattern binds its
  // lowercased name, so "match" is refused there although "match: 1" is a valid field test. A
  // lowercase name such as point is a value pattern, so its brace is unexpected. Line breaks do
  // not separate arms; commas do.
  check({
      {"match x { 1 => \"one\", 2 => \"two\", _ => \"many\" }",
       "(match x (arm 1 \"one\") (arm 2 \"two\") (else \"many\"))"},
      {"match x { 1 => 2, }", "(match x (arm 1 2))"},
      {"match { x > 0 => \"pos\", x < 0 => \"neg\", else => \"zero\" }",
       "(match true (arm (> x 0) \"pos\") (arm (< x 0) \"neg\") (else \"zero\"))"},
      {"match { x > 0 => 1, _ => 0 }", "(match true (arm (> x 0) 1) (else 0))"},
      {"match v { is int n => n, is text => 0, _ => -1 }", "(match v (arm (is int n) n) (arm (is text) 0) (else (- 1)))"},
      {"match v { is (int) -> int => 1, _ => 0 }", "(match v (arm (is (int) -> int) 1) (else 0))"},
      {"match p { Point { x: 0, Y } => 1, _ => 2 }", "(match p (arm (Point (x 0) (y)) 1) (else 2))"},
      {"match p { Point { match: 1 } => 1 }", "(match p (arm (Point (match 1)) 1))"},
      {"match x { 1..10 => a, Color::Red => b }", "(match x (arm (call range 1 10) a) (arm (member Color Red) b))"},
      {"match(x) { 1 => 2 }", "(match x (arm 1 2))"},
      {"match x { _ => 0 }", "error A match needs at least one 'value => …' arm. @0"},
      {"match x { _ => 0, 1 => 1 }", "error The '_' catch-all must be the last arm of a match. @18"},
      {"match x { _ => 0, _ => 1 }", "error A match can have only one '_' catch-all arm. @18"},
      {"match x { 1 => 1, else => 2 }",
       "error 'else =>' is for a match without a subject; here, write '_ =>' for any other value. @18"},
      {"match { x > 0 => 1 }",
       "error A match without a subject needs a final 'else => …' (or '_ => …') arm, for when no condition holds. @0"},
      {"match v { is int let => 0 }", "error \"let\" is a reserved word and can't be used as a pattern binding. @17"},
      {"match p { Point { x, X } => 1 }", "error Field \"X\" appears twice in this pattern. @21"},
      {"match p { Point { match } => 1 }", "error \"match\" is a reserved word and can't be used as a pattern binding. @18"},
      {"match x { point { x: 1 } => 0 }", "error Expected '=>' after the pattern. @16"},
      {"match x { 1 => 1\n 2 => 2 }", "error Expected '}' to close the match arms. @18"},
      {"match x 1", "error Expected '{' to open the match arms. @8"},
      {"match x { _ 1 }", "error Expected '=>' after '_' or 'else'. @12"},
      {"match x { is int 1 }", "error Expected '=>' after the type pattern. @17"},
      {"match x { P { a } 1 }", "error Expected '=>' after the struct pattern. @18"},
      {"match x { P { a 1 } => 1 }", "error Expected '}' to close the struct pattern. @16"},
      {"match x { P { 1 } => 1 }", "error Expected a field name. @14"},
  });
}

TEST(ExpressionTest, Literals) {
  // Integers stop at INT64_MAX: 0x7FFFFFFFFFFFFFFF parses and the next value fails with its
  // original spelling. 5% is stored as 0.05. "$" and USD give the same Currency unit, while EUR
  // keeps its code as the bytes 69, 85, 82. Blob digits pair up, so 0aff is 10 and 255. The
  // infinity sign dumps as 79228162514264337593543950335, which is why a quantity of that amount
  // is refused as infinite. Second 60 is accepted in 23:59:60, but hour 24 and minute 61 are not.
  // MSCU123456 requires the check digit 6.
  check({
      {"1_000", "1000"},
      {"1_000.5", "1000.5"},
      {"1e3", "1000"},
      {"0xFF", "255"},
      {"0b1010", "10"},
      {"0o17", "15"},
      {"0xFF_FF", "65535"},
      {"0x7FFFFFFFFFFFFFFF", "9223372036854775807"},
      {"0x8000000000000000", "error Integer literal 0x8000000000000000 is out of range. @0"},
      {"9223372036854775807", "9223372036854775807"},
      {"9223372036854775808", "error Integer literal 9223372036854775808 is out of range. @0"},
      {"\"a\\tb\"", "\"a\\tb\""},
      {"'x'", "Char(Char { codepoint: 120 })"},
      {"2024-02-29", "Date(2024-02-29)"},
      {"2024-02-30", "error \"2024-02-30\" is not a valid date. @0"},
      {"2024-02-29 13:05", "DateTime(2024-02-29T13:05:00)"},
      {"2024-02-29 13:05:07.25", "DateTime(2024-02-29T13:05:07.250)"},
      {"07:30", "Time(07:30:00)"},
      {"23:59:60", "Time(23:59:60)"},
      {"24:00", "error \"24:00\" is not a valid time. @0"},
      {"12:61", "error \"12:61\" is not a valid time. @0"},
      {"5%", "Quantity(Quantity { value: 0.05, unit: Percent })"},
      {"2.5t", "Quantity(Quantity { value: 2.5, unit: Tonnage })"},
      {"$1_250.00", "Quantity(Quantity { value: 1250.00, unit: Currency })"},
      {"12.50 EUR", "Quantity(Quantity { value: 12.50, unit: Money(CurrencyCode([69, 85, 82])) })"},
      {"12.50 USD", "Quantity(Quantity { value: 12.50, unit: Currency })"},
      // An amount the quantity cannot hold fails at its literal.
      {"1 + 79228162514264337593543950335t", "error tonnage can't be infinite. @4"},
      {"$79228162514264337593543950335", "error currency can't be infinite. @0"},
      {"3i", "Complex(Complex { real: 0, imag: 3 })"},
      {"\u221E", "79228162514264337593543950335"},
      {"90min", "Duration(Duration { months: 0, nanos: 5400000000000, unit: Some(Minute) })"},
      {"b\"1010\"", "Bitstring(Bitstring { bits: [true, false, true, false] })"},
      {"b\"\"", "Bitstring(Bitstring { bits: [] })"},
      {"b\"10 1\"", "error A bitstring may contain only 0 and 1. @0"},
      {"x\"0aff\"", "Blob(Blob { bytes: [10, 255] })"},
      {"MSCU1234566",
       "ContainerNumber(ContainerNumber { owner_code: \"MSC\", equipment_category: \"U\", serial_number: \"123456\", "
       "check_digit: 6 })"},
      {"MSCU1234567", "error Invalid container check digit: expected 6, got 7. @0"},
      {"\u0663", "error Integer literal \u0663 is out of range. @0"},
  });
}

// The nesting limit: 60 levels parse, the 61st fails.
TEST(ExpressionTest, NestingLimit) {
  // Parentheses reach the limit about twice as fast as signs: 30 pairs fail where it takes 60
  // signs.
  auto parens = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  EXPECT_EQ(expr(parens(29)), "1");
  EXPECT_EQ(expr(parens(30)), "error The expression is nested too deeply. @30");
  auto signs = [](int n) { return std::string(n, '-') + "1"; };
  // Only the start of the dump is compared, which is enough to tell a tree from an error.
  EXPECT_EQ(expr(signs(59)).substr(0, 6), "(- (- ");
  // Offset 60 is that of the 1: sixty signs use up the limit and the operand would be one level
  // more.
  EXPECT_EQ(expr(signs(60)), "error The expression is nested too deeply. @60");
  std::string nots;
  for (int i = 0; i < 60; ++i) nots += "not ";
  // Sixty times the four characters of "not " puts x at offset 240.
  EXPECT_EQ(expr(nots + "x"), "error The expression is nested too deeply. @240");
  // Dropping the first four characters leaves 59 nots, one fewer than fails.
  EXPECT_EQ(expr(nots.substr(4) + "x").substr(0, 10), "(call not ");
  // Handler blocks nested in handler blocks count one level each.
  auto handlers = [](int n) {
    // The opening part is 13 characters long, so with 60 handlers the innermost a starts at 780.
    std::string s;
    for (int i = 0; i < n; ++i) s += "a catch e do ";
    s += "a";
    for (int i = 0; i < n; ++i) s += " end";
    return s;
  };
  EXPECT_EQ(expr(handlers(59)).substr(0, 9), "(catch a ");
  EXPECT_EQ(expr(handlers(60)), "error The expression is nested too deeply. @780");
  // The offset stays at 780 for 3000 handlers, which shows that parsing stops at the limit instead
  // of recursing through the rest of the input.
  EXPECT_EQ(expr(handlers(3000)), "error The expression is nested too deeply. @780");
  // Type annotations have a bound of their own.
  std::string arrays = "x is ";
  // 61 nested types would already fail if they counted against the expression limit of 60.
  for (int i = 0; i < 61; ++i) arrays += "array{";
  arrays += "int" + std::string(61, '}');
  EXPECT_EQ(expr(arrays).substr(0, 19), "(is x (type array{a");
  // 999 parameterised types around `int` are 1000 levels; one more fails at `int`.
  auto nested_types = [](int n) {
    std::string s = "x is ";
    for (int i = 0; i < n; ++i) s += "array{";
    return s + "int" + std::string(n, '}');
  };
  EXPECT_EQ(expr(nested_types(999)).substr(0, 19), "(is x (type array{a");
  // "x is " takes 5 characters and each "array{" 6, so int starts at 5 + 6 * 1000 = 6005.
  EXPECT_EQ(expr(nested_types(1000)), "error The expression is nested too deeply. @6005");
  // An opening parenthesis starts a function type and is one character long, so a thousand of them
  // after the 5 leading characters end at 1005. The other 64000 are never descended into.
  EXPECT_EQ(expr("x is " + std::string(65000, '(')), "error The expression is nested too deeply. @1005");
}

TEST(ExpressionTest, DeprecationWarnings) {
  struct WarningCase {
    std::string source;
    std::string tree;
    std::vector<std::string> warnings;
  };
  const std::string equal = "Comparing with '=' is deprecated and will be removed; write '=='.";
  const std::string angle = "'<>' is deprecated and will be removed; write '!='.";
  const std::string glued = "'x!=y' now means 'x != y'; for a factorial comparison write '(x!) == y'.";
  // The tree is the same for old and new spellings; only the warnings differ. A repeated message
  // is reported once, so the two "=" in the f(a = 1) row give one entry. In n!=1 the "!" touches
  // the operand and could be meant as a factorial, so it warns, while the spaced a != b does not.
  const WarningCase cases[] = {
      {"a = b", "(= a b)", {equal}},
      {"a <> b", "(<> a b)", {angle}},
      {"a != b", "(<> a b)", {}},
      {"n!=1", "(<> n 1)", {glued}},
      {"(n)!=1", "(<> n 1)", {glued}},
      {"a == b", "(= a b)", {}},
      {"f(a = 1) == (b = 2)", "(= (call f (= a 1)) (= b 2))", {equal}},
      {"mscu1234566",
       "ContainerNumber(ContainerNumber { owner_code: \"MSC\", equipment_category: \"U\", serial_number: \"123456\", "
       "check_digit: 6 })",
       {"The container literal mscu1234566 is deprecated; write shipping::container(\"mscu1234566\") after 'import "
        "\"shipping\" as shipping' (or \"mscu1234566\"::CONTAINER)."}},
  };
  for (const WarningCase& c : cases) {
    // Warnings collect outside the parser's result, so leftovers from an earlier parse would
    // otherwise be counted against this case.
    values::clear_warnings();
    EXPECT_EQ(expr(c.source), c.tree) << c.source;
    // This has to come after the parse above, which is what records the warnings. The comparison
    // covers their order and number as well as their text.
    EXPECT_EQ(values::take_warnings().texts(), c.warnings) << c.source;
  }
}

}  // namespace
}  // namespace zelk::syntax
