// cross_join at its row limit: 4,000 by 2,500 rows (exactly ten million)
// pass. Twenty million cells are too slow under the sanitizers, so this runs
// in the Release build only (label release-only); one row more is refused
// before anything is built, which the script cases check everywhere.
#include <gtest/gtest.h>

#include "engine/evaluator/run_pass.h"
#include "engine/functions/registry/limits.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

TEST(CrossJoinLimits, TenMillionRowsPass) {
  const Evaluated r = run_script_with(
      "cross_join(zip(range(0, 4000), range(0, 4000)), "
      "zip(range(0, 2500), range(0, 2500)) |> rename(\"first\", \"a\") |> rename(\"second\", \"b\"))",
      {}, default_functions(), nullptr);
  const values::Table& t = r.value.as_table();
  ASSERT_EQ(static_cast<int64_t>(t.row_count()), kMaxCrossJoinRows);
  ASSERT_EQ(t.columns.size(), 4U);
  // The last row pairs the last first-table row with the last second-table row.
  EXPECT_EQ(t.columns[0].back().as_int(), 3'999);
  EXPECT_EQ(t.columns[2].back().as_int(), 2'499);
  EXPECT_EQ(t.columns[2][2'500].as_int(), 0);
}

}  // namespace
}  // namespace zelk::eval
