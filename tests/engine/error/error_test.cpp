// Headlines, warnings and the capture of internal failures.
#include "engine/error/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <vector>

namespace zelk::values {
namespace {

TEST(ErrorTest, HeadlineShowsCategoryOrValueError) {
  struct Case {
    ExpressionError error;
    const char* headline;
  };
  const Case cases[] = {
      {ExpressionError("Not found."), "ValueError: Not found."},
      {ExpressionError::with_category("Expected int, got text.", ErrorCategory::Type),
       "TypeError: Expected int, got text."},
      {ExpressionError::overflow(), "OverflowError: The result is too large to represent."},
      {ExpressionError::division_by_zero(3), "DivisionByZeroError: Cannot divide by zero."},
      {ExpressionError::with_category("x", ErrorCategory::RecursionLimit), "RecursionLimitError: x"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.headline(), c.headline);
}

TEST(ErrorTest, CategoryNamesInOrder) {
  const char* names[] = {"Syntax", "Type",     "Name",           "Import",     "LoadSchema",     "Cast",     "Value",
                         "Index",  "Overflow", "DivisionByZero", "Constraint", "RecursionLimit", "Internal"};
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(category_name(static_cast<ErrorCategory>(i)), names[i]);
    EXPECT_EQ(category_display(static_cast<ErrorCategory>(i)), std::string(names[i]) + "Error");
  }
}

TEST(ErrorTest, WarningsKeepFirstOccurrenceAndCase) {
  clear_warnings();
  warn("a");
  warn("a");
  warn("A");
  EXPECT_EQ(take_warnings(), (std::vector<std::string>{"a", "A"}));
  EXPECT_TRUE(current_warnings().empty());
}

TEST(ErrorTest, NestedRunKeepsOuterWarnings) {
  clear_warnings();
  warn("outer before");
  {
    WarningScope scope;
    clear_warnings();
    warn("inner");
    EXPECT_EQ(take_warnings(), std::vector<std::string>{"inner"});
  }
  warn("outer after");
  EXPECT_EQ(take_warnings(), (std::vector<std::string>{"outer before", "outer after"}));
}

TEST(ErrorTest, InternalFailuresBecomeInternalErrors) {
  auto run = [](auto op) -> ExpressionError {
    try {
      catch_internal(op);
    } catch (ExpressionError& e) {
      return e;
    }
    ADD_FAILURE() << "no error";
    return {};
  };
  ExpressionError with_text = run([] { return std::vector<int>{}.at(3); });
  EXPECT_EQ(with_text.category, ErrorCategory::Internal);
  EXPECT_EQ(with_text.message, kInternalMessage);
  EXPECT_FALSE(with_text.position);
  ASSERT_TRUE(with_text.detail);
  EXPECT_NE(with_text.detail->find("vector"), std::string::npos);

  EXPECT_EQ(run([]() -> int { throw 42; }).detail, "unknown panic");
  EXPECT_EQ(run([]() -> int { throw std::exception(); }).detail, "unknown panic");

  // Memory running out is no bug: a Value error that says so.
  const auto too_long = [] { std::vector<char>().reserve(std::vector<char>().max_size() + 1); };
  for (const ExpressionError& e : {run([]() -> int { throw std::bad_alloc(); }), run(too_long)}) {
    EXPECT_EQ(e.category, ErrorCategory::Value);
    EXPECT_EQ(e.message, kOutOfMemoryMessage);
    EXPECT_FALSE(e.detail);
  }

  // An engine error passes through unchanged.
  ExpressionError own = run([]() -> int { throw ExpressionError::with_category("boom", ErrorCategory::Cast, 7); });
  EXPECT_EQ(own.message, "boom");
  EXPECT_EQ(own.category, ErrorCategory::Cast);
  EXPECT_EQ(own.position, 7u);
}

}  // namespace
}  // namespace zelk::values
