// The color module's member list: its order, entry names and argument counts.
#include <gtest/gtest.h>

#include "engine/stdlib/color/color.h"
#include "engine/stdlib/registry.h"

namespace zelk::stdlib::color {
namespace {

// Pins down the color module's member list as the registry returns it: order, names, argument
// counts and which members are lazy. A second test covers which static types count as scalable. A
// member added, removed or moved needs the same change in the table here.
TEST(ColorMembers, TwentyOneInDeclarationOrderNamedUnderTheModule) {
  struct Row {
    const char* name;
    size_t min_args, max_args;
  };
  const Row expected[] = {{"hex", 1, 1},         {"rgb", 3, 3},          {"hsl", 3, 3},
                          {"named", 1, 1},       {"mix", 3, 3},          {"lighten", 2, 2},
                          {"darken", 2, 2},      {"with_alpha", 2, 2},   {"palette", 2, 2},
                          {"contrast", 2, 2},    {"readable_text", 1, 1}, {"red", 1, 1},
                          {"green", 1, 1},       {"blue", 1, 1},         {"opacity", 1, 1},
                          {"interpolate", 4, 4}, {"highlight", 4, 5},    {"highlight_row", 3, 4},
                          {"scale_column", 3, 3}, {"bars", 3, 3},        {"clear", 1, 2}};
  const auto members = native_members("color");
  ASSERT_TRUE(members);
  // The loop runs to the list's own size, so a longer list must stop the test here or it would
  // read past the table.
  ASSERT_EQ(members->size(), std::size(expected));
  for (size_t i = 0; i < members->size(); ++i) {
    const ModuleMember& member = (*members)[i];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(member.name, expected[i].name);
    // The listed name is bare while the entry's own name carries the module, as in "hex" and
    // "color::hex".
    EXPECT_EQ(member.spec.name, std::string("color::") + expected[i].name);
    EXPECT_EQ(member.spec.min_args, expected[i].min_args);
    EXPECT_EQ(member.spec.max_args, std::optional<size_t>(expected[i].max_args));
    const bool lazy = member.name == "highlight" || member.name == "highlight_row";
    EXPECT_EQ(member.spec.implementation.is_lazy(), lazy);
  }
  // These positions count from 0 in the table above: 16 is highlight, 17 highlight_row and 18
  // scale_column. A member inserted before them shifts all three.
  EXPECT_EQ((*members)[16].spec.row_argument, std::optional<size_t>(2));
  EXPECT_EQ((*members)[17].spec.row_argument, std::optional<size_t>(1));
  EXPECT_FALSE((*members)[18].spec.row_argument);
}

TEST(ColorMembers, ScalableTypesLoseBlankFromAUnion) {
  using values::Type;
  for (const char* name : {"int", "decimal", "currency", "tonnage", "percent", "fraction", "duration"})
    EXPECT_TRUE(is_scalable(Type::flat(name))) << name;
  EXPECT_TRUE(is_scalable(Type::union_of({Type::flat("int"), Type::flat("blank")})));
  // Dropping blank leaves a single type in the union above, but two types here, which is refused
  // although each is scalable alone.
  EXPECT_FALSE(is_scalable(Type::union_of({Type::flat("int"), Type::flat("decimal")})));
  EXPECT_FALSE(is_scalable(Type::flat("text")));
  EXPECT_FALSE(is_scalable(Type::flat("date")));
  EXPECT_FALSE(is_scalable(Type::array_of(Type::flat("int"))));
}

}  // namespace
}  // namespace zelk::stdlib::color
