// Quantity units and the quantity constructor, which rounds every amount to
// the places of its unit.
#include "engine/values/quantity.h"

#include <fmt/format.h>

#include <iterator>

#include "engine/error/error.h"
#include "engine/values/checked.h"

namespace zelk::values {

namespace {

constexpr uint32_t kPlainCurrencyPlaces = 2;
constexpr uint32_t kUnknownCurrencyPlaces = 2;  // a code outside the table
constexpr uint32_t kTonnagePlaces = 3;
constexpr uint32_t kPercentPlaces = 6;

constexpr std::array<uint8_t, 3> kUsd = {'U', 'S', 'D'};

}  // namespace

Unit Unit::money(CurrencyCode code) {
  // A US-dollar amount is the plain currency kind, whichever way it was built.
  if (code.bytes == kUsd) return currency();
  return {Kind::Money, code};
}

std::string_view Unit::type_name() const {
  switch (kind) {
    case Kind::Currency:
    case Kind::Money:
      return "currency";
    case Kind::Tonnage:
      return "tonnage";
    case Kind::Percent:
      return "percent";
  }
  return "currency";
}

std::string Unit::debug_text() const {
  std::string out;
  append_debug_text(out);
  return out;
}

void Unit::append_debug_text(std::string& out) const {
  switch (kind) {
    case Kind::Currency: out += "Currency"; return;
    case Kind::Tonnage: out += "Tonnage"; return;
    case Kind::Percent: out += "Percent"; return;
    case Kind::Money:
      fmt::format_to(std::back_inserter(out), "Money(CurrencyCode([{}, {}, {}]))", code.bytes[0], code.bytes[1],
                     code.bytes[2]);
      return;
  }
}

uint32_t Quantity::places(const Unit& unit) {
  switch (unit.kind) {
    case Unit::Kind::Currency:
      return kPlainCurrencyPlaces;
    case Unit::Kind::Money: {
      std::string_view code(reinterpret_cast<const char*>(unit.code.bytes.data()), unit.code.bytes.size());
      auto info = find_currency(code);
      return info ? info->minor_units : kUnknownCurrencyPlaces;
    }
    case Unit::Kind::Tonnage:
      return kTonnagePlaces;
    case Unit::Kind::Percent:
      return kPercentPlaces;
  }
  return kPlainCurrencyPlaces;
}

Quantity Quantity::make(const Decimal& value, const Unit& unit) {
  // round_dp leaves a value with fewer places alone, so 5 stays 5, not 5.00.
  auto rounded = value.round_dp(places(unit), Rounding::HalfAwayFromZero);
  if (!rounded) throw ExpressionError::overflow();
  if (is_infinite(*rounded)) throw_error(fmt::format("{} can't be infinite.", unit.type_name()));
  return {*rounded, unit};
}

}  // namespace zelk::values
