// Schema texts: the columns they give and the first problem they stop at.
#include <gtest/gtest.h>

#include <string>

#include "engine/error/error.h"
#include "engine/schema/editor_types.h"
#include "engine/schema/schema_spec.h"

namespace zelk::table_workbench {
namespace {

// "name:type, ..." of the columns, or the message.
std::string outcome(std::string_view text) {
  try {
    std::string out;
    // A problem anywhere in the text throws out of the loop header before a column is written, so
    // the result never mixes columns with a message.
    for (const ColumnSpec& column : parse_schema_spec(text)) {
      if (!out.empty()) out += ", ";
      out += column.name + ":" + column.type;
    }
    return out;
  } catch (const values::ExpressionError& error) {
    // A schema problem carries its message alone. These checks don't end the function, so the
    // message is still returned and compared.
    EXPECT_FALSE(error.category.has_value()) << text;
    EXPECT_FALSE(error.position.has_value()) << text;
    return error.message;
  }
}

TEST(ParseSchemaSpec, ColumnsAndProblems) {
  // Empty items between commas are skipped, but a text with nothing else is refused. Names are
  // compared in their built form: "Unit Price" and "unit-price" both become unit_price, so the
  // second is a duplicate and the message shows that form. The last case has two faults, b without
  // a type and c with an unknown one, and only the earlier is reported.
  const struct {
    const char* text;
    // Either the columns or the message, since outcome returns both as plain text.
    const char* expected;
  } cases[] = {
      {"a:int,, b:text,", "a:int, b:text"},
      {"x: Int?", "x:int?"},
      {" Unit Price : DECIMAL ", "unit_price:decimal"},
      {"a:int, A:text", "Duplicate column name \"a\"."},
      {"Unit Price:int, unit-price:text", "Duplicate column name \"unit_price\"."},
      {"a", "Schema item \"a\" must use name:type."},
      {" :int", "Column name cannot be empty."},
      {"--:int", "Column name \"--\" has no letters or digits to build a column name from."},
      {"q:integer",
       "Unknown type \"integer\". Choose from: text, int, decimal, boolean, duration, date, datetime, time, currency, "
       "tonnage, percent, char, container, complex, bitstring, blob."},
      {"q:int??", "Unknown type \"int??\". Choose from: text, int, decimal, boolean, duration, date, datetime, time, "
                  "currency, tonnage, percent, char, container, complex, bitstring, blob."},
      {"", "Define at least one column, for example name:text, qty:tonnage."},
      {" , ,", "Define at least one column, for example name:text, qty:tonnage."},
      {"a:int, b, c:blank", "Schema item \"b\" must use name:type."},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
}

TEST(EditorType, ExactNamesAndTheOptionalForm) {
  EXPECT_EQ(editor_type("decimal")->to_string(), "decimal");
  EXPECT_EQ(editor_type("decimal?")->to_string(), "decimal?");
  for (const char* refused : {"Decimal", "?", "int??", "union", "blank", "fraction", "color", ""})
    EXPECT_FALSE(editor_type(refused).has_value()) << refused;
}

}  // namespace
}  // namespace zelk::table_workbench
