// The stats members against the table gen_stats_cases.py computes: the
// decimal kernels step by step with fractions, and the true values of the
// distributions from mpmath, correctly rounded to the digits shown.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/stats/stats.h"
#include "engine/stdlib/oracle_table.h"
#include "engine/values/collection.h"
#include "engine/values/quantity.h"

namespace zelk::stdlib::stats {
namespace {

using values::Decimal;
using values::ExpressionError;
using values::Type;
using values::Value;

using oracle::split;

// An int where the text is one that fits, a decimal otherwise.
Value number(const std::string& text) {
  const Decimal d = *Decimal::parse(text);
  if (text.find('.') == std::string::npos)
    if (std::optional<int64_t> i = d.to_i64()) return Value::integer(*i);
  return Value::decimal(d);
}

// "[1,2.5]", "95%", "true", "0.25", "3".
Value argument(const std::string& text) {
  if (text == "true" || text == "false") return Value::boolean(text == "true");
  if (text.ends_with('%')) {
    const Decimal amount = *Decimal::parse(text.substr(0, text.size() - 1));
    return Value::quantity(
        values::Quantity::make(*amount.checked_div(Decimal::from_i64(100)), values::Unit::percent()));
  }
  if (!text.starts_with('[')) return number(text);
  std::vector<Value> cells;
  bool decimals = false;
  for (const std::string& cell : split(text.substr(1, text.size() - 2), ',')) {
    cells.push_back(number(cell));
    decimals |= cells.back().is_decimal();
  }
  // A list of ints and decimals is an array{decimal}, as array() makes it.
  if (decimals)
    for (Value& cell : cells)
      if (cell.is_int()) cell = Value::decimal(Decimal::from_i64(cell.as_int()));
  return Value::array(values::Array::make(std::move(cells), Type::flat(decimals ? "decimal" : "int")));
}

std::string shown(const Value& v) {
  if (v.is_int()) return std::to_string(v.as_int());
  if (v.is_decimal()) return v.as_decimal().to_string();
  std::string out = "[";
  for (const Value& cell : v.as_array().values) out += (out.size() > 1 ? "," : "") + shown(cell);
  return out + "]";
}

// The member's result as the table writes it, or "error: " and its message.
std::string call(const Members& members, const std::string& name, std::vector<Value> args) {
  for (const ModuleMember& member : members) {
    if (member.name != name) continue;
    try {
      return shown(member.spec.implementation.eager_body()(args));
    } catch (const ExpressionError& e) {
      return "error: " + e.message;
    }
  }
  return "no member " + name;
}

TEST(StatsOracle, EveryRowMatchesTheKernelsInPython) {
  const std::string path = oracle::table_path("stats_cases.tsv");
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing oracle table " << path;
  const Members members = stats::members();
  std::map<std::string, int> checked;
  int failures = 0;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = split(line, '\t');
    ASSERT_EQ(fields.size(), 5u) << line;
    std::vector<Value> args;
    for (const std::string& text : split(fields[1], ' ')) args.push_back(argument(text));
    const std::string got = call(members, fields[0], std::move(args));
    ++checked[fields[0]];
    const bool same = got == fields[2];
    // The true value and how near it the member must come (the generator
    // says why), for the distribution members.
    const bool near = fields[3] == "-" || !same ||
                      std::fabs(std::strtod(got.c_str(), nullptr) - std::strtod(fields[3].c_str(), nullptr)) <=
                          std::strtod(fields[4].c_str(), nullptr);
    if ((!same || !near) && ++failures <= 40)
      ADD_FAILURE() << line << "\n  got " << got << (same ? " (too far from the reference)" : "");
  }
  EXPECT_EQ(failures, 0);
  // Every member the table covers has rows, so a broken generator cannot
  // pass silently.
  for (const char* name : {"variance",
                           "variance_sample",
                           "stdev",
                           "stdev_sample",
                           "percentile",
                           "covariance",
                           "covariance_sample",
                           "correl",
                           "rsq",
                           "slope",
                           "intercept",
                           "linest",
                           "forecast_linear",
                           "norm_s_dist",
                           "norm_dist",
                           "norm_s_inv",
                           "norm_inv",
                           "t_dist",
                           "t_inv",
                           "margin_of_error",
                           "t_test"})
    EXPECT_GT(checked[name], 0) << name;
}

}  // namespace
}  // namespace zelk::stdlib::stats
