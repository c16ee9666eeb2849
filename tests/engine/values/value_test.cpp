// Values: construction and access, sharing with copy on write, accessor
// misuse, type_of, labels, error values, n copies and deep nesting.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/values/value.h"
#include "engine/values/value_fixtures.h"

namespace zelk::values {
namespace {

using namespace testing;

// Puts values in through the factories and fixtures and reads them back through the accessors,
// which must return what was stored or throw when the kind is wrong. Copies share one payload
// until a mutable accessor is called on a shared one, which gives the caller its own. The later
// tests cover the free functions that work on finished values, such as type_of(), label() and
// error_text(), and end with nesting deep enough to exhaust a recursive walk. Each test builds its
// own values and depends on no other.
TEST(Value, ScalarsRoundTrip) {
  EXPECT_EQ(I(-7).as_int(), -7);
  EXPECT_TRUE(I(0).is_int());
  EXPECT_EQ(I(0).kind(), Kind::Number);
  EXPECT_TRUE(D("2.50").is_decimal());
  EXPECT_EQ(D("2.50").kind(), Kind::Number);
  EXPECT_TRUE(D("2.50").as_decimal().identical(dec("2.50")));
  EXPECT_TRUE(B(true).as_bool());
  EXPECT_TRUE(Value().is_blank());
  EXPECT_EQ(Value::character({0x1F600}).as_char().codepoint, 0x1F600u);
  // The extra parentheses are needed because the preprocessor would take the comma inside the
  // braces as a separator between macro arguments.
  EXPECT_EQ(Value::fraction({-1, 3}).as_fraction(), (Fraction{-1, 3}));
  EXPECT_EQ(Value::color({1, 2, 3, 4}).as_color(), (Color{1, 2, 3, 4}));

  // The magnitude needs more than 64 bits, and 12345 makes the low 64 bits non-zero too, so losing
  // either half or the sign changes the result.
  const i128 big = -((i128(1) << 100) + 12345);
  for (auto unit : {std::optional<DurationUnit>{}, std::optional{DurationUnit::Nanosecond}, std::optional{DurationUnit::Year}}) {
    Duration d = duration(-3, big, unit).as_duration();
    EXPECT_EQ(d.months, -3);
    EXPECT_TRUE(d.nanos == big);
    EXPECT_EQ(d.unit, unit);
  }
  Quantity q = money("12.50", "EUR").as_quantity();
  EXPECT_TRUE(q.value.identical(dec("12.50")));
  EXPECT_EQ(q.unit.kind, Unit::Kind::Money);
  EXPECT_EQ(q.unit.code.bytes[0], 'E');
}

TEST(Value, TextsInlineAndBoxed) {
  // The lengths lie on both sides of kInlineTextBytes, where storage changes from inline to boxed.
  // The differing last byte set below shows up an off-by-one there, and the empty text has no last
  // byte to set.
  for (size_t n : {size_t(0), size_t(1), Value::kInlineTextBytes - 1, Value::kInlineTextBytes,
                   Value::kInlineTextBytes + 1, size_t(1000)}) {
    std::string s(n, 'q');
    if (n) s[n - 1] = 'z';
    Value a = Value::text(s);
    // The temporary string is gone after this line, so b must hold bytes of its own for the reads
    // below.
    Value b = Value::text(std::string(s));
    EXPECT_EQ(a.as_text(), s);
    EXPECT_EQ(b.as_text(), s);
    EXPECT_EQ(a.kind(), Kind::Text);
    Value copy = a;
    EXPECT_EQ(copy.as_text(), s);
    Value moved = std::move(copy);
    EXPECT_EQ(moved.as_text(), s);
    EXPECT_TRUE(copy.is_blank()) << "a moved-from value is blank";
  }
  EXPECT_EQ(Value::text(std::string_view("a\0b", 3)).as_text().size(), 3u);
}

TEST(Value, AccessorMisuseThrowsLogicError) {
  const Value text = T("x");
  const Value number = I(1);
  EXPECT_THROW(text.as_int(), std::logic_error);
  EXPECT_THROW(number.as_text(), std::logic_error);
  EXPECT_THROW(number.as_decimal(), std::logic_error);
  // Integers and decimals share Kind::Number, yet neither accessor converts: even a decimal equal
  // to 1 is refused.
  EXPECT_THROW(D("1").as_int(), std::logic_error);
  EXPECT_THROW(number.as_array(), std::logic_error);
  EXPECT_THROW(text.as_table(), std::logic_error);
  EXPECT_THROW(Value().as_duration(), std::logic_error);
  Value v = I(3);
  EXPECT_THROW(v.mutable_array(), std::logic_error);
  // The same call is already known to throw from the check above, so the catch block is reached
  // and the message really gets compared.
  try {
    text.as_int();
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Value::as_int() called on a Text value");
  }
}

TEST(Value, CopyOnWrite) {
  Value a = array_of({I(1), I(2)}, flat("int"));
  Value b = a;
  EXPECT_EQ(&a.as_array(), &b.as_array()) << "a copy shares the payload";
  b.mutable_array().values.push_back(I(3));
  EXPECT_EQ(a.as_array().values.size(), 2u) << "changing the copy leaves the original";
  EXPECT_EQ(b.as_array().values.size(), 3u);
  const Array* before = &b.as_array();
  // The first push gave b a payload of its own, so this one has no other owner to protect and must
  // not clone. The address compared is that of the Array, which stays the same even if its vector
  // reallocates.
  b.mutable_array().values.push_back(I(4));
  EXPECT_EQ(&b.as_array(), before) << "an unshared payload is changed in place";

  Value t = Value::table(Table{{{"a", flat("int")}}, {{I(1)}}, {}});
  Value u = t;
  // The write passes through two layers, the table and then the cells of its column, and neither
  // may reach t.
  u.mutable_table().columns[0].mutable_cells()[0] = I(9);
  EXPECT_EQ(t.as_table().columns[0][0].as_int(), 1);
  Value s = struct_value("P", {{"x", I(1)}});
  Value s2 = s;
  s2.mutable_struct().fields[0].second = T("changed");
  EXPECT_EQ(s.as_struct().fields[0].second.as_int(), 1);
  Value blob = Value::blob(Blob{{1}});
  Value blob2 = blob;
  blob2.mutable_blob().bytes.push_back(2);
  EXPECT_EQ(blob.as_blob().bytes.size(), 1u);

  // Self-assignment keeps the value.
  Value& alias = a;
  a = alias;
  EXPECT_EQ(a.as_array().values.size(), 2u);
  // Moving into another value leaves the source blank, so a move onto itself has to be handled
  // apart or the array would be lost.
  a = std::move(alias);
  EXPECT_EQ(a.as_array().values.size(), 2u);
}

TEST(Value, TypeOf) {
  // Left empty on purpose of the row below: the type of a function value comes from fn, with no
  // spec needed.
  FunctionSpecRef spec;
  Type fn = Type::function({flat("int")}, flat("text"));
  // A struct lists its fields in its type unless it is named error, which prints as the bare name
  // whatever it holds. Money in a given currency and the plain Currency unit both give currency,
  // and a union of int and blank prints as int?.
  const struct {
    Value value;
    const char* type;
  } cases[] = {
      {I(1), "int"},
      {D("1"), "decimal"},
      {B(false), "boolean"},
      {T("x"), "text"},
      {duration(1, 0), "duration"},
      {Value::fraction({1, 2}), "fraction"},
      {money("1", "EUR"), "currency"},
      {quantity("1", Unit::Kind::Currency), "currency"},
      {quantity("1", Unit::Kind::Tonnage), "tonnage"},
      {quantity("1", Unit::Kind::Percent), "percent"},
      {Value::complex({}), "complex"},
      {Value::blank(), "blank"},
      {Value::character({65}), "char"},
      {Value::bitstring({}), "bitstring"},
      {Value::blob({}), "blob"},
      {Value::color({}), "color"},
      {Value::container({}), "container"},
      {Value::type(flat("int")), "type"},
      {Value::column(Column{"Price", {}, flat("decimal")}), "column{Price: decimal}"},
      {Value::table(Table{}), "table{}"},
      {Value::table(Table{{{"a", flat("int")}, {"B", flat("text")}}, {{}, {}}, {}}), "table{a: int, B: text}"},
      {array_of({}, Type::union_of({flat("int"), flat("blank")})), "array{int?}"},
      {Value::matrix(Matrix{flat("int"), {}}), "matrix{int}"},
      {struct_value("Point", {{"x", I(1)}, {"y", D("2.5")}}), "Point{x: int, y: decimal}"},
      {struct_value("Empty", {}), "Empty{}"},
      {error_value("boom"), "error"},
      {struct_value("error", {}), "error"},
      {enum_value("Shade", "Dark", 1, false), "Shade"},
      {Value::function(FunctionValue{fn, spec}), "(int) -> text"},
      {Value::lazy(LazySequence{0, 1, std::nullopt, flat("text"), {}}), "lazy{text}"},
  };
  for (const auto& c : cases) EXPECT_EQ(type_of(c.value).to_string(), c.type) << c.value.debug_text();

  // The parts the display text does not show.
  EXPECT_TRUE(type_of(Value::table(Table{})).fields().has_value());
  // An empty struct still has a field list, only one with no entries; that differs from a type
  // without any list, as the enum below shows.
  EXPECT_TRUE(type_of(struct_value("Empty", {})).fields().has_value());
  EXPECT_FALSE(type_of(error_value("x")).error_set());
  EXPECT_TRUE(type_of(enum_value("NotFound", "Missing", 0, true)).error_set());
  EXPECT_FALSE(type_of(enum_value("Shade", "Dark", 0, false)).error_set());
  EXPECT_FALSE(type_of(enum_value("Shade", "Dark", 0, false)).fields().has_value());
  EXPECT_EQ(type_of(Value::date(Date())), flat("date"));
  EXPECT_EQ(type_of(Value::time(Time())), flat("time"));
  EXPECT_EQ(type_of(Value::datetime(DateTime())), flat("datetime"));

  std::vector<Value> list{I(1), T("a"), Value::blank()};
  EXPECT_EQ(types_of(list), (std::vector<Type>{flat("int"), flat("text"), flat("blank")}));
}

TEST(Value, Labels) {
  // Names without a phrase of their own come back unchanged, such as Point and union. Matching is
  // case-sensitive, so Int is not taken for int.
  const std::pair<const char*, const char*> cases[] = {
      {"int", "a whole number"},    {"decimal", "a decimal number"}, {"boolean", "a boolean"},
      {"date", "a date"},           {"datetime", "a datetime"},      {"time", "a time"},
      {"duration", "a duration"},   {"currency", "a currency amount"}, {"tonnage", "a tonnage"},
      {"percent", "a percentage"},  {"complex", "a complex number"}, {"blank", "a blank value"},
      {"text", "a text value"},     {"char", "a character"},         {"container", "a container number"},
      {"type", "a type"},           {"bitstring", "a bitstring"},    {"fraction", "a fraction"},
      {"blob", "a blob"},           {"color", "a color"},            {"array", "array"},
      {"table", "table"},           {"Point", "Point"},              {"union", "union"},
      {"Int", "Int"},
  };
  for (const auto& [name, phrase] : cases) EXPECT_EQ(label(name), phrase);
}

TEST(Value, ErrorValues) {
  // Two shapes count as errors: a struct named exactly error and an enum with error_set. For the
  // struct the first field gives the text, whatever its name, and a missing or non-text one gives
  // an empty string. The enum joins its names, as in NotFound::Missing. No text at all, nullopt,
  // means the value is not an error.
  const struct {
    Value value;
    bool is_error;
    std::optional<std::string> text;
  } cases[] = {
      {error_value("boom"), true, "boom"},
      {error_value(""), true, ""},
      {struct_value("error", {{"code", I(4)}}), true, ""},
      {struct_value("error", {}), true, ""},
      {struct_value("error", {{"reason", T("first field counts")}, {"message", T("not this")}}), true,
       "first field counts"},
      {struct_value("Error", {{"message", T("x")}}), false, std::nullopt},
      {enum_value("NotFound", "Missing", 0, true), true, "NotFound::Missing"},
      {enum_value("Shade", "Dark", 0, false), false, std::nullopt},
      {T("error"), false, std::nullopt},
      {Value::blank(), false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_error_value(c.value), c.is_error) << c.value.debug_text();
    EXPECT_EQ(error_text(c.value), c.text) << c.value.debug_text();
  }
  // Kept in a named value because s refers into its payload and would dangle after a temporary.
  const Value boom = error_value("boom");
  const StructValue& s = boom.as_struct();
  ASSERT_EQ(s.fields.size(), 1u);
  EXPECT_EQ(s.fields[0].first, "message");
}

TEST(Value, NCopies) {
  EXPECT_TRUE(n_copies(I(1), 0).empty());
  Value a = array_of({I(1)}, flat("int"));
  const Array* payload = &a.as_array();
  // A single copy still refers to the original payload rather than a clone of it.
  auto one = n_copies(a, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(&one[0].as_array(), payload);
  auto three = n_copies(T("x"), 3);
  ASSERT_EQ(three.size(), 3u);
  for (const Value& v : three) EXPECT_EQ(v.as_text(), "x");
}

// Values nested far deeper than any script writes them are still dropped,
// compared and printed without running out of stack.
TEST(Value, DeepNesting) {
  constexpr int kDepth = 20000;
  auto build = [] {
    Value v = I(0);
    // Copying the inner value into the new list shares its payload, so adding a level costs the
    // same at any depth.
    for (int i = 0; i < kDepth; ++i) v = array_of({std::move(v)}, flat("int"));
    return v;
  };
  // Built separately, so the two chains share no payload and eq() cannot settle the answer by
  // finding the same address.
  Value a = build();
  Value b = build();
  EXPECT_TRUE(a.eq(b));
  EXPECT_EQ(a.partial_cmp(b), std::partial_ordering::equivalent);
  EXPECT_EQ(a.debug_text().size(), b.debug_text().size());
  // Dropping the outermost array releases all 20000 levels, which would take nested destructor
  // calls for each level if done by plain recursion.
  a = Value();
  b = Value();
  // A long list of shared texts is released entry by entry.
  std::vector<Value> many(100000, T(std::string(100, 'x')));
  Value big = array_of(std::move(many), flat("text"));
  EXPECT_EQ(big.as_array().values.size(), 100000u);
}

}  // namespace
}  // namespace zelk::values
