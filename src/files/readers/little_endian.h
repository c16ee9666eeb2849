// Little-endian integers and doubles read from bytes whose size the caller
// has already checked.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace zelk::tabular {

inline std::uint8_t le_u8(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]);
}

inline std::uint16_t le_u16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(le_u8(bytes, at) | (le_u8(bytes, at + 1) << 8));
}

inline std::uint32_t le_u32(std::string_view bytes, std::size_t at) {
  return le_u16(bytes, at) | (static_cast<std::uint32_t>(le_u16(bytes, at + 2)) << 16);
}

inline std::uint64_t le_u64(std::string_view bytes, std::size_t at) {
  return le_u32(bytes, at) | (static_cast<std::uint64_t>(le_u32(bytes, at + 4)) << 32);
}

inline double le_f64(std::string_view bytes, std::size_t at) {
  return std::bit_cast<double>(le_u64(bytes, at));
}

// An RK number, the compact form both xls and xlsb use: bits 2 to 31 are a
// signed integer (bit 1 set) or the high 30 bits of a double (bit 1 clear),
// divided by 100 when bit 0 is set.
inline double rk_number(std::uint32_t rk) {
  double value = (rk & 2) ? static_cast<double>(static_cast<std::int32_t>(rk) >> 2)
                          : std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  return (rk & 1) ? value / 100 : value;
}

}  // namespace zelk::tabular
