// Base64 of our own, strict on input: only the canonical text of some
// bytes decodes, so every blob has exactly one accepted Base64 form.
#include <array>

#include "engine/stdlib/blob/blob.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::blob {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_sextets() {
  std::array<int8_t, 256> table{};
  for (auto& v : table) v = -1;
  for (size_t i = 0; i < kAlphabet.size(); ++i) table[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kSextets = make_sextets();

}  // namespace

std::string to_base64(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Megabytes are written in runs with a poll between.
    if (i % values::kPollBytes == 0 && i > 0) values::poll_work();
    const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out += kAlphabet[(group >> shift) & 0x3F];
  }
  const size_t left = bytes.size() - i;
  if (left == 1) {
    const uint32_t group = uint32_t{bytes[i]} << 16;
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += "==";
  } else if (left == 2) {
    const uint32_t group = (uint32_t{bytes[i]} << 16) | (uint32_t{bytes[i + 1]} << 8);
    out += kAlphabet[(group >> 18) & 0x3F];
    out += kAlphabet[(group >> 12) & 0x3F];
    out += kAlphabet[(group >> 6) & 0x3F];
    out += '=';
  }
  return out;
}

std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t start = 0; start < text.size(); start += 4) {
    if (start % values::kPollBytes == 0 && start > 0) values::poll_work();
    const bool last = start + 4 == text.size();
    // Padding stands only at the end of the last group: "xx==" or "xxx=".
    size_t data = 4;
    if (last && text[start + 3] == '=') data = text[start + 2] == '=' ? 2 : 3;
    uint32_t group = 0;
    for (size_t k = 0; k < 4; ++k) {
      int8_t sextet = 0;
      if (k < data) {
        sextet = kSextets[static_cast<uint8_t>(text[start + k])];
        if (sextet < 0) return std::nullopt;
      } else if (text[start + k] != '=') {
        return std::nullopt;
      }
      group = (group << 6) | static_cast<uint32_t>(sextet);
    }
    // The bits past the last whole byte must be zero.
    if ((data == 2 && (group & 0xFFFF) != 0) || (data == 3 && (group & 0xFF) != 0)) return std::nullopt;
    out.push_back(static_cast<uint8_t>(group >> 16));
    if (data >= 3) out.push_back(static_cast<uint8_t>(group >> 8));
    if (data == 4) out.push_back(static_cast<uint8_t>(group));
  }
  return out;
}

}  // namespace zelk::stdlib::blob
