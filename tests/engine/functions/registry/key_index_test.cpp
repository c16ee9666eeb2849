// KeyIndex past the room it was made with: it grows and keeps every item
// findable, and a second item of an equal key finds the first, whatever
// bits of their hashes the slots keep.
#include "engine/functions/registry/key_index.h"

#include <gtest/gtest.h>

#include <stdexcept>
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

TEST(KeyIndex, HashesSharingTheirKeptBitsAreToldApartBySame) {
  // A slot keeps the two halves of a hash folded into 32 bits: these hashes
  // all fold to one tag, so only `same` can tell their items apart, before
  // and after the index grows.
  const std::vector<size_t> hashes = {0, 0x0000000100000001ULL, 0xffffffffffffffffULL, 0x1234567812345678ULL};
  KeyIndex index(0);
  for (size_t round = 0; round < 20; ++round) {
    for (size_t k = 0; k < hashes.size(); ++k) {
      const size_t item = round * hashes.size() + k;
      const size_t found = index.insert(hashes[k], item, [&](size_t other) { return other % hashes.size() == k; });
      EXPECT_EQ(found, round == 0 ? KeyIndex::kNone : k) << item;
    }
  }
  EXPECT_EQ(index.size(), hashes.size());
  for (size_t k = 0; k < hashes.size(); ++k)
    EXPECT_EQ(index.find(hashes[k], [&](size_t other) { return other == k; }), k);
}

TEST(KeyIndex, RefusesItemsPastItsSlotWidth) {
  KeyIndex index(1);
  EXPECT_THROW(index.insert(7, KeyIndex::kMaxItems, [](size_t) { return false; }), std::length_error);
  EXPECT_EQ(index.insert(7, KeyIndex::kMaxItems - 1, [](size_t) { return false; }), KeyIndex::kNone);
  EXPECT_EQ(index.find(7, [](size_t) { return true; }), KeyIndex::kMaxItems - 1);
}

}  // namespace
}  // namespace zelk::eval
