// Bit strings and blobs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::values {

struct Bitstring {
  std::vector<bool> bits;  // first bit first

  // Only "0" and "1"; anything else gives none. "" is the empty bit string.
  static std::optional<Bitstring> parse(std::string_view text);
  std::string digits() const;
  friend bool operator==(const Bitstring&, const Bitstring&) = default;
};

struct Blob {
  std::vector<uint8_t> bytes;

  // Throws (Value) for an odd length or a non-hexadecimal character.
  static Blob from_hex(std::string_view text);
  std::string hex() const;  // lower-case pairs, no separators
  friend bool operator==(const Blob&, const Blob&) = default;
};

// Each byte as two lower-case hexadecimal digits, no separators.
std::string hex_text(std::span<const uint8_t> bytes);

}  // namespace zelk::values
