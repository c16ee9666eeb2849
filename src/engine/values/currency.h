// Currency codes and the table of the 157 ISO 4217 currencies the system
// knows, with their minor units.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zelk::values {

struct CurrencyCode {
  std::array<uint8_t, 3> bytes{};

  static CurrencyCode of(std::string_view three_letters);  // the first three bytes
  // The three bytes read as UTF-8, or "???" when they are not valid UTF-8.
  std::string text() const;
  friend bool operator==(const CurrencyCode&, const CurrencyCode&) = default;
  friend auto operator<=>(const CurrencyCode&, const CurrencyCode&) = default;
};

struct CurrencyInfo {
  std::string_view code;
  uint8_t minor_units;
};

// The 157 currencies the system knows, in alphabetical order of code.
extern const std::span<const CurrencyInfo> CURRENCIES;
// Exact lookup by code.
std::optional<CurrencyInfo> find_currency(std::string_view code);

}  // namespace zelk::values
