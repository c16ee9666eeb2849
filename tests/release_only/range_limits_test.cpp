// Ranges at their element limit: ten million elements pass and one more is
// refused. Building ten million values is too slow under the sanitizers,
// so these run in the Release build only (label release-only); the cases
// refused before anything is allocated run everywhere as scripts.
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/functions/registry/limits.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

const std::vector<Value>& elements(const Evaluated& run) { return run.value.as_array().values; }

Evaluated run(std::string_view script) { return run_script_with(script, {}, default_functions(), nullptr); }

TEST(RangeLimits, IntegerRangesReachTheLimit) {
  for (std::string_view script : {"range(0, 10000000)", "1..=10000000", "range(10000000, 0, -1)"}) {
    const Evaluated r = run(script);
    EXPECT_EQ(static_cast<int64_t>(elements(r).size()), kMaxRangeElements) << script;
  }
  EXPECT_EQ(elements(run("range(0, 10000000)")).back().as_int(), 9'999'999);
}

TEST(RangeLimits, DateRangesReachTheLimit) {
  // Dates span years -262144 to 262143, some 190 million days, so a daily
  // range can stand at the limit: 10,000,000 days from 2000-01-01 end on
  // +29379-01-26, which an exclusive range leaves out and '..=' takes in.
  for (std::string_view script : {"range(2000-01-01, 2000-01-01 + 10000000d)", "2000-01-01..=date(29379, 1, 25)"}) {
    const Evaluated r = run(script);
    ASSERT_EQ(static_cast<int64_t>(elements(r).size()), kMaxRangeElements) << script;
    EXPECT_EQ(elements(r).back().as_date(), *values::Date::from_ymd(29379, 1, 25)) << script;
  }
  for (std::string_view script : {"range(2000-01-01, 2000-01-01 + 10000001d)", "2000-01-01..=date(29379, 1, 26)"}) {
    try {
      run(script);
      ADD_FAILURE() << "a date range of 10,000,001 elements: " << script;
    } catch (const values::ExpressionError& e) {
      EXPECT_EQ(e.message, "The date range would produce more than 10000000 elements.") << script;
    }
  }
}

TEST(RangeLimits, DateTimeRangeReachesTheLimit) {
  // An hourly date-time range at the limit: 10,000,000 hours from its start.
  const Evaluated r = run("range(1000-01-01 00:00, 2140-10-17 16:00, 1h)");
  ASSERT_EQ(static_cast<int64_t>(elements(r).size()), kMaxRangeElements);
  try {
    run("range(1000-01-01 00:00, 2140-10-17 17:00, 1h)");
    ADD_FAILURE() << "a date-time range of 10,000,001 elements";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "The date range would produce more than 10000000 elements.");
  }
}

}  // namespace
}  // namespace zelk::eval
