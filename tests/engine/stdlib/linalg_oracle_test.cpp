// The linalg module's members against the table gen_linalg_cases.py
// computes: exact elimination on Python's fractions, the same elimination
// on a model of the decimal type rounded as the type rounds (compared digit
// for digit), and numpy's floating-point answers as a second opinion.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/stdlib/linalg/linalg.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::linalg {
namespace {

using values::Decimal;
using values::ExpressionError;
using values::Fraction;
using values::Type;
using values::Value;

// "3/4" a fraction, "1.5" a decimal, "7" an int.
Value element(const std::string& text) {
  // The slash is looked for before the text is read as a decimal. Both sides go through stoll, so
  // each must fit 64 bits, and a sign belongs to the numerator: "-3/4" gives -3 and 4.
  if (const size_t slash = text.find('/'); slash != std::string::npos)
    return Value::fraction(Fraction::make(std::stoll(text.substr(0, slash)), std::stoll(text.substr(slash + 1))));
  const std::optional<Decimal> d = Decimal::parse(text);
  // This is no ExpressionError, so a malformed table ends the test and can't pass for a member's
  // own failure.
  if (!d) throw std::runtime_error("bad number " + text);
  // The spelling decides the kind, not the value: "2.0" is a decimal and "2" an int. Text without
  // a point must fit 64 bits, as the result of to_i64 is dereferenced.
  if (text.find('.') != std::string::npos) return Value::decimal(*d);
  return Value::integer(*d->to_i64());
}

// The items of "[a,b,[c,d]]" at the top level.
std::vector<std::string> items(const std::string& list) {
  std::vector<std::string> out;
  int depth = 0;
  std::string item;
  // Skips the outer brackets. Writing i + 1 < size() instead of i < size() - 1 keeps the unsigned
  // subtraction from wrapping on an empty text.
  for (size_t i = 1; i + 1 < list.size(); ++i) {
    const char c = list[i];
    // Only a comma outside inner brackets separates items, so "[[1,2],[3,4]]" gives "[1,2]" and
    // "[3,4]".
    if (c == ',' && depth == 0) {
      out.push_back(std::move(item));
      // A string that was moved from has unspecified contents, so it is cleared before the next
      // item is gathered.
      item.clear();
      continue;
    }
    depth += c == '[' ? 1 : c == ']' ? -1 : 0;
    item += c;
  }
  // No comma follows the last item, so it is added here. The test for emptiness makes "[]" give no
  // items instead of one empty item.
  if (!item.empty()) out.push_back(std::move(item));
  return out;
}

// The element type of a list's values (all of one kind); int for none.
Type element_type(const std::vector<Value>& values) {
  return values.empty() ? Type::flat("int") : values::type_of(values.front());
}

// Turns one field of the table into a value. Text that doesn't start with a bracket is a number, a
// list whose first item starts with one is a matrix, and any other list is an array. The text must
// not be empty, because its first character is read at once.
Value argument(const std::string& text) {
  if (text.front() != '[') return element(text);
  const std::vector<std::string> list = items(text);
  if (!list.empty() && list.front().front() == '[') {
    std::vector<std::vector<Value>> rows;
    for (const std::string& row : list) {
      std::vector<Value>& values = rows.emplace_back();
      for (const std::string& item : items(row)) values.push_back(element(item));
    }
    // The type is read in a statement of its own because the next line moves the rows away, and
    // the order in which a call's arguments are evaluated is not fixed.
    Type type = element_type(rows.front());
    return Value::matrix(values::Matrix::make(std::move(type), std::move(rows)));
  }
  std::vector<Value> values;
  for (const std::string& item : list) values.push_back(element(item));
  // Taken before the move below, as for the matrix. An empty list becomes an array of int.
  Type type = element_type(values);
  return Value::array(values::Array::make(std::move(values), std::move(type)));
}

// The value without its type. A kind that isn't expected here goes into the text instead of
// throwing, so it turns up in the row's failure message.
std::string bare(const Value& v) {
  if (v.is_int()) return std::to_string(v.as_int());
  if (v.is_decimal()) return v.as_decimal().to_string();
  if (v.is(values::Kind::Fraction)) return fmt::format("{}/{}", v.as_fraction().numerator, v.as_fraction().denominator);
  return "unexpected " + v.debug_text();
}

std::string row_text(const std::vector<Value>& row) {
  std::vector<std::string> texts;
  for (const Value& v : row) texts.push_back(bare(v));
  return fmt::format("[{}]", fmt::join(texts, ", "));
}

// The type, then the value: "int -2", "array{decimal} [1, 0.5]".
std::string show(const Value& v) {
  // The type is part of the text, so an int 2 and a decimal 2 differ although their digits agree.
  if (v.is(values::Kind::Array))
    return fmt::format("{} {}", Type::array_of(v.as_array().element_type).to_string(), row_text(v.as_array().values));
  if (v.is(values::Kind::Matrix)) {
    std::vector<std::string> rows;
    for (const auto& row : v.as_matrix().rows) rows.push_back(row_text(row));
    return fmt::format("{} [{}]", Type::matrix_of(v.as_matrix().element_type).to_string(), fmt::join(rows, ", "));
  }
  return fmt::format("{} {}", values::type_of(v).to_string(), bare(v));
}

// Loses digits beyond a double's precision, which is enough for the comparison within a tolerance;
// the exact comparison uses the text from show. A value that is neither int nor decimal is read as
// a fraction.
double number(const Value& v) {
  if (v.is_int()) return static_cast<double>(v.as_int());
  if (v.is_decimal()) return v.as_decimal().to_f64();
  const Fraction f = v.as_fraction();
  return static_cast<double>(f.numerator) / static_cast<double>(f.denominator);
}

// Lays a matrix out row by row, the order in which the table must list numpy's numbers. A lone
// number gives a list of one.
std::vector<double> numbers(const Value& v) {
  std::vector<double> out;
  if (v.is(values::Kind::Array)) {
    for (const Value& x : v.as_array().values) out.push_back(number(x));
  } else if (v.is(values::Kind::Matrix)) {
    for (const auto& row : v.as_matrix().rows)
      for (const Value& x : row) out.push_back(number(x));
  } else {
    out.push_back(number(v));
  }
  return out;
}

std::vector<double> truth_numbers(const std::string& text) {
  std::vector<double> out;
  for (size_t start = 0; start < text.size();) {
    const size_t space = text.find(' ', start);
    // For the last number space is npos, and the huge count that results makes substr stop at the
    // end of the text.
    out.push_back(std::stod(text.substr(start, space - start)));
    if (space == std::string::npos) break;
    start = space + 1;
  }
  return out;
}

const eval::EagerFn& body(const std::string& name) {
  // The list is static because a reference into it is returned; a local list would be gone by the
  // time the caller used the body.
  static const Members list = members();
  for (const ModuleMember& member : list)
    if (member.name == name) return member.spec.implementation.eager_body();
  throw std::runtime_error("no member " + name);
}

// Keeps empty fields, so a line with n tabs always gives n + 1 fields and the positions counted
// from the end hold.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  for (size_t start = 0;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

TEST(LinalgOracle, EveryRowMatchesTheSecondImplementationAndNumpy) {
  const std::string path = std::string(ZELK_TEST_BUILD_DIR) + "/oracles/linalg_cases.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing oracle table " << path;
  std::map<std::string, int> checked;
  int failures = 0;
  for (std::string line; std::getline(in, line);) {
    // member, arguments..., expected display, numpy's numbers, tolerance
    const std::vector<std::string> fields = split_tabs(line);
    // Five fields are a member, at least one argument and the three closing columns. The check
    // also keeps the subtractions from size() below from wrapping.
    ASSERT_GE(fields.size(), 5u) << line;
    const std::string& member = fields[0];
    const std::string& expected = fields[fields.size() - 3];
    const std::string& truth = fields[fields.size() - 2];
    const double tolerance = std::stod(fields[fields.size() - 1]);
    std::vector<Value> args;
    // The number of arguments varies, so the closing columns are counted from the end. With six
    // fields, 1 and 2 are arguments and 3 to 5 are not.
    for (size_t i = 1; i + 3 < fields.size(); ++i) args.push_back(argument(fields[i]));
    std::string got;
    std::optional<Value> value;
    try {
      value = body(member)(std::move(args));
      got = show(*value);
    } catch (const ExpressionError& e) {
      // A failure can be the expected outcome, so its headline is compared with the same column as
      // a display. The value stays empty in that case.
      got = e.headline();
    }
    ++checked[member];
    std::string fault;
    // "*" in the table turns off the comparison of the text, and "-" the one with numpy below.
    if (expected != "*" && got != expected) fault = "expected " + expected;
    if (fault.empty() && truth != "-") {
      const std::vector<double> want = truth_numbers(truth);
      const std::vector<double> have = value ? numbers(*value) : std::vector<double>{};
      if (have.size() != want.size()) fault = "numpy has " + truth;
      // The tolerance is relative for numbers above 1 in size and absolute below: 1e-9 allows 2e-7
      // around 200 but 1e-9 around 0.01. A difference in length has already set the fault, so
      // have[i] stays in range.
      for (size_t i = 0; fault.empty() && i < want.size(); ++i)
        if (std::abs(have[i] - want[i]) > tolerance * std::max(1.0, std::abs(want[i])))
          fault = fmt::format("more than {} from numpy's {}", tolerance, truth);
    }
    // The counter only moves when there is a fault. The first 40 are printed, while the check
    // after the loop sees them all.
    if (!fault.empty() && ++failures <= 40) ADD_FAILURE() << line << "\n  got " << got << ", " << fault;
  }
  EXPECT_EQ(failures, 0);
  // Every member the table covers is present, so a broken generator cannot
  // pass silently.
  for (const char* member : {"determinant", "trace", "rank", "inverse", "solve", "dot", "cross", "norm", "normalize",
                             "distance", "angle", "project"})
    EXPECT_GT(checked[member], 0) << member;
}

}  // namespace
}  // namespace zelk::stdlib::linalg
