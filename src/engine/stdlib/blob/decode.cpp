// Blobs read as UTF-8 text in the three on_error modes. The lenient modes
// walk the bytes sequence by sequence: a sequence broken off (or begun by
// a byte that starts none) is one maximal invalid subpart, which "replace"
// turns into one U+FFFD and "ignore" drops.
#include <fmt/format.h>

#include "engine/casts/text_converters.h"
#include "engine/error/error.h"
#include "engine/stdlib/blob/blob.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::blob {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a lead byte begins: the number of continuation bytes and the range
// the first of them must lie in (narrower after E0, ED, F0 and F4, so that
// overlong forms, surrogates and code points past U+10FFFF are invalid).
struct Lead {
  int continuations = -1;  // -1: the byte begins no sequence
  uint8_t low = 0x80;
  uint8_t high = 0xBF;
};

Lead lead_of(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {1};
  if (b == 0xE0) return {2, 0xA0, 0xBF};
  if (b == 0xED) return {2, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {2};
  if (b == 0xF0) return {3, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {3};
  if (b == 0xF4) return {3, 0x80, 0x8F};
  return {};
}

std::string lenient(std::span<const uint8_t> bytes, bool replace) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  for (size_t step = 0; i < bytes.size(); ++step) {
    values::poll_element(step);
    const uint8_t b = bytes[i];
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    const Lead lead = lead_of(b);
    size_t end = i + 1;
    int taken = 0;
    if (lead.continuations > 0) {
      uint8_t low = lead.low;
      uint8_t high = lead.high;
      while (taken < lead.continuations && end < bytes.size() && bytes[end] >= low && bytes[end] <= high) {
        ++end;
        ++taken;
        low = 0x80;
        high = 0xBF;
      }
    }
    if (lead.continuations > 0 && taken == lead.continuations) {
      out.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
    } else if (replace) {
      out += kReplacement;
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string decode(std::span<const uint8_t> bytes, std::string_view mode) {
  if (mode == "strict") return ops::decode_utf8(bytes);
  if (mode == "replace") return lenient(bytes, true);
  if (mode == "ignore") return lenient(bytes, false);
  values::throw_error(values::ErrorCategory::Value,
                      fmt::format("decode's on_error is \"strict\", \"replace\" or \"ignore\", not {}.",
                                  values::debug_quoted(mode)));
}

}  // namespace zelk::stdlib::blob
