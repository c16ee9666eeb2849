// Complex arithmetic through the rule tables, numbers counting as complex
// numbers with a zero imaginary part.
#include <gtest/gtest.h>

#include "engine/operators/complex_kernels.h"
#include "engine/operators/operator_test_support.h"

namespace zelk::ops::testing {
namespace {

std::string complex_text(std::string_view re, std::string_view im) {
  return fmt::format("Complex(Complex {{ real: {}, imag: {} }})", re, im);
}

TEST(ComplexKernels, Arithmetic) {
  const std::string big = "79228162514264337593543950335";  // the largest decimal
  const BinaryCase cases[] = {
      {"+", C("1", "2"), C("3", "4"), complex_text("4", "6")},
      {"+", C("1.50", "0"), I(2), complex_text("3.50", "0")},
      {"+", I(2), C("1", "1"), complex_text("3", "1")},
      {"-", C("3", "4"), I(5), complex_text("-2", "4")},
      {"-", I(5), C("3", "4"), complex_text("2", "-4")},
      {"-", C("3", "4"), C("3", "4"), complex_text("0", "0")},
      {"*", C("1", "2"), C("3", "4"), complex_text("-5", "10")},
      {"*", I(2), C("3", "4"), complex_text("6", "8")},
      {"/", C("1", "2"), C("3", "4"), complex_text("0.44", "0.08")},
      {"/", I(10), C("3", "4"), complex_text("1.2", "-1.6")},
      {"/", C("4", "2"), I(2), complex_text("2", "1")},
      {"/", C("1", "2"), C("0", "0"), "DivisionByZero: Cannot divide by zero."},
      {"/", C("1", "2"), I(0), "DivisionByZero: Cannot divide by zero."},
      // Squares that round to zero divide by zero too.
      {"/", C("1", "0"), C("0.000000000000001", "0"), "DivisionByZero: Cannot divide by zero."},
      // Parts beyond the decimal range overflow; the largest decimal is no
      // infinity here.
      {"+", C(big, "0"), C(big, "0"), "Overflow: The result is too large to represent."},
      {"*", C(big, "1"), I(2), "Overflow: The result is too large to represent."},
      {"/", C("1", "0"), C("281474976710656", "0"), "Overflow: The result is too large to represent."},
      {"-", C(big, "0"), C("1", "0"), complex_text("79228162514264337593543950334", "0")},
  };
  expect_binary_cases(cases);
  EXPECT_EQ(outcome([] { return complex_add(C("1", "1"), T("x")); }), "None: Expected complex");
}

}  // namespace
}  // namespace zelk::ops::testing
