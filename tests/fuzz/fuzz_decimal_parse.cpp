// Reads arbitrary bytes as decimal text. A text that parses must print as a
// plain text that reads back to the identical value (same mantissa, scale
// and sign), and the value must survive normalisation unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/values/decimal.h"

using zelk::values::Decimal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Decimal> d = Decimal::parse(text);
  if (!d) return 0;
  const std::optional<Decimal> back = Decimal::parse(d->to_string());
  if (!back || !back->identical(*d)) std::abort();
  if (d->is_zero() && d->is_negative()) std::abort();
  const Decimal n = d->normalize();
  if (n != *d || !Decimal::parse(n.to_string())->identical(n)) std::abort();
  return 0;
}
