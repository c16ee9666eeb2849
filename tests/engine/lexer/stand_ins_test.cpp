// Temporary weak stand-ins for value-model functions whose implementations
// are still being written, so the front end's tests link meanwhile. The real
// definitions win as soon as they are in the engine library; this file goes
// away then.
#include <optional>
#include <string_view>

#include "engine/values/currency.h"

namespace zelk::values {

__attribute__((weak)) std::optional<CurrencyInfo> find_currency(std::string_view code) {
  static constexpr CurrencyInfo kSome[] = {{"CHF", 2}, {"EUR", 2}, {"GBP", 2}, {"JPY", 0}, {"USD", 2}};
  for (const CurrencyInfo& info : kSome)
    if (info.code == code) return info;
  return std::nullopt;
}

}  // namespace zelk::values
