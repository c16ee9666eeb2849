// The blob module: fifteen members over byte blobs (text and bytes,
// hexadecimal, Base64 and 0/1-digit forms, size and combination, digests,
// conversion to a bit string), and the routines they share.
#pragma once

#include "engine/values/bits.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/stdlib/module_member.h"

namespace zelk::stdlib::blob {

Members members();

// The bytes as text under an on_error mode: "strict" fails (Value) at the
// first invalid sequence, "replace" puts one U+FFFD for each maximal
// invalid subpart, "ignore" drops the invalid bytes; any other mode fails
// (Value) with the mode message.
std::string decode(std::span<const uint8_t> bytes, std::string_view mode);

using values::hex_text;  // digests and to_hex write bytes as the blob literal does

// The bytes of a text of 0 and 1 digits: zero bits in front up to a whole
// number of bytes, the first bit of each byte most significant. Any other
// character fails (Value).
std::vector<uint8_t> from_binary(std::string_view text);

// Base64 with the standard alphabet and "=" padding, no line breaks.
std::string to_base64(std::span<const uint8_t> bytes);
// The bytes of canonical Base64 only (the padding exactly as to_base64
// writes it, the unused low bits of the last character zero, nothing
// outside the alphabet); none for any other text.
std::optional<std::vector<uint8_t>> from_base64(std::string_view text);

}  // namespace zelk::stdlib::blob
