// KeyIndex past the room it was made with: it grows and keeps every item
// findable, and a second item of an equal key finds the first.
#include "engine/functions/key_index.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelk::eval {
namespace {

TEST(KeyIndex, GrowsAndFindsEveryItem) {
  // Items 0..2999 carry keys item % 1000, all under three colliding hashes.
  auto key = [](size_t item) { return item % 1000; };
  auto hash = [&](size_t item) { return key(item) % 3; };
  KeyIndex index(0);
  std::vector<size_t> firsts;
  for (size_t item = 0; item < 3000; ++item) {
    const size_t found = index.insert(hash(item), item, [&](size_t other) { return key(other) == key(item); });
    if (found == KeyIndex::kNone) {
      firsts.push_back(item);
    } else {
      EXPECT_EQ(found, key(item)) << item;
    }
  }
  EXPECT_EQ(firsts.size(), 1000U);
  EXPECT_EQ(index.size(), 1000U);
  EXPECT_EQ(index.find(hash(1234), [&](size_t other) { return key(other) == 234; }), 234U);
  EXPECT_EQ(index.find(0, [](size_t) { return false; }), KeyIndex::kNone);
}

}  // namespace
}  // namespace zelk::eval
