// The built-ins and casts the fast path computes, on the operands each
// takes and on those its body refuses (a blank where a text is needed, a
// negative count, an overflow, a bad index, a text that reads as no
// number): a map over enough elements for the fast path gives what the
// evaluator alone gives, value for value and error for error (message,
// position and category), and the fast path itself either gives the
// evaluator's values or gives up.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.h"
#include "engine/fast_path/limits.h"
#include "engine/parser/parser.h"
#include "engine/runtime/evaluation.h"
#include "engine/runtime/fast_path.h"
#include "engine/fast_path/both_ways.h"

namespace zelk::eval {
namespace {

// Expressions over [_]: the built-ins on unboxed operands, pure bodies on
// boxed ones, and results the fast path does not hold (a char).
constexpr std::string_view kExpressions[] = {
    "len([_])",
    "contains([_], \"2\")",
    "starts_with([_], \"id\")",
    "ends_with([_], \"5\")",
    "upper([_])",
    "lower([_])",
    "trim([_])",
    "left([_])",
    "left([_], 2)",
    "left([_], -1)",
    "right([_], 3)",
    "right([_], -2)",
    "mid([_], 1, 2)",
    "mid([_], -1, 2)",
    "mid([_], 0, -1)",
    "mid([_], 40, 2)",
    "replace([_], \",\", \".\")",
    "replace([_], \"\", \".\")",
    "concat(\"<\", [_], \">\")",
    "concat(\", \", true, [_], \"\", \"x\")",
    "concat(\", \", false, [_], \"\", \"x\")",
    "split([_], \",\")",
    "len(split([_], \",\"))",
    "at(split([_], \",\"), 1)",
    "split([_], \"\")",
    "split([_], \"-\")",
    "split([_], \"5\")",
    "split([_], \"id-12,345\")",
    "split([_], \" \")",
    "split([_], \"ß\")",
    "at(split([_], \" \"), 0)",
    "len(split([_], \"  \"))",
    "at(split(concat([_], \",1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19\"), \",\"), 18)",
    "split(concat([_], \",,\", [_], \",,\", [_], \",,\", [_], \",,\", [_], \",,\", [_]), \",\")",
    "[_]::TEXT",
    "[_]::INT",
    "[_]::DECIMAL",
    "abs([_])",
    "round([_])",
    "round([_], 1)",
    "round([_], -1, \"up\")",
    "round([_], 1, \"down\")",
    "round([_], 29)",
    "min([_], 3)",
    "max([_], 3, 2.5)",
    "min([_], \"m\")",
    "max(\"m\", [_])",
    "coalesce([_], \"none\")",
    "[_] < \"m\"",
    "[_] >= \"id-12,345\"",
    "[_] == \"id-12,345\"",
    "[_] + 1",
    "if contains([_], \"-\") then len([_]) else 0",
    "pad_left([_], 9)",
    "title([_])",
    "index_of(split(\"a,b,c\", \",\"), [_])",
    "at([_], 0)",
};

constexpr std::string_view kElements[] = {
    "\"id-12,345\"", "\"\"",  "\"  Straße \"", "\"-42\"", "\" 7.250 \"", "\"b\"", "\"x1\"", "blank()", "5",
    "-7",            "0",     "-9223372036854775807 - 1", "2.55",     "-1.25", "12345678901234567.8",
};

// The text module's members trust the check for their operands' types:
// each expression here runs over elements of the types it lets through.
constexpr std::string_view kTexts[] = {"\"id-12,345\"", "\"\"", "\"  Straße \"", "\"ß,ß\"", "\"b\""};
constexpr std::string_view kInts[] = {"5", "-7", "0", "40", "-9223372036854775807 - 1", "9223372036854775807"};
struct CheckedCase {
  std::string_view expression;
  std::span<const std::string_view> elements;
};
const CheckedCase kCheckedCases[] = {
    {"tx::index_of([_], \",\")", kTexts},
    {"tx::index_of([_], \"\")", kTexts},
    {"tx::index_of([_], \"ß\", 1)", kTexts},
    {"tx::index_of([_], \"5\", -4)", kTexts},
    {"tx::index_of([_], \"\", 40)", kTexts},
    {"tx::index_of(\"id-12,345\", [_])", kTexts},
    {"coalesce(tx::index_of([_], \",\"), -1)", kTexts},
    {"tx::index_of(\"id-12,345\", \"5\", [_])", kInts},
    {"tx::index_of(\"aßb\", \"\", [_])", kInts},
};

using both_ways::evaluated;
using both_ways::fast_outcome;
using both_ways::shown;
using both_ways::with_elements;

TEST(FastBuiltins, GiveTheEvaluatorsValuesAndErrors) {
  for (std::string_view text : kExpressions)
    for (std::string_view element_text : kElements) both_ways::expect_map_both_ways(text, element_text);
  for (const CheckedCase& checked : kCheckedCases)
    for (std::string_view element_text : checked.elements)
      both_ways::expect_map_both_ways(checked.expression, element_text);
}

// What loops call most, on the operands they mostly get, stays on the fast
// path instead of falling back to the evaluator.
TEST(FastBuiltins, ComputeTheCommonCallsThemselves) {
  constexpr std::pair<std::string_view, std::string_view> kCommon[] = {
      {"len([_])", "\"id-12,345\""},
      {"if contains([_], \"45\") then 1 else 0", "\"id-12,345\""},
      {"starts_with([_], \"id\") or ends_with([_], \"9\")", "\"id-12,345\""},
      {"len(upper([_])) + len(lower([_]))", "\"id-12,345\""},
      {"len(trim([_]))", "\"  id \""},
      {"concat(left([_], 2), right([_], 2), mid([_], 1, 3))", "\"id-12,345\""},
      {"replace([_], \",\", \"\")::INT", "\"12,345\""},
      {"at(split([_], \"-\"), 1)", "\"id-12,345\""},
      {"len(concat(\"id-\", [_]::TEXT))", "12345"},
      {"[_]::DECIMAL + [_]::TEXT::DECIMAL", "2.55"},
      {"abs([_] - 500000) + round([_] * 1.5) + min([_], 3) + max([_], 3)", "12"},
      {"round([_], 1)", "2.55"},
      {"if [_] < \"id-5\" then 1 else 0", "\"id-12,345\""},
      {"coalesce([_], 0)", "blank()"},
      {"coalesce(tx::index_of([_], \",\"), -1) + tx::index_of([_], \"\", 2)", "\"id-12,345\""},
  };
  for (const auto& [text, element_text] : kCommon) {
    EXPECT_TRUE(fast_outcome(*syntax::parse(std::string(text)), with_elements(evaluated(element_text))))
        << text << " of " << element_text;
  }
}

// A call finds its kernel by the built-in its spec is, not by a name: a
// pure function registered under a built-in's name runs its own body, and
// the text module's index_of under an alias runs its kernel.
TEST(FastBuiltins, FindKernelsByTheBuiltinNotItsName) {
  Environment env = with_elements(Value::text("id-12,345"));
  env.functions.insert(
      "len", share(FunctionSpec::new_pure(
                 "len", 1, 1, [](const std::vector<values::Type>&, const syntax::Call&) { return values::Type::flat("int"); },
                 [](std::span<Value>) { return Value::integer(-1); })));
  const std::optional<std::string> fast = fast_outcome(*syntax::parse("len([_])"), env);
  ASSERT_TRUE(fast);
  EXPECT_EQ(*fast, shown(std::vector<Value>(kMinFastElements, Value::integer(-1))));
  EXPECT_EQ(env.functions.find("tx::index_of")->kernel, FastKernel::IndexOf);
}

// A user function's call on the fast path forgets the texts it made once it
// returns, all but its result: results that view a text it made, a slice
// of one, or an element of an array it split stay whole, at every depth.
TEST(FastBuiltins, UserFunctionsKeepTheTextsTheyGive) {
  constexpr std::string_view kScripts[] = {
      "fn wrap(s: text, n: int) -> text = if n == 0 then s else concat(\"(\", wrap(s, n - 1), \")\")\n"
      "map(range(0, 100), wrap([_]::TEXT, 3))",
      "fn inner(s: text) -> text = trim(concat(\"  \", upper(s), \" \"))\n"
      "fn outer(s: text) -> text = concat(inner(s), inner(lower(s)))\n"
      "map(range(0, 100), outer(concat(\"a\", [_]::TEXT)))",
      "fn second(s: text) -> text = at(split(s, \",\"), 1)\n"
      "fn parts(s: text) -> array{text} = split(concat(s, \",\", s), \",\")\n"
      "map(range(1000, 1100), concat(second([_]::TEXT), \"/\", at(parts([_]::TEXT), 1)))",
      "fn grow(s: text, n: int) -> int = if n == 0 then len(s) else grow(concat(\"ab\", s), n - 1) + grow(s, n - 1)\n"
      "grow(\"\", 14)",
  };
  both_ways::expect_scripts_both_ways(kScripts);
}

// A loop of splits refills one array while nothing else holds it: arrays a
// map keeps, an accumulator, a variable or a user function's result keep
// their pieces.
TEST(FastBuiltins, SplitsNeverChangeAnArrayAValueHolds) {
  constexpr std::string_view kScripts[] = {
      "map(range(0, 100), split(concat([_]::TEXT, \",x\"), \",\"))",
      "reduce(range(0, 100), split(\"a,b\", \",\"), if [_] == 50 then split(concat([_]::TEXT, \",y\"), \",\") else [acc])",
      "reduce(range(0, 100), array(\"\"), if len(split([_]::TEXT, \"1\")) == 3 then split([_]::TEXT, \"0\") else [acc])",
      "let kept = map(range(0, 100), split(concat(\"k,\", [_]::TEXT), \",\"))\n"
      "map(range(0, 100), concat(at(split(concat([_]::TEXT, \",z\"), \",\"), 1), at(at(kept, [_]), 1)))",
      "fn parts(s: text) -> array{text} = split(s, \",\")\n"
      "reduce(range(0, 100), parts(\"p,q\"), if [_] % 7 == 3 then parts(concat([_]::TEXT, \",w\")) else [acc])",
  };
  both_ways::expect_scripts_both_ways(kScripts);
}

}  // namespace
}  // namespace zelk::eval
