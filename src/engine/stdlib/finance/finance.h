// The finance module: loans, cash flows, rates of return and depreciation.
// Its twenty members are native; its text in the language holds only its
// documentation and three test blocks. The routines below are what the
// member bodies share; they raise the module's messages themselves.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/stdlib/module_member.h"
#include "engine/values/value.h"

namespace zelk::stdlib::finance {

// The twenty members, in declaration order (npv ... db). Each spec is named
// by the bare member name and typed decimal; a refused check reads
// "finance::{member} takes {signature}." (Type, at the call).
Members members();

// The module's text, declared when a script imports "finance".
std::string_view source();

// Every type exactly the plain int or decimal (true for none at all).
bool numbers(std::span<const values::Type> types);
// An array or column whose one element type is exactly the plain date.
bool is_dates(const values::Type& type);

// The cash flows of an array or column as doubles, in order: a number by
// the decimal's nearest double, any other element 0. Any other value: none.
std::vector<double> flows(const values::Value& cashflows);

// Whole days from the first date of the list to each date, over 365. Fails,
// in this order, when an element is no date, when there is not one date per
// flow, and when there are no flows at all (Value errors naming `member`).
std::vector<double> year_fractions(const values::Value& dates, size_t flow_count, std::string_view member);

// (1 + rate) ** periods by the decimal's exact-when-it-fits integer power;
// Overflow when that leaves the range or is a negative power of zero.
values::Decimal growth(const values::Decimal& rate, int64_t periods);

// The level end-of-period payment repaying `principal` over `nper` periods:
// principal / nper at a zero rate, else principal × rate × g / (g − 1) with
// g = growth(rate, nper), in that order. Fails for nper below 1.
values::Decimal payment(const values::Decimal& rate, int64_t nper, const values::Decimal& principal);

// What is still owed after `paid` payments of that loan.
values::Decimal balance(const values::Decimal& rate, int64_t nper, const values::Decimal& principal, int64_t paid);
// The same from the loan's payment, for callers that ask for many periods
// of one loan: principal − payment × paid at a zero rate, else
// principal × g − payment × (g − 1) / rate with g = growth(rate, paid).
values::Decimal balance_after(const values::Decimal& rate, const values::Decimal& principal,
                              const values::Decimal& payment, int64_t paid);

// Refuses a period outside 1 to nper: "The period must be 1 to {nper}, not {per}."
void check_period(int64_t per, int64_t nper);

// The interest part of payment number `per` (1 to nper, else a Value error).
values::Decimal interest(const values::Decimal& rate, int64_t per, int64_t nper, const values::Decimal& principal);

// A float result as the member's decimal: its shortest round-trip digits,
// rounded to 13 significant digits (ties to even) where that fits, trailing
// zeros dropped. Not finite or beyond the decimal range:
// "finance::{member} has no finite result here." (Value).
values::Value from_float(std::string_view member, double x);

// A decimal result in its normal form (trailing zeros dropped).
values::Value decimal_result(const values::Decimal& d);

// Decimal arithmetic whose overflow, division by zero or missing logarithm
// reads "The result is too large to represent." (Overflow).
values::Decimal or_overflow(const std::optional<values::Decimal>& result);

}  // namespace zelk::stdlib::finance
