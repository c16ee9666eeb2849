// Cell texts read as column values: the direct readings agree with the casts
// and the literals, the forms column inference accepts are read, cells of a
// type without a text cast read as its literals and never run.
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

// Type::flat takes the bare type name, so the tables below name types as plain words. A refused
// cell leaves here as a thrown ExpressionError, which fails a test unless message_of catches it.
Value read(std::string_view cell, std::string_view type) { return cast_editor_value_with(cell, Type::flat(type)); }

// Gives the refusal's message. A cell that is accepted after all comes back as its value's debug
// text, so the failed comparison shows what was read.
std::string message_of(std::string_view cell, std::string_view type) {
  try {
    return read(cell, type).debug_text();
  } catch (const values::ExpressionError& error) {
    return error.message;
  }
}

// The expected side goes through the evaluator, not the cell reader, so the two ways of reading a
// value are checked against each other.
Value literal(std::string_view script) {
  return eval::run_script_with(script, {}, eval::builtin_functions(), nullptr).value;
}

TEST(CellCast, ReadingsEqualTheLiterals) {
  // The smallest int is written as a subtraction because its digits without the sign,
  // 9223372036854775808, are one past the int64 maximum. White space around a number is dropped,
  // while a text cell keeps its padding. In a duration each part carries its own sign, so "-1h
  // -30min" is an hour and a half below zero.
  const struct {
    const char* cell;
    const char* type;
    // Script source, so the text case needs quotes of its own inside the C++ string.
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
      {"-0.5%", "percent", "-0.5%"},
      {"1_000t", "tonnage", "1_000t"},
      {"1h 30min", "duration", "1h 30min"},
      {"-1h -30min", "duration", "-1h - 30min"},
      {"1mo -2d", "duration", "1mo - 2d"},
      {" 2y 6mo 1µs ", "duration", "2y 6mo 1µs"},
      {"3+4i", "complex", "3+4i"},
      {"-2.5-0.5i", "complex", "-2.5-0.5i"},
      {"-2i", "complex", "-2i"},
      {"3", "complex", "3 + 0i"},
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
  // Several cases sit one step from a form that is read: "2024-01-05 10:00" may leave out the
  // seconds but the form with T may not, and "12 t" may hold a space where "12 %" may not.
  // 12345678901234567890 is all digits but exceeds the int64 maximum, and February 2024 ends on
  // the 29th.
  const struct {
    const char* cell;
    const char* type;
    const char* message;
  } cases[] = {
      {"oops", "decimal", "\"oops\" is not a valid decimal number."},
      {"12345678901234567890", "int", "\"12345678901234567890\" is not a valid integer."},
      {"2024-02-30", "date", "\"2024-02-30\" is not a valid date."},
      {"2024-01-05T10:00", "datetime", "\"2024-01-05T10:00\" is not a valid datetime."},
      {"12 %", "percent", "\"12 %\" is not a valid percent (e.g. 12.5%)."},
      {"5", "duration", "\"5\" is not a valid duration (e.g. 1h 30min)."},
      {"1h+30min", "duration", "\"1h+30min\" is not a valid duration (e.g. 1h 30min)."},
      {"1.5mo", "duration", "1.5mo is not a whole number of months."},
      {"2t + 3t", "tonnage", "\"2t + 3t\" is not a valid tonnage (e.g. 12.5t)."},
      {"3+4i+1", "complex", "\"3+4i+1\" is not a valid complex number (e.g. 3+4i)."},
      {"4i+3", "complex", "\"4i+3\" is not a valid complex number (e.g. 3+4i)."},
  };
  // Only the start of the message is compared, so a refusal may say more after it.
  for (const auto& c : cases) EXPECT_TRUE(message_of(c.cell, c.type).starts_with(c.message)) << message_of(c.cell, c.type);
}

TEST(CellCast, BlobsReadHexDigits) {
  // The bare digits set the expected value, so this shows that the spellings agree with each
  // other, not which bytes they give.
  const Value expected = read("0aff", "blob");
  EXPECT_EQ(read("x\"0aff\"", "blob"), expected);
  EXPECT_EQ(read(" 0AFF ", "blob"), expected);
}

TEST(CellCast, CellsNeverRun) {
  // A built-in, a file function and a call that would grow without bound
  // are texts like any other, refused before anything runs.
  const std::string bomb = "len(reduce(range(40), \"ab\", concat([acc], [acc]))) * 1t";
  // Run, this would double "ab" forty times, to 2^41 bytes. The cell holds quotes, so debug_quoted
  // builds the escaped form the message shows, and here the whole message must match.
  EXPECT_EQ(message_of(bomb, "tonnage"), values::debug_quoted(bomb) + " is not a valid tonnage (e.g. 12.5t).");
  EXPECT_EQ(message_of("abs(-1h)", "duration"), "\"abs(-1h)\" is not a valid duration (e.g. 1h 30min).");
  EXPECT_EQ(message_of("write_bytes(x\"00\", \"p\")", "percent"),
            "\"write_bytes(x\\\"00\\\", \\\"p\\\")\" is not a valid percent (e.g. 12.5%).");
  EXPECT_EQ(message_of("sqrt(-1)", "complex"), "\"sqrt(-1)\" is not a valid complex number (e.g. 3+4i).");
}

}  // namespace
}  // namespace zelk::table_workbench
