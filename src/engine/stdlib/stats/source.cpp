// The stats module's text in the language. Its test blocks are parsed with
// it but never run on import; the script cases under tests/scripts/stdlib/
// hold the same expectations.
#include "engine/stdlib/stats/stats.h"

namespace zelk::stdlib::stats {

namespace {

// The raw string's own delimiter lets the text hold quotes and parentheses freely. mean starts its
// sum from 0 cast to T, so money adds up as money. median relies on at() counting from 0: for 1,
// 2, 3, 10, h is 2 and the items at 1 and 2 give (2 + 3) / 2 = 2.5. zscore and the tests call
// stdev and variance, which are native, so renaming those in the member table breaks this text.
constexpr std::string_view kSource = R"zelk(//! Descriptive statistics, percentiles and ranks, linear regression and the
//! normal and Student t distributions.
//! import "stats" as stats
//!
//! mean, median and zscore are written here; variance, stdev and the
//! module's other functions are native.

/// The arithmetic mean: the values added up, divided by their count.
/// ```zelk
/// mean(array(1.0, 2.0, 6.0))
/// // => 3.0
/// mean(array($1, $4))
/// // => $2.50
/// ```
/// Spreadsheet: AVERAGE.
fn mean(values: array{T}) -> T
for any T where T supports add, divide and T accepts int = reduce(values, cast(0, T), [acc] + [_]) / len(values)

/// The middle value of the sorted values; for an even count, the mean of
/// the two in the middle.
/// ```zelk
/// median(array(3.0, 1.0, 2.0, 10.0))
/// // => 2.5
/// ```
/// Spreadsheet: MEDIAN.
fn median(values: array{decimal}) -> decimal do
  let sorted = sort(values)
  let h = len(sorted) // 2
  if len(sorted) % 2 == 1 then at(sorted, h) else (at(sorted, h - 1) + at(sorted, h)) / 2.0
end

/// How many population standard deviations `x` lies from the mean.
/// ```zelk
/// zscore(2.5, array(1.0, 2.0, 3.0, 4.0))
/// // => 0.0
/// ```
/// Spreadsheet: STANDARDIZE.
fn zscore(x: decimal, values: array{decimal}) -> decimal = (x - mean(values)) / stdev(values)

test "central tendency" do
  expect mean(array(1.0, 2.0, 3.0)) == 2.0
  expect median(array(3.0, 1.0, 2.0)) == 2.0
  expect median(array(3.0, 1.0, 2.0, 10.0)) == 2.5
end

test "spread" do
  expect variance(array(1.0, 2.0, 3.0, 4.0)) == 1.25
  expect zscore(2.5, array(1.0, 2.0, 3.0, 4.0)) == 0.0
end
)zelk";

}  // namespace

// The view refers to a constant of static lifetime, so callers may keep it without copying.
std::string_view source() { return kSource; }

}  // namespace zelk::stdlib::stats
