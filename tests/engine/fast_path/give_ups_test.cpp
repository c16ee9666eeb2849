// What a give-up on the fast path costs: a recursion that gives up at its
// bottom (a decimal past 63 bits, an error) is run on the fast path once,
// not again from every level the evaluator then goes down through, and
// gives the evaluator's value or error all the same. The calls the fast
// path ran only to give up on them are counted, not timed.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "engine/fast_path/both_ways.h"
#include "engine/runtime/fast_path.h"

namespace zelk::eval {
namespace {

using both_ways::script_outcome;

struct GiveUp {
  std::string_view name;
  std::string_view script;  // {} is the depth
  size_t depth;
};

// Each gives up once the recursion reaches its bottom, inside every level.
constexpr GiveUp kGiveUps[] = {
    {"a decimal past 63 bits",
     "fn total(n: int, t: text) -> decimal = if n == 0 then 0.0000000000000000001 else len(replace(t, \"a\", \"b\")) + "
     "total(n - 1, t)\ntotal({}, \"banana\")",
     900},
    {"an error at the bottom",
     "fn total(n: int, t: text) -> int = if n == 0 then len(left(t, n - 1)) else len(replace(t, \"a\", \"b\")) + "
     "total(n - 1, t)\ntotal({}, \"banana\")",
     900},
    {"two functions calling each other",
     "fn even(n: int) -> decimal = if n == 0 then 0.0000000000000000001 else 1 + odd(n - 1)\n"
     "fn odd(n: int) -> decimal = if n == 0 then 0.0 else 1 + even(n - 1)\neven({})",
     900},
    {"a helper that gives up under a recursion",
     "fn huge(n: int) -> decimal = 99999999999.99 * 99999999999.99 + n\n"
     "fn walk(n: int) -> decimal = if n == 0 then huge(0) else 2 + walk(n - 1)\nwalk({})",
     900},
    {"past the recursion limit", "fn down(n: int) -> int = if n == 0 then 0 else down(n - 1) + 1\ndown({})", 1200},
};

TEST(FastGiveUps, ARecursionThatGivesUpRunsOnTheFastPathOnce) {
  for (const GiveUp& give_up : kGiveUps) {
    const std::string script = fmt::format(fmt::runtime(give_up.script), give_up.depth);
    std::string reference;
    {
      const EvaluatorOnly evaluator_only;
      reference = script_outcome(script);
    }
    const size_t before = fast_calls_given_up();
    EXPECT_EQ(script_outcome(script), reference) << give_up.name;
    // The calls of one run down to the bottom, each given up once (the
    // helper at the bottom among them); then the evaluator's own run. Run
    // again from every level, it was about depth * depth / 2 calls.
    const size_t given_up = fast_calls_given_up() - before;
    EXPECT_GT(given_up, 0u) << give_up.name;
    EXPECT_LE(given_up, give_up.depth + 2) << give_up.name;
  }
}

// The functions a give-up kept on the evaluator run on the fast path again
// once the evaluator has run that call: the next call gives up once more,
// and another function never gives up at all.
TEST(FastGiveUps, TheNextCallTriesTheFastPathAgain) {
  const std::string total =
      "fn total(n: int) -> decimal = if n == 0 then 0.0000000000000000001 else 1 + total(n - 1)\n"
      "fn small(n: int) -> decimal = if n == 0 then 0.0 else 1 + small(n - 1)\n";
  const auto given_up = [&](std::string_view last) {
    const size_t before = fast_calls_given_up();
    const std::string value = script_outcome(total + std::string(last));
    EXPECT_FALSE(value.starts_with("error")) << value;
    return fast_calls_given_up() - before;
  };
  const size_t once = given_up("total(100)");
  EXPECT_GT(once, 0u);
  EXPECT_LE(once, 101u);
  EXPECT_EQ(given_up("small(100)"), 0u);
  EXPECT_EQ(given_up("array(total(100), small(100), total(100))"), 2 * once);
}

// A call that gives up inside a run hands back a blank in its place and
// the run gives up as it returns: wherever that blank lands (a condition,
// an operand of and or or, a built-in's or a call's argument nothing reads,
// a cast, a block's name, a comparison, a second call beside it), the run
// is given up, and the evaluator gives its value or raises its error.
TEST(FastGiveUps, AGiveUpAnywhereInACallGivesTheEvaluatorsOutcome) {
  const std::string helpers =
      "fn big(n: int) -> decimal = 99999999999.99 * 99999999999.99 + n\n"
      "fn fails(n: int) -> int = 10 // (n - 40)\n"
      "fn ignore(a: int, b: int) -> int = b\n";
  constexpr std::string_view kBodies[] = {
      "if big(n) > 0 then 1 else 2",
      "if n > 50 and fails(n) > 0 then 1 else 2",
      "if n < 30 or fails(n) > 0 then 1 else 2",
      "coalesce(n, fails(n))",
      "len(concat(\"a\", fails(n)::TEXT))",
      "len(big(n)::TEXT)",
      "ignore(fails(n), n)",
      "if fails(n) == 0 then 1 else 0",
      "len(-big(n) + 1)",
      "fails(n) + fails(n + 1)",
      "n + inner(n)",
  };
  for (std::string_view body : kBodies) {
    const std::string function = fmt::format(
        "{}fn inner(n: int) -> int = fails(n) * 2\nfn f(n: int) -> int = {}\n", helpers, body);
    const std::string scripts[] = {
        function + "map(range(0, 100), f([_]))",
        function + "reduce(range(0, 100), 0, [acc] + f([_]))",
        function + "fn down(k: int, n: int) -> int = if k == 0 then f(n) else 1 + down(k - 1, n)\ndown(300, 40)",
    };
    for (const std::string& script : scripts) {
      std::string reference;
      {
        const EvaluatorOnly evaluator_only;
        reference = script_outcome(script);
      }
      EXPECT_EQ(script_outcome(script), reference) << script;
    }
  }
  const std::string blocks = helpers +
                             "fn named(n: int) -> int do\n"
                             "  let never = fails(n)\n"
                             "  n\n"
                             "end\n"
                             "map(range(0, 100), named([_]))";
  const std::string_view scripts[] = {blocks};
  both_ways::expect_scripts_both_ways(scripts, true);
}

// A tree recursion whose first leaf gives up gives the evaluator's value,
// its give-up passing through no more calls than its depth: the calls
// beside the one that gave up return at once.
TEST(FastGiveUps, ATreeRecursionGivesUpOnce) {
  const std::string script =
      "fn tree(n: int) -> decimal = if n == 0 then 0.0000000000000000001 else 1 + tree(n - 1) + tree(n - 1)\n"
      "tree(12)";
  std::string reference;
  {
    const EvaluatorOnly evaluator_only;
    reference = script_outcome(script);
  }
  const size_t before = fast_calls_given_up();
  EXPECT_EQ(script_outcome(script), reference);
  const size_t given_up = fast_calls_given_up() - before;
  EXPECT_GT(given_up, 0u);
  EXPECT_LE(given_up, 14u);
}

}  // namespace
}  // namespace zelk::eval
