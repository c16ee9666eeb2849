// Decimal and fraction operations against the table that
// gen_decimal_cases.py computes with Python's decimal and fractions modules.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/values/decimal.h"
#include "engine/values/fraction.h"

namespace zelk::values {
namespace {

using Args = std::vector<std::string>;  // the operands of a row

// Returns the operand only if it parses and prints back exactly as written, so a row can't run on
// a value that was rounded or respelled on the way in. Otherwise it throws std::runtime_error,
// which the row loop in the test turns into the row's result text.
Decimal dec(const std::string& text) {
  std::optional<Decimal> d = Decimal::parse(text);
  if (!d || d->to_string() != text) throw std::runtime_error("bad operand " + text);
  return *d;
}

// Prints with to_string, so the scale is compared as well as the value: "1.50" does not match an
// expected "1.5".
std::string show(const std::optional<Decimal>& d) { return d ? d->to_string() : "none"; }

int64_t int_arg(const std::string& s) { return std::stoll(s); }

Rounding mode_arg(const std::string& s) {
  static const std::map<std::string, Rounding> modes = {
      {"HalfAwayFromZero", Rounding::HalfAwayFromZero}, {"HalfEven", Rounding::HalfEven},
      {"TowardZero", Rounding::TowardZero},             {"Floor", Rounding::Floor},
      {"Ceiling", Rounding::Ceiling},
  };
  // at throws std::out_of_range for an unknown name, so a misspelled mode shows up as a failed row
  // instead of running under some default mode.
  return modes.at(s);
}

// The text must hold a slash. Both parts are passed on as written, with no reduction here, so
// "6/4" hands over 6 and 4.
Fraction frac(const std::string& s) {
  size_t slash = s.find('/');
  return Fraction{std::stoll(s.substr(0, slash)), std::stoll(s.substr(slash + 1))};
}

// "n/d", or the category of the error: "overflow", "divzero".
std::string show_fraction(const std::function<Fraction()>& op) {
  // The operation comes in as a callable so that reading the operands and computing both happen
  // inside this try. Only ExpressionError is handled here; other exceptions, such as the one dec
  // throws, pass through to the row loop.
  try {
    Fraction f = op();
    return std::to_string(f.numerator) + "/" + std::to_string(f.denominator);
  } catch (const ExpressionError& e) {
    // Category and message must both match. An overflow with some other message falls through to
    // the "error: " text and fails a row that expects "overflow".
    if (e.category == ErrorCategory::Overflow && e.message == kOverflowMessage) return "overflow";
    if (e.category == ErrorCategory::DivisionByZero && e.message == kDivisionByZeroMessage) return "divzero";
    return "error: " + e.message;
  }
}

// Without a format argument std::to_chars writes the shortest text that reads back as the same
// double. That is at most 24 characters, so 64 bytes suffice and r.ec needs no check. No
// terminating null is written, so the string is built from the pointer range.
std::string show_double(double v) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string order(int c) { return std::to_string(c); }

using Op = std::function<std::string(const Args&)>;

// Maps the first field of a row to the code that runs it. The entries index their operands without
// checking how many there are, so a two-operand row must bring both. The map is built once and
// returned by reference, which lets the test compare an iterator from one call with end() from
// another.
const std::map<std::string, Op>& operations() {
  static const std::map<std::string, Op> ops = {
      {"add", [](const Args& a) { return show(dec(a[0]).checked_add(dec(a[1]))); }},
      {"sub", [](const Args& a) { return show(dec(a[0]).checked_sub(dec(a[1]))); }},
      {"mul", [](const Args& a) { return show(dec(a[0]).checked_mul(dec(a[1]))); }},
      {"div", [](const Args& a) { return show(dec(a[0]).checked_div(dec(a[1]))); }},
      {"rem", [](const Args& a) { return show(dec(a[0]).checked_rem(dec(a[1]))); }},
      {"cmp", [](const Args& a) {
         // The comparison result is an ordering type, not an integer, so it is tested against 0
         // and mapped to the -1, 0 or 1 that the table holds.
         auto c = dec(a[0]) <=> dec(a[1]);
         return order(c < 0 ? -1 : c > 0 ? 1 : 0);
       }},
      {"round_dp", [](const Args& a) { return show(dec(a[0]).round_dp(uint32_t(int_arg(a[1])), mode_arg(a[2]))); }},
      {"round_sf", [](const Args& a) { return show(dec(a[0]).round_sf(uint32_t(int_arg(a[1])), mode_arg(a[2]))); }},
      {"rescale", [](const Args& a) { return show(dec(a[0]).rescale(uint32_t(int_arg(a[1])))); }},
      {"trunc", [](const Args& a) { return dec(a[0]).trunc().to_string(); }},
      {"floor", [](const Args& a) { return dec(a[0]).floor().to_string(); }},
      {"ceil", [](const Args& a) { return dec(a[0]).ceil().to_string(); }},
      {"fract", [](const Args& a) { return dec(a[0]).fract().to_string(); }},
      {"normalize", [](const Args& a) { return dec(a[0]).normalize().to_string(); }},
      {"to_i64", [](const Args& a) {
         auto v = dec(a[0]).to_i64();
         return v ? std::to_string(*v) : std::string("none");
       }},
      {"to_f64", [](const Args& a) { return show_double(dec(a[0]).to_f64()); }},
      {"parse", [](const Args& a) { return show(Decimal::parse(a[0])); }},
      {"from_f64", [](const Args& a) { return show(Decimal::from_f64(std::strtod(a[0].c_str(), nullptr))); }},
      {"sqrt", [](const Args& a) { return show(dec(a[0]).sqrt()); }},
      {"exp", [](const Args& a) { return show(dec(a[0]).exp()); }},
      {"ln", [](const Args& a) { return show(dec(a[0]).ln()); }},
      {"sin", [](const Args& a) { return show(dec(a[0]).sin()); }},
      {"cos", [](const Args& a) { return show(dec(a[0]).cos()); }},
      {"tan", [](const Args& a) { return show(dec(a[0]).tan()); }},
      {"powi", [](const Args& a) { return show(dec(a[0]).powi(int_arg(a[1]))); }},
      {"powd", [](const Args& a) { return show(dec(a[0]).powd(dec(a[1]))); }},
      {"fadd", [](const Args& a) { return show_fraction([&] { return Fraction::add(frac(a[0]), frac(a[1])); }); }},
      {"fsub", [](const Args& a) { return show_fraction([&] { return Fraction::sub(frac(a[0]), frac(a[1])); }); }},
      {"fmul", [](const Args& a) { return show_fraction([&] { return Fraction::mul(frac(a[0]), frac(a[1])); }); }},
      {"fdiv", [](const Args& a) { return show_fraction([&] { return Fraction::div(frac(a[0]), frac(a[1])); }); }},
      {"fpowi", [](const Args& a) {
         return show_fraction([&] { return Fraction::powi(frac(a[0]), int_arg(a[1])); });
       }},
      {"fcmp", [](const Args& a) {
         auto c = frac(a[0]) <=> frac(a[1]);
         return order(c < 0 ? -1 : c > 0 ? 1 : 0);
       }},
      {"ftodec", [](const Args& a) { return frac(a[0]).to_decimal().to_string(); }},
      {"ffromdec", [](const Args& a) { return show_fraction([&] { return Fraction::from_decimal(dec(a[0])); }); }},
  };
  return ops;
}

// Keeps empty fields, which matters for a row whose operand is the empty text: two tabs in a row
// give an empty string between them. A line with n tabs gives n + 1 fields.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // For the last field tab is npos, and substr cuts the huge count down to the end of the line.
    // After a trailing tab start equals the line's length, which substr accepts and answers with
    // an empty field.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

TEST(DecimalOracleTest, EveryRowMatchesPython) {
  const std::string path = std::string(ZELK_TEST_BUILD_DIR) + "/oracles/decimal_cases.tsv";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "missing oracle table " << path;
  std::map<std::string, int> checked;
  int failures = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> fields = split_tabs(line);
    // Name, at least one operand, expected text. This keeps the args range below valid and a[0]
    // present for each operation.
    ASSERT_GE(fields.size(), 3u) << line;
    std::string expected = fields.back();
    // Python and C++ spell some doubles differently (1e+15, 1000000000000000.0).
    if (fields[0] == "to_f64") expected = show_double(std::strtod(expected.c_str(), nullptr));
    const Args args(fields.begin() + 1, fields.end() - 1);
    const auto op = operations().find(fields[0]);
    ASSERT_NE(op, operations().end()) << line;
    std::string got;
    // An exception becomes the row's result, so one bad row counts as a mismatch and the remaining
    // rows still run.
    try {
      got = op->second(args);
    } catch (const std::exception& e) {
      got = std::string("exception: ") + e.what();
    }
    ++checked[fields[0]];
    // Counting happens before the limit is tested, so failures keeps growing after the fortieth
    // message: 100 mismatches print 40 rows, and the check after the loop reports 100.
    if (got != expected && ++failures <= 40) ADD_FAILURE() << line << "\n  got " << got;
  }
  EXPECT_EQ(failures, 0);
  // Every kind of row is present, so a broken generator cannot pass silently.
  for (const auto& [name, op] : operations()) EXPECT_GT(checked[name], 0) << name;
}

}  // namespace
}  // namespace zelk::values
