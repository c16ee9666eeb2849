// The reversible spelling of file names that are not UTF-8.
#include "engine/values/file_names.h"

#include "engine/values/unicode.h"

namespace zelk::values {

namespace {

// A byte 0x80..0xFF stands as U+EF80..U+EFFF.
constexpr char32_t kByteBlock = 0xEF00;
// Only the upper half of the block is used, since bytes below 0x80 stand for themselves.
constexpr char32_t kFirstStandIn = kByteBlock + 0x80;
constexpr char32_t kLastStandIn = kByteBlock + 0xFF;

constexpr bool stands_for_byte(char32_t c) { return c >= kFirstStandIn && c <= kLastStandIn; }

}  // namespace

std::string shown_file_name(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out += bytes[i++];
      continue;
    }
    const unicode::Decoded d = unicode::decode(bytes, i);
    // A real character of the block is spelled out by bytes too: U+EF80, stored as EE BE 80,
    // becomes U+EFEE U+EFBE U+EF80. Copied as it is, it would turn back into the single byte 0x80.
    if (d.valid && !stands_for_byte(d.code_point)) {
      out.append(bytes.substr(i, d.length));
    } else {
      for (size_t k = 0; k < d.length; ++k)
        unicode::append_utf8(out, kByteBlock + static_cast<unsigned char>(bytes[i + k]));
    }
    i += d.length;
  }
  return out;
}

std::string file_name_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      out += text[i++];
      continue;
    }
    const unicode::Decoded d = unicode::decode(text, i);
    if (d.valid && stands_for_byte(d.code_point))
      out += static_cast<char>(d.code_point - kByteBlock);
    else
      out.append(text.substr(i, d.length));
    i += d.length;
  }
  return out;
}

}  // namespace zelk::values
