// The finance members against the tables gen_finance_cases.py computes
// (Python's decimal at 40 digits for the decimal members, a step-for-step
// transcription in the same doubles for the searches and float sums, the
// true rate for rate) and gen_finance_truth.py (mpmath's true values where
// the formulas as written lose digits or overflow).
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "engine/error/error.h"
#include "engine/stdlib/finance/finance.h"
#include "engine/stdlib/oracle_table.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::finance {
namespace {

using values::Date;
using values::Decimal;
using values::ExpressionError;
using values::Type;
using values::Value;

using oracle::split;

Decimal decimal(const std::string& text) {
  const std::optional<Decimal> d = Decimal::parse(text);
  if (!d) throw std::runtime_error("bad decimal " + text);
  return *d;
}

// i:INT, d:DECIMAL, a:N,N,... (all ints, or decimals when one has a point),
// t:DATE,DATE,...
Value argument(const std::string& field) {
  const std::string kind = field.substr(0, 2);
  const std::string text = field.substr(2);
  if (kind == "i:") return Value::integer(std::stoll(text));
  if (kind == "d:") return Value::decimal(decimal(text));
  std::vector<Value> items;
  if (kind == "a:") {
    const bool decimals = text.find('.') != std::string::npos;
    for (const std::string& item : split(text, ','))
      items.push_back(decimals ? Value::decimal(decimal(item)) : Value::integer(std::stoll(item)));
    return Value::array(values::Array::make(std::move(items), Type::flat(decimals ? "decimal" : "int")));
  }
  if (kind == "t:") {
    for (const std::string& item : split(text, ',')) {
      const auto parts = split(item, '-');
      items.push_back(Value::date(*Date::from_ymd(std::stoi(parts[0]), std::stoul(parts[1]), std::stoul(parts[2]))));
    }
    return Value::array(values::Array::make(std::move(items), Type::flat("date")));
  }
  throw std::runtime_error("bad argument " + field);
}

// Empty when the result is as expected, else what went wrong.
std::string mismatch(const Value& got, const std::string& expected) {
  const std::string text = got.as_decimal().to_string();
  if (expected[0] == '=') return text == expected.substr(1) ? "" : text;
  const auto parts = split(expected.substr(1), '~');
  const Decimal want = decimal(parts[0]);
  const Decimal tolerance = decimal(parts[1]);
  const std::optional<Decimal> gap = got.as_decimal().checked_sub(want);
  return gap && gap->abs() <= tolerance ? "" : text;
}

// Runs every row of the table through its member; the rows checked per
// member.
std::map<std::string, int> check_table(const std::string& table) {
  const std::string path = oracle::table_path(table);
  std::ifstream in(path);
  EXPECT_TRUE(in) << "missing oracle table " << path;
  std::map<std::string, eval::EagerFn> bodies;
  for (const ModuleMember& member : members()) bodies[member.name] = member.spec.implementation.eager_body();
  std::map<std::string, int> checked;
  int failures = 0;
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = split(line, '\t');
    EXPECT_GE(fields.size(), 2u) << line;
    const auto body = bodies.find(fields.front());
    if (fields.size() < 2 || body == bodies.end()) {
      ADD_FAILURE() << "no member for " << line;
      continue;
    }
    std::vector<Value> args;
    for (size_t i = 1; i + 1 < fields.size(); ++i) args.push_back(argument(fields[i]));
    const std::string& expected = fields.back();
    std::string wrong;
    try {
      const Value got = body->second(args);
      wrong = expected[0] == '!' ? "a result" : mismatch(got, expected);
    } catch (const ExpressionError& e) {
      if (expected != "!" + e.message) wrong = "error: " + e.message;
    }
    ++checked[fields.front()];
    if (!wrong.empty() && ++failures <= 30) ADD_FAILURE() << line << "\n  got " << wrong;
  }
  EXPECT_EQ(failures, 0) << table;
  return checked;
}

TEST(FinanceOracle, MembersMatchTheOracleTable) {
  const std::map<std::string, int> checked = check_table("finance_cases.tsv");
  // Every member has rows, so a generator that lost some cannot pass.
  for (const ModuleMember& member : members()) EXPECT_GT(checked.count(member.name), 0u) << member.name;
}

// Long loans at high rates, late periods, far discounts, small rates:
// within a few units of the 27th digit of the true value.
TEST(FinanceOracle, LoansKeepEveryDigitOfTheTrueValue) {
  const std::map<std::string, int> checked = check_table("finance_truth_cases.tsv");
  for (const char* member : {"pmt", "ipmt", "ppmt", "cumipmt", "cumprinc", "fv", "pv", "npv", "nper", "effect"})
    EXPECT_GT(checked.count(member), 0u) << member;
}

}  // namespace
}  // namespace zelk::stdlib::finance
