// Equality and the raw order of values, as tables of pairs. Every pair is
// checked both ways round, so an asymmetric comparison shows up too.
#include <gtest/gtest.h>

#include <compare>

#include "engine/values/value.h"
#include "engine/values/value_fixtures.h"

namespace zelk::values {
namespace {

using namespace testing;
using std::partial_ordering;

// One short name for each of the four results partial_cmp can give, so that a row of a table fits
// on a line. UN is a result to expect like the others: it says that neither value comes before the
// other and that they are not equivalent.
constexpr partial_ordering LT = partial_ordering::less;
constexpr partial_ordering EQ = partial_ordering::equivalent;
constexpr partial_ordering GT = partial_ordering::greater;
constexpr partial_ordering UN = partial_ordering::unordered;

// Turns an order into text so that a failed check prints words such as "less" and "greater". The
// type has just four values, so whatever passes the three tests is unordered.
const char* name_of(partial_ordering o) {
  if (o == LT) return "less";
  if (o == GT) return "greater";
  if (o == EQ) return "equal";
  return "unordered";
}

// Gives the order expected when the two operands change places. Less and greater swap; equivalent
// and unordered read the same from both sides and come back as they are.
partial_ordering reversed(partial_ordering o) {
  if (o == LT) return GT;
  if (o == GT) return LT;
  return o;
}

// One row of a table, with `order` read as a against b. Equality has its own column because it
// does not follow from the order: two functions sharing a spec are equal and still unordered.
struct Pair {
  const char* what;
  Value a;
  Value b;
  bool equal;
  partial_ordering order;
};

// Makes four checks a row: equality both ways, which must agree, and the order both ways, which
// must be mirrored. The checks are EXPECTs, so one bad row does not hide the rows after it, and
// the trace puts the row's text into each failure.
void check_pairs(const std::vector<Pair>& cases) {
  for (const Pair& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.a.eq(c.b), c.equal);
    EXPECT_EQ(c.b.eq(c.a), c.equal);
    EXPECT_STREQ(name_of(c.a.partial_cmp(c.b)), name_of(c.order));
    EXPECT_STREQ(name_of(c.b.partial_cmp(c.a)), name_of(reversed(c.order)));
  }
}

// A spec handle whose identity is all that values look at.
FunctionSpecRef fake_spec() {
  // The int is there only for its address. Each call makes a new one, so two handles alive
  // together differ, while copies of one handle agree. No FunctionSpec lives at that address, so
  // nothing may read through the handle.
  auto owner = std::make_shared<int>(0);
  return FunctionSpecRef(owner, reinterpret_cast<const eval::FunctionSpec*>(owner.get()));
}

// The type is int to int for every value made here, which leaves the spec as the one thing in
// which two of them can differ.
Value function_value(FunctionSpecRef spec) {
  return Value::function(FunctionValue{Type::function({flat("int")}, flat("int")), std::move(spec)});
}

// Every call fills in the same fields, so the rows that find two of these unequal and unordered
// cannot owe it to a difference in content.
Value lazy_value() { return Value::lazy(LazySequence{0, 1, std::nullopt, flat("int"), {}}); }

// `columns` holds a list of cells for each column, not for each row: {{I(1), I(2)}} is one column
// of two cells. Rules are left out by default, so two tables can be built alike except for them.
Value table_value(std::vector<SchemaEntry> schema, std::vector<std::vector<Value>> columns, Rules rules = {}) {
  std::vector<ColumnStore> stores(columns.begin(), columns.end());
  return Value::table(Table{std::move(schema), std::move(stores), std::move(rules)});
}

Value column_value(std::string name, std::vector<Value> values, Type t) {
  return Value::column(Column{std::move(name), std::move(values), std::move(t)});
}

// The result of from_ymd is dereferenced unchecked, so callers must pass a day that exists, as
// 2024-02-29 does.
Value date(int32_t y, uint32_t m, uint32_t d) { return Value::date(*Date::from_ymd(y, m, d)); }

// The check digit is taken as given and not worked out from the serial, which lets a test pair one
// serial with the digits 1 and 2.
Value container(std::string owner, std::string cat, std::string serial, uint32_t digit) {
  return Value::container(ContainerNumber{std::move(owner), std::move(cat), std::move(serial), digit});
}

Value complex(std::string_view re, std::string_view im) { return Value::complex(Complex{dec(re), dec(im)}); }

// Integers come before decimals whatever their amounts, so even INT64_MAX sorts before -1 as a
// decimal, and 1 is not equal to decimal 1. Texts go by their bytes: é starts with 0xC3 (195) and
// so follows z, 0x7A (122).
TEST(ValueCompare, NumbersAndTexts) {
  check_pairs({
      {"int 1 vs decimal 1", I(1), D("1"), false, LT},
      {"int 1 before decimal 0.5", I(1), D("0.5"), false, LT},
      {"int max before decimal -1", I(INT64_MAX), D("-1"), false, LT},
      {"decimal 1.50 equals 1.5", D("1.50"), D("1.5"), true, EQ},
      {"decimal order by value", D("2.5"), D("10"), false, LT},
      {"negative decimals", D("-3"), D("-2.99"), false, LT},
      {"ints", I(-5), I(3), false, LT},
      {"int extremes", I(INT64_MIN), I(INT64_MAX), false, LT},
      {"bools", B(false), B(true), false, LT},
      {"same text", T("abc"), T("abc"), true, EQ},
      {"upper case before lower", T("B"), T("a"), false, LT},
      {"é after z (bytewise)", T("\xC3\xA9"), T("z"), false, GT},
      {"prefix first", T("ab"), T("abc"), false, LT},
      {"empty text first", T(""), T("a"), false, LT},
      {"long texts", T(std::string(40, 'x') + "a"), T(std::string(40, 'x') + "b"), false, LT},
      {"inline vs boxed text", T(std::string(24, 'x')), T(std::string(25, 'x')), false, LT},
      {"chars by code point", Value::character({65}), Value::character({233}), false, LT},
  });
}

// Between two kinds the contents have no say: 100 comes before false, and true before the empty
// text.
TEST(ValueCompare, KindsOrderByPosition) {
  check_pairs({
      {"number before bool", I(100), B(false), false, LT},
      {"bool before text", B(true), T(""), false, LT},
      {"text before date", T("z"), date(2024, 1, 1), false, LT},
      {"blank before char", Value::blank(), Value::character({0}), false, LT},
      {"type before struct", Value::type(flat("int")), struct_value("A", {}), false, LT},
      {"function before lazy", function_value(fake_spec()), lazy_value(), false, LT},
      {"fraction before blob", Value::fraction({1, 2}), Value::blob(Blob{{1}}), false, LT},
  });
}

TEST(ValueCompare, DurationsQuantitiesAndScalars) {
  // Nanoseconds: 3,600 × 10^9 in an hour and 86,400 × 10^9 in a day. The type is 128 bits wide
  // because a row below goes up to 2^80.
  constexpr i128 kHour = i128(3600) * 1'000'000'000;
  constexpr i128 kDay = 24 * kHour;
  // A month has no fixed number of nanoseconds, so months against days are unordered, even 1 month
  // against 1 month and 1 day. Quantities go by amount, then unit: 5 EUR is above 3 USD but below
  // 5 USD. In several rows the later fields point the other way, so the row passes only if the
  // earlier field decides. The two large fractions, with n = INT64_MAX, cross-multiply to n² - 2n
  // and n² - 2n + 1. They differ by one near 2^126, which 64-bit products or doubles would lose.
  check_pairs({
      {"1 h in hours equals 60 min in minutes", duration(0, kHour, DurationUnit::Hour),
       duration(0, 60 * (kHour / 60), DurationUnit::Minute), true, EQ},
      {"1 month vs 30 days", duration(1, 0), duration(0, 30 * kDay), false, UN},
      {"1 month vs 2 months", duration(1, 0), duration(2, 0), false, LT},
      {"1 month vs 1 month 1 day", duration(1, 0), duration(1, kDay), false, UN},
      {"two zero durations", duration(0, 0), duration(0, 0, DurationUnit::Day), true, EQ},
      {"days by nanoseconds", duration(0, 2 * kDay), duration(0, kDay), false, GT},
      {"nanoseconds beyond 64 bits", duration(0, i128(1) << 80), duration(0, (i128(1) << 80) + 1), false, LT},
      {"5 EUR vs 3 USD", money("5", "EUR"), money("3", "USD"), false, GT},
      {"5 EUR before 5 USD", money("5", "EUR"), money("5", "USD"), false, LT},
      {"currency 5 before 5 EUR", quantity("5", Unit::Kind::Currency), money("5", "EUR"), false, LT},
      {"tonnage after money", quantity("5", Unit::Kind::Tonnage), money("5", "EUR"), false, GT},
      {"amount decides first", quantity("5", Unit::Kind::Percent), money("6", "EUR"), false, LT},
      {"equal quantities at other scales", money("5.00", "EUR"), money("5", "EUR"), true, EQ},
      {"tonnage vs percent unequal", quantity("1", Unit::Kind::Tonnage), quantity("1", Unit::Kind::Percent), false, LT},
      {"colours identical", Value::color({1, 2, 3, 255}), Value::color({1, 2, 3, 255}), true, EQ},
      {"colours differ", Value::color({0, 0, 0, 255}), Value::color({255, 255, 255, 255}), false, UN},
      {"colours differ in alpha", Value::color({1, 2, 3, 255}), Value::color({1, 2, 3, 0}), false, UN},
      {"bit strings", Value::bitstring(Bitstring{{true}}), Value::bitstring(Bitstring{{true, false}}), false, UN},
      {"same bit strings", Value::bitstring(Bitstring{{true}}), Value::bitstring(Bitstring{{true}}), true, EQ},
      {"blobs", Value::blob(Blob{{1, 2}}), Value::blob(Blob{{1, 3}}), false, UN},
      {"fractions", Value::fraction({1, 3}), Value::fraction({1, 2}), false, LT},
      {"negative fraction", Value::fraction({-1, 2}), Value::fraction({1, 3}), false, LT},
      {"fractions near the 64-bit limit", Value::fraction({INT64_MAX, INT64_MAX - 1}),
       Value::fraction({INT64_MAX - 1, INT64_MAX - 2}), false, LT},
      {"complex by real part", complex("1", "9"), complex("2", "0"), false, LT},
      {"complex then imaginary", complex("1", "-2.5"), complex("1.0", "-2.50"), true, EQ},
      {"complex imaginary decides", complex("1", "1"), complex("1", "2"), false, LT},
      {"blanks", Value::blank(), Value::blank(), true, EQ},
      {"dates", date(2024, 2, 29), date(2024, 3, 1), false, LT},
      {"containers by owner", container("ABC", "U", "999999", 9), container("ABD", "U", "000000", 0), false, LT},
      {"containers by check digit", container("ABC", "U", "123456", 1), container("ABC", "U", "123456", 2), false, LT},
      {"types", Value::type(flat("int")), Value::type(flat("decimal")), false, GT},
      {"enums by type name", enum_value("A", "Z", 9, true), enum_value("B", "A", 0, false), false, LT},
      {"enums by variant", enum_value("A", "X", 9, false), enum_value("A", "Y", 0, false), false, LT},
      {"enums by error flag", enum_value("A", "X", 0, false), enum_value("A", "X", 0, true), false, LT},
  });
}

TEST(ValueCompare, FunctionsAndLazySequences) {
  // Held in a variable so that both sides of the first row share it; the second row calls
  // fake_spec() again for a different one.
  FunctionSpecRef spec = fake_spec();
  Value lazy = lazy_value();
  check_pairs({
      {"functions sharing a spec", function_value(spec), function_value(spec), true, UN},
      {"functions with different specs", function_value(spec), function_value(fake_spec()), false, UN},
      {"a lazy sequence and itself", lazy, lazy, false, UN},
      {"an array holding one lazy sequence, with itself", array_of({lazy}, flat("lazy")),
       array_of({lazy}, flat("lazy")), false, UN},
  });
  // Here both operands are the very same object. An early exit that took one payload for equal
  // contents would answer true, yet the lazy element is not equal even to itself, so the array
  // cannot be either.
  Value shared = array_of({lazy}, flat("lazy"));
  EXPECT_FALSE(shared.eq(shared)) << "equality must look inside a shared payload";
}

TEST(ValueCompare, Collections) {
  Type int_t = flat("int");
  Type text_t = flat("text");
  // Given to just one of two otherwise identical tables, to show that rules count neither for
  // equality nor for order.
  auto highlight = Rule{{}, std::string("qty"), Highlight{nullptr, nullptr, Color{255, 0, 0, 255}, std::nullopt}};
  // What decides first depends on the collection. Arrays compare elements, then length, and the
  // element type last: int sorts before int?, yet [1] of int? comes before [2] of int. Tables
  // compare their schema before any cell, so column a holding 9 precedes column b holding 1.
  // Structs go by type name, then by field name and value, and one that runs out of fields first
  // comes first.
  check_pairs({
      {"int and int? arrays", array_of({I(1), I(2)}, int_t), array_of({I(1), I(2)}, opt(int_t)), false, LT},
      {"prefix array first", array_of({I(1), I(2)}, int_t), array_of({I(1), I(2), I(3)}, int_t), false, LT},
      {"[b] after [a, z]", array_of({T("b")}, text_t), array_of({T("a"), T("z")}, text_t), false, GT},
      {"values decide before element type", array_of({I(1)}, opt(int_t)), array_of({I(2)}, int_t), false, LT},
      {"equal arrays", array_of({D("1.0")}, flat("decimal")), array_of({D("1")}, flat("decimal")), true, EQ},
      {"unordered element", array_of({lazy_value()}, flat("lazy")), array_of({lazy_value()}, flat("lazy")), false, UN},
      {"empty arrays", array_of({}, int_t), array_of({}, int_t), true, EQ},
      {"tables differing only in rules", table_value({{"qty", int_t}}, {{I(4)}}),
       table_value({{"qty", int_t}}, {{I(4)}}, Rules{{highlight}}), true, EQ},
      {"tables by schema name", table_value({{"a", int_t}}, {{I(9)}}), table_value({{"b", int_t}}, {{I(1)}}), false, LT},
      {"tables by cells", table_value({{"a", int_t}}, {{I(1), I(2)}}), table_value({{"a", int_t}}, {{I(1), I(3)}}),
       false, LT},
      {"tables by schema type", table_value({{"a", int_t}}, {{}}), table_value({{"a", text_t}}, {{}}), false, LT},
      {"empty tables", table_value({}, {}), table_value({}, {}), true, EQ},
      {"columns whose names differ in case", column_value("Qty", {I(1)}, int_t), column_value("qty", {I(1)}, int_t),
       false, LT},
      {"columns by values", column_value("q", {I(1)}, int_t), column_value("q", {I(2)}, int_t), false, LT},
      {"columns by element type", column_value("q", {I(1)}, int_t), column_value("q", {I(1)}, opt(int_t)), false, LT},
      {"matrices by element type first", Value::matrix(Matrix{text_t, {{T("a")}}}),
       Value::matrix(Matrix{int_t, {{I(1)}}}), false, GT},
      {"matrices by rows", Value::matrix(Matrix{int_t, {{I(1), I(2)}}}), Value::matrix(Matrix{int_t, {{I(1), I(3)}}}),
       false, LT},
      {"structs by type name", struct_value("A", {{"x", I(9)}}), struct_value("B", {{"x", I(1)}}), false, LT},
      {"structs by field name", struct_value("P", {{"a", I(9)}}), struct_value("P", {{"b", I(1)}}), false, LT},
      {"structs by field value", struct_value("P", {{"x", I(1)}}), struct_value("P", {{"x", I(2)}}), false, LT},
      {"structs by field count", struct_value("P", {{"x", I(1)}}), struct_value("P", {{"x", I(1)}, {"y", I(0)}}),
       false, LT},
      {"equal structs", struct_value("P", {{"x", D("1.50")}}), struct_value("P", {{"x", D("1.5")}}), true, EQ},
      {"error values", error_value("boom"), error_value("boom"), true, EQ},
  });
}

TEST(ValueCompare, ListHelpers) {
  std::vector<Value> a{I(1), T("x")};
  std::vector<Value> b{I(1), T("x")};
  std::vector<Value> c{I(1)};
  EXPECT_TRUE(lists_equal(a, b));
  EXPECT_FALSE(lists_equal(a, c));
  // `c` is the start of `a`, so every shared position is equal and the shorter list comes first.
  EXPECT_EQ(compare_lists(c, a), LT);
  // The tables call eq by name; this covers the operator as well.
  EXPECT_TRUE(I(7) == I(7));
}

}  // namespace
}  // namespace zelk::values
