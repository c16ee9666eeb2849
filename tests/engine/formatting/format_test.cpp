// Display text of values: every kind, the number and quantity forms, calendar
// values and durations, and the grid forms of tables and matrices.
#include "engine/formatting/format.h"
#include "engine/formatting/grid.h"
#include "engine/values/text_sink.h"
#include "tools/shown_room.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::values {
namespace {

using test_tools::cut_to;
using test_tools::doubled_start;

// Compares the display text of values with expected strings. Small helpers build values from text
// or integers, and expect_all sends lists of value and text pairs through format_result, while
// some tests also call the formatter of a single kind. For wide or nested grids the expected text
// is put together from widths instead of being spelled out. The last tests write into a limited
// room and compare with the start of the whole text, cut by cut_to. No test changes state that
// another one reads.
Decimal dec(std::string_view text) { return Decimal::parse(text).value(); }
Value I(int64_t v) { return Value::integer(v); }
Value D(std::string_view text) { return Value::decimal(dec(text)); }
Value T(std::string_view text) { return Value::text(text); }
Type flat(std::string_view name) { return Type::flat(name); }

// Fills the struct directly, so the amount reaches the formatter as written: 1.239 dollars still
// has its third place there.
Quantity qty(std::string_view amount, Unit unit) { return Quantity{dec(amount), unit}; }
// Also takes codes that the currency table lacks, such as QQQ, which the tests use for the
// fallback of two places.
Unit money(std::string_view code) { return Unit{Unit::Kind::Money, CurrencyCode::of(code)}; }

// Nanoseconds, held in 128 bits because one duration below is a thousand times INT64_MAX.
constexpr i128 kSec = 1'000'000'000;
constexpr i128 kMin = 60 * kSec;
// A day is a fixed 24 hours here, so 10 * kDay shows as "10d" and, when weeks are asked for, as
// "1w 3d".
constexpr i128 kDay = 86'400 * kSec;

struct Case {
  Value value;
  std::string text;
};

// A mismatch prints the value's debug text and the loop goes on, so one run reports every wrong
// row of a list.
void expect_all(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(format_result(c.value), c.text) << c.value.debug_text();
}

// The kind decides the form: integer 2 shows as "2", while a decimal keeps at least one place and
// loses further trailing zeros, so 2.000 gives "2.0" and 1234 gives "1,234.0".
TEST(FormatNumbers, IntegersAndDecimals) {
  // INT64_MIN is the edge for grouping, since its magnitude does not fit in int64_t and cannot be
  // had by negating it. The largest decimal of either sign stands for infinity.
  expect_all({
      {I(0), "0"},
      {I(999), "999"},
      {I(1000), "1,000"},
      {I(1000000), "1,000,000"},
      {I(-1234), "-1,234"},
      {I(INT64_MIN), "-9,223,372,036,854,775,808"},
      {I(INT64_MAX), "9,223,372,036,854,775,807"},
      {I(2), "2"},
      {D("2.0"), "2.0"},
      {D("2.000"), "2.0"},
      {D("1234"), "1,234.0"},
      {D("0"), "0.0"},
      {D("0.00"), "0.0"},
      {D("1.25"), "1.25"},
      {D("1234.500"), "1,234.5"},
      {D("1000000.10"), "1,000,000.1"},
      {D("-0.50"), "-0.5"},
      {D("0.0000000000000000000000000001"), "0.0000000000000000000000000001"},
      {Value::decimal(Decimal::max()), "∞"},
      {Value::decimal(-Decimal::max()), "-∞"},
      // One below the largest magnitude is an ordinary number.
      {D("79228162514264337593543950334"), "79,228,162,514,264,337,593,543,950,334.0"},
  });
}

// The plain form drops the fraction altogether when it is zero, unlike the display of a decimal
// value, which keeps ".0".
TEST(FormatNumbers, PlainDecimalAndSeparators) {
  EXPECT_EQ(format_plain_decimal(dec("2.000")), "2");
  EXPECT_EQ(format_plain_decimal(dec("0.00")), "0");
  EXPECT_EQ(format_plain_decimal(dec("-1234.500")), "-1,234.5");
  EXPECT_EQ(format_with_commas(-1000), "-1,000");
  // Works on text, so odd shapes must come through: only digits before the point are grouped, and
  // a sign is not counted as a digit. "-123456" is the telling case, as counting the sign would
  // give "-,123,456".
  const std::vector<std::pair<std::string, std::string>> texts = {
      {"1234567", "1,234,567"}, {"-1234.5678", "-1,234.5678"}, {"123", "123"}, {"", ""},
      {"-", "-"},               {".5", ".5"},                  {"1234.", "1,234."}, {"-123456", "-123,456"},
  };
  for (const auto& [in, out] : texts) EXPECT_EQ(add_thousands_separators(in), out) << in;
}

// A part that is zero is left out, and two zero parts give "0". Both parts use the plain form, so
// 2.50 reads "2.5"; a coefficient of one is still written, as in "1i".
TEST(FormatNumbers, ComplexNumbers) {
  auto c = [](std::string_view re, std::string_view im) { return Value::complex(Complex{dec(re), dec(im)}); };
  expect_all({
      {c("3", "0"), "3"},
      {c("2.50", "0.00"), "2.5"},
      {c("0", "0"), "0"},
      {c("0", "4"), "4i"},
      {c("0.000", "-4"), "-4i"},
      {c("0", "0.5"), "0.5i"},
      {c("0", "1"), "1i"},
      {c("3", "4"), "3+4i"},
      {c("1.5", "-2"), "1.5-2i"},
      {c("-1", "1"), "-1+1i"},
      {c("1000", "2"), "1,000+2i"},
      {Value::complex(Complex{Decimal::max(), dec("-1")}), "∞-1i"},
      {Value::complex(Complex{dec("0"), -Decimal::max()}), "-∞i"},
  });
}

// Extra places are cut, not rounded: 1.239 dollars gives "$1.23" and 1235.9 yen gives "1,235". The
// number of places follows the currency, none for JPY and three for BHD. The minus stands before
// the dollar sign but after a currency code. Percent amounts are fractions, so 0.125 shows as
// "12.5%" without padding zeros.
TEST(FormatQuantities, EachUnitWithoutConstructorRounding) {
  expect_all({
      {Value::quantity(qty("1.239", Unit::currency())), "$1.23"},
      {Value::quantity(qty("0.5", Unit::currency())), "$0.50"},
      {Value::quantity(qty("1234.5", Unit::currency())), "$1,234.50"},
      {Value::quantity(qty("-0.75", Unit::currency())), "-$0.75"},
      {Value::quantity(qty("0", Unit::currency())), "$0.00"},
      {Value::quantity(qty("-3", money("EUR"))), "EUR -3.00"},
      {Value::quantity(qty("1234.5", money("EUR"))), "EUR 1,234.50"},
      {Value::quantity(qty("1235", money("JPY"))), "JPY 1,235"},
      {Value::quantity(qty("1235.9", money("JPY"))), "JPY 1,235"},
      {Value::quantity(qty("12.5", money("BHD"))), "BHD 12.500"},
      // A code outside the currency table shows two places.
      {Value::quantity(qty("7", money("QQQ"))), "QQQ 7.00"},
      {Value::quantity(qty("-0.25", Unit::tonnage())), "-0.250 t"},
      {Value::quantity(qty("1234.5", Unit::tonnage())), "1,234.500 t"},
      {Value::quantity(qty("0.125", Unit::percent())), "12.5%"},
      {Value::quantity(qty("1", Unit::percent())), "100%"},
      {Value::quantity(qty("-0.05", Unit::percent())), "-5%"},
      {Value::quantity(qty("0", Unit::percent())), "0%"},
      {Value::quantity(qty("12.345678", Unit::percent())), "1,234.5678%"},
      {Value::quantity(Quantity{Decimal::max(), Unit::percent()}), "∞%"},
      {Value::quantity(Quantity{-Decimal::max(), Unit::percent()}), "-∞%"},
  });
}

TEST(FormatQuantities, PercentBeyondTheDecimalRangeStillShows) {
  // Times 100 these amounts leave the decimal range; the digits are shifted.
  EXPECT_EQ(format_quantity(qty("79228162514264337593543950334", Unit::percent())),
            "7,922,816,251,426,433,759,354,395,033,400%");
  // With one place after the point, the shift uses up the 4 and then adds a single zero: ...5033.4
  // becomes ...503340.
  EXPECT_EQ(format_quantity(qty("-7922816251426433759354395033.4", Unit::percent())),
            "-792,281,625,142,643,375,935,439,503,340%");
  // Exactly the largest magnitude after the shift reads as infinity, as the
  // product would.
  EXPECT_EQ(format_quantity(qty("792281625142643375935439503.35", Unit::percent())), "∞%");
}

TEST(FormatQuantities, SignFollowsTheAmountNotTheShownDigits) {
  // A negative amount too small for the shown places keeps its sign; a zero
  // amount never has one.
  EXPECT_EQ(format_quantity(qty("-0.001", Unit::currency())), "-$0.00");
  EXPECT_EQ(format_quantity(qty("-0.0001", Unit::tonnage())), "-0.000 t");
  // From here on the amounts are zero at different scales, and the minus written in the text must
  // not show.
  EXPECT_EQ(format_quantity(qty("-0.00", Unit::currency())), "$0.00");
  EXPECT_EQ(format_quantity(qty("-0.000", money("EUR"))), "EUR 0.00");
  EXPECT_EQ(format_quantity(qty("-0", Unit::percent())), "0%");
}

// The unit names where the breakdown starts: 90 minutes are "1h 30min" from hours but "90min" from
// minutes. Without a unit, weeks are not used, so ten days stay "10d". Each part of a negative
// duration carries its own minus.
TEST(FormatDurations, BreakdownByUnit) {
  using U = DurationUnit;
  // Months are kept apart from nanoseconds because a month has no fixed length; 21 days shown by
  // month therefore stay "21d".
  struct DurationCase {
    int64_t months;
    i128 nanos;
    // Empty when the duration names no unit and the formatter picks the parts from the amounts.
    std::optional<DurationUnit> unit;
    std::string text;
  };
  // A zero can still be shown at the starting unit, as in "0d 1h 30min", but a zero further down
  // is dropped: the INT64_MAX row goes from 4h to 54s with no minutes. That row converts to i128
  // before multiplying, or the product would overflow. In the last row INT64_MIN months split into
  // 768614336404564650 years of 12 and 8 months over.
  const std::vector<DurationCase> cases = {
      {0, 90 * kMin, std::nullopt, "1h 30min"},
      {0, 90 * kMin, U::Hour, "1h 30min"},
      {0, 90 * kMin, U::Minute, "90min"},
      {0, 90 * kMin, U::Day, "0d 1h 30min"},
      {0, 10 * kDay, std::nullopt, "10d"},
      {0, 10 * kDay, U::Week, "1w 3d"},
      {0, 3 * kSec / 2, std::nullopt, "1s 500ms"},
      {0, -90 * kMin, std::nullopt, "-1h -30min"},
      {0, -90 * kMin, U::Day, "0d -1h -30min"},
      {14, 0, std::nullopt, "1y 2mo"},
      {14, 0, U::Year, "1y 2mo"},
      {14, 0, U::Month, "14mo"},
      {-14, 0, std::nullopt, "-1y -2mo"},
      {1, 2 * kDay, std::nullopt, "1mo 2d"},
      {1, 0, U::Hour, "1mo"},
      {1, 30 * kMin, U::Hour, "1mo 0h 30min"},
      {0, 0, std::nullopt, "0s"},
      {0, 0, U::Hour, "0h"},
      {0, 0, U::Day, "0d"},
      {0, 0, U::Month, "0mo"},
      {0, 0, U::Year, "0y"},
      {0, 1'001'001, U::Nanosecond, "1001001ns"},
      {0, 1'001'001, std::nullopt, "1ms 1µs 1ns"},
      {0, 1'500, U::Microsecond, "1µs 500ns"},
      {0, 21 * kDay, U::Month, "21d"},
      {0, i128(INT64_MAX) * 1'000, std::nullopt, "106751991d 4h 54s 775ms 807µs"},
      {INT64_MIN, -kDay, std::nullopt, "-768614336404564650y -8mo -1d"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_result(Value::duration(Duration{c.months, c.nanos, c.unit})), c.text)
        << c.months << " months, unit " << (c.unit ? duration_unit_name(*c.unit) : "none");
}

// A time leaves out seconds when they and the fraction are zero, while a date with a time always
// shows them: "14:05" against "14:05:00". Years have at least four digits, and a plus sign marks
// those past 9999.
TEST(FormatCalendar, DatesTimesAndFractions) {
  const Date d = *Date::from_ymd(2024, 3, 9);
  // The result is dereferenced unchecked, so the arguments must form a valid time. Nanoseconds of
  // a billion or more are passed with second 59 to reach into a leap second.
  auto t = [](uint32_t h, uint32_t m, uint32_t s, uint32_t n = 0) { return *Time::from_hms_nano(h, m, s, n); };
  expect_all({
      {Value::date(d), "2024-03-09"},
      {Value::date(*Date::from_ymd(-44, 3, 15)), "-0044-03-15"},
      {Value::date(*Date::from_ymd(10000, 1, 1)), "+10000-01-01"},
      {Value::time(t(14, 5, 0)), "14:05"},
      {Value::time(t(0, 0, 0)), "00:00"},
      {Value::time(t(14, 5, 7)), "14:05:07"},
      {Value::time(t(14, 5, 7, 500'000'000)), "14:05:07.5"},
      {Value::time(t(14, 5, 0, 1)), "14:05:00.000000001"},
      {Value::datetime(DateTime{d, t(14, 5, 0)}), "2024-03-09 14:05:00"},
      {Value::datetime(DateTime{d, t(14, 5, 7, 250'000'000)}), "2024-03-09 14:05:07.25"},
      // Inside a leap second the seconds field reads 60 and the fraction is
      // the part within that second.
      {Value::time(t(23, 59, 59, 1'500'000'000)), "23:59:60.5"},
      {Value::time(t(23, 59, 59, 1'000'000'000)), "23:59:60"},
      {Value::datetime(DateTime{d, t(23, 59, 59, 1'000'000'000)}), "2024-03-09 23:59:60"},
      {Value::datetime(DateTime{d, t(23, 59, 59, 1'000'000'001)}), "2024-03-09 23:59:60.000000001"},
  });
  // The point belongs to the returned text, so a whole second gives an empty string and callers
  // need no case for it. Leading zeros count towards nine places: 123,000 nanoseconds are
  // .000123000, shown as ".000123".
  EXPECT_EQ(fraction_of_second(0), "");
  EXPECT_EQ(fraction_of_second(500'000'000), ".5");
  EXPECT_EQ(fraction_of_second(123'000), ".000123");
  EXPECT_EQ(fraction_of_second(1), ".000000001");
}

TEST(FormatCalendar, DebugTextShowsLeapSecondsTheSameWay) {
  // Second 59 plus 1.5 billion nanoseconds is half a second into second 60. The debug text writes
  // that half as ".500", where the display text has ".5".
  const Time leap = *Time::from_hms_nano(23, 59, 59, 1'500'000'000);
  EXPECT_EQ(Value::time(leap).debug_text(), "Time(23:59:60.500)");
  EXPECT_EQ(Value::time(*Time::from_hms_nano(23, 59, 59, 1'000'000'000)).debug_text(), "Time(23:59:60)");
}

TEST(FormatScalars, OtherKinds) {
  Bitstring bits{{true, false, true, true}};
  // Makes a sequence that starts at 1, with an optional end and the given number of stages. The 3
  // does not appear in the expected texts.
  auto lazy = [](std::optional<int64_t> end, size_t stages) {
    LazySequence s{1, 3, end, flat("int"), {}};
    // Only the number of stages is shown, so copies of one transform without a function are
    // enough.
    s.transforms.resize(stages, LazyTransform{flat("int"), nullptr, false});
    return Value::lazy(std::move(s));
  };
  // Code points that UTF-8 cannot encode, a surrogate such as 0xD800 or anything above 0x10FFFF,
  // are shown as escapes. A color shows its alpha only when it is not 255. Fractions keep their
  // denominator and get no commas, as "5/1" and "12345/7" show.
  expect_all({
      {Value::boolean(true), "TRUE"},
      {Value::boolean(false), "FALSE"},
      {T("say \"hi\""), "say \"hi\""},
      {Value::bitstring(bits), "b\"1011\""},
      {Value::bitstring(Bitstring{}), "b\"\""},
      {Value::fraction(Fraction{3, 4}), "3/4"},
      {Value::fraction(Fraction{-1, 2}), "-1/2"},
      {Value::fraction(Fraction{5, 1}), "5/1"},
      {Value::fraction(Fraction{12345, 7}), "12345/7"},
      {Value::blob(Blob{{0x0a, 0xff}}), "x\"0aff\""},
      {Value::blob(Blob{}), "x\"\""},
      {Value::color(Color{255, 128, 0, 255}), "#FF8000"},
      {Value::color(Color{255, 128, 0, 128}), "#FF800080"},
      {Value::blank(), "blank"},
      {Value::character(Char{'x'}), "x"},
      {Value::character(Char{0xE9}), "é"},
      {Value::character(Char{0xD800}), "\\u{d800}"},
      {Value::character(Char{0x110000}), "\\u{110000}"},
      {Value::container(ContainerNumber{"CSQ", "U", "305438", 3}), "CSQU3054383"},
      {Value::type(Type::array_of(flat("int"))), "array{int}"},
      {Value::enum_value(EnumValue{"Shade", "Dark", 1, false}), "Shade::Dark"},
      {Value::function(FunctionValue{Type::function({flat("int")}, flat("int")), nullptr}), "<closure (int) -> int>"},
      {lazy(std::nullopt, 0), "<lazy 1..∞, 0 pending transforms>"},
      {lazy(10, 1), "<lazy 1..10, 1 pending transform>"},
      {lazy(-10000, 2), "<lazy 1..-10000, 2 pending transforms>"},
  });
}

TEST(FormatScalars, StructsAndErrors) {
  // Fields are a list of pairs, so they are shown in the order given here.
  auto st = [](std::string name, std::vector<std::pair<std::string, Value>> fields) {
    return Value::struct_value(StructValue{std::move(name), std::move(fields)});
  };
  // An error shows the text of its first field whatever that field is called, so "note" wins over
  // a later "message". A number there, or no field at all, leaves nothing after the colon. The two
  // spaces in the empty struct are those inside each brace.
  expect_all({
      {st("Point", {{"x", I(1)}, {"y", I(2)}}), "Point { x: 1, y: 2 }"},
      {st("Empty", {}), "Empty {  }"},
      {st("Line", {{"from", st("Point", {{"x", I(1)}})}, {"label", T("a")}}), "Line { from: Point { x: 1 }, label: a }"},
      {error_value("boom"), "error: boom"},
      {st("error", {{"code", I(3)}}), "error: "},
      {st("error", {}), "error: "},
      {st("error", {{"note", T("first")}, {"message", T("second")}}), "error: first"},
      // Only the lower-case name marks an error value.
      {st("Error", {{"message", T("x")}}), "Error { message: x }"},
  });
}

// Elements use their own display forms without quotes, so an array holding the one text "a,b"
// differs from an array of "a" and "b" only by the space after the comma.
TEST(FormatCollections, ArraysAndColumns) {
  const Type text = flat("text");
  expect_all({
      {Value::array(Array{{I(1), I(2), I(3)}, flat("int")}), "[1, 2, 3]"},
      {Value::array(Array{{T("a,b")}, text}), "[a,b]"},
      {Value::array(Array{{T("a"), T("b")}, text}), "[a, b]"},
      {Value::array(Array{{}, text}), "[]"},
      {Value::array(Array{{Value::array(Array{{I(1), I(2)}, flat("int")}), Value::array(Array{{I(3)}, flat("int")})},
                          Type::array_of(flat("int"))}),
       "[[1, 2], [3]]"},
      {Value::column(Column{"price", {D("1.5"), D("2.0")}, flat("decimal")}), "price: [1.5, 2.0]"},
      {Value::column(Column{"n", {I(1000)}, flat("int")}), "n: [1,000]"},
      {Value::column(Column{"e", {}, flat("int")}), "e: []"},
  });
  EXPECT_EQ(format_array(Array{{I(1)}, flat("int")}), "[1]");
  EXPECT_EQ(format_column(Column{"c", {T("x")}, text}), "c: [x]");
}

// Data is given column by column, not row by row. Both columns are five wide, from "apple" and
// "1,200". Later tests build on this table and search for its last row, so a change here reaches
// them too.
Value fruit_table() {
  return Value::table(Table::make({{"fruit", flat("text")}, {"qty", flat("int")}},
                                  {{T("apple"), T("kiwi")}, {I(3), I(1200)}}));
}

// Every cell is padded, the last column included, so the trailing spaces in the expected texts
// matter. There is no line break after the last line, even when a table has columns but no rows.
TEST(FormatCollections, Tables) {
  EXPECT_EQ(format_result(fruit_table()),
            "fruit | qty  \n"
            "------+------\n"
            "apple | 3    \n"
            "kiwi  | 1,200");
  EXPECT_EQ(format_result(Value::table(Table::make({}, {}))), "(empty table)");
  EXPECT_EQ(format_table(Table::make({}, {})), "(empty table)");
  EXPECT_EQ(format_result(Value::table(Table::make({{"a", flat("int")}, {"bb", flat("int")}}, {{}, {}}))),
            "a | bb\n"
            "--+---");
  // Widths count bytes and padding counts characters: "é" is two bytes, so
  // the column is two wide and every cell ends up two characters long.
  EXPECT_EQ(format_result(Value::table(Table::make({{"c", flat("text")}}, {{T("é"), T("a")}}))),
            "c \n"
            "--\n"
            "é \n"
            "a ");
  // A cell holding lines is placed as it is; its width is its whole length.
  const std::string inner = format_result(fruit_table());
  // The inner text is four lines of 13 characters and three line breaks, 55 bytes in all. The
  // header is therefore "t" and 54 spaces, and the rule is 55 dashes.
  EXPECT_EQ(format_result(Value::table(Table::make({{"t", flat("table")}}, {{fruit_table()}}))),
            std::string("t").append(inner.size() - 1, ' ').append("\n").append(inner.size(), '-').append("\n") +
                inner);
  EXPECT_EQ(format_table(Table::make({{"a", flat("array")}}, {{Value::array(Array{{I(1)}, flat("int")})}})),
            "a  \n---\n[1]");
}

// Cells are aligned to the right within their column and parted by two spaces, so the 2 above 40
// has three spaces before it. The element type follows on a line of its own.
TEST(FormatCollections, Matrices) {
  const Type i = flat("int");
  EXPECT_EQ(format_result(Value::matrix(Matrix::make(i, {{I(1), I(2)}, {I(3), I(40)}}))),
            "[1   2\n"
            "3  40]\n"
            "int");
  EXPECT_EQ(format_result(Value::matrix(Matrix::make(flat("text"), {{T("x"), T("yy")}}))), "[x  yy]\ntext");
  EXPECT_EQ(format_result(Value::matrix(Matrix::make(i, {}))), "[]\nint");
  // Two rows without cells still give the line break between rows, unlike a matrix with no rows,
  // which shows "[]".
  EXPECT_EQ(format_matrix(Matrix::make(i, {{}, {}})), "[\n]\nint");
  // Right alignment counts characters too.
  EXPECT_EQ(format_matrix(Matrix::make(flat("text"), {{T("é")}, {T("abc")}})), "[  é\nabc]\ntext");
}

TEST(FormatCollections, OverWideColumnsAreLeftAsTheyAre) {
  const std::string wide(70'000, 'w');
  // The rule keeps the full 70,000 dashes even though the header and the short cell above and
  // below it are not padded.
  const std::string text = format_table(Table::make({{"a", flat("text")}, {"b", flat("int")}}, {{T(wide), T("x")}, {I(1), I(2)}}));
  // The wide column is neither padded nor cut; the next column still is.
  EXPECT_EQ(text, "a | b\n" + std::string(70'000, '-') + "-+--\n" + wide + " | 1\nx | 2");
  // In a matrix the missing padding shows on the left: "x" starts its line instead of being pushed
  // to the right edge.
  const std::string m = format_matrix(Matrix::make(flat("text"), {{T(wide)}, {T("x")}}));
  EXPECT_EQ(m, "[" + wide + "\nx]\ntext");
}

TEST(FormatCollections, PaddingStopsJustAboveTheWidthLimit) {
  // At the limit a column is still padded; one byte wider it is not.
  const size_t limit = display::kMaxPaddedWidth;
  for (const size_t width : {limit, limit + 1}) {
    const std::string wide(width, 'w');
    // The header "a" and the cell "x" are one character each, so at the limit both need limit - 1
    // spaces; one byte wider they get none.
    const std::string pad = width == limit ? std::string(limit - 1, ' ') : "";
    EXPECT_EQ(format_table(Table::make({{"a", flat("text")}}, {{T(wide), T("x")}})),
              "a" + pad + "\n" + std::string(width, '-') + "\n" + wide + "\nx" + pad)
        << width;
    EXPECT_EQ(format_matrix(Matrix::make(flat("text"), {{T(wide)}, {T("x")}})), "[" + wide + "\n" + pad + "x]\ntext")
        << width;
  }
}

// A formatter that called itself for each level could run out of stack at this depth.
TEST(FormatCollections, DeepNestingNeedsNoDeepStack) {
  // Thousands of levels: the walk keeps its own stack.
  constexpr int kDepth = 100'000;
  Value v = I(7);
  Type t = flat("int");
  for (int d = 0; d < kDepth; ++d) {
    v = Value::array(Array{{std::move(v)}, t});
    // The type stops growing after three levels, so no type 100,000 levels deep is built. The
    // outer arrays then carry a type too shallow for their contents, which the expected text does
    // not depend on.
    if (d < 3) t = Type::array_of(t);
  }
  const std::string text = format_result(v);
  EXPECT_EQ(text, std::string(kDepth, '[') + "7" + std::string(kDepth, ']'));
  // Tables inside arrays inside tables (each level's text is about three
  // times the one below: header, rule and the cell are each as wide).
  Value nested = fruit_table();
  // Six levels at about three times each make the 55 bytes of the fruit table grow some 700 times,
  // enough to test the nesting while the text stays small. Each further level would triple it
  // again.
  for (int d = 0; d < 6; ++d)
    nested = Value::table(Table::make({{"t", flat("table")}}, {{Value::array(Array{{nested}, flat("table")})}}));
  // Looks for one inner row only, since spelling out the whole expected text would mean repeating
  // the grid layout at every level.
  EXPECT_NE(format_result(nested).find("kiwi  | 1,200"), std::string::npos);
}


// What a text cut afterwards keeps: whole within the room, else its start
// within room - mark and the mark.
// array(1, 2), then an array of the level below twice, `levels` times: the
// text doubles with each level while the value holds one array a level.
Value doubled(int levels) {
  Type element = flat("int");
  Value a = Value::array(Array{{I(1), I(2)}, element});
  for (int i = 0; i < levels; ++i) {
    // The element type has to be raised before wrapping, so that it names the type of the array
    // about to be put in twice.
    element = Type::array_of(element);
    a = Value::array(Array{{a, a}, element});
  }
  return a;
}

// Writing with a limit must give the same bytes as formatting everything and cutting afterwards,
// for grids too, where the width of a column can depend on cells that the room never shows.
TEST(FormatInARoom, KeepsWhatTheWholeTextCutWouldKeep) {
  const std::string wide(70'000, 'w');
  // The wide cell is beyond the padding limit, and "é" has fewer characters than bytes, so both
  // width rules are at work in the cut texts.
  const Value wide_table = Value::table(Table::make({{"a", flat("text")}, {"b", flat("int")}}, {{T(wide), T("é")}, {I(1), I(2)}}));
  const std::vector<Value> values = {
      doubled(10),
      // Grids inside a value: their cells are kept only as far as the room
      // shows them, yet pad and align as the whole texts do.
      Value::array(Array{{wide_table, fruit_table()}, flat("table")}),
      Value::table(Table::make({{"inner", flat("table")}, {"n", flat("int")}}, {{wide_table, fruit_table()}, {I(1), I(2)}})),
      Value::matrix(Matrix::make(flat("text"), {{T(wide), T("x")}, {T("yy"), T("é")}})),
      Value::array(Array{{Value::matrix(Matrix::make(flat("int"), {{I(1), I(22)}, {I(333), I(4)}})), T(wide)}, flat("any")}),
      Value::bitstring(Bitstring{std::vector<bool>(5000, true)}),
      Value::blob(Blob{std::vector<uint8_t>(3000, 0xab)}),
  };
  for (const Value& value : values) {
    const std::string whole = format_result(value);
    // The small rooms lie around the three bytes of the mark, and those from 65,535 to 70,003
    // around the widths of the wide cells. The last two are one byte short, which must cut, and an
    // exact fit, which must not.
    for (const size_t room : {size_t{0}, size_t{2}, size_t{3}, size_t{4}, size_t{17}, size_t{100}, size_t{5000},
                              size_t{65'535}, size_t{65'536}, size_t{70'003}, whole.size() - 1, whole.size()}) {
      // Text already in the string must stay, and it does not count against the room.
      std::string out = "kept";
      // The return value tells whether anything was cut, so it is false when the text fits
      // exactly.
      EXPECT_EQ(append_result(out, value, room), whole.size() > room) << room;
      EXPECT_EQ(out, "kept" + cut_to(whole, room)) << kind_name(value.kind()) << " in " << room;
    }
  }
}

TEST(FormatInARoom, AValueOfSharedPartsCostsItsRoomNotItsText) {
  // Forty levels stand for 2^41 numbers; the room takes a few thousand.
  const Value value = doubled(40);
  for (const size_t room : {size_t{10}, size_t{4096}, size_t{64 * 1024}}) {
    std::string out;
    TextSink sink(out, room);
    write_result(sink, value);
    std::string start;
    // Builds just enough of the expected text for this room, because the whole text could not be
    // held in memory.
    doubled_start(start, 40, room);
    EXPECT_EQ(out, cut_to(start, room));
    // What it wrote: the room and the piece that passed it, never the rest.
    EXPECT_LE(sink.written(), room + 16);
  }
}

}  // namespace
}  // namespace zelk::values
