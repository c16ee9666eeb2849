// // and % on the fast path, and functions whose bodies name their values
// in do blocks: over ints (zero, -1 and the ends of the range among them),
// decimals, blanks and texts, a map of enough elements gives what the
// evaluator alone gives, value for value or error for error (message,
// position and category).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "engine/fast_path/both_ways.h"
#include "engine/fast_path/limits.h"

namespace zelk::eval {
namespace {

constexpr std::string_view kExpressions[] = {
    "[_] % 3",
    "[_] % -3",
    "-7 % [_]",
    "[_] % 0",
    "[_] % -1",
    "[_] % 2.5",
    "[_] % 0.0",
    "[_] // 2",
    "[_] // -2",
    "-7 // [_]",
    "[_] // 0",
    "[_] // -1",
    "[_] // 0.5",
    "([_] * 7) % 11 + [_] // 3",
};

constexpr std::string_view kElements[] = {
    "5",    "-7",    "0",      "-1", "9223372036854775807", "-9223372036854775807 - 1", "2.55",
    "-1.25", "12345678901234567.8", "blank()", "\"b\"",
};

TEST(FastBlocksAndRemainders, RemaindersGiveTheEvaluatorsValuesAndErrors) {
  for (std::string_view text : kExpressions)
    for (std::string_view element_text : kElements) both_ways::expect_map_both_ways(text, element_text);
}

// Functions whose bodies name their values in do blocks, over ints of
// every sign, the ends of the range among them, and over texts.
constexpr std::string_view kBlockFunctions =
    "fn named(x: int) -> int do\n"
    "  let y = x % 3\n"
    "  let z = y * y\n"
    "  z - y\n"
    "end\n"
    // A name hides a parameter from the binding after it on.
    "fn hidden(x: int) -> int do\n"
    "  let x = x * 2\n"
    "  x + 1\n"
    "end\n"
    // A binding nothing reads is computed all the same.
    "fn unused(x: int) -> int do\n"
    "  let never = 100 // x\n"
    "  1\n"
    "end\n"
    // A name bound like a built-in hides it as a value, not as a call.
    "fn shadowing(x: int) -> int do\n"
    "  let len = x + 5\n"
    "  len + len(x::TEXT)\n"
    "end\n"
    "fn texts(x: int) -> int do\n"
    "  let u = upper(concat(\"id-\", x::TEXT))\n"
    "  let n = len(u)\n"
    "  if contains(u, \"2\") then n * 2 else n\n"
    "end\n"
    // Blocks side by side in branches, the slots of one free for the next.
    "fn branches(x: int) -> int = if x > 0 then split_even(x) else split_odd(x)\n"
    "fn split_even(x: int) -> int do\n"
    "  let a = x % 7\n"
    "  a * a\n"
    "end\n"
    "fn split_odd(x: int) -> int do\n"
    "  let b = -x\n"
    "  b // 2\n"
    "end\n"
    // More names than parameters a call's frame holds, in a recursion.
    "fn wide(a: int) -> int do\n"
    "  let b = a % 1000 + 1\n  let c = b * 2\n  let d = c - 3\n  let e = d % 7\n  let f = e + b\n"
    "  let g = f * f\n  let h = g // 3\n  let i = h + b\n  let j = i - c\n"
    "  if b <= 3 then j else j + wide(a % 1000 - 3) % 1000\n"
    "end\n";

constexpr std::string_view kBlockCalls[] = {"named", "hidden", "unused", "shadowing", "texts", "branches", "wide"};

constexpr std::string_view kInts[] = {"5", "-7", "0", "-1", "40", "9223372036854775807", "-9223372036854775807 - 1"};

TEST(FastBlocksAndRemainders, BlocksGiveTheEvaluatorsValuesAndErrors) {
  for (std::string_view call : kBlockCalls) {
    for (std::string_view element : kInts) {
      const std::string script = fmt::format("{}map(range(0, 100), {}({} + 0 * [_]))", kBlockFunctions, call, element);
      std::string reference;
      {
        const EvaluatorOnly evaluator_only;
        reference = both_ways::script_outcome(script);
      }
      EXPECT_EQ(both_ways::script_outcome(script), reference) << call << " of " << element;
    }
  }
}

// The functions of kBlockFunctions, for calls compiled outside a script.
Environment with_block_functions() {
  Environment env = both_ways::with_elements(Value::integer(12));
  const Evaluated made = run_script_with(std::string(kBlockFunctions) + "1", {}, default_functions(), nullptr);
  for (std::string_view call : kBlockCalls) env.functions.insert(std::string(call), made.functions.get(std::string(call)));
  return env;
}

// Remainders, floor divisions and functions naming their values in blocks
// stay on the fast path rather than leave the loop to the evaluator.
TEST(FastBlocksAndRemainders, StayOnTheFastPath) {
  const Environment env = with_block_functions();
  constexpr std::string_view kFast[] = {
      "[_] % 7", "[_] // 3 + [_] % -3", "named([_])", "hidden([_])", "texts([_])", "branches([_])", "wide([_])",
  };
  for (std::string_view text : kFast) EXPECT_TRUE(both_ways::fast_outcome(*syntax::parse(std::string(text)), env)) << text;
}

// More names than a frame holds leave the body to the evaluator, which
// gives the same.
TEST(FastBlocksAndRemainders, ABlockWithMoreNamesThanAFrameHolds) {
  std::string crowded = "fn crowded(x: int) -> int do\n  let n0 = x\n";
  for (size_t k = 1; k < kMaxFastSlots; ++k) crowded += fmt::format("  let n{} = n{} + 1\n", k, k - 1);
  crowded += fmt::format("  n{} % 10\nend\n", kMaxFastSlots - 1);
  Environment env = both_ways::with_elements(Value::integer(12));
  const Evaluated made = run_script_with(crowded + "1", {}, default_functions(), nullptr);
  env.functions.insert("crowded", made.functions.get("crowded"));
  EXPECT_FALSE(both_ways::fast_outcome(*syntax::parse("crowded([_])"), env));
  const std::string script = crowded + "map(range(0, 100), crowded([_]))";
  const std::string_view scripts[] = {script};
  both_ways::expect_scripts_both_ways(scripts);
}

// Loops and errors: a function's block and remainders in a fold, and the
// errors they raise at their positions.
TEST(FastBlocksAndRemainders, FunctionsWithBlocksGiveTheEvaluatorsValues) {
  constexpr std::string_view kScripts[] = {
      "fn tag(s: text) -> int do\n"
      "  let u = upper(s)\n"
      "  let n = len(u)\n"
      "  if contains(u, \"99\") then n * 2 else n\n"
      "end\n"
      "reduce(map(range(0, 300), concat(\"id-\", [_]::TEXT)), 0, [acc] + tag([_]))",
      "fn digits(n: int) -> int do\n"
      "  let rest = n // 10\n"
      "  if rest == 0 then 1 else 1 + digits(rest)\n"
      "end\n"
      "reduce(range(0, 1000), 0, [acc] + digits([_] * 7919))",
      "fn label(n: int) -> text do\n"
      "  let bucket = n % 11\n"
      "  let name = concat(\"b\", bucket::TEXT)\n"
      "  if bucket == 0 then upper(name) else name\n"
      "end\n"
      "map(range(-50, 50), label([_]))",
      "reduce(range(0, 9000), 0, [acc] + ([_] * 7) % 11)",
      "reduce(range(-100, 100), 0, [acc] + [_] // 7 - [_] % 7)",
  };
  both_ways::expect_scripts_both_ways(kScripts);
  constexpr std::string_view kErrors[] = {
      "fn g(n: int) -> int do\n  let q = 10 // (n - 3)\n  q + n\nend\nreduce(range(0, 100), 0, [acc] + g([_]))",
      "fn h(n: int) -> int do\n  let r = n % (n - 40)\n  r\nend\nmap(range(0, 100), h([_]))",
      "fn k(n: int) -> int do\n  let big = 9223372036854775807 - n\n  big + 2\nend\nmap(range(0, 100), k([_]))",
      "reduce(range(0, 100), 0, [acc] + 100 % ([_] - 70))",
      "map(range(0, 100), (-9223372036854775807 - 1) // ([_] - 1 - [_]))",
  };
  both_ways::expect_scripts_both_ways(kErrors, true);
}

}  // namespace
}  // namespace zelk::eval
