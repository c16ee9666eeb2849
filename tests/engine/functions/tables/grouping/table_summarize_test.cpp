// summarize over a table with many groups, where the groups' rows
// interleave: every group's rows, count and first appearance must come out
// as a plain scan of the table says.
#include "engine/functions/tables/grouping/table_summarize.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/functions/registry/registry.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::Table;

TEST(Summarize, ManyInterleavedGroupsKeepFirstAppearanceOrder) {
  constexpr int64_t kRows = 20'000;
  constexpr int64_t kKeys = 1'500;
  std::vector<Value> keys, amounts;
  std::vector<int64_t> first_seen;                          // keys in first-appearance order
  std::map<int64_t, std::pair<int64_t, int64_t>> expected;  // key -> (rows, total)
  for (int64_t r = 0; r < kRows; ++r) {
    // 7919 leaves 419 over 1500, which shares no factor with it, so the keys run 0, 419, 838,
    // 1257, 176 and all 1500 appear before one repeats. The 20000 rows make 13 rounds and 500
    // more, so a group has 13 or 14 rows, never two adjacent.
    const int64_t key = (r * 7919) % kKeys;
    keys.push_back(Value::integer(key));
    // Blank rows still count towards n but add nothing to total. A key returns every 1500 rows,
    // which shifts the remainder by 7, so no group is blank throughout.
    amounts.push_back(r % 7 == 0 ? Value::blank() : Value::integer(r));
    auto [it, fresh] = expected.try_emplace(key, 0, 0);
    if (fresh) first_seen.push_back(key);
    ++it->second.first;
    if (r % 7 != 0) it->second.second += r;
  }
  Variables variables;
  variables["t"] = Value::table(
      Table::make({{"key", Type::flat("int")}, {"amount", Type::union_of({Type::flat("int"), Type::flat("blank")})}},
                  std::vector<std::vector<Value>>{std::move(keys), std::move(amounts)}));

  Value result;
  try {
    // The script writes KEY while the column is key: the name must match whatever its case, and
    // the result must carry the table's own spelling.
    result = run_script_with("summarize(t, array(\"KEY\"), \"n\", count(), \"total\", sum([amount]))", variables,
                             builtin_functions(), nullptr)
                 .value;
  } catch (const values::ExpressionError& e) {
    FAIL() << e.message;
  }
  const Table& table = result.as_table();
  ASSERT_EQ(table.schema.size(), 3u);
  EXPECT_EQ(table.schema[0].first, "key");
  // Checked first because the loop indexes the result by group.
  ASSERT_EQ(table.row_count(), first_seen.size());
  for (size_t g = 0; g < first_seen.size(); ++g) {
    const int64_t key = first_seen[g];
    ASSERT_EQ(table.columns[0][g].as_int(), key) << g;
    EXPECT_EQ(table.columns[1][g].as_int(), expected[key].first) << key;
    EXPECT_EQ(table.columns[2][g].as_int(), expected[key].second) << key;
  }
}

}  // namespace
}  // namespace zelk::eval
