// Display texts under a byte budget: a cell is whole up to kShownCellBytes
// and up to what the budget has left, cut with the mark past either, and
// the mark alone once the budget is spent.
#include "engine/formatting/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::values::display {
namespace {

struct Shown {
  std::string text;
  bool cut;
};

Shown shown(TextBudget& budget, const Value& value) {
  Shown out;
  out.cut = budget.append(out.text, value);
  return out;
}

TEST(ShownText, ACellIsWholeUpToItsLimitAndCutWithTheMarkPastIt) {
  TextBudget budget(10 * kShownCellBytes);
  const std::string at_limit(kShownCellBytes, 'a');
  const Shown whole = shown(budget, Value::text(at_limit));
  EXPECT_FALSE(whole.cut);
  EXPECT_EQ(whole.text, at_limit);

  const Shown over = shown(budget, Value::text(at_limit + "b"));
  EXPECT_TRUE(over.cut);
  EXPECT_EQ(over.text, std::string(kShownCellBytes - kCutMark.size(), 'a') + std::string(kCutMark));

  // A cut never splits a character: "é" takes two bytes across the cut.
  std::string wide(kShownCellBytes - kCutMark.size() - 1, 'x');
  wide += "é";
  wide += "yzw";
  const Shown character = shown(budget, Value::text(wide));
  EXPECT_EQ(character.text, std::string(kShownCellBytes - kCutMark.size() - 1, 'x') + std::string(kCutMark));
}

TEST(ShownText, TheBudgetCountsEveryCopyOfASharedText) {
  const Value shared = Value::text(std::string(1000, 's'));
  TextBudget budget(2500);
  EXPECT_EQ(shown(budget, shared).text.size(), 1000u);
  EXPECT_EQ(shown(budget, shared).text.size(), 1000u);
  // 500 bytes left: the start that fits with the mark.
  const Shown rest = shown(budget, shared);
  EXPECT_TRUE(rest.cut);
  EXPECT_EQ(rest.text, std::string(497, 's') + std::string(kCutMark));
  // Spent: the mark alone, whatever the value.
  EXPECT_EQ(shown(budget, shared).text, kCutMark);
  EXPECT_EQ(shown(budget, Value::integer(1234)).text, kCutMark);
}

TEST(ShownText, OtherValuesShowTheirDisplayText) {
  TextBudget budget(9);
  EXPECT_EQ(shown(budget, Value::integer(1234567)).text, "1,234,567");  // exactly what was left
  TextBudget small(6);
  EXPECT_EQ(shown(small, Value::integer(1234567)).text, "1,2" + std::string(kCutMark));
}

}  // namespace
}  // namespace zelk::values::display
