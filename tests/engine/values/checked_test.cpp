// The checked decimal operations: the infinity convention, the undefined
// cases and overflow, including a finite result that lands on infinity.
#include "engine/values/checked.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/error/error.h"

namespace zelk::values {
namespace {

constexpr const char* kInf = "79228162514264337593543950335";
constexpr const char* kNegInf = "-79228162514264337593543950335";

Decimal dec(const std::string& t) { return *Decimal::parse(t); }

enum class Op { Add, Div, Mul, Rem };

// The result's text, or the error as "Category: message".
std::string run(Op op, const std::string& a, const std::string& b) {
  try {
    Decimal r;
    switch (op) {
      case Op::Add: r = checked::add(dec(a), dec(b)); break;
      case Op::Div: r = checked::div(dec(a), dec(b)); break;
      case Op::Mul: r = checked::mul(dec(a), dec(b)); break;
      case Op::Rem: r = checked::rem(dec(a), dec(b)); break;
    }
    return r.to_string();
  } catch (const ExpressionError& e) {
    EXPECT_FALSE(e.position || e.detail || !e.trace.empty()) << "only message and category are set";
    return e.headline();
  }
}

TEST(CheckedTest, InfinityConventionAndErrors) {
  const std::string overflow = "OverflowError: The result is too large to represent.";
  const std::string div_zero = "DivisionByZeroError: Cannot divide by zero.";
  struct Case {
    Op op;
    std::string a, b, expected;
  };
  const Case cases[] = {
      // Sums: infinities absorb finite operands; opposite ones are undefined.
      {Op::Add, kInf, "5", kInf},
      {Op::Add, "5", kNegInf, kNegInf},
      {Op::Add, kInf, kInf, kInf},
      {Op::Add, kNegInf, kNegInf, kNegInf},
      {Op::Add, kInf, kNegInf, "ValueError: ∞ - ∞ is undefined."},
      {Op::Add, kNegInf, kInf, "ValueError: ∞ - ∞ is undefined."},
      {Op::Add, "79228162514264337593543950334", "2", overflow},
      // Lands exactly on the largest value, which stands for infinity.
      {Op::Add, "79228162514264337593543950334", "1", overflow},
      {Op::Add, "-79228162514264337593543950334", "-1", overflow},
      {Op::Add, "1.5", "2.25", "3.75"},
      // Quotients: the zero divisor is tested before any infinity.
      {Op::Div, "1", "0", div_zero},
      {Op::Div, "0", "0", div_zero},
      {Op::Div, "1", "0.00", div_zero},
      {Op::Div, kInf, "0", div_zero},
      {Op::Div, "7", kInf, "0"},
      {Op::Div, "-7", kInf, "0"},
      {Op::Div, kInf, "-2", kNegInf},
      {Op::Div, kNegInf, "-2", kInf},
      {Op::Div, kInf, kInf, "ValueError: ∞ / ∞ is undefined."},
      {Op::Div, "79228162514264337593543950334", "0.5", overflow},
      {Op::Div, "1", "3", "0.3333333333333333333333333333"},
      // Products: zero matters only beside an infinite operand.
      {Op::Mul, kInf, "-3", kNegInf},
      {Op::Mul, "-3", kNegInf, kInf},
      {Op::Mul, kInf, kInf, kInf},
      {Op::Mul, "0", kInf, "ValueError: ∞ * 0 is undefined."},
      {Op::Mul, kInf, "0", "ValueError: ∞ * 0 is undefined."},
      {Op::Mul, "0.000", kInf, "ValueError: ∞ * 0 is undefined."},
      {Op::Mul, "39614081257132168796771975168", "2", overflow},
      {Op::Mul, "0", "5", "0"},
      {Op::Mul, "-2.5", "0", "0.0"},
      // Remainders: sign of the dividend.
      {Op::Rem, "7", "0", div_zero},
      {Op::Rem, kInf, "0", div_zero},
      {Op::Rem, kInf, "3", "ValueError: ∞ % x is undefined."},
      {Op::Rem, kInf, kInf, "ValueError: ∞ % x is undefined."},
      {Op::Rem, "7", kInf, "7"},
      {Op::Rem, "-7", "3", "-1"},
      {Op::Rem, "7.5", "-2", "1.5"},
      {Op::Rem, "-6", "3", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.op, c.a, c.b), c.expected) << c.a << " op " << c.b;
}

TEST(CheckedTest, InfinityIsTheLargestMagnitudeByValue) {
  EXPECT_TRUE(is_infinite(infinity()));
  EXPECT_TRUE(is_infinite(-infinity()));
  EXPECT_FALSE(is_infinite(dec("79228162514264337593543950334")));
  EXPECT_FALSE(is_infinite(dec("7.9228162514264337593543950335")));
}

}  // namespace
}  // namespace zelk::values
