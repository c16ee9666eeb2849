// Values grown through functions, closures and the fields of struct
// accumulators, some steps on the fast path and some on the evaluator:
// run everywhere or by the evaluator alone, each script gives the same
// value, the one expected, and every other holder of the start value (a
// variable, a closure, another struct, a struct made from it) stays as it
// was.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/fast_path/both_ways.h"

namespace zelk::eval {
namespace {

// Folds ranges into growing values with reduce and scan, and ends each script in one array of
// lengths, sums and counts. Each row pairs such a script with a short expression of its expected
// result. The one test walks the rows, first asking that both ways of running a script agree, then
// that its outcome equals that of the expression. Rows share nothing, so they can be added,
// dropped or reordered freely.
struct Grown {
  // Printed only when the comparison with the expected value fails; the check that both ways agree
  // is not given it.
  std::string_view name;
  // The last line is the result. It repeats the lengths of the start values beside those of the
  // grown ones, so a start changed in place shows up as a wrong number.
  std::string_view script;
  // Run as a script of its own, so it must be written in the script language and not as display
  // text.
  std::string_view value;  // an expression of the value the script gives
};

// The numbers can be worked out by hand. In the first row 200 steps add 0 to 199 to an array of
// three, giving length 203 and sum 3 + 19900 = 19903. In the text row 3000 steps add two bytes
// each to 36, giving 6036; taking every "ab" out again leaves 36 only because the start has no
// "ab" in it.
constexpr Grown kGrown[] = {
    {"an array through a function, its start held by a variable and a closure",
     "fn push(a: array{int}, x: int) -> array{int} = extend(a, x)\n"
     "let start = array(0, 1, 2)\n"
     "let sizes = |n: int| len(start) + n\n"
     "let grown = reduce(range(0, 200), start, push([acc], [_]))\n"
     "array(len(start), sizes(0), len(grown), sum(grown))",
     "array(3, 3, 203, 19903)"},
    {"a text through a function, past the length the fast path copies",
     "fn add(t: text, i: int) -> text = concat(t, \"ab\")\n"
     "let start = \"a text longer than twenty-four bytes\"\n"
     "let grown = reduce(range(0, 3000), start, add([acc], [_]))\n"
     "array(len(start), len(grown), len(replace(grown, \"ab\", \"\")))",
     "array(36, 6036, 36)"},
    {"a struct's field inline, the start held by a variable and its array by another struct",
     "struct Acc { items: array{int}, n: int }\n"
     "struct Box { held: array{int} }\n"
     "let base = array(7, 8, 9)\n"
     "let boxed = Box { held: base }\n"
     "let start = Acc { items: base, n: 0 }\n"
     "let grown = reduce(range(0, 100), start, Acc { items: extend([acc]::items, [_] % 7), n: [acc]::n + [_] // 3 })\n"
     "array(len(base), len(boxed::held), len(start::items), start::n, len(grown::items), sum(grown::items), grown::n)",
     "array(3, 3, 3, 0, 103, 319, 1617)"},
    {"a struct's field through a function, a closure and a do block",
     "struct Acc { items: array{int}, n: int }\n"
     "fn step(a: Acc, x: int) -> Acc = Acc { items: extend(a::items, x), n: a::n + 1 }\n"
     "fn named(a: Acc, x: int) -> Acc do\n"
     "  let m = a::n + 1\n"
     "  Acc { items: extend(a::items, x % 5), n: m }\n"
     "end\n"
     "let close_step = |a: Acc, x: int| Acc { items: extend(a::items, x), n: a::n + 1 }\n"
     "let start = Acc { items: array(1), n: 0 }\n"
     "let by_fn = reduce(range(0, 100), start, step([acc], [_]))\n"
     "let by_closure = reduce(range(0, 100), start, close_step([acc], [_]))\n"
     "let by_block = reduce(range(0, 100), start, named([acc], [_]))\n"
     "array(sum(by_fn::items), by_fn::n, sum(by_closure::items), sum(by_block::items), by_block::n, len(start::items))",
     "array(4951, 100, 4951, 201, 100, 1)"},
    {"an old struct kept by scan, by the struct made of it, or read with its field twice",
     "struct Acc { items: array{int}, n: int }\n"
     "struct Pair { now: Acc, before: array{int} }\n"
     "fn twice(a: Acc, x: int) -> Acc = Acc { items: extend(a::items, x), n: len(a::items) }\n"
     "let steps = scan(range(0, 40), Acc { items: array(0), n: 0 }, Acc { items: extend([acc]::items, [_]), n: [acc]::n + 1 })\n"
     "let by_twice = reduce(range(0, 40), Acc { items: array(0), n: 0 }, twice([acc], [_]))\n"
     "let pairs = reduce(range(0, 40), Pair { now: Acc { items: array(0), n: 0 }, before: array(0) },\n"
     "  Pair { now: Acc { items: extend([acc]::now::items, [_]), n: [acc]::now::n + 1 }, before: [acc]::now::items })\n"
     "array(len(at(steps, 0)::items), len(at(steps, 20)::items), len(at(steps, 39)::items), len(by_twice::items),\n"
     "  by_twice::n, len(pairs::now::items), len(pairs::before))",
     "array(2, 22, 41, 41, 40, 41, 40)"},
    {"a start struct's array also held by a closure and by a struct holding the start",
     "struct Acc { items: array{int}, n: int }\n"
     "struct Outer { inner: Acc }\n"
     "fn step(a: Acc, x: int) -> Acc = Acc { items: extend(a::items, x), n: a::n + 1 }\n"
     "let start = Acc { items: array(1, 2), n: 0 }\n"
     "let outer = Outer { inner: start }\n"
     "let seen = |k: int| len(start::items) + k\n"
     "let grown = reduce(range(0, 80), outer::inner, step([acc], [_]))\n"
     "let again = reduce(range(0, 80), start, |a, x| Acc { items: extend(a::items, x), n: a::n + 1 })\n"
     "array(len(outer::inner::items), seen(0), len(start::items), len(grown::items), len(again::items), sum(again::items))",
     "array(2, 2, 2, 82, 82, 3163)"},
    {"a struct's text field through a function",
     "struct Log { text: text, n: int }\n"
     "fn add(l: Log, i: int) -> Log = Log { text: concat(l::text, \"ab\"), n: l::n + i % 2 }\n"
     "let start = Log { text: \"a text longer than twenty-four bytes\", n: 0 }\n"
     "let grown = reduce(range(0, 3000), start, add([acc], [_]))\n"
     "array(len(start::text), len(grown::text), grown::n)",
     "array(36, 6036, 1500)"},
};

// Both checks are needed: agreement alone would also hold if the two ways were wrong alike.
TEST(FastGrowth, GivesTheEvaluatorsValuesAndLeavesOtherHoldersBe) {
  for (const Grown& grown : kGrown) {
    // The helper takes a list of scripts, so the single script is wrapped in an array of one.
    const std::string_view scripts[] = {grown.script};
    both_ways::expect_scripts_both_ways(scripts);
    // Both sides go through script_outcome, so like is compared with like. A mismatch does not
    // stop the loop, and the remaining rows still run.
    EXPECT_EQ(both_ways::script_outcome(grown.script), both_ways::script_outcome(grown.value)) << grown.name;
  }
}

}  // namespace
}  // namespace zelk::eval
