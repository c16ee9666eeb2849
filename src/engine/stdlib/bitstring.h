// The bitstring module: eighteen members over bit strings (measuring,
// searching, single bits, resizing, bitwise logic, shifts, folds, building
// from positions, conversion to a blob).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::bitstring {

Members members();

// One byte per group of eight bits, each bit shifted in from the right
// (value = value × 2 + bit), so the group's first bit ends up most
// significant and a shorter last group gives a byte of just its bits. The
// blob module packs with it too.
std::vector<uint8_t> pack(const std::vector<bool>& bits);

}  // namespace zelk::stdlib::bitstring
