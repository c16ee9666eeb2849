// The calculus module below the scripts: a function value called at a float
// (what no script can hand it: a blank result, a lazy entry, points beyond
// the decimal range), the rounding of answers and the floats in messages,
// and the methods' evaluation order and bounds on functions of doubles.
#include "engine/stdlib/calculus/calculus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/error/error.h"

namespace zelk::stdlib::calculus {
namespace {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Type;
using values::Value;

eval::FunctionSpec returning(std::function<Value(const Value&)> body) {
  return eval::FunctionSpec::new_eager(
      "f", 1, 1, [](const std::vector<Type>&, const syntax::Call&) { return Type::flat("decimal"); },
      [body = std::move(body)](std::vector<Value> args) { return body(args[0]); });
}

// The message and category of what `run` throws.
template <class Run>
std::pair<std::string, std::optional<ErrorCategory>> failure(Run run) {
  try {
    run();
  } catch (const ExpressionError& e) {
    return {e.message, e.category};
  }
  return {"no error", std::nullopt};
}

TEST(CalculusRealFunction, HandsTheFunctionTheFloatsDecimalAndReadsItsNumber) {
  Value seen;
  const eval::FunctionSpec twice = returning([&](const Value& x) {
    seen = x;
    return Value::decimal(*x.as_decimal().checked_mul(Decimal::from_i64(2)));
  });
  const RealFunction f{twice, "integral"};
  EXPECT_EQ(f.call(0.1), 0.2);
  // The shortest digits of the float, not its binary expansion.
  ASSERT_TRUE(seen.is_decimal());
  EXPECT_TRUE(seen.as_decimal().identical(*Decimal::parse("0.1")));
  // An int result is read as the nearest float.
  const eval::FunctionSpec big = returning([](const Value&) { return Value::integer(9007199254740993); });
  EXPECT_EQ((RealFunction{big, "root"}.call(0)), 9007199254740992.0);
}

TEST(CalculusRealFunction, RefusesWhatItCannotCallOrRead) {
  const auto fails = [](const eval::FunctionSpec& spec, double x) {
    return failure([&] { RealFunction{spec, "root"}.call(x); });
  };
  const auto value = [](std::string message) {
    return std::pair(std::move(message), std::optional(ErrorCategory::Value));
  };
  const eval::FunctionSpec identity = returning([](const Value& x) { return x; });
  EXPECT_EQ(fails(returning([](const Value&) { return Value(); }), 1), value("The function gave blank, not a number."));
  EXPECT_EQ(fails(returning([](const Value&) { return Value::text("1"); }), 1), value("Expected a number."));
  EXPECT_EQ(fails(identity, 1e30),
            value("calculus::root tried x = 1000000000000000000000000000000, which is out of range."));
  EXPECT_EQ(fails(identity, 0x1p96),
            value("calculus::root tried x = 79228162514264340000000000000, which is out of range."));
  EXPECT_EQ(fails(identity, -std::numeric_limits<double>::infinity()),
            value("calculus::root tried x = -inf, which is out of range."));
  EXPECT_EQ(fails(identity, std::nan("")), value("calculus::root tried x = NaN, which is out of range."));
  const eval::FunctionSpec lazy = eval::FunctionSpec::new_lazy(
      "f", 1, 1, [](const std::vector<Type>&, const syntax::Call&) { return Type::flat("decimal"); },
      [](std::span<const syntax::NodePtr>, const eval::Environment&, eval::EvaluateCallback, const eval::RowMap*) {
        return Value::integer(1);
      });
  EXPECT_EQ(fails(lazy, 1), value("calculus can't call this function."));
  // The function's own error passes unchanged.
  const eval::FunctionSpec dividing =
      returning([](const Value&) -> Value { throw ExpressionError::division_by_zero(7); });
  try {
    RealFunction{dividing, "root"}.call(1);
    FAIL();
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, "Cannot divide by zero.");
    EXPECT_EQ(e.category, ErrorCategory::DivisionByZero);
    EXPECT_EQ(e.position, 7u);
  }
}

TEST(CalculusAnswers, RoundHalfAwayFromZeroToSignificantDigits) {
  struct Row {
    double x;
    int digits;
    const char* text;
  };
  const Row rows[] = {
      {0, 12, "0"},
      {0.1 + 0.2, 12, "0.3"},
      {1.0 / 3, 12, "0.333333333333"},
      {-2.0 / 3, 8, "-0.66666667"},
      {2.5, 1, "3"},  // half away from zero, not to even
      {-2.5, 1, "-3"},
      {1234567.5, 7, "1234568"},
      {123456789012345678.0, 12, "123456789012000000"},
      {1e-30, 12, "0"},  // below the 28 places
      {1.5e-28, 12, "0.0000000000000000000000000002"},
      // The shortest digits of the rounded float run past the 12 digits
      // (5.4760798095999994e-12): the places cut them.
      {5.476079809602563e-12, 12, "0.0000000000054760798096"},
      // Beyond 12 integer digits no place is left to cut the float's tail:
      // the division by 10^6 leaves 7.695759147570001e17.
      {7.695759147568859e17, 12, "769575914757000100"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.x);
    const Value answer = answer_to(row.x, row.digits);
    ASSERT_TRUE(answer.is_decimal());
    EXPECT_EQ(answer.as_decimal().to_string(), row.text);
  }
  const auto fails = [](double x) { return failure([&] { answer_to(x, 12); }).first; };
  EXPECT_EQ(fails(std::nan("")), "The result isn't a finite number.");
  EXPECT_EQ(fails(-std::numeric_limits<double>::infinity()), "The result isn't a finite number.");
  EXPECT_EQ(fails(1e29), "The result is out of range.");
}

TEST(CalculusAnswers, ToF64ReadsNumbersOnly) {
  EXPECT_EQ(to_f64(Value::integer(-3)), -3.0);
  EXPECT_EQ(to_f64(Value::decimal(*Decimal::parse("0.1"))), 0.1);
  EXPECT_EQ(failure([] { to_f64(Value()); }).first, "The function gave blank, not a number.");
  EXPECT_EQ(failure([] { to_f64(Value::boolean(true)); }).first, "Expected a number.");
}

TEST(CalculusAnswers, FloatsInMessagesHaveNoExponent) {
  const std::pair<double, const char*> rows[] = {
      {2.0, "2"},
      {-1.0, "-1"},
      {0.5, "0.5"},
      {1e-7, "0.0000001"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-123.456, "-123.456"},
      {1e21, "1000000000000000000000"},
      {8.002044413940698e28, "80020444139406980000000000000"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& [x, text] : rows) EXPECT_EQ(float_text(x), text);
  EXPECT_EQ(float_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(float_text(1.5e300), "15" + std::string(299, '0'));
}

// A function of doubles that counts and records its points.
struct Probe {
  explicit Probe(std::function<double(double)> function) : f(std::move(function)) {}
  std::function<double(double)> f;
  std::vector<double> points;
  Real real() {
    return [this](double x) {
      points.push_back(x);
      return f(x);
    };
  }
};

TEST(CalculusMethods, GaussKronrodEvaluatesTheCentreThenEachNodeBelowAndAbove) {
  Probe constant{[](double) { return 1.0; }};
  EXPECT_EQ(integral(constant.real(), 0, 2, kDefaultTolerance, "integral"), 2.0);
  const double nodes[] = {0.9914553711208126, 0.9491079123427585, 0.8648644233597691, 0.7415311855993945,
                          0.5860872354676911, 0.4058451513773972, 0.20778495500789848};
  std::vector<double> expected = {1};
  for (double node : nodes) {
    expected.push_back(1 - node);
    expected.push_back(1 + node);
  }
  EXPECT_EQ(constant.points, expected);
}

TEST(CalculusMethods, EachMethodEvaluatesABoundedNumberOfPoints) {
  // Never settles: every split leaves as much error as before.
  Probe wild{[](double x) { return std::sin(1e9 * x); }};
  EXPECT_EQ(failure([&] { integral(wild.real(), 0, 1, kDefaultTolerance, "integral"); }).first,
            "calculus::integral did not converge in 200 steps.");
  EXPECT_EQ(wild.points.size(), 15u + 200 * 30);

  // Interpolation on the cube root gains little, so its root at 0 is
  // approached about as slowly as by halving from 10^300 down to the
  // tolerance near 0, about 10^-24.
  Probe cube_root{[](double x) { return std::cbrt(x); }};
  EXPECT_EQ(failure([&] { root(cube_root.real(), -1e300, 3e299, kDefaultTolerance, "root"); }).first,
            "calculus::root did not converge in 200 steps.");
  EXPECT_EQ(cube_root.points.size(), 2u + 200);

  Probe bumpy{[](double x) { return std::sin(50 * x) + x * x; }};
  minimize(bumpy.real(), -3, 3, kDefaultTolerance, 1, "minimize");
  EXPECT_LE(bumpy.points.size(), 1u + 200 + 2);

  for (int order : {1, 2}) {
    Probe noisy{[](double x) { return x * x + 1e-9 * std::sin(1e12 * x); }};
    derivative(noisy.real(), 1, order);
    EXPECT_LE(noisy.points.size(), 10u * (order + 1)) << order;
  }
}

TEST(CalculusMethods, RootWithoutASignAtAnEndStillSearches) {
  const Real nan_below = [](double x) { return x < 0 ? std::nan("") : x - 1; };
  const double found = root(nan_below, -1, 3, kDefaultTolerance, "root");
  EXPECT_GE(found, -1);
  EXPECT_LE(found, 3);
  const Real positive = [](double x) { return x * x + 1; };
  EXPECT_EQ(failure([&] { root(positive, -0.5, 1e-7, kDefaultTolerance, "root"); }).first,
            "calculus::root needs f(lo) and f(hi) on opposite sides of zero; f(-0.5) = 1.25 and f(0.0000001) = "
            "1.00000000000001.");
}

}  // namespace
}  // namespace zelk::stdlib::calculus
