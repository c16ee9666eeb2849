// Feeds arbitrary text to the payload parsers: colours, container numbers,
// blobs and bit strings. Refusals must be engine errors; what is accepted
// must print back to an equivalent text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/error/error.h"
#include "engine/values/bits.h"
#include "engine/values/color.h"
#include "engine/values/container.h"
#include "fuzz_support.h"

using namespace zelk::values;

using zelk::fuzz::require;
using zelk::fuzz::refusal_is_engine_error;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);

  refusal_is_engine_error([&] {
    Color c = Color::parse(text);
    require(Color::from_hex(c.to_string()) == c);
  });
  Color::named(text);

  refusal_is_engine_error([&] {
    ContainerNumber n = ContainerNumber::parse(text);
    require(ContainerNumber::parse(n.to_string()) == n);
  });
  refusal_is_engine_error([&] {
    uint32_t digit = ContainerNumber::check_digit_for(text);
    require(digit <= 9);
  });

  refusal_is_engine_error([&] {
    Blob b = Blob::from_hex(text);
    require(b.bytes.size() * 2 == text.size());
    require(Blob::from_hex(b.hex()) == b);
  });

  if (auto bits = Bitstring::parse(text)) require(bits->digits() == text);
  return 0;
}
