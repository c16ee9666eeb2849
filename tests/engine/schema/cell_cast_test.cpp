// Cell texts read as column values: the direct readings agree with the casts
// and the literals, the forms column inference accepts are read, and cells
// of a type without a text cast run as scripts.
#include <gtest/gtest.h>

#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/functions/registry/registry.h"
#include "engine/schema/cell_cast.h"

namespace zelk::table_workbench {
namespace {

using values::Type;
using values::Value;

Value read(std::string_view cell, std::string_view type) {
  return cast_editor_value_with(cell, Type::flat(type), eval::builtin_functions());
}

std::string message_of(std::string_view cell, std::string_view type) {
  try {
    return read(cell, type).debug_text();
  } catch (const values::ExpressionError& error) {
    return error.message;
  }
}

Value literal(std::string_view script) {
  return eval::run_script_with(script, {}, eval::builtin_functions(), nullptr).value;
}

TEST(CellCast, ReadingsEqualTheLiterals) {
  const struct {
    const char* cell;
    const char* type;
    const char* literal;
  } cases[] = {
      {"42", "int", "42"},
      {"-7", "int", "-7"},
      {" 12 ", "int", "12"},
      {"+5", "int", "5"},
      {"9223372036854775807", "int", "9223372036854775807"},
      {"-9223372036854775808", "int", "-9223372036854775807 - 1"},
      {"12.50", "decimal", "12.50"},
      {".5", "decimal", "0.5"},
      {" 1.5 ", "decimal", "1.5"},
      {"2024-01-05", "date", "2024-01-05"},
      {"2024-1-5", "date", "2024-01-05"},
      {"2024-01-05 10:00", "datetime", "2024-01-05 10:00:00"},
      {"2024-01-05 10:20:30", "datetime", "2024-01-05 10:20:30"},
      {"2024-01-05T10:20:30", "datetime", "2024-01-05 10:20:30"},
      {"12 t", "tonnage", "12t"},
      {" 12 t", "tonnage", "12t"},
      {"12.5   t", "tonnage", "12.5t"},
      {"3.5t", "tonnage", "3.5t"},
      {"-0.0005t", "tonnage", "-0.0005t"},
      {"12.5%", "percent", "12.5%"},
      {"1h 30min", "duration", "1h 30min"},
      {"$5", "currency", "$5"},
      {"TRUE", "boolean", "true"},
      {" padded ", "text", "\" padded \""},
  };
  for (const auto& c : cases) {
    const Value expected = literal(c.literal);
    EXPECT_EQ(read(c.cell, c.type), expected) << c.cell << " as " << c.type;
  }
}

TEST(CellCast, Refusals) {
  const struct {
    const char* cell;
    const char* type;
    const char* message;
  } cases[] = {
      {"oops", "decimal", "\"oops\" is not a valid decimal number."},
      {"12345678901234567890", "int", "\"12345678901234567890\" is not a valid integer."},
      {"2024-02-30", "date", "\"2024-02-30\" is not a valid date."},
      {"2024-01-05T10:00", "datetime", "\"2024-01-05T10:00\" is not a valid datetime."},
      {"12 %", "percent", "Cannot cast text to percent: "},
      {"5", "duration", "Expected duration, got int."},
  };
  for (const auto& c : cases) EXPECT_TRUE(message_of(c.cell, c.type).starts_with(c.message)) << message_of(c.cell, c.type);
}

TEST(CellCast, BlobsReadHexDigits) {
  const Value expected = read("0aff", "blob");
  EXPECT_EQ(read("x\"0aff\"", "blob"), expected);
  EXPECT_EQ(read(" 0AFF ", "blob"), expected);
}

TEST(CellCast, CellsRunAsScriptsSeeNoFileFunctions) {
  EXPECT_TRUE(message_of("write_bytes(x\"00\", \"p\")", "duration").starts_with("Cannot cast text to duration: "));
}

}  // namespace
}  // namespace zelk::table_workbench
