// Headlines, warnings and the capture of internal failures.
#include "engine/error/error.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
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
  EXPECT_EQ(take_warnings().texts(), (std::vector<std::string>{"a", "A"}));
  EXPECT_TRUE(current_warnings().empty());
}

TEST(ErrorTest, NestedRunKeepsOuterWarnings) {
  clear_warnings();
  warn("outer before");
  {
    WarningScope scope;
    clear_warnings();
    warn("inner");
    EXPECT_EQ(take_warnings().texts(), std::vector<std::string>{"inner"});
  }
  warn("outer after");
  EXPECT_EQ(take_warnings().texts(), (std::vector<std::string>{"outer before", "outer after"}));
}

// A load of a wide file warns once a column: each text is looked up by its
// hash, so n distinct texts, and n repeats of them, cost about a
// comparison each, never one with every text kept.
TEST(ErrorTest, DistinctWarningsCostAboutOneComparisonEach) {
  constexpr size_t kTexts = 65'536;
  const auto text = [](size_t i) {
    return "wide.csv: column \"c" + std::to_string(i) + "\" looked numeric, but row 3 is \"x\", so it's text.";
  };
  clear_warnings();
  const uint64_t before = Warnings::comparisons();
  for (size_t i = 0; i < kTexts; ++i) warn(text(i));
  for (size_t i = 0; i < kTexts; ++i) warn(text(i));
  EXPECT_LE(Warnings::comparisons() - before, 2 * kTexts);
  const Warnings warnings = take_warnings();
  EXPECT_EQ(warnings.size(), kTexts);
  // The first texts are kept, in order, while they fit; the rest counted.
  ASSERT_GT(warnings.texts().size(), 1000u);
  ASSERT_GT(warnings.left_out(), 0u);
  size_t room = 0;
  for (size_t i = 0; i < warnings.texts().size(); ++i) {
    EXPECT_EQ(warnings.texts()[i], text(i));
    room += text(i).size() + 3;
  }
  EXPECT_LE(room, kKeptWarningBytes);
  EXPECT_GT(room + text(warnings.texts().size()).size() + 3, kKeptWarningBytes);
}

// Once a text does not fit, nothing more is kept, however short; a text
// counted is counted once, also when another list that counted it is added.
TEST(ErrorTest, WarningsPastTheRoomAreCountedOnce) {
  const std::string big(kCountedWarningBytes, 'b');
  Warnings list;
  for (int i = 0; list.left_out() == 0; ++i) list.add(big + std::to_string(i));
  const size_t kept = list.texts().size();
  EXPECT_EQ(kept, kKeptWarningBytes / (kCountedWarningBytes + 3));
  list.add("short");
  list.add("short");
  list.add(big + "0");  // kept already
  EXPECT_EQ(list.texts().size(), kept);
  EXPECT_EQ(list.left_out(), 2u);

  // A text longer than kCountedWarningBytes takes no more room than that.
  Warnings longer;
  longer.add(std::string(10 * kKeptWarningBytes, 'l'));
  longer.add("after");
  EXPECT_EQ(longer.texts().size(), 2u);

  Warnings other;
  other.add("first of the other");
  other.add("short");
  for (int i = 0; other.left_out() < 2; ++i) other.add(big + "other" + std::to_string(i));
  other.add("only in the other");
  const size_t other_left_out = other.left_out();
  list.add_all(std::move(other));
  // "short" came in both; the other's kept texts come after the room ran
  // out here, so the four new ones are counted too.
  EXPECT_EQ(list.texts().size(), kept);
  EXPECT_EQ(list.left_out(), 2 + 4 + other_left_out);

  // Added to an empty list, the other's list comes whole.
  Warnings empty;
  Warnings small;
  small.add("a");
  small.add("b");
  empty.add_all(std::move(small));
  EXPECT_EQ(empty.texts(), (std::vector<std::string>{"a", "b"}));
  Warnings some;
  some.add("b");
  some.add_all(std::move(empty));
  EXPECT_EQ(some.texts(), (std::vector<std::string>{"b", "a"}));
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
