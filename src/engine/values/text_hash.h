// A hash of a text's bytes, read eight at a time: for every index that
// matches texts by their bytes (grouping, joins, the text codes of a compact
// column). Keys are mostly short texts (codes, names), which it reads in one
// or two steps without a loop or a call; the tail is read as two
// overlapping words, as wide as it allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace zelk::values {

namespace text_hash_detail {

// Multiplies and folds the halves of the 128-bit product: one step of the hash.
inline uint64_t fold_multiply(uint64_t a, uint64_t b) {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<uint64_t>(p) ^ static_cast<uint64_t>(p >> 64);
}

inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

inline uint64_t load4(const char* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}

}  // namespace text_hash_detail

inline uint64_t text_bytes_hash(std::string_view text) {
  using text_hash_detail::fold_multiply;
  using text_hash_detail::load4;
  using text_hash_detail::load8;
  constexpr uint64_t k0 = 0xa0761d6478bd642fULL;
  constexpr uint64_t k1 = 0xe7037ed1a0b428dbULL;
  const char* p = text.data();
  size_t n = text.size();
  uint64_t h = k0 ^ n;
  for (; n > 16; n -= 16, p += 16) h = fold_multiply(load8(p) ^ k1, load8(p + 8) ^ h);
  uint64_t a = 0;
  uint64_t b = 0;
  if (n > 8) {
    a = load8(p);
    b = load8(p + n - 8);
  } else if (n >= 4) {
    a = load4(p);
    b = load4(p + n - 4);
  } else if (n > 0) {
    a = (uint64_t{static_cast<uint8_t>(p[0])} << 16) | (uint64_t{static_cast<uint8_t>(p[n >> 1])} << 8) |
        static_cast<uint8_t>(p[n - 1]);
  }
  return fold_multiply(a ^ k1 ^ n, b ^ h);
}

}  // namespace zelk::values
