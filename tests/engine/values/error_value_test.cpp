// The error that `try` carries out of a user function, and the debug text
// of errors.
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/values/value.h"

namespace zelk::values {
namespace {

// The message comes from a struct's "message" field or, for an enum value, from its qualified
// name. A struct without that field or a plain integer gives an empty message, yet the value
// itself must still be carried.
TEST(ErrorValueTest, PropagateTakesTheErrorText) {
  const struct {
    Value value;
    const char* message;
  } cases[] = {
      {error_value("Not found."), "Not found."},
      {Value::struct_value(StructValue{"error", {{"code", Value::integer(4)}}}), ""},
      {Value::struct_value(StructValue{"error", {}}), ""},
      {Value::enum_value(EnumValue{"NotFound", "Missing", 0, true}), "NotFound::Missing"},
      {Value::integer(3), ""},
  };
  for (const auto& c : cases) {
    ExpressionError e = ExpressionError::propagate(c.value, 17);
    EXPECT_EQ(e.message, c.message);
    EXPECT_EQ(e.position, 17u);
    EXPECT_FALSE(e.category);
    EXPECT_FALSE(e.detail);
    EXPECT_TRUE(e.trace.empty());
    EXPECT_FALSE(e.first_defined);
    // Stops the test before the dereferences below.
    ASSERT_TRUE(e.propagated);
    EXPECT_TRUE(e.propagated->eq(c.value));
    // Equality alone might not tell two spellings of a value apart, so the debug text is compared
    // too.
    EXPECT_EQ(e.propagated->debug_text(), c.value.debug_text());
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(e.headline().rfind("ValueError: ", 0), 0u);
  }
}

TEST(ErrorValueTest, DebugText) {
  ExpressionError typed = ExpressionError::with_category("Expected int, got text.", ErrorCategory::Type, 14);
  // Fills the optional fields that propagate leaves empty. The quotes and the newline must come
  // out escaped, and first_defined is 0 to show that a present zero prints as Some(0), not None.
  ExpressionError full("say \"no\"\n", 3);
  full.category = ErrorCategory::Internal;
  full.detail = "index 9 out of range";
  full.trace = {"outer", "inner"};
  full.first_defined = 0;
  ExpressionError propagated = ExpressionError::propagate(error_value("boom"), 5);
  const struct {
    ExpressionError error;
    const char* text;
  } cases[] = {
      {typed,
       R"(ExpressionError { message: "Expected int, got text.", position: Some(14), category: Some(Type), detail: None, trace: [], propagated: None, first_defined: None })"},
      {ExpressionError("Not found."),
       R"(ExpressionError { message: "Not found.", position: None, category: None, detail: None, trace: [], propagated: None, first_defined: None })"},
      {full,
       R"(ExpressionError { message: "say \"no\"\n", position: Some(3), category: Some(Internal), detail: Some("index 9 out of range"), trace: ["outer", "inner"], propagated: None, first_defined: Some(0) })"},
      {propagated,
       R"(ExpressionError { message: "boom", position: Some(5), category: None, detail: None, trace: [], propagated: Some(Struct(StructValue { type_name: "error", fields: [("message", Text("boom"))] })), first_defined: None })"},
  };
  // The expected texts are raw strings, so a backslash in them is a character of the output.
  for (const auto& c : cases) EXPECT_EQ(c.error.debug_text(), c.text);
}

TEST(ErrorValueTest, AccessorMisuseBecomesTheInternalError) {
  try {
    // Calls an integer accessor on a text value; catch_internal must turn that misuse into an
    // ExpressionError, since only this type is caught below.
    catch_internal([] { return Value::text("x").as_int(); });
    // Reached only if nothing was thrown; without it the test would pass with no check made.
    FAIL() << "expected an error";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.category, ErrorCategory::Internal);
    // The detail names both the accessor and the actual kind of the value.
    EXPECT_EQ(e.detail, "Value::as_int() called on a Text value");
  }
}

}  // namespace
}  // namespace zelk::values
