// The candidate rows and the orders they are tried in.
#include "files/inference/candidates.h"

#include "files/inference/inference.h"

namespace zelk::csv_inference {
namespace {

// Hints match anywhere in a name, so "count" also agrees with "account". The tables overlap, and
// one name can agree with several types, as "weight" does with decimal and tonnage.
constexpr std::string_view kBooleanHints[] = {"flag", "active", "enabled"};
constexpr std::string_view kBooleanPrefixes[] = {"is_", "has_"};
constexpr std::string_view kIntHints[] = {"qty", "quantity", "count", "number", "units", "num"};
constexpr std::string_view kDecimalHints[] = {"qty", "quantity", "weight", "tons", "value", "score", "ratio"};
constexpr std::string_view kCalendarHints[] = {"date", "time", "day"};
constexpr std::string_view kCalendarSuffixes[] = {"_at", "_on"};
constexpr std::string_view kCurrencyHints[] = {"amount", "price", "cost",    "total",
                                               "fee",    "revenue", "paid", "balance"};
constexpr std::string_view kPercentHints[] = {"rate", "pct", "percent", "share", "margin", "discount"};
constexpr std::string_view kTonnageHints[] = {"ton", "weight", "mass", "load", "cargo"};

constexpr std::span<const std::string_view> kNoAffix{};

// Indexed by Candidate.
const CandidateRow kRows[] = {
    {Candidate::Boolean, "boolean", &fits_boolean, "All values true/false", kBooleanHints, kBooleanPrefixes, kNoAffix},
    {Candidate::Int, "int", &fits_int, "All values whole numbers", kIntHints, kNoAffix, kNoAffix},
    {Candidate::Decimal, "decimal", &fits_decimal, "All values numbers", kDecimalHints, kNoAffix, kNoAffix},
    {Candidate::Date, "date", &fits_date, "All values ISO dates", kCalendarHints, kNoAffix, kCalendarSuffixes},
    {Candidate::DateTime, "datetime", &fits_datetime, "All values ISO date-times", kCalendarHints, kNoAffix,
     kCalendarSuffixes},
    {Candidate::Time, "time", &fits_time, "All values times of day", kCalendarHints, kNoAffix, kCalendarSuffixes},
    {Candidate::Currency, "currency", &fits_currency, "All values $-prefixed or with an ISO currency code",
     kCurrencyHints, kNoAffix, kNoAffix},
    {Candidate::Percent, "percent", &fits_percent, "All values %-suffixed", kPercentHints, kNoAffix, kNoAffix},
    {Candidate::Tonnage, "tonnage", &fits_tonnage, "All values t-suffixed (tonnes)", kTonnageHints, kNoAffix,
     kNoAffix},
};

// The first candidate that fits every cell is chosen, so the order decides ties. A column of "1"
// and "2" fits both int and decimal and becomes int; with those two swapped it would become
// decimal.
constexpr Candidate kPlainOrder[] = {Candidate::Boolean,  Candidate::Int,      Candidate::Decimal,
                                     Candidate::Date,     Candidate::DateTime, Candidate::Time,
                                     Candidate::Currency, Candidate::Percent,  Candidate::Tonnage};
// Identifier-like columns (007, 02134) never become numbers.
constexpr Candidate kLeadingZeroOrder[] = {Candidate::Boolean,  Candidate::Date,    Candidate::DateTime,
                                           Candidate::Time,     Candidate::Currency, Candidate::Percent,
                                           Candidate::Tonnage};
// Int needs no place here because a plain whole number also fits Decimal. cannot_look_numeric in
// cell_shape.cpp rules texts out by what these five tests first ask, so a candidate added here
// needs a check there.
constexpr Candidate kNumericLooking[] = {Candidate::Decimal, Candidate::Currency, Candidate::Percent,
                                         Candidate::Tonnage, Candidate::Date};

}  // namespace

const std::span<const Candidate> PLAIN_ORDER(kPlainOrder);
const std::span<const Candidate> LEADING_ZERO_ORDER(kLeadingZeroOrder);
const std::span<const Candidate> NUMERIC_LOOKING(kNumericLooking);

// The enum value is the index, unchecked, so kRows must keep the order in which Candidate declares
// its values: Percent is 7 and reads the eighth row. A misplaced row would give one type another's
// test and hints.
const CandidateRow& row_of(Candidate candidate) { return kRows[static_cast<std::size_t>(candidate)]; }

// The match is exact, so a name carrying the "?" of blanks, such as "int?", finds nothing. The
// pointer is into a static table and stays valid.
const CandidateRow* find_row(std::string_view name) {
  for (const auto& row : kRows)
    if (row.name == name) return &row;
  return nullptr;
}

// One match of any kind is enough. Case counts and the hints are lower case, so "unit_price"
// agrees with currency but "Price" does not.
bool agrees(const CandidateRow& row, std::string_view name) {
  for (std::string_view hint : row.hints)
    if (name.find(hint) != std::string_view::npos) return true;
  for (std::string_view prefix : row.prefixes)
    if (name.starts_with(prefix)) return true;
  for (std::string_view suffix : row.suffixes)
    if (name.ends_with(suffix)) return true;
  return false;
}

// The name comes first here but the type comes first in fits; both are string_view, so swapped
// arguments still compile.
bool name_agrees(std::string_view name, std::string_view type) {
  const CandidateRow* row = find_row(type);
  return row != nullptr && agrees(*row, name);
}

// An unknown type gives false just as a failed test does, so a caller can't tell the two apart.
bool fits(std::string_view type, std::string_view cell) {
  const CandidateRow* row = find_row(type);
  return row != nullptr && row->fits(cell);
}

}  // namespace zelk::csv_inference
