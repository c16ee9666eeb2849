// Feeds arbitrary bytes to the Unicode services: decoding must make
// progress and agree with the counts and offsets; trimming gives a part of
// the text; case mapping of well-formed text stays well-formed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/unicode.h"
#include "fuzz_support.h"

using namespace zelk::values::unicode;

using zelk::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  size_t chars = 0;
  bool valid = true;
  std::string reencoded;
  for (size_t i = 0; i < text.size(); ++chars) {
    const Decoded d = decode(text, i);
    require(d.length >= 1 && i + d.length <= text.size());
    valid = valid && d.valid;
    require(byte_offset(text, chars) == i);
    append_utf8(reencoded, d.code_point);
    if (d.valid) {
      (void)is_alphanumeric(d.code_point);
      (void)needs_debug_escape(d.code_point);
      std::string one;
      append_lower(one, d.code_point);
      append_upper(one, d.code_point);
      require(is_valid_utf8(one));
    }
    i += d.length;
  }
  require(count_chars(text) == chars);
  require(byte_offset(text, chars) == text.size());
  require(is_valid_utf8(text) == valid);
  require(is_valid_utf8(reencoded));
  if (valid) require(reencoded == text);

  const std::string_view trimmed = trim_white_space(text);
  require(trimmed.data() >= text.data() && trimmed.data() + trimmed.size() <= text.data() + text.size());

  const std::string lower = to_lower(text);
  const std::string upper = to_upper(text);
  if (valid) require(is_valid_utf8(lower) && is_valid_utf8(upper));
  return 0;
}
