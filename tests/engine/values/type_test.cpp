// Structural types: unions and their removals, assignability, display and
// debug texts, equality and order.
#include <gtest/gtest.h>

#include <thread>

#include "engine/values/limits.h"
#include "engine/values/text_sink.h"
#include "engine/values/type.h"
#include "engine/values/value.h"

namespace zelk::values {
namespace {

Type F(std::string_view name) { return Type::flat(name); }
Type U(std::initializer_list<Type> members) { return Type::union_of(members); }
Type opt(const Type& t) { return U({t, F("blank")}); }
Type err_set(std::string name) { return Type::error_set_named(std::move(name)); }
Type array_of(Type t) { return Type::array_of(std::move(t)); }
Type table(std::vector<TypeParam> columns) { return Type::make("table", std::move(columns)); }
TypeParam col(std::string name, Type t) { return TypeParam(std::move(name), std::move(t)); }
TypeParam open() { return TypeParam(std::string(".."), F("blank")); }

std::string show(const std::optional<Type>& t) { return t ? "[" + t->to_string() + "]" : "none"; }

// What a text cut afterwards keeps: whole within the room, else its start
// within room - mark and the mark.
std::string cut_to(std::string_view whole, size_t room) {
  if (whole.size() <= room) return std::string(whole);
  return std::string(text_start(whole, room > kCutMark.size() ? room - kCutMark.size() : 0)) + std::string(kCutMark);
}

// The type's display text written into a room of `room` bytes.
std::string displayed(const Type& t, size_t room) {
  std::string out;
  TextSink sink(out, room);
  t.write_display(sink);
  return out;
}

// A type's text written into every room up to its whole length is what the
// whole text cut there keeps, and its length is known without making it.
void expect_cut_alike(const Type& t, const std::string& whole, bool shown) {
  EXPECT_EQ(shown ? t.shown_length() : t.display_length(), whole.size()) << whole;
  for (size_t room = 0; room <= whole.size() + 1; ++room)
    EXPECT_EQ(shown ? t.shown(room) : displayed(t, room), cut_to(whole, room)) << whole << " in " << room;
}

TEST(Type, DisplayTexts) {
  const Type typevar = Type::make("typevar", std::vector<TypeParam>{F("T")});
  const struct {
    Type type;
    const char* text;
  } cases[] = {
      {F("int"), "int"},
      {array_of(F("int")), "array{int}"},
      {table({col("name", F("text")), col("qty", F("int"))}), "table{name: text, qty: int}"},
      {table({col("id", F("int")), open()}), "table{id: int, ..}"},
      {Type::column_of("price", F("decimal")), "column{price: decimal}"},
      {opt(F("int")), "int?"},
      {U({F("text"), F("int"), F("blank")}), "text | int | blank"},
      {U({F("int"), F("blank"), err_set("NotFound")}), "int? | NotFound"},
      {U({F("blank"), F("error")}), "blank | error"},
      {array_of(U({F("int"), F("text")})), "array{int | text}"},
      {Type::function({F("int"), F("text")}, F("boolean")), "(int, text) -> boolean"},
      {Type::function({}, F("int")), "() -> int"},
      {Type::function_ref("greet"), "function greet"},
      {typevar, "T"},
      {Type::make("typevar", std::vector<TypeParam>{}), "typevar{}"},
      {table({}), "table{}"},
      {F("table"), "table"},
      {F("function"), "function"},
      {Type::make("function", std::vector<TypeParam>{}), "function{}"},
      {U({}), ""},
      {U({F("int"), F("error"), err_set("E1"), F("blank"), err_set("E2")}), "int? | error | E1 | E2"},
      {err_set("NotFound"), "NotFound"},
      {opt(array_of(opt(F("int")))), "array{int?}?"},
      {Type::function({opt(F("int"))}, U({F("int"), F("error")})), "(int?) -> int | error"},
      {Type::make("point", std::vector<TypeParam>{col("x", F("int")), F("text")}), "point{x: int, text}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.type.to_string(), c.text);
    expect_cut_alike(c.type, c.text, false);
  }
}

// What an answer shows of a type: every name longer than kQuotedTextBytes
// cut as messages cut a name, wherever it stands; the display text itself
// keeps them whole.
TEST(Type, ShownTextsCutLongNames) {
  const std::string at_limit(kQuotedTextBytes, 'a');
  const std::string over(kQuotedTextBytes + 1, 'o');
  const std::string cut = std::string(kQuotedTextBytes, 'o') + "…";
  const Type wide = table({col(over, F("int")), col(at_limit, opt(F("text")))});
  const struct {
    Type type;
    std::string text;
  } cases[] = {
      {F("int"), "int"},
      {wide, "table{" + cut + ": int, " + at_limit + ": text?}"},
      {array_of(opt(wide)), "array{table{" + cut + ": int, " + at_limit + ": text?}?}"},
      {Type::function({wide}, U({F("int"), err_set(over)})), "(table{" + cut + ": int, " + at_limit + ": text?}) -> int | " + cut},
      {Type::column_of(over, F("decimal")), "column{" + cut + ": decimal}"},
      {F(over), cut},
      {Type::function_ref(over), "function " + cut},
  };
  for (const auto& c : cases) {
    expect_cut_alike(c.type, c.text, true);
    EXPECT_EQ(c.type.to_string().find("…"), std::string::npos);
  }
}

// F0 = (int, int) -> int and Fk = (Fk-1, Fk-1) -> Fk-1, each declared as an
// alias: k + 1 nodes whose text is about 3^k times F0's.
Type chained_aliases(int k) {
  Type t = Type::function({F("int"), F("int")}, F("int")).aliased("F0");
  for (int i = 1; i <= k; ++i) t = Type::function({t, t}, t).aliased("F" + std::to_string(i));
  return t;
}

TEST(Type, AnAliasWhoseTextHasNoRoomIsShownByItsName) {
  // The lengths are known without making the texts: Fk's is 3 Fk-1's and 8.
  size_t length = 17;
  for (int i = 1; i <= 30; ++i) length = 3 * length + 8;
  const Type f30 = chained_aliases(30);
  EXPECT_EQ(f30.display_length(), length);
  EXPECT_EQ(f30.shown_length(), length);

  const Type g = Type::function({f30}, F("int"));
  std::string out;
  TextSink sink(out, 64 * 1024);
  g.write_display(sink);
  EXPECT_EQ(out, "(F30) -> int");
  EXPECT_LE(sink.written(), out.size());
  EXPECT_EQ(g.shown(64 * 1024), "(F30) -> int");

  // A type is never shown as its own alias; a part that fits is shown whole.
  const Type f3 = chained_aliases(3);
  const std::string f2 = chained_aliases(2).to_string();
  ASSERT_EQ(f2.size(), 185u);
  const struct {
    size_t room;
    std::string text;
  } cases[] = {
      {100, "(F2, F2) -> F2"},
      {200, "(" + f2 + ", F2) -> F2"},
      {2 * 185 + 20, "(" + f2 + ", " + f2 + ") -> F2"},
      {563, f3.to_string()},
      {5, "(F" + std::string(kCutMark)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(displayed(f3, c.room), c.text) << c.room;
    EXPECT_EQ(f3.shown(c.room), c.text) << c.room;
  }
}

TEST(Type, TheDisplayTextIsCutAtItsRoomAndNamesNoAlias) {
  // The key of the operator and cast tables: equal types give equal texts,
  // declared as aliases or not.
  // (Ten levels: comparing two types made apart walks every path.)
  const Type aliased = chained_aliases(10);
  Type plain = Type::function({F("int"), F("int")}, F("int"));
  for (int i = 1; i <= 10; ++i) plain = Type::function({plain, plain}, plain);
  EXPECT_EQ(aliased, plain);
  EXPECT_EQ(aliased <=> plain, std::strong_ordering::equal);
  EXPECT_EQ(aliased.alias(), "F10");
  EXPECT_EQ(plain.alias(), "");
  EXPECT_EQ(aliased.to_string(), plain.to_string());
  // The text lives as long as a handle to its type.
  const Type deep = chained_aliases(30);
  const std::string& text = deep.to_string();
  EXPECT_EQ(text.size(), kTypeTextBytes);
  EXPECT_TRUE(text.starts_with(std::string(30, '(') + "(int, int) -> int, (int, int) -> int) -> "));
  EXPECT_TRUE(text.ends_with(kCutMark));
  EXPECT_EQ(text.find('F'), std::string::npos);
  // A flat type is its name already: declared as an alias it stays shared.
  EXPECT_TRUE(F("int").aliased("Count").same_node(F("int")));
  EXPECT_EQ(chained_aliases(1).debug_text(), Type::function({chained_aliases(0), chained_aliases(0)}, chained_aliases(0)).debug_text());
}

TEST(Type, Unions) {
  const struct {
    std::vector<Type> inputs;
    const char* text;
    bool is_union;
  } cases[] = {
      {{F("int")}, "int", false},
      {{F("int"), F("int")}, "int", false},
      {{opt(F("int")), F("text")}, "int | text | blank", true},
      {{err_set("NotFound"), F("int")}, "int | NotFound", true},
      {{F("blank"), F("int")}, "int?", true},
      {{F("error"), F("blank"), F("text")}, "text? | error", true},
      // A union contributes its members one level deep only.
      {{U({F("int"), F("text")}), U({F("text"), F("date")})}, "int | text | date", true},
  };
  for (const auto& c : cases) {
    Type u = Type::union_of(c.inputs);
    EXPECT_EQ(u.to_string(), c.text);
    EXPECT_EQ(u.name() == "union", c.is_union) << c.text;
  }
  // Member order: ordinary members first as they came, then blank, error,
  // then error sets in order of appearance.
  Type u = U({err_set("B"), F("error"), F("blank"), F("text"), err_set("A"), F("int")});
  std::vector<Type> want{F("text"), F("int"), F("blank"), F("error"), err_set("B"), err_set("A")};
  EXPECT_EQ(u.members(), want);
  EXPECT_EQ(U({F("int"), F("text")}) == U({F("text"), F("int")}), false) << "member order matters for equality";
  Type empty = U({});
  EXPECT_TRUE(empty.is_union());
  EXPECT_TRUE(empty.fields()->empty());
  EXPECT_TRUE(empty.accepts(U({})));
  EXPECT_FALSE(empty.accepts(F("int")));
  // "union" without parameters is an ordinary name.
  EXPECT_EQ(F("union").members(), std::vector<Type>{F("union")});
}

TEST(Type, SupportedUnionsAndJoin) {
  EXPECT_TRUE(F("int").union_is_supported());
  EXPECT_TRUE(U({F("int"), F("blank"), F("error"), err_set("E")}).union_is_supported());
  EXPECT_FALSE(U({F("int"), F("text")}).union_is_supported());
  const struct {
    Type a, b;
    const char* joined;
  } cases[] = {
      {F("int"), F("int"), "[int]"},
      {F("int"), F("blank"), "[int?]"},
      {opt(F("int")), F("int"), "[int?]"},
      {F("int"), F("decimal"), "none"},
      {opt(F("int")), F("text"), "none"},
      {F("int"), F("error"), "[int | error]"},
      {F("blank"), F("blank"), "[blank]"},
      // Tables join by the name rule a declared table type takes a table
      // by: columns named in other letter cases or order are one type, the
      // first branch's; other columns, other types or an open schema against
      // a closed one are two.
      {table({col("Qty", F("int"))}), table({col("qty", F("int"))}), "[table{Qty: int}]"},
      {table({col("a", F("int")), col("b", F("text"))}), table({col("B", F("text")), col("a", F("int"))}),
       "[table{a: int, b: text}]"},
      {opt(table({col("Qty", F("int"))})), table({col("qty", F("int"))}), "[table{Qty: int}?]"},
      {table({col("Qty", F("int")), open()}), table({col("qty", F("int")), open()}), "[table{Qty: int, ..}]"},
      {table({col("Qty", F("int"))}), table({col("qty", F("decimal"))}), "none"},
      {table({col("a", F("int"))}), table({col("a", F("int")), col("b", F("int"))}), "none"},
      {table({col("a", F("int")), open()}), table({col("a", F("int"))}), "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(Type::join(c.a, c.b)), c.joined) << c.a.to_string() << " / " << c.b.to_string();
}

TEST(Type, Removals) {
  Type with_errors = U({F("int"), err_set("NotFound")});
  EXPECT_EQ(show(opt(F("int")).without(F("blank"))), "[int]");
  EXPECT_EQ(opt(F("int")).without(F("blank"))->name(), "int") << "a single survivor comes back bare";
  EXPECT_EQ(show(F("int").without(F("int"))), "none");
  EXPECT_EQ(show(U({F("int"), F("text"), F("blank")}).without(U({F("blank"), F("int")}))), "[text]");
  EXPECT_EQ(show(with_errors.without_errors()), "[int]");
  EXPECT_EQ(show(with_errors.errors()), "[NotFound]");
  EXPECT_EQ(show(F("int").errors()), "none");
  EXPECT_EQ(show(F("error").without_errors()), "none");
  EXPECT_EQ(show(U({F("error"), err_set("A"), F("int")}).errors()), "[error | A]");
}

TEST(Type, Accepts) {
  Type int_t = F("int");
  const struct {
    Type expected, actual;
    bool accepted;
  } cases[] = {
      {opt(int_t), int_t, true},
      {opt(int_t), F("blank"), true},
      {opt(int_t), opt(int_t), true},
      {int_t, opt(int_t), false},
      {F("decimal"), int_t, false},
      {opt(F("decimal")), int_t, false},
      {U({int_t, F("text")}), U({F("text"), int_t}), true},
      {U({int_t, F("text")}), U({F("text"), F("date")}), false},
      {table({col("a", int_t), open()}), table({col("A", int_t), col("b", F("text"))}), true},
      {table({col("a", int_t)}), table({col("a", int_t), col("b", F("text"))}), false},
      {table({col("a", int_t), col("b", F("text"))}), table({col("b", F("text")), col("a", int_t)}), true},
      {table({col("a", F("decimal"))}), table({col("a", int_t)}), false},
      {F("table"), table({col("a", int_t)}), false},
      {F("table"), F("table"), true},
      {table({}), table({}), true},
      {table({open()}), table({col("x", int_t)}), true},
      {table({col("a", opt(int_t))}), table({col("a", int_t)}), true},
      {table({col("a", table({col("x", int_t), open()}))}), table({col("a", table({col("X", int_t), col("y", int_t)}))}),
       true},
      // Full Unicode lower-casing of column names.
      {table({col("größe", int_t)}), table({col("GRÖSSE", int_t)}), false},
      {table({col("ÄRGER", int_t)}), table({col("ärger", int_t)}), true},
      // Counting entries, not distinct matches: both required columns find
      // the one actual column.
      {table({col("a", int_t), col("A", int_t)}), table({col("a", int_t), col("z", int_t)}), true},
      {table({col("a", int_t), col("A", int_t)}), table({col("a", int_t)}), false},
      // Inside unions members must be equal, not merely assignable.
      {U({table({col("a", int_t)}), F("blank")}), table({col("a", int_t), col("b", F("text"))}), false},
      // A table type is the set of its named columns at every depth: in an
      // array, a function's parameter or result, a union.
      {array_of(table({col("a", int_t), col("b", F("text"))})), array_of(table({col("b", F("text")), col("A", int_t)})),
       true},
      {array_of(table({col("a", int_t), col("b", F("text"))})), array_of(table({col("a", F("text")), col("b", int_t)})),
       false},
      {array_of(table({col("a", int_t), open()})), array_of(table({col("a", int_t), col("b", int_t)})), false},
      {Type::function({table({col("a", int_t), col("b", F("text"))})}, table({col("a", int_t), col("b", F("text"))})),
       Type::function({table({col("b", F("text")), col("a", int_t)})}, table({col("b", F("text")), col("a", int_t)})),
       true},
      {Type::function({table({col("a", opt(int_t))})}, int_t), Type::function({table({col("a", int_t)})}, int_t), false},
      {opt(table({col("a", int_t), col("b", F("text"))})), table({col("b", F("text")), col("a", int_t)}), true},
      // A column type written without a name (as a script writes one) takes
      // a column of any name by its element type; a named one compares the
      // name too.
      {Type::make("column", std::vector<TypeParam>{int_t}), Type::column_of("a", int_t), true},
      {Type::make("column", std::vector<TypeParam>{int_t}), Type::column_of("a", F("text")), false},
      {Type::make("column", std::vector<TypeParam>{opt(int_t)}), Type::column_of("a", int_t), false},
      {Type::column_of("a", int_t), Type::column_of("b", int_t), false},
      {Type::column_of("a", int_t), Type::make("column", std::vector<TypeParam>{int_t}), false},
      {array_of(Type::make("column", std::vector<TypeParam>{int_t})), array_of(Type::column_of("a", int_t)), true},
      {Type::make("typevar", std::vector<TypeParam>{F("T")}), int_t, false},
      {err_set("E"), F("E"), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected.accepts(c.actual), c.accepted) << c.expected.to_string() << " <- " << c.actual.to_string();
}

TEST(Type, ShapesAndFunctions) {
  EXPECT_TRUE(table({}).is_table());
  EXPECT_FALSE(F("table").is_table());
  EXPECT_TRUE(F("error").is_error());
  EXPECT_TRUE(err_set("NotFound").is_error());
  EXPECT_FALSE(Type::make("error", std::vector<TypeParam>{}).is_error());

  auto sig = Type::function({F("int"), F("text")}, F("boolean")).function_signature();
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->first, (std::vector<Type>{F("int"), F("text")}));
  EXPECT_EQ(sig->second, F("boolean"));
  auto no_args = Type::function({}, F("int")).function_signature();
  ASSERT_TRUE(no_args);
  EXPECT_TRUE(no_args->first.empty());
  EXPECT_FALSE(F("function").function_signature());
  EXPECT_FALSE(Type::make("function", std::vector<TypeParam>{}).function_signature());

  EXPECT_EQ(Type::function_ref("greet").function_ref_name(), "greet");
  EXPECT_FALSE(F("fnref").function_ref_name());
  EXPECT_FALSE(F("greet").function_ref_name());
}

TEST(Type, EqualityAndOrder) {
  // Differing only in the error flag: shown alike, not equal.
  EXPECT_EQ(err_set("E").to_string(), F("E").to_string());
  EXPECT_NE(err_set("E"), F("E"));
  EXPECT_EQ(Type::make("int"), F("int"));
  EXPECT_EQ(array_of(F("int")), Type::make("array", std::vector<TypeParam>{F("int")}));
  EXPECT_NE(Type::column_of("a", F("int")), Type::make("column", std::vector<TypeParam>{F("int")}));

  // Each pair is in strictly increasing order.
  const std::pair<Type, Type> ascending[] = {
      {F("date"), F("int")},
      {F("int"), F("integer")},                                 // shorter prefix first
      {F("Int"), F("int")},                                     // bytewise
      {F("array"), array_of(F("int"))},                         // absent parameters first
      {array_of(F("int")), Type::make("array", std::vector<TypeParam>{F("int"), F("int")})},
      {array_of(F("int")), Type::make("array", std::vector<TypeParam>{col("a", F("int"))})},  // label absent first
      {Type::column_of("a", F("text")), Type::column_of("b", F("int"))},
      {array_of(F("date")), array_of(F("int"))},
      {Type::make("array", std::vector<TypeParam>{}), array_of(F("blank"))},
      {F("E"), err_set("E")},                                   // error flag last
  };
  for (const auto& [lo, hi] : ascending) {
    EXPECT_EQ(lo <=> hi, std::strong_ordering::less) << lo.debug_text() << " < " << hi.debug_text();
    EXPECT_EQ(hi <=> lo, std::strong_ordering::greater);
  }
  EXPECT_EQ(array_of(F("int")) <=> array_of(F("int")), std::strong_ordering::equal);
  EXPECT_TRUE(contains_type(std::vector<Type>{F("int"), F("text")}, F("text")));
  EXPECT_FALSE(contains_type(std::vector<Type>{F("int")}, err_set("int")));
}

TEST(Type, DebugTexts) {
  const struct {
    Type type;
    const char* text;
  } cases[] = {
      {F("int"), R"(Type { name: "int", fields: None, error_set: false })"},
      {array_of(F("int")),
       R"(Type { name: "array", fields: Some([(None, Type { name: "int", fields: None, error_set: false })]), error_set: false })"},
      {Type::column_of("qty", F("int")),
       R"(Type { name: "column", fields: Some([(Some("qty"), Type { name: "int", fields: None, error_set: false })]), error_set: false })"},
      {table({}), R"(Type { name: "table", fields: Some([]), error_set: false })"},
      {err_set("NotFound"), R"(Type { name: "NotFound", fields: None, error_set: true })"},
      {Type::column_of("say \"hi\"", F("int")),
       R"(Type { name: "column", fields: Some([(Some("say \"hi\""), Type { name: "int", fields: None, error_set: false })]), error_set: false })"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.type.debug_text(), c.text);
}

TEST(Type, FlatTypesAreShared) {
  EXPECT_TRUE(F("int").same_node(F("int")));
  EXPECT_TRUE(Type().same_node(F("blank")));
  EXPECT_TRUE(type_of(Value::integer(1)).same_node(F("int")));
  EXPECT_TRUE(Type::make("text").same_node(F("text")));
}

TEST(Type, DisplayTextIsSafeAcrossThreads) {
  Type t = Type::function({array_of(opt(F("int"))), F("text")}, U({F("int"), F("error")}));
  std::vector<std::thread> threads;
  std::vector<const std::string*> seen(8);
  for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&, i] { seen[i] = &t.to_string(); });
  for (auto& th : threads) th.join();
  for (const std::string* s : seen) {
    EXPECT_EQ(s, seen[0]) << "the text is computed once and shared";
    EXPECT_EQ(*s, "(array{int?}, text) -> int | error");
  }
}

}  // namespace
}  // namespace zelk::values
