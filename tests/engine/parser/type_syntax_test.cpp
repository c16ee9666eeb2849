// Type syntax: names and their normal forms, parameters, table schemas,
// function types, optional types and unions, and the errors.
#include <gtest/gtest.h>

#include "engine/parser/parse_helpers.h"

namespace zelk::syntax {
namespace {

using testing::error_text;

// The type's display text, or the error; `rest` is what the type left over.
std::string type_result(const std::string& source) {
  try {
    Parser parser = Parser::make(source);
    values::Type type = parser.parse_type_union("a type");
    std::string out = type.to_string();
    if (!parser.at_end()) out += " | rest " + parser.current().text;
    return out;
  } catch (const values::ExpressionError& e) {
    return error_text(e);
  }
}

// A capitalised built-in type name keeps its case here: a declared type
// of that spelling may shadow it, which only the resolution can tell. The
// containers, whose parameters the parser reads by their form, are lowered.
TEST(TypeSyntaxTest, Names) {
  // A name that starts with a small letter is lowered as a whole, so iNt becomes int and myType
  // becomes mytype. A name with a capital first letter stays as written, apart from Self and the
  // containers. In a path only the last part may keep its capital: a::B::C becomes a::b::C.
  const std::pair<std::string, std::string> cases[] = {
      {"Int", "Int"},        {"INT", "INT"},       {"iNt", "int"},       {"Self", "self"},
      {"SELF", "SELF"},      {"Point", "Point"},   {"point", "point"},   {"POINT", "POINT"},
      {"myType", "mytype"},  {"Lazy", "Lazy"},     {"T", "T"},           {"Currency", "Currency"},
      {"geo::Point", "geo::Point"},                {"Geo::Point", "geo::Point"},
      {"a::B::C", "a::b::C"},                      {"geo::INT", "geo::INT"},
      {"MAP", "map"},        {"Column", "column"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(type_result(source), expected) << source;
}

TEST(TypeSyntaxTest, Shapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"Array{Int}", "array{Int}"},
      {"matrix{decimal}", "matrix{decimal}"},
      {"geo::Point{int}", "geo::Point{int}"},
      {"Table{A: int}", "table{A: int}"},
      {"table{customer: text, rate: currency}", "table{customer: text, rate: currency}"},
      {"table{id: int, ..}", "table{id: int, ..}"},
      {"table{if: int}", "table{if: int}"},
      {"table", "table"},
      {"int?", "int?"},
      {"int??", "int? | rest ?"},
      {"() -> int", "() -> int"},
      {"(int, text) -> bool", "(int, text) -> bool"},
      {"(int) -> (int) -> int", "(int) -> (int) -> int"},
      {"array{(int) -> text?}", "array{(int) -> text?}"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(type_result(source), expected) << source;
}

TEST(TypeSyntaxTest, Unions) {
  // The repeated int is dropped, so the three members written equal a union of two.
  Parser parser = Parser::make("int | text | int");
  values::Type parsed = parser.parse_type_union("a type");
  values::Type expected = values::Type::union_of({values::Type::flat("int"), values::Type::flat("text")});
  EXPECT_EQ(parsed, expected);
  // The '?' is shorthand for a union with blank, not a type of its own.
  Parser optional = Parser::make("int?");
  EXPECT_EQ(optional.parse_type_union("a type"),
            values::Type::union_of({values::Type::flat("int"), values::Type::flat("blank")}));
  // An open schema is kept as an ordinary last field labelled ".." of type any, so code that walks
  // the fields meets it too.
  Parser open = Parser::make("table{..}");
  values::Type schema = open.parse_type_union("a type");
  // These two stop the test on failure, because the lines after them read the first field
  // directly.
  ASSERT_TRUE(schema.fields().has_value());
  ASSERT_EQ(schema.fields()->size(), 1u);
  EXPECT_EQ((*schema.fields())[0].label, std::optional<std::string>(".."));
  EXPECT_EQ((*schema.fields())[0].type, values::Type::flat("any"));
}

TEST(TypeSyntaxTest, Errors) {
  // The number after '@' counts characters from 0. In "(int,) -> int" the ')' after the comma is
  // at 5, and where the source ends too soon the number is its length, as 4 for "(int". A
  // duplicate column is reported at its second use and ignores case, so A at 14 clashes with a.
  const std::pair<std::string, std::string> cases[] = {
      {"1", "error Expected a type. @0"},
      {"(int,) -> int", "error Expected a parameter type. @5"},
      {"(int?)", "error Expected '->' before the function type's return type. @6"},
      {"(int", "error Expected ')' to close the function type's parameters. @4"},
      {"() ->", "error Expected the function type's return type. @5"},
      {"geo::", "error Expected a type name after '::'. @5"},
      {"T{}", "error Expected a type parameter inside '{...}'. @2"},
      {"array{int,}", "error Expected a type parameter inside '{...}'. @10"},
      {"array{int", "error Expected '}' to close the type parameters. @9"},
      {"column{name: int}", "error Expected '}' to close the type parameters. @11"},
      {"table{a: int, A: text}", "error Duplicate column \"A\" in the table schema. @14"},
      {"table{.., a: int}", "error '..' must be the last entry of a table schema. @6"},
      {"table{a: int,}", "error Expected a column name or '..' in the table schema. @13"},
      {"table{}", "error Expected a column name or '..' in the table schema. @6"},
      {"table{a int}", "error Expected ':' after the column name. @8"},
      {"table{a: }", "error Expected a column type after ':'. @9"},
      {"table{a: int", "error Expected '}' to close the table schema. @12"},
      {"int |", "error Expected a type after '|'. @5"},
  };
  for (const auto& [source, expected] : cases) EXPECT_EQ(type_result(source), expected) << source;
}

}  // namespace
}  // namespace zelk::syntax
