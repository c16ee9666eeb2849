// bitstring::position against the plain search it replaces, over every
// value of up to nine bits and every needle of up to four, and the packing
// the blob module shares.
#include "engine/stdlib/bitstring.h"

#include <gtest/gtest.h>

#include "engine/values/bits.h"
#include "engine/values/value.h"
#include "engine/values/value_fixtures.h"

namespace zelk::stdlib::bitstring {
namespace {

using zelk::values::testing::arguments;

using values::Value;

// Bit 0 of the pattern becomes element 0, so the vector reads from the low end: bits_of(6, 3)
// gives 0, 1, 1.
std::vector<bool> bits_of(uint32_t pattern, size_t length) {
  std::vector<bool> bits(length);
  for (size_t i = 0; i < length; ++i) bits[i] = ((pattern >> i) & 1) != 0;
  return bits;
}

// The first start, trying every start in order.
std::optional<int64_t> plain_search(const std::vector<bool>& value, const std::vector<bool>& needle) {
  if (needle.size() > value.size()) return std::nullopt;
  // An empty needle matches at start 0, even in an empty value, since the bound 0 + 0 <= 0 still
  // admits one pass.
  for (size_t start = 0; start + needle.size() <= value.size(); ++start)
    if (std::equal(needle.begin(), needle.end(), value.begin() + static_cast<ptrdiff_t>(start)))
      return static_cast<int64_t>(start);
  return std::nullopt;
}

TEST(BitstringPosition, SameAnswersAsThePlainSearch) {
  const eval::EagerFn* position = nullptr;
  // Kept in a local because the pointer taken from its entries is used long after the loop.
  const Members list = members();
  for (const ModuleMember& member : list)
    if (member.name == "position") position = &member.spec.implementation.eager_body();
  ASSERT_TRUE(position);
  // Length and pattern vary separately, so 0 and 00 count as different inputs, and length 0 gives
  // one empty string. That makes 1023 values times 31 needles.
  for (size_t value_length = 0; value_length <= 9; ++value_length)
    for (uint32_t v = 0; v < (1u << value_length); ++v)
      for (size_t needle_length = 0; needle_length <= 4; ++needle_length)
        for (uint32_t n = 0; n < (1u << needle_length); ++n) {
          const auto value = bits_of(v, value_length);
          const auto needle = bits_of(n, needle_length);
          const Value found = (*position)(arguments({Value::bitstring({value}), Value::bitstring({needle})}));
          const std::optional<int64_t> expected = plain_search(value, needle);
          // No match must come back as blank, not as a number; as_int() is read only once a match
          // is expected.
          ASSERT_EQ(found.is_blank(), !expected) << v << "/" << value_length << " " << n << "/" << needle_length;
          if (expected) {
            ASSERT_EQ(found.as_int(), *expected);
          }
        }
}

TEST(BitstringPack, FirstBitMostSignificantAndAShortLastGroup) {
  EXPECT_EQ(pack({}), std::vector<uint8_t>{});
  EXPECT_EQ(pack(values::Bitstring::parse("0000000110000000")->bits), (std::vector<uint8_t>{0x01, 0x80}));
  // The three bits left after 0xFF, 101, sit at the low end of their byte as 0x05; padding on the
  // right would give 0xA0.
  EXPECT_EQ(pack(values::Bitstring::parse("11111111101")->bits), (std::vector<uint8_t>{0xFF, 0x05}));
}

}  // namespace
}  // namespace zelk::stdlib::bitstring
