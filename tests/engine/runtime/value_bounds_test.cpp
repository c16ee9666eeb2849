// What one call may make: every built-in whose result can outgrow its
// arguments works out the result's size first, and refuses a value past
// kMaxValueBytes (budget or none) or past what a run budget has left before
// making any of it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/run_budget.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;

// The headline of the error a script ends with, or "ok".
std::string outcome(const std::string& script) {
  try {
    run_script_with(script, {}, default_functions(), nullptr);
  } catch (const ExpressionError& e) {
    return e.headline();
  }
  return "ok";
}

// "array(\"n0\", ..., \"n{count - 1}\")"
std::string names(size_t count, std::string_view stem = "n") {
  std::string out = "array(";
  for (size_t i = 0; i < count; ++i) out += fmt::format("{}\"{}{}\"", i ? ", " : "", stem, i);
  return out + ")";
}

// table(column("c0", 1), ..., column("c{count - 1}", 1)): one row.
std::string wide_row(size_t count) {
  std::string out = "table(";
  for (size_t i = 0; i < count; ++i) out += fmt::format("{}column(\"c{}\", 1)", i ? ", " : "", i);
  return out + ")";
}

std::string refused(std::string_view maker, uint64_t bytes) {
  return fmt::format("ValueError: {} would make a value of {} bytes; one value holds at most 2,147,483,648 bytes.",
                     maker, values::format_with_commas(static_cast<int64_t>(bytes)));
}

TEST(ValueBounds, TheLimitOfOneValue) {
  EXPECT_EQ(kMaxValueBytes, uint64_t{2} << 30);
  EXPECT_NO_THROW(RunBudget::refuse_oversized("f()", kMaxValueBytes));
  try {
    RunBudget::refuse_oversized("f()", kMaxValueBytes + 1);
    ADD_FAILURE() << "one byte past the limit passed";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.headline(), refused("f()", kMaxValueBytes + 1));
  }
  // A size past 64 bits is shown whole.
  try {
    RunBudget::refuse_oversized("f()", RunBudget::cell_bytes(RunBudget::AheadBytes(UINT64_MAX) * 4));
    ADD_FAILURE() << "a size past 64 bits passed";
  } catch (const ExpressionError& e) {
    EXPECT_TRUE(e.message.starts_with("f() would make a value of 2,361,183,241,434,822,606,")) << e.message;
  }
}

// Each of these would make gigabytes (or run out of memory part-way through
// making them) from arguments of kilobytes.
TEST(ValueBounds, ResultsPastOneValueAreRefusedBeforeAnyIsMade) {
  const std::string spaces = "let p = pad_left(\"\", 65535)\n";
  const std::string pairs = "zip(range(3000), range(3000))";
  const std::string constant_key = "extend(zip(range(50000), range(50000)), \"k\", 1)";
  const std::string renamed_key = "rename(rename(" + constant_key + ", \"first\", \"x\"), \"second\", \"y\")";
  std::string rows_of_a;
  for (int i = 0; i < 100; ++i) rows_of_a += i ? ", a" : "a";
  const struct {
    std::string script;
    std::string maker;
    uint64_t bytes;
  } cases[] = {
      // Each space becomes the whole text: 65,535 + 65,535 × 65,534 bytes.
      {spaces + "replace(p, \" \", p)", "replace()", 4'294'836'225},
      // 40,000 empty pieces with the text between each two.
      {spaces + "concat(p, false, map(range(40000), \"\"))", "concat()", 39'999ULL * 65'535},
      // Nine million rows, within the row limit, of eight columns.
      {"cross_join(extend(" + pairs + ", \"c\", 1, \"d\", 1), extend(rename(rename(" + pairs +
           ", \"first\", \"e\"), \"second\", \"f\"), \"g\", 1, \"h\", 1))",
       "cross_join()", 9'000'000ULL * 8 * 32},
      // Every row of one key meets every row of the other: 2.5 billion rows.
      {"inner_join(" + constant_key + ", " + renamed_key + ", \"k\")", "inner_join()", 2'500'000'000ULL * 5 * 32},
      {"left_join(" + constant_key + ", " + renamed_key + ", \"k\")", "left_join()", 2'500'000'000ULL * 5 * 32},
      // 300,000 rows of two columns and one row of 240: every row has all
      // 242.
      {"concat_rows(zip(range(300000), range(300000)), " + wide_row(240) + ")", "concat_rows()", 300'001ULL * 242 * 32},
      // 100,000 groups of one row, each a cell for a thousand names.
      {"pivot(extend(zip(range(100000), range(100000)), \"n\", \"n0\"), \"n\", \"second\", \"count\", " + names(1000) +
           ")",
       "pivot()", 100'000ULL * 1001 * 32},
      // 1,000 rows of 262 kept and 260 melted columns: a row for each melted
      // column, each with 264 cells.
      {"unpivot(cross_join(zip(range(1000), range(1000)), " + wide_row(520) + "), " + names(260, "c") +
           ", \"k\", \"v\")",
       "unpivot()", 1'000ULL * 260 * 264 * 32},
      {"split_column(extend(zip(range(100000), range(100000)), \"s\", \"a,b\"), \"s\", \",\", " + names(1000) + ")",
       "split_column()", 100'000ULL * 1002 * 32},
      // One array of a million as a hundred rows.
      {"let a = range(1000000)\nmatrix(" + rows_of_a + ")", "matrix()", 100'000'000ULL * 32},
      // A column by a row: 20,000 by 20,000 cells.
      {"import \"linalg\" as la\nlet v = matrix(range(20000))\nla::transpose(v) @ v", "'@'", 400'000'000ULL * 32},
      // A 12-byte field writing 65,535 digits, forty thousand times.
      {"format(1d, replace(pad_left(\"\", 40000), \" \", \"{days:065535d}\"))", "format()", 40'000ULL * 65'535},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.script), refused(c.maker, c.bytes)) << c.script.substr(0, 200);
}

// Under a run budget the same sizes are refused as a range is, by what the
// budget has left: a budget of a megabyte never sees a gigabyte made.
TEST(ValueBounds, ARunBudgetRefusesWhatACallWouldMakeBeforeItIsMade) {
  const char* scripts[] = {
      "let p = pad_left(\"\", 40000)\nlen(replace(p, \" \", p))",
      "let p = pad_left(\"\", 40000)\nlen(concat(p, false, map(range(30000), \"\")))",
      "len(split(replace(pad_left(\"\", 65535), \" \", \",\"), \",\"))",
      ("let t = zip(range(3000), range(3000))\n"
       "rowcount(cross_join(t, rename(rename(t, \"first\", \"x\"), \"second\", \"y\")))"),
      "import \"regex\" as re\nlen(re::find_all(pad_left(\"\", 65535), \"\"))",
      "len(range(2024-01-01, 9999-01-01))",
  };
  for (const char* script : scripts) {
    const auto started = std::chrono::steady_clock::now();
    std::string headline = "ok";
    {
      RunBudget budget({10'000'000, 1 << 20});
      headline = outcome(script);
    }
    EXPECT_TRUE(headline.starts_with("ValueError: The run was stopped after making ")) << script << "\n" << headline;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << script;
  }
}

}  // namespace
}  // namespace zelk::eval
