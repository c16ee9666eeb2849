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
#include "engine/stdlib/special/double_double.h"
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

// The loan arithmetic (loan.cpp). For a rate above -1 each is a closed form
// in which no two large amounts are subtracted and no power is formed that
// the decimal cannot hold; a rate of 0 and a rate of -1 or below keep the
// plain formulas. The decimal's rounding of a result is its only error.

// x × (1 + rate) ** periods and x / (1 + rate) ** periods, for periods of
// either sign: the power is applied in pieces that each keep every digit
// they show, so a discount far into the future comes out as small as it is
// (0 below the last place) instead of overflowing, and a growth leaves the
// range only when its result does. A rate of -1 or below: x × growth(rate,
// periods) and x / growth(rate, periods).
values::Decimal grown(const values::Decimal& x, const values::Decimal& rate, int64_t periods);
values::Decimal discounted(const values::Decimal& x, const values::Decimal& rate, int64_t periods);

// The annuity factor 1 + b + ... + b ** (m - 1), with b = 1 / (1 + rate)
// for a rate above 0 and b = 1 + rate for one between -1 and 0: what m
// level payments of 1 are worth at the first one's time (above 0) or at the
// last one's (below 0). 0 for m <= 0. For a rate above -1 and not 0.
values::Decimal annuity(const values::Decimal& rate, int64_t m);

// The level end-of-period payment repaying `principal` over `nper` periods
// (principal × rate × g / (g − 1) with g = (1 + rate) ** nper; principal /
// nper at a zero rate). Fails for nper below 1.
values::Decimal payment(const values::Decimal& rate, int64_t nper, const values::Decimal& principal);

// What is still owed after `paid` payments of that loan (0 <= paid <= nper).
values::Decimal balance(const values::Decimal& rate, int64_t nper, const values::Decimal& principal, int64_t paid);

// Refuses a period outside 1 to nper: "The period must be 1 to {nper}, not {per}."
void check_period(int64_t per, int64_t nper);

// The interest part of payment number `per` (1 to nper, else a Value error).
values::Decimal interest(const values::Decimal& rate, int64_t per, int64_t nper, const values::Decimal& principal);

// The principal part of payment number `per`: "A loan needs at least one
// period." for nper below 1, then the period's check.
values::Decimal principal_part(const values::Decimal& rate, int64_t per, int64_t nper,
                               const values::Decimal& principal);

// The principal repaid by payments start to end, 1 <= start <= end <= nper
// (the caller checks).
values::Decimal principal_repaid(const values::Decimal& rate, int64_t nper, const values::Decimal& principal,
                                 int64_t start, int64_t end);

// The interest paid with payments start to end, 1 <= start <= end <= nper
// (the caller checks).
values::Decimal interest_paid(const values::Decimal& rate, int64_t nper, const values::Decimal& principal,
                              int64_t start, int64_t end);

// A float result as the member's decimal: its shortest round-trip digits,
// rounded to 13 significant digits (ties to even) where that fits, trailing
// zeros dropped. Not finite or beyond the decimal range:
// "finance::{member} has no finite result here." (Value).
values::Value from_float(std::string_view member, double x);
// The same for an x that may lie up to `uncertainty` from the value it
// stands for: with as many of the 13 digits as every value that near
// rounds to alike, so that none shown is in doubt.
values::Value from_float(std::string_view member, double x, double uncertainty);
// A double-double result: its exact value rounded once to 13 significant
// digits, with from_float's error when it is not finite or out of range.
values::Value from_double_double(std::string_view member, special::DoubleDouble x);

// A decimal result in its normal form (trailing zeros dropped).
values::Value decimal_result(const values::Decimal& d);

// Decimal arithmetic whose overflow, division by zero or missing logarithm
// reads "The result is too large to represent." (Overflow).
values::Decimal or_overflow(const std::optional<values::Decimal>& result);

}  // namespace zelk::stdlib::finance
