// A stable radix sort of 64-bit words by a range of their bits.
//
// The table sort packs each row's key code above its row number into one
// word, so sorting the words by the code bits alone is the stable order of
// the rows by code: a least-significant-digit radix sort keeps equal digits
// in the order it found them, and the rows start in table order. It costs a
// few linear passes whatever the keys, where a comparison sort would read
// scattered memory log2(n) times.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk::eval {

// Sorts `items` stably by bits [low, low + width) of each word, the bits
// above that range taking no part; width 0 leaves them as they are.
void radix_sort(std::vector<uint64_t>& items, unsigned low, unsigned width);

}  // namespace zelk::eval
