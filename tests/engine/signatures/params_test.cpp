// The parameter labels completion shows for built-ins.
#include "engine/signatures/params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk::signatures {
namespace {

std::vector<std::string> labels(std::string_view name) {
  std::vector<std::string> out;
  for (std::string_view label : params(name)) out.emplace_back(label);
  return out;
}

using Labels = std::vector<std::string>;

TEST(Params, LabelsOfKnownNames) {
  EXPECT_EQ(labels("round"), (Labels{"x: number", "digits: int = 0"}));
  EXPECT_EQ(labels("abs"), (Labels{"x: number"}));
  // The longest and the shortest names of the table.
  EXPECT_EQ(labels("is_public_holiday"), (Labels{"date"}));
  EXPECT_EQ(labels("at"), (Labels{"collection", "index: int", "index2: int"}));
  EXPECT_EQ(labels("if"), (Labels{"condition: bool", "then", "else"}));
  // Labels with quotes, bars and the ellipsis character, kept byte for byte.
  EXPECT_EQ(labels("dayname"), (Labels{"date", "\"full\" | \"abbreviated\" = \"full\"", "holidays: bool = false"}));
  EXPECT_EQ(labels("table"), (Labels{"schema: text  |  column…"}));
  EXPECT_EQ(labels("summarize"), (Labels{"t: table", "groups: array(text…)", "name: text", "aggregate", "…"}));
  EXPECT_EQ(labels("lookup").size(), 5u);
}

TEST(Params, NamesWithoutLabels) {
  for (const char* name : {"row_number", "today", "no_such_function", "Round", "math::sqrt", "", "a",
                           "is_public_holidays"}) {
    EXPECT_TRUE(params(name).empty()) << name;
  }
}

TEST(Params, TableSize) {
  EXPECT_EQ(label_table_size(), 111u);
}

}  // namespace
}  // namespace zelk::signatures
