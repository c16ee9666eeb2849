// Bit strings as "0"/"1" digits and blobs as hexadecimal pairs.
#include "engine/values/bits.h"

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

namespace {

// The value of a hexadecimal digit, or -1.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // The offset of 10 follows the decimal digits: 'c' gives 2 + 10 = 12.
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters (not bytes) before byte offset `end`: every byte that does not
// continue a UTF-8 sequence starts a character.
size_t characters_before(std::string_view text, size_t end) {
  // `end` must not exceed the length of the text. In a two-byte character such as C3 A9, C3 masks
  // to C0 and is counted, while A9 masks to 80 and is not.
  size_t count = 0;
  for (size_t i = 0; i < end; ++i)
    if ((static_cast<uint8_t>(text[i]) & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace

std::optional<Bitstring> Bitstring::parse(std::string_view text) {
  Bitstring out;
  out.bits.reserve(text.size());
  for (char c : text) {
    // The first other character ends the parse, and the bits gathered so far are dropped.
    if (c != '0' && c != '1') return std::nullopt;
    out.bits.push_back(c == '1');
  }
  return out;
}

std::string Bitstring::digits() const {
  std::string out;
  out.reserve(bits.size());
  for (bool b : bits) out += b ? '1' : '0';
  return out;
}

Blob Blob::from_hex(std::string_view text) {
  // With the length known to be even, the loop can read text[i + 1] without a bounds test of its
  // own.
  if (text.size() % 2 != 0)
    throw_error(ErrorCategory::Value, "Hexadecimal input must contain an even number of digits.");
  Blob out;
  out.bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    int hi = hex_value(text[i]);
    int lo = hex_value(text[i + 1]);
    // Must precede the shift, since -1 is no digit. The high digit is reported first if both are
    // bad. Positions count from 0, so "1g" fails at position 1.
    if (hi < 0 || lo < 0) {
      size_t bad = hi < 0 ? i : i + 1;
      throw_error(ErrorCategory::Value,
                  fmt::format("Invalid hexadecimal character at position {}.", characters_before(text, bad)));
    }
    // The first digit is the high half: "A5" gives 10 << 4 | 5 = 165.
    out.bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return out;
}

std::string hex_text(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    poll_element(i);
    // High half first, as from_hex reads it: 165 gives 'a' and '5'. Blob::hex therefore returns
    // "a5" for a blob read from "A5".
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

std::string Blob::hex() const { return hex_text(bytes); }

}  // namespace zelk::values
