// Quantities: money, tonnage and percent amounts, rounded when built.
#pragma once

#include <cstdint>
#include <string>

#include "engine/values/currency.h"
#include "engine/values/decimal.h"

namespace zelk::values {

struct Unit {
  // In the order of values: Currency (a plain amount, read as US dollars),
  // Money (with a code), Tonnage, Percent.
  enum class Kind : uint8_t { Currency, Money, Tonnage, Percent };
  Kind kind = Kind::Currency;
  CurrencyCode code{};  // meaningful only for Money

  static Unit currency() { return {Kind::Currency, {}}; }
  static Unit tonnage() { return {Kind::Tonnage, {}}; }
  static Unit percent() { return {Kind::Percent, {}}; }
  // "USD" gives the plain Currency unit; any other code Money with it.
  static Unit money(CurrencyCode code);

  // "currency" (Currency and Money), "tonnage" or "percent".
  std::string_view type_name() const;
  // "Currency", "Tonnage", "Percent" or "Money(CurrencyCode([85, 83, 68]))".
  std::string debug_text() const;
  // The same text appended to `out` (no allocation beyond its growth).
  void append_debug_text(std::string& out) const;

  friend bool operator==(const Unit& a, const Unit& b) {
    return a.kind == b.kind && (a.kind != Kind::Money || a.code == b.code);
  }
};

struct Quantity {
  Decimal value;
  Unit unit;

  // Rounds half away from zero to the unit's places (money: the currency's
  // minor units, 2 when unknown; tonnage 3; percent 6), never raising the
  // scale; throws "{} can't be infinite." for an infinite amount.
  static Quantity make(const Decimal& value, const Unit& unit);
  // Decimal places the unit rounds to.
  static uint32_t places(const Unit& unit);
};

}  // namespace zelk::values
