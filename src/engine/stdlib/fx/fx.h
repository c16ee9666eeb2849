// The fx module: currency conversion with the rates of a table the script
// passes in. A rate row (date, base, quote, rate) says one unit of base is
// worth rate units of quote on that date. The module holds no rates of its
// own and reaches no outside service.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/stdlib/module_member.h"
#include "engine/values/value.h"

namespace zelk::stdlib::fx {

// convert, rate and code, each spec named "fx::{member}"; a refused check
// reads "fx::{member} takes {signature}." (Type, at the call).
Members members();

// A table type with columns date (date), base and quote (text) and rate
// (int or decimal): labels matched ASCII case-insensitively, the first
// match of each taken, only type names compared. Other columns may follow.
bool is_rates_table(const values::Type& type);

// A currency amount's value and code ("USD" for a plain amount).
struct Amount {
  values::Decimal amount;
  std::string code;
};
// Fails with "fx needs a currency amount." for anything else.
Amount amount_code(const values::Value& value);

// A code argument trimmed and upper-cased; fails unless it is one of the
// ISO 4217 codes the value model knows.
std::string code_arg(const values::Value& value);

// Units of `to` per unit of `from` in the rates table on `on` (or its
// latest rows): the newest row of the pair, direct or inverted, else the
// newest path through one other currency.
values::Decimal rate_between(std::string_view from, std::string_view to, const values::Value& rates,
                             std::optional<values::Date> on);

}  // namespace zelk::stdlib::fx
