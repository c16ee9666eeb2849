// Debug texts of values, one row per kind and form. Table functions key
// grouping and joins on these texts, so they are checked to the byte.
#include <gtest/gtest.h>

#include "engine/values/limits.h"
#include "engine/values/value.h"
#include "engine/values/value_fixtures.h"

namespace zelk::values {
namespace {

using namespace testing;

// Builds values of every kind, prints them and compares the result with literal expected strings.
// The first test checks debug_text() and also append_debug(), which adds to a string the caller
// already holds. Later tests take single concerns: which characters are escaped, how
// debug_quoted() and message_text() cut long texts, and how the printed keys line up with eq().
// The tests share no changing state, so they can run in any order. The constant here is spliced
// into the longer expected strings.
const char* const kIntType = R"(Type { name: "int", fields: None, error_set: false })";

// The pointer aims at a heap int and shares its ownership, so it is non-null and differs from that
// of any other live handle. No FunctionSpec lives at that address, so nothing may read through it.
FunctionSpecRef fake_spec() {
  auto owner = std::make_shared<int>(0);
  return FunctionSpecRef(owner, reinterpret_cast<const eval::FunctionSpec*>(owner.get()));
}

// The result of from_ymd() is dereferenced unchecked, so the arguments must name a day that
// exists, as 2024-02-29 does in a leap year.
Value date(int32_t y, uint32_t m, uint32_t d) { return Value::date(*Date::from_ymd(y, m, d)); }
// Nanoseconds may pass one full second to express a leap second: 23:59:59 with 1'500'000'000 is
// 60.5 seconds into the minute and prints as 23:59:60.500.
Time time(uint32_t h, uint32_t m, uint32_t s, uint32_t n = 0) { return *Time::from_hms_nano(h, m, s, n); }

TEST(ValueDebug, EveryKind) {
  constexpr i128 kMinute = i128(60) * 1'000'000'000;
  // Decimals keep their scale, so 2.50 is not shortened to 2.5. Years above four digits or below
  // zero carry a sign, and short ones are padded: -44 gives -0044. Fractions of a second take
  // three, six or nine digits, the fewest of these that lose nothing: 1000 ns gives .000001. Money
  // spells its currency code as byte values, E, U, R being 69, 85, 82.
  const struct {
    Value value;
    std::string text;
  } cases[] = {
      {I(-3), "Number(Int(-3))"},
      {I(INT64_MIN), "Number(Int(-9223372036854775808))"},
      {D("2.50"), "Number(Decimal(2.50))"},
      {D("1.50"), "Number(Decimal(1.50))"},
      {D("1.5"), "Number(Decimal(1.5))"},
      {D("-0.05"), "Number(Decimal(-0.05))"},
      {D("0.000"), "Number(Decimal(0.000))"},
      {Value::decimal(Decimal::max()), "Number(Decimal(79228162514264337593543950335))"},
      {B(true), "Bool(true)"},
      {B(false), "Bool(false)"},
      {T("say \"hi\"\n"), R"(Text("say \"hi\"\n"))"},
      {date(2024, 2, 29), "Date(2024-02-29)"},
      {date(10000, 1, 1), "Date(+10000-01-01)"},
      {date(-44, 3, 15), "Date(-0044-03-15)"},
      {Value::datetime(DateTime{*Date::from_ymd(2024, 2, 29), time(13, 5, 0)}), "DateTime(2024-02-29T13:05:00)"},
      {Value::time(time(13, 5, 0, 250'000'000)), "Time(13:05:00.250)"},
      {Value::time(time(13, 5, 0, 1000)), "Time(13:05:00.000001)"},
      {Value::time(time(13, 5, 0, 1)), "Time(13:05:00.000000001)"},
      {Value::time(time(23, 59, 59, 1'500'000'000)), "Time(23:59:60.500)"},
      {duration(0, 90 * kMinute, DurationUnit::Minute),
       "Duration(Duration { months: 0, nanos: 5400000000000, unit: Some(Minute) })"},
      {duration(-14, 0), "Duration(Duration { months: -14, nanos: 0, unit: None })"},
      {duration(0, -(i128(1) << 100)),
       "Duration(Duration { months: 0, nanos: -1267650600228229401496703205376, unit: None })"},
      {Value::bitstring(Bitstring{{true, false, true}}), "Bitstring(Bitstring { bits: [true, false, true] })"},
      {Value::bitstring(Bitstring{}), "Bitstring(Bitstring { bits: [] })"},
      {Value::fraction({-1, 3}), "Fraction(Fraction { numerator: -1, denominator: 3 })"},
      {Value::blob(Blob{{222, 173}}), "Blob(Blob { bytes: [222, 173] })"},
      {Value::color({31, 119, 180, 255}), "Color(Color { r: 31, g: 119, b: 180, a: 255 })"},
      {money("12.50", "EUR"), "Quantity(Quantity { value: 12.50, unit: Money(CurrencyCode([69, 85, 82])) })"},
      {money("1", "USD"), "Quantity(Quantity { value: 1, unit: Money(CurrencyCode([85, 83, 68])) })"},
      {quantity("3", Unit::Kind::Tonnage), "Quantity(Quantity { value: 3, unit: Tonnage })"},
      {quantity("-0.75", Unit::Kind::Currency), "Quantity(Quantity { value: -0.75, unit: Currency })"},
      {quantity("0.125", Unit::Kind::Percent), "Quantity(Quantity { value: 0.125, unit: Percent })"},
      {Value::complex(Complex{dec("1"), dec("-2.5")}), "Complex(Complex { real: 1, imag: -2.5 })"},
      {Value::blank(), "Blank(Blank)"},
      {Value::character({233}), "Char(Char { codepoint: 233 })"},
      {Value::column(Column{"qty", {I(4)}, flat("int")}),
       std::string("Column(Column { name: \"qty\", values: [Number(Int(4))], element_type: ") + kIntType + " })"},
      {Value::table(Table{{{"qty", flat("int")}}, {{I(4)}}, {}}),
       std::string("Table(Table { schema: [(\"qty\", ") + kIntType + ")], columns: [[Number(Int(4))]], rules: Rules(0) })"},
      {Value::table(Table{}), "Table(Table { schema: [], columns: [], rules: Rules(0) })"},
      {array_of({T("a")}, flat("text")),
       R"(Array(Array { values: [Text("a")], element_type: Type { name: "text", fields: None, error_set: false } }))"},
      {array_of({}, flat("int")), std::string("Array(Array { values: [], element_type: ") + kIntType + " })"},
      {Value::matrix(Matrix{flat("int"), {{I(1), I(2)}}}),
       std::string("Matrix(Matrix { element_type: ") + kIntType + ", rows: [[Number(Int(1)), Number(Int(2))]] })"},
      {Value::container(ContainerNumber{"QZX", "U", "123457", 3}),
       R"(ContainerNumber(ContainerNumber { owner_code: "QZX", equipment_category: "U", serial_number: "123457", check_digit: 3 }))"},
      {Value::type(flat("int")), std::string("Type(") + kIntType + ")"},
      {error_value("boom"), R"(Struct(StructValue { type_name: "error", fields: [("message", Text("boom"))] }))"},
      {struct_value("P", {}), R"(Struct(StructValue { type_name: "P", fields: [] }))"},
      {enum_value("Status", "Open", 0, false),
       R"(Enum(EnumValue { type_name: "Status", variant: "Open", ordinal: 0, error_set: false }))"},
      {Value::function(FunctionValue{Type::function({flat("int")}, flat("int")), fake_spec()}),
       "Function(FunctionValue((int) -> int))"},
      {Value::lazy(LazySequence{0, 2, 10, flat("int"), {LazyTransform{flat("int"), fake_spec(), true}}}),
       "Lazy(LazySequence(start=0, step=2, end=Some(10), transforms=1))"},
      {Value::lazy(LazySequence{-5, -1, std::nullopt, flat("int"), {}}),
       "Lazy(LazySequence(start=-5, step=-1, end=None, transforms=0))"},
      {array_of({array_of({Value::blank()}, flat("blank"))}, Type::array_of(flat("blank"))),
       R"(Array(Array { values: [Array(Array { values: [Blank(Blank)], element_type: Type { name: "blank", fields: None, error_set: false } })], element_type: Type { name: "array", fields: Some([(None, Type { name: "blank", fields: None, error_set: false })]), error_set: false } }))"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.debug_text(), c.text);
    // The prefix shows that append_debug() adds at the end; if it replaced the string, the prefix
    // would be gone.
    std::string appended = "key:";
    c.value.append_debug(appended);
    EXPECT_EQ(appended, "key:" + c.text);
  }
}

// The nested kinds are written from a stack of pending pieces; the
// separators between lists, rows and fields and the rule count only show
// with more than one of each.
TEST(ValueDebug, NestedListsRowsAndFields) {
  const Rule bars{{}, std::nullopt, Bars{Color{1, 2, 3, 255}}};
  const std::string text_type = R"(Type { name: "text", fields: None, error_set: false })";
  // Separators belong between entries and not after the last one. The matrix with two rows needs
  // them both between and inside the rows, and the one without rows prints a bare []. In the
  // struct row the outer field list must go on with z after the struct and array nested in p are
  // closed.
  const struct {
    Value value;
    std::string text;
  } cases[] = {
      {Value::table(Table{{{"a", flat("int")}, {"b", flat("text")}}, {{I(1), I(2)}, {T("x"), T("y")}}, Rules{{bars, bars}}}),
       std::string("Table(Table { schema: [(\"a\", ") + kIntType + "), (\"b\", " + text_type +
           ")], columns: [[Number(Int(1)), Number(Int(2))], [Text(\"x\"), Text(\"y\")]], rules: Rules(2) })"},
      {Value::matrix(Matrix{flat("int"), {{I(1), I(2)}, {I(3), I(4)}}}),
       std::string("Matrix(Matrix { element_type: ") + kIntType +
           ", rows: [[Number(Int(1)), Number(Int(2))], [Number(Int(3)), Number(Int(4))]] })"},
      {Value::matrix(Matrix{flat("int"), {}}), std::string("Matrix(Matrix { element_type: ") + kIntType + ", rows: [] })"},
      {struct_value("Q", {{"p", struct_value("P", {{"x", I(1)}, {"y", array_of({I(2)}, flat("int"))}})}, {"z", T("w")}}),
       std::string("Struct(StructValue { type_name: \"Q\", fields: [(\"p\", Struct(StructValue { type_name: \"P\", "
                   "fields: [(\"x\", Number(Int(1))), (\"y\", Array(Array { values: [Number(Int(2))], element_type: ") +
           kIntType + " }))] })), (\"z\", Text(\"w\"))] })"},
      {Value::column(Column{"t", {Value::table(Table{}), Value::table(Table{})}, flat("table")}),
       R"(Column(Column { name: "t", values: [Table(Table { schema: [], columns: [], rules: Rules(0) }), Table(Table { schema: [], columns: [], rules: Rules(0) })], element_type: Type { name: "table", fields: None, error_set: false } }))"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.value.debug_text(), c.text);
}

TEST(ValueDebug, TextEscapes) {
  const struct {
    // A std::string, since one row holds a NUL byte: the length 3 given there keeps the b, where a
    // plain literal would end after the a.
    std::string text;
    const char* debug;
  } cases[] = {
      {"\t'\xCC\x81", R"(Text("\t'\u{301}"))"},               // tab, quote, combining acute accent
      {"\xC3\xA9", "Text(\"\xC3\xA9\")"},                      // é as one code point stays
      {"e\xCC\x81", R"(Text("e\u{301}"))"},                    // é decomposed: the mark is escaped
      {"a\\b", R"(Text("a\\b"))"},
      {"\r\n", R"(Text("\r\n"))"},
      {std::string("a\0b", 3), R"(Text("a\0b"))"},
      {"\x01\x1F\x7F", R"(Text("\u{1}\u{1f}\u{7f}"))"},        // other controls
      {"\xC2\x85", R"(Text("\u{85}"))"},                       // C1 control
      {"\xC2\xA0", R"(Text("\u{a0}"))"},                       // no-break space
      {"a b", R"(Text("a b"))"},                               // the space itself stays
      {"\xE2\x80\x8B", R"(Text("\u{200b}"))"},                 // zero-width space (format)
      {"\xE2\x80\xA8\xE2\x80\xA9", R"(Text("\u{2028}\u{2029}"))"},  // line and paragraph separators
      {"\xEE\x80\x80", R"(Text("\u{e000}"))"},                 // private use
      {"\xF4\x8F\xBF\xBF", R"(Text("\u{10ffff}"))"},           // unassigned
      {"\xEF\xBB\xBF", R"(Text("\u{feff}"))"},                 // byte-order mark (format)
      {"\xF0\x9F\x98\x80", "Text(\"\xF0\x9F\x98\x80\")"},      // emoji stays
      {"\xE4\xB8\xAD", "Text(\"\xE4\xB8\xAD\")"},              // CJK stays
      {"\xEF\xB8\x8F", R"(Text("\u{fe0f}"))"},                 // variation selector extends a grapheme
      {"", R"(Text(""))"},
      {"\xFF", R"(Text("\x{ff}"))"},                           // a stray byte keeps its own escape
      {"\xC3", R"(Text("\x{c3}"))"},                           // truncated sequence
      {"\xED\xA0\x80", R"(Text("\x{ed}\x{a0}\x{80}"))"},       // encoded surrogate is not UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(T(c.text).debug_text(), c.debug) << c.debug;
}

// Messages quote or show at most kQuotedTextBytes of a text, ending on a
// character boundary, then the cut mark; a value's own debug text stays
// whole.
TEST(ValueDebug, MessagesQuoteAtMostAFewHundredBytes) {
  const std::string at_limit(kQuotedTextBytes, 'a');
  EXPECT_EQ(debug_quoted(at_limit), "\"" + at_limit + "\"");
  EXPECT_EQ(message_text(at_limit), at_limit);
  // The cut mark comes on top of the limit: the b is dropped, all kQuotedTextBytes letters stay,
  // and the closing quote follows the mark.
  EXPECT_EQ(debug_quoted(at_limit + "b"), "\"" + at_limit + "\u2026\"");
  EXPECT_EQ(message_text(at_limit + "b"), at_limit + "\u2026");
  // A character that would straddle the limit goes whole to the cut.
  const std::string before(kQuotedTextBytes - 1, 'a');
  // The accented letter takes two bytes and only the first would fit, so the kept text ends one
  // byte short of the limit.
  EXPECT_EQ(message_text(before + "\xC3\xA9" + "tail"), before + "\u2026");
  // Escapes count after the cut: megabytes of NUL bytes show a few hundred.
  const std::string nuls(std::size_t{4} << 20, '\0');
  std::string shown_nuls;
  // The limit applies to source bytes, not to printed ones: each kept NUL prints as two
  // characters, so the shown text is twice the limit before the mark.
  for (size_t i = 0; i < kQuotedTextBytes; ++i) shown_nuls += "\\0";
  EXPECT_EQ(debug_quoted(nuls), "\"" + shown_nuls + "\u2026\"");
  EXPECT_EQ(message_text(nuls), shown_nuls + "\u2026");
  // Without quotes a quote and a backslash stay as they are; controls are
  // escaped either way.
  EXPECT_EQ(message_text("a\"b\\c\nd\x01"), "a\"b\\c\\nd\\u{1}");
  // The quoted form escapes the quote and the backslash as well, since otherwise a reader could
  // not tell where the text ends.
  EXPECT_EQ(debug_quoted("a\"b\\c\nd\x01"), R"("a\"b\\c\nd\u{1}")");
  // The value's own text is not cut, or two long texts that share their first kQuotedTextBytes
  // bytes would get the same key.
  EXPECT_EQ(T(at_limit + "b").debug_text(), "Text(\"" + at_limit + "b\")");
}

// Keys must tell apart what equality tells apart, and only a few equal
// values get different keys.
TEST(ValueDebug, KeysFollowEquality) {
  // Each pair would print alike if one detail were left out, such as the number's form, the
  // currency code, the error_set flag or the element type. The two texts with a quote differ only
  // in a backslash; between their quotes they print as a\"b and a\\\"b.
  const std::pair<Value, Value> distinct[] = {
      {I(1), D("1")},
      {T("1"), I(1)},
      {T("a\"b"), T("a\\\"b")},
      {money("5", "EUR"), money("5", "USD")},
      {quantity("5", Unit::Kind::Currency), money("5", "USD")},
      {Value::type(Type::error_set_named("E")), Value::type(flat("E"))},
      {array_of({I(1)}, flat("int")), array_of({I(1)}, Type::union_of({flat("int"), flat("blank")}))},
      {enum_value("E", "A", 0, false), enum_value("E", "A", 0, true)},
  };
  for (const auto& [a, b] : distinct) {
    EXPECT_FALSE(a.eq(b));
    EXPECT_NE(a.debug_text(), b.debug_text());
  }
  // Equality compares the amounts, while the text keeps the scale, so trimming trailing zeros in
  // the output would merge these two keys.
  EXPECT_TRUE(D("1.50").eq(D("1.5")));
  EXPECT_NE(D("1.50").debug_text(), D("1.5").debug_text());
  EXPECT_EQ(duration(0, 60, DurationUnit::Second).debug_text().find("Some(Second)") != std::string::npos, true);
  // Function values of one type with different specs share a key.
  auto f = [](FunctionSpecRef s) { return Value::function(FunctionValue{Type::function({}, flat("int")), s}); };
  // Both temporaries live until the end of the statement, so their heap ints have different
  // addresses and the two specs differ.
  EXPECT_FALSE(f(fake_spec()).eq(f(fake_spec())));
  // The text of a function value shows its type and nothing of the spec, so equal keys do not
  // prove equal functions.
  EXPECT_EQ(f(fake_spec()).debug_text(), f(fake_spec()).debug_text());
}

TEST(ValueDebug, KindNames) {
  // The position in this list is the numeric value of the Kind, so a kind added to or moved in the
  // enum needs its name at the same place here; the loop reads kKindCount entries.
  const char* const names[] = {"Number", "Bool",     "Text",    "Date",  "DateTime", "Time",   "Duration",
                               "Bitstring", "Fraction", "Blob", "Color", "Quantity", "Complex", "Blank",
                               "Char",   "Column",   "Table",   "Array", "Matrix",   "ContainerNumber", "Type",
                               "Struct", "Enum",     "Function", "Lazy"};
  for (size_t i = 0; i < kKindCount; ++i) EXPECT_EQ(kind_name(static_cast<Kind>(i)), names[i]);
}

}  // namespace
}  // namespace zelk::values
