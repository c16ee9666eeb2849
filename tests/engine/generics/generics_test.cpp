// Type variables, unification, capabilities, operators on type variables and
// the resolution of written annotations.
#include "engine/generics/generics.h"

#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/runtime/function_spec.h"
#include "engine/functions/registry/registry.h"
#include "engine/generics/annotations.h"

namespace zelk::eval {
namespace {

using values::TypeParam;

Type flat(std::string_view name) { return Type::flat(name); }
// The two lists state what a variable demands of the type bound to it: operator words it must
// support, and source types it must accept. Both default to empty, which demands nothing.
Type var(std::string_view name, std::vector<std::string> supports = {}, std::vector<Type> accepts = {}) {
  return type_var(name, std::move(supports), std::move(accepts));
}

TEST(TypeVar, SupportsAreSortedDeduplicatedAndOrderedBringsEqual) {
  EXPECT_EQ(as_type_var(var("T", {"ordered"}))->supports, (std::vector<std::string>{"equal", "ordered"}));
  // Given out of order and with "add" twice, the words come back sorted and single, so the order
  // of writing them makes no difference to the stored list.
  EXPECT_EQ(as_type_var(var("T", {"multiply", "add", "add"}))->supports,
            (std::vector<std::string>{"add", "multiply"}));
  auto reading = as_type_var(var("T", {}, {flat("int"), flat("int")}));
  ASSERT_TRUE(reading);
  EXPECT_EQ(reading->name, "T");
  EXPECT_EQ(reading->accepts.size(), 2u);  // duplicates kept
  EXPECT_EQ(var("T").to_string(), "T");
  // An ordinary type gives an empty result, so the same call serves as the test for being a type
  // variable.
  EXPECT_FALSE(as_type_var(flat("int")));
}

TEST(TypeVar, MentionsAndSubstitution) {
  const Type t = var("T");
  const Type array_t = Type::array_of(t);
  EXPECT_TRUE(mentions_type_var(array_t));
  EXPECT_FALSE(mentions_type_var(Type::array_of(flat("int"))));
  // Unlike mentions_type_var, which accepts any variable, this looks for one particular variable:
  // T is found inside the array and U is not.
  EXPECT_TRUE(mentions(array_t, t));
  EXPECT_FALSE(mentions(array_t, var("U")));

  // A variable without a binding stays in place instead of causing an error.
  EXPECT_EQ(display(substitute(array_t, {})), "array{T}");
  TypeBindings bound{{"T", flat("decimal")}};
  EXPECT_EQ(substitute(array_t, bound), Type::array_of(flat("decimal")));
  // Substitution reaches the members of a union, and the union is formed anew afterwards: T or
  // blank with T as int is int?. In the next check T or int becomes int twice, which collapses to
  // plain int.
  EXPECT_EQ(substitute(Type::union_of({t, flat("blank")}), {{"T", flat("int")}}).to_string(), "int?");
  EXPECT_EQ(substitute(Type::union_of({t, flat("int")}), {{"T", flat("int")}}), flat("int"));
}

TEST(TypeVar, KnownColumnsDropTheOpenSchemaMarker) {
  // A field labelled ".." marks a table schema as open to further columns. It is no column itself,
  // so known_columns leaves it out.
  const Type open = Type::make("table", std::vector<TypeParam>{TypeParam(std::string("a"), flat("int")),
                                                               TypeParam(std::string(".."), flat("blank"))});
  EXPECT_EQ(known_columns(open).to_string(), "table{a: int}");
  // A type that is not a table comes back unchanged.
  EXPECT_EQ(known_columns(flat("int")), flat("int"));
}

TEST(Unify, BindsWidensAndRefuses) {
  const Type t = var("T");
  struct Row {
    std::vector<Type> actuals;
    const char* failure;  // the last unification's message, null when all succeed
    const char* bound;    // T's binding after success
  };
  // An int and a decimal settle on decimal in either order, so a later actual may widen an earlier
  // binding. Int and text have no common type here, and a union is refused even as the first
  // actual.
  const Row rows[] = {
      {{flat("int"), flat("decimal")}, nullptr, "decimal"},
      {{flat("decimal"), flat("int")}, nullptr, "decimal"},
      {{flat("int"), flat("int")}, nullptr, "int"},
      {{flat("int"), flat("text")}, "int and text do not unify as T", nullptr},
      {{Type::union_of({flat("int"), flat("blank")})}, "T can't be the union int?; narrow it first", nullptr},
  };
  for (const Row& r : rows) {
    // The bindings are fresh for each row but shared by its actuals, so the second actual meets
    // what the first one bound.
    TypeBindings bindings;
    std::optional<std::string> failure;
    // Each call overwrites the previous outcome, so only the last actual of a row is judged. A row
    // that expects a failure must put the failing actual last.
    for (const Type& a : r.actuals) failure = unify(t, a, bindings);
    if (r.failure) {
      // A missing failure becomes an empty text, which shows up as a mismatch instead of reading
      // an empty optional.
      EXPECT_EQ(failure.value_or(""), r.failure);
    } else {
      EXPECT_FALSE(failure) << *failure;
      EXPECT_EQ(bindings.at("T").to_string(), r.bound);
    }
  }
}

TEST(Unify, StructuredTypesMatchPartByPart) {
  const Type array_t = Type::array_of(var("T"));
  // The same bindings serve every call in this test, so T is already int when the later mismatches
  // are tried.
  TypeBindings bindings;
  EXPECT_FALSE(unify(array_t, Type::array_of(flat("int")), bindings));
  EXPECT_EQ(bindings.at("T"), flat("int"));
  EXPECT_EQ(unify(array_t, flat("int"), bindings).value_or(""), "expected array{T}, got int");
  // The element type would fit, but a column is not an array, so the outer kinds must agree before
  // the parts matter.
  EXPECT_EQ(unify(array_t, Type::column_of("c", flat("int")), bindings).value_or(""),
            "expected array{T}, got column{c: int}");
  const Type optional_t = Type::union_of({var("T"), flat("blank")});
  // A declared optional does not take a plain int through its T part: the message names the whole
  // type T?, not T.
  EXPECT_EQ(unify(optional_t, flat("int"), bindings).value_or(""), "expected T?, got int");
  // Without type variables, the declared type must accept the actual one:
  // an int is no decimal.
  EXPECT_EQ(unify(flat("decimal"), flat("int"), bindings).value_or(""), "expected decimal, got int");
}

// Each type variable of a table type binds from the column of its name,
// wherever the table has it: never by position.
TEST(Unify, TableColumnsBindByName) {
  const auto table = [](std::vector<TypeParam> columns) { return Type::make("table", std::move(columns)); };
  const auto col = [](std::string name, Type t) { return TypeParam(std::move(name), std::move(t)); };
  const TypeParam open(std::string(".."), flat("any"));
  // The date comes first here while most declared tables below put "a" first. Binding by position
  // would therefore give A the date, and the check for currency would catch it.
  const Type date_money = table({col("d", flat("date")), col("a", flat("currency"))});
  // Labels match without regard to case, so "A" finds "a". An open table may leave out "d", and a
  // function type applies the same matching to its parameter. A closed table fails both when it
  // names a column the actual lacks and when the actual has one it does not name. Using A for both
  // columns fails because currency and date have no common type.
  const struct {
    Type declared, actual;
    const char* failure;  // null: binds A to currency and D to date
  } cases[] = {
      {table({col("a", var("A")), col("d", var("D"))}), date_money, nullptr},
      {table({col("A", var("A")), col("D", var("D"))}), date_money, nullptr},
      {table({col("a", var("A")), open}), date_money, nullptr},
      {Type::function({table({col("a", var("A")), col("d", var("D"))})}, var("A")),
       Type::function({date_money}, flat("currency")), nullptr},
      {table({col("a", var("A")), col("x", var("D"))}), date_money,
       "expected table{a: A, x: D}, got table{d: date, a: currency}"},
      {table({col("a", var("A"))}), date_money, "expected table{a: A}, got table{d: date, a: currency}"},
      {table({col("a", var("A")), col("d", var("A"))}), date_money, "currency and date do not unify as A"},
  };
  for (const auto& c : cases) {
    TypeBindings bindings;
    const auto failure = unify(c.declared, c.actual, bindings);
    if (c.failure) {
      EXPECT_EQ(failure.value_or(""), c.failure) << c.declared.to_string();
      // After an expected failure the bindings are not looked at, as nothing here relies on what a
      // failed call leaves in them.
      continue;
    }
    ASSERT_FALSE(failure) << c.declared.to_string() << ": " << *failure;
    EXPECT_EQ(bindings.at("A").to_string(), "currency") << c.declared.to_string();
    // The open table case never mentions D, so its absence from the bindings is no error there.
    if (bindings.contains("D")) {
      EXPECT_EQ(bindings.at("D").to_string(), "date") << c.declared.to_string();
    }
  }
  // A variable bound to a table takes the same columns in another order.
  TypeBindings bindings;
  // The first call binds T to the table as a whole; the second offers the same columns reversed.
  // It must succeed and leave the binding in the order of the first, as the last check shows.
  EXPECT_FALSE(unify(var("T"), date_money, bindings));
  EXPECT_FALSE(unify(var("T"), table({col("a", flat("currency")), col("d", flat("date"))}), bindings));
  EXPECT_EQ(bindings.at("T").to_string(), "table{d: date, a: currency}");
}

TEST(Capabilities, ConcreteTypesByTheOperatorRules) {
  for (const char* word : {"add", "subtract", "multiply", "equal", "ordered"}) EXPECT_TRUE(has_capability(flat("int"), word)) << word;
  // Divide is the one operator word of the six that int lacks; decimal has them all.
  EXPECT_FALSE(has_capability(flat("int"), "divide"));
  for (const char* word : {"add", "subtract", "multiply", "divide", "equal", "ordered"})
    EXPECT_TRUE(has_capability(flat("decimal"), word)) << word;
  EXPECT_FALSE(has_capability(flat("boolean"), "add"));
  // An unknown word is answered with false, not with an error.
  EXPECT_FALSE(has_capability(flat("int"), "fly"));
  // Declared types: an enum or a field-less struct compares by identity; a
  // struct with fields has no "=" rule.
  EXPECT_TRUE(has_capability(flat("Shade"), "equal"));
  EXPECT_TRUE(has_capability(Type::make("Empty", std::vector<TypeParam>{}), "equal"));
  EXPECT_FALSE(has_capability(Type::make("Point", std::vector<TypeParam>{TypeParam(std::string("x"), flat("int"))}), "equal"));
  // A type variable has only the capabilities it declares: "add" does not bring "equal", whereas
  // "ordered" does.
  EXPECT_TRUE(has_capability(var("T", {"add"}), "add"));
  EXPECT_FALSE(has_capability(var("T", {"add"}), "equal"));
}

TEST(Capabilities, SatisfiesAndAcceptsSource) {
  // The result is empty when the type meets the demands of the variable; otherwise it is the
  // message, which names the first argument as the one that requires it.
  EXPECT_EQ(satisfies(var("T", {"add"}), flat("boolean")).value_or(""), "boolean doesn't support add (required of T)");
  const Type accepts_int = var("T", {}, {flat("int")});
  // The accepts list is tested from the other side: the candidate type must take an int as its
  // source. Percent does not, while decimal and currency do.
  EXPECT_EQ(satisfies(accepts_int, flat("percent")).value_or(""), "percent doesn't accept int (required of T)");
  EXPECT_FALSE(satisfies(accepts_int, flat("decimal")));
  EXPECT_FALSE(satisfies(accepts_int, flat("currency")));
  EXPECT_FALSE(satisfies(flat("int"), flat("text")));  // not a type variable

  // The target comes first and the source second. A variable takes the types in its accepts list
  // and itself; an int in that list does not let a decimal in.
  EXPECT_TRUE(accepts_source(accepts_int, flat("int")));
  EXPECT_TRUE(accepts_source(accepts_int, accepts_int));
  EXPECT_FALSE(accepts_source(accepts_int, flat("decimal")));
  // The same source gives different answers for different targets: the name "tonnage" takes a
  // decimal, int does not.
  EXPECT_TRUE(accepts_source(flat("tonnage"), flat("decimal")));
  EXPECT_FALSE(accepts_source(flat("int"), flat("decimal")));
  EXPECT_FALSE(accepts_source(flat("percent"), flat("int")));
}

TEST(GenericBinary, OperatorsOnTypeVariables) {
  // Declaring "ordered" brings "equal" with it, which is why the "=" row below gives a boolean
  // although only two words are written here.
  const Type t = var("T", {"add", "ordered"});
  const Type plain = var("T");
  struct Row {
    const char* op;
    Type left, right;
    const char* outcome;  // "=TYPE" for a result, "-" for not generic, else the message
  };
  // Addition needs T on both sides and the capability declared; a plain int on either side is
  // refused. Division is the reverse: T over T and int over T are refused, and only a T that
  // supports divide, over a plain number, gives T. When neither side is a type variable, as in int
  // + decimal, the function leaves the operation to others by answering NotGeneric.
  const Row rows[] = {
      {"+", t, t, "=T"},
      {"<", t, t, "=boolean"},
      {"=", t, t, "=boolean"},
      {"+", plain, plain, "T doesn't support \"+\" here: declare it with 'where T supports add'."},
      {"+", t, flat("int"), "\"+\" can't combine T and int."},
      {"+", flat("int"), t, "\"+\" can't combine int and T."},
      {"/", t, t, "A generic T can only be divided by a plain number (int or decimal), e.g. total / count."},
      {"/", flat("int"), t, "A generic T can only be divided by a plain number (int or decimal), e.g. total / count."},
      {"/", var("T", {"divide"}), flat("int"), "=T"},
      {"%", t, t, "\"%\" can't combine T and T."},
      {"+", flat("int"), flat("decimal"), "-"},
  };
  for (const Row& r : rows) {
    // The trace adds the operator and both types to any failure inside this iteration, since the
    // checks below print only outcomes.
    SCOPED_TRACE(std::string(r.op) + " " + r.left.to_string() + " " + r.right.to_string());
    GenericOutcome outcome = generic_binary(r.op, r.left, r.right);
    const std::string expected = r.outcome;
    if (expected == "-") {
      EXPECT_TRUE(std::holds_alternative<NotGeneric>(outcome));
    } else if (expected.starts_with("=")) {
      // A fatal check is needed here, because std::get on the wrong alternative would throw before
      // the mismatch is reported.
      ASSERT_TRUE(std::holds_alternative<Type>(outcome));
      // The first character is only the marker for a result type, so it is cut off: "=T" is
      // compared as "T".
      EXPECT_EQ(display(std::get<Type>(outcome)), expected.substr(1));
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(outcome));
      EXPECT_EQ(std::get<std::string>(outcome), expected);
    }
  }
}

// The message of resolving the written type, or its display text.
std::string resolved(const Type& written, const FunctionTable& functions) {
  try {
    // The description given here is woven into the messages, so the expected texts below contain
    // parameter "xs". The 7 is an arbitrary position.
    return resolve_annotation(written, "parameter \"xs\"", 7, functions).to_string();
  } catch (const values::ExpressionError& e) {
    // The position passed in must come back in the error, so each failing row checks it along with
    // its message.
    EXPECT_EQ(e.position, std::optional<uint64_t>(7));
    EXPECT_FALSE(e.category);
    return e.message;
  }
}

TEST(ResolveAnnotation, WrittenForms) {
  // The table is a local one, so the types inserted here do not reach the other tests.
  FunctionTable functions = builtin_functions();
  // The three declarations resolve differently: the struct is expanded to its fields, the enum
  // keeps its bare name, and the alias is replaced by its target, so "Amount" gives decimal.
  functions.insert("Point", share(FunctionSpec::new_struct("Point", {{"x", flat("int")}})));
  functions.insert("Shade", share(FunctionSpec::new_enum("Shade", {"Light"}, false)));
  functions.insert("Amount",
                   share(FunctionSpec::new_marker("Amount", TypeShape{TypeShape::TypeAlias{flat("decimal")}}, "a type alias")));
  // The parameter has no label, as an element type is written inside array{...}, unlike the
  // labelled columns of a table.
  const Type unlabelled_int = Type::make("array", std::vector<TypeParam>{TypeParam(flat("int"))});
  struct Row {
    Type written;
    const char* result;
  };
  // An unknown name gets one of two messages: "Money" and "geo::Point" get the hint about
  // declaring a type, while lower-case "money" is simply unsupported. Parameters written on the
  // struct give way to its declared fields, so Point{int} becomes Point{x: int}, but on an alias
  // or on int they are an error. A function type has its parts resolved too, which turns (Amount)
  // -> int into (decimal) -> int.
  const Row rows[] = {
      {unlabelled_int, "array{int}"},
      {flat("array"),
       "Unknown or unsupported parameter \"xs\" type \"array\": array needs its element type, e.g. array{int}."},
      {Type::make("array", std::vector<TypeParam>{TypeParam(flat("int")), TypeParam(flat("text"))}),
       "Unknown or unsupported parameter \"xs\" type \"array{int, text}\": array needs its element type, e.g. "
       "array{int}."},
      {flat("table"),
       "A bare 'table' parameter \"xs\" type isn't allowed: write its schema, e.g. table{customer: text, rate: "
       "currency}, or table{..} for any table."},
      {Type::make("table", std::vector<TypeParam>{TypeParam(std::string("a"), flat("Money")), TypeParam(std::string(".."), flat("blank"))}),
       "Unknown type \"Money\" in the parameter \"xs\" type. A type variable must be declared with 'for any Money'; a "
       "struct, enum or alias must be declared (or imported) first."},
      {Type::make("table", std::vector<TypeParam>{TypeParam(std::string(".."), flat("blank"))}), "table{..}"},
      {Type::union_of({flat("int"), flat("blank")}), "int?"},
      {Type::union_of({flat("int"), flat("text")}),
       "The parameter \"xs\" type int | text is a general union, which isn't supported yet; a union may have one "
       "ordinary type plus blank and/or error (e.g. int?, decimal | error)."},
      {flat("money"), "Unknown or unsupported parameter \"xs\" type \"money\"."},
      {flat("geo::Point"),
       "Unknown type \"geo::Point\" in the parameter \"xs\" type. A type variable must be declared with 'for any "
       "geo::Point'; a struct, enum or alias must be declared (or imported) first."},
      {Type::make("Point", std::vector<TypeParam>{TypeParam(flat("int"))}), "Point{x: int}"},
      {flat("Shade"), "Shade"},
      {flat("Amount"), "decimal"},
      {Type::make("Amount", std::vector<TypeParam>{TypeParam(flat("int"))}),
       "Unknown type \"Amount\" in the parameter \"xs\" type. A type variable must be declared with 'for any Amount'; "
       "a struct, enum or alias must be declared (or imported) first."},
      {Type::make("int", std::vector<TypeParam>{TypeParam(flat("x"))}),
       "Unknown or unsupported parameter \"xs\" type \"int{x}\"."},
      {Type::function({flat("Amount")}, flat("int")), "(decimal) -> int"},
  };
  for (const Row& r : rows) EXPECT_EQ(resolved(r.written, functions), r.result) << r.written.debug_text();
}

// A declared type shadows the built-in name it differs from only in case,
// written exactly as declared; every other spelling is the built-in type.
TEST(ResolveAnnotation, ADeclaredTypeShadowsABuiltInNameOfAnotherCase) {
  FunctionTable functions = builtin_functions();
  // Both names differ from a built-in type, color and date, only in the capital letter, which is
  // the one case where shadowing matters.
  functions.insert("Color", share(FunctionSpec::new_enum("Color", {"Red"}, false)));
  functions.insert("Date", share(FunctionSpec::new_struct("Date", {{"y", flat("int")}})));
  const Type color_or_blank = Type::union_of({flat("Color"), flat("blank")});
  struct Row {
    Type written;
    const char* result;
  };
  // Only the exact spelling "Color" reaches the enum; "color" and "COLOR" both give the built-in.
  // The rule holds inside unions, arrays and function types as well, where "Decimal", which is not
  // declared, turns into decimal beside a declared Color. A name is respelled even when its type
  // is then refused, so the message for "Int" speaks of "int{x}".
  const Row rows[] = {
      {flat("Color"), "Color"},
      {flat("color"), "color"},
      {flat("COLOR"), "color"},
      {flat("Date"), "Date{y: int}"},
      {flat("DATE"), "date"},
      {flat("Int"), "int"},
      {color_or_blank, "Color?"},
      {Type::make("array", std::vector<TypeParam>{TypeParam(flat("Color"))}), "array{Color}"},
      {Type::function({flat("Color"), flat("Decimal")}, flat("Date")), "(Color, decimal) -> Date{y: int}"},
      {Type::make("Int", std::vector<TypeParam>{TypeParam(flat("x"))}),
       "Unknown or unsupported parameter \"xs\" type \"int{x}\"."},
  };
  for (const Row& r : rows) EXPECT_EQ(resolved(r.written, functions), r.result) << r.written.debug_text();

  // Without the declarations every capitalised spelling is the built-in.
  const FunctionTable plain = builtin_functions();
  EXPECT_EQ(resolved(flat("Color"), plain), "color");
  EXPECT_EQ(resolved(color_or_blank, plain), "color?");
  // Nothing to change: the very same type.
  const Type unchanged = Type::make("array", std::vector<TypeParam>{TypeParam(flat("Color"))});
  // Identity is checked here, not equality: "Color" is declared in this table and "array" is
  // already in its built-in spelling, so the type is handed back without being rebuilt.
  EXPECT_TRUE(builtin_spellings(unchanged, functions).same_node(unchanged));
}

TEST(ResolveAnnotation, TypeVariablesThroughTheirMarkers) {
  FunctionTable functions = builtin_functions();
  const Type t = var("T");
  // A variable in scope is an entry of the function table under its own name, which carries the
  // type it stands for. Looking up the written name "T" leads to that type.
  functions.insert("T", share(FunctionSpec::new_marker("T", TypeShape{TypeShape::TypeVariable{t}}, "a type variable")));
  // The types are compared directly instead of through resolved(), because a variable also prints
  // as its bare name and the text would not show that the flat "T" was replaced.
  EXPECT_EQ(resolve_annotation(Type::union_of({flat("T"), flat("blank")}), "return", 0, functions),
            Type::union_of({t, flat("blank")}));
  // A type that already is the variable, not just its written name, passes through unchanged, so
  // resolving it again does no harm.
  EXPECT_EQ(resolve_annotation(t, "return", 0, functions), t);
}

}  // namespace
}  // namespace zelk::eval
