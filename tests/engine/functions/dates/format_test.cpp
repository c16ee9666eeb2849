// format() over every kind of value it takes, as one table of calls and the
// text a user sees: the result, or the error's headline.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/runtime/function_spec.h"
#include "engine/session/calculator.h"

namespace zelk::eval {
namespace {

// Each script runs in a new Calculator that holds the default functions, so no case sees what
// another one left behind. The formatted value and a thrown ExpressionError's headline come back
// as the same kind of string, which lets one column of the table expect either. An exception of
// another type is not caught here and fails the test. The table goes from digit patterns through
// quantities, fractions, durations and calendar values to calls refused for their argument types.
std::string outcome(std::string_view script) {
  Calculator calc = Calculator::with_functions(default_functions());
  try {
    return values::format_result(calc.eval(script).value);
  } catch (const values::ExpressionError& e) {
    // The headline carries the error's kind as well as its message, so a case fails if a
    // ValueError turns into a TypeError with the same words. The error's position is not compared.
    return e.headline();
  }
}

// Halves round away from zero: 2.5 under "0" gives 3 and -2.5 gives -3. A percent sign right after
// the digits scales by 100, so 0.12345 becomes 12.345 and prints as 12.35%; after a space it is
// plain text, so 0.25 under "0 %" rounds to 0. Zero padding of a duration counts the sign and goes
// before it: -2 in three places is "0-2". The over-wide number pattern is 35,000 spaces, each
// replaced by two zeros, which makes 70,000 digits.
TEST(Format, PatternsAndResults) {
  struct Case {
    // Raw strings pass a backslash on as written, so the \n in a script is read by the engine, not
    // by C++.
    std::string_view script;
    std::string_view expected;
  };
  for (const Case& c : std::initializer_list<Case>{
           // Digit patterns.
           {R"(format(1_234_567.891, "#,##0.00"))", "1,234,567.89"},
           {R"(format(-1_234.5, "#,##0.00"))", "-1,234.50"},
           {R"(format(1_234, "$#,##0.##"))", "$1,234"},
           {R"(format(1_234.5678, "$#,##0.##"))", "$1,234.57"},
           {R"(format(5, "000"))", "005"},
           {R"(format(123, "0,000"))", "0,123"},
           {R"(format(0.5, "#.##"))", "0.5"},
           {R"(format(0, "#"))", "0"},
           {R"(format(2.5, "0"))", "3"},
           {R"(format(-2.5, "0"))", "-3"},
           {R"(format(0.12345, "0.00%"))", "12.35%"},
           {R"(format(0.5, "0%"))", "50%"},
           {R"(format(-0.004, "0.00"))", "-0.00"},
           {R"(format(0.25, "0 %"))", "0 %"},
           {R"(format(42, "Total: 0 items"))", "Total: 42 items"},
           // The digit pattern is the first "0", the one inside 2024.
           {R"(format(7, "Total 2024: 0"))", "Total 2724: 0"},
           {R"(format(42, "Total, 0"))", R"(ValueError: Invalid number format "Total, 0".)"},
           {R"(format(42, "abc"))", R"(ValueError: Invalid number format "abc".)"},
           {R"(format(42, "0\nitems"))", R"(ValueError: Invalid number format "0\nitems".)"},
           {R"(format(∞, "0"))", "79228162514264337593543950335"},
           {R"(format(∞, "0%"))", "OverflowError: The result is too large to represent."},
           {R"(format(1, replace(pad_left("", 35000), " ", "00")))",
            "ValueError: format()'s width can be at most 65,535."},
           // Quantities lose their unit unless the pattern writes one.
           {R"(format(12.5%, "0.0%"))", "12.5%"},
           {R"(format(12.5%, "0.000"))", "0.125"},
           {R"(format($1_234.5, "#,##0.00"))", "1,234.50"},
           // Fractions.
           {R"(format(1.5::FRACTION, "# ?/?"))", "1 1/2"},
           {R"(format(-1.5::FRACTION, "# ?/?"))", "-1 1/2"},
           {R"(format(0.5::FRACTION, "# ?/?"))", "1/2"},
           {R"(format(-0.5::FRACTION, "# ?/?"))", "-1/2"},
           {R"(format(4::FRACTION, "# ?/?"))", "4"},
           {R"(format(1.5::FRACTION, "?/?"))", "3/2"},
           {R"(format(1.5::FRACTION, "0.00"))", "1.50"},
           {R"(format(1.5::FRACTION, "abc"))", "3/2"},
           // Durations.
           {R"(format(1d + 2h + 3min + 4s, "{days}d {hours:02d}:{minutes:02d}:{seconds:02d}"))", "1d 02:03:04"},
           {R"(format(-90min, "{days} {hours}:{minutes}"))", "0 1:30"},
           {R"(format(-2d, "{days:03d}"))", "0-2"},
           {R"(format(1d, "{weeks}"))", R"(ValueError: Invalid duration format "{weeks}".)"},
           {R"(format(1d, "{hours:5d} {days:0d} {} {days}"))", "{hours:5d} {days:0d} {} 1"},
           {R"(format(1d, "{days:070000d}"))", "ValueError: format()'s width can be at most 65,535."},
           // Calendar values.
           {R"(format("2024-03-05"::DATE, "%d/%m/%Y"))", "05/03/2024"},
           {R"(format("2024-03-05"::DATE, "%H"))", R"(ValueError: format() can't render "%H" for a date.)"},
           {R"(format("10:30"::TIME, "%Y"))", R"(ValueError: format() can't render "%Y" for a time.)"},
           {R"(format("10:30"::TIME, "%H.%M"))", "10.30"},
           {R"(format("2024-03-05T10:30:00"::DATETIME, "%Y %z"))",
            R"(ValueError: format() can't render "%Y %z" for a datetime.)"},
           // Refused at check time.
           {R"(format(true, "0"))", "TypeError: text() cannot format boolean."},
           {R"(format("a", "0"))", "TypeError: text() cannot format text."},
           {R"(format(1, 2))", "TypeError: text()'s format must be text."},
       }) {
    // The script is added to the failure text because all cases share this line; EXPECT lets the
    // remaining cases run after a mismatch.
    EXPECT_EQ(outcome(c.script), c.expected) << c.script;
  }
}

}  // namespace
}  // namespace zelk::eval
