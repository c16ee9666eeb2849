// The candidate types inference chooses from, as rows of data: the name, the
// test one trimmed cell must pass, the reason shown when every value passes,
// and the name hints that raise confidence.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zelk::csv_inference {

enum class Candidate : std::uint8_t { Boolean, Int, Decimal, Date, DateTime, Time, Currency, Percent, Tonnage };

// The candidate's bit in a set of candidates.
constexpr std::uint16_t candidate_bit(Candidate candidate) {
  return static_cast<std::uint16_t>(1u << static_cast<unsigned>(candidate));
}

struct CandidateRow {
  Candidate candidate;
  std::string_view name;
  bool (*fits)(std::string_view cell);
  std::string_view reason;
  std::span<const std::string_view> hints;     // agree when equal to or contained in the name
  std::span<const std::string_view> prefixes;  // agree when the name begins with one
  std::span<const std::string_view> suffixes;  // agree when the name ends with one
};

const CandidateRow& row_of(Candidate candidate);
// The row of a type name, or nullptr for a name inference never chooses.
const CandidateRow* find_row(std::string_view name);

// The orders the candidates are tried in, without and with a leading zero.
extern const std::span<const Candidate> PLAIN_ORDER;
extern const std::span<const Candidate> LEADING_ZERO_ORDER;
// The shapes that make a value look numeric, tested in this order.
extern const std::span<const Candidate> NUMERIC_LOOKING;

bool agrees(const CandidateRow& row, std::string_view name);

// Cell tests, one per candidate.
bool fits_boolean(std::string_view cell);
bool fits_int(std::string_view cell);
bool fits_decimal(std::string_view cell);
bool fits_date(std::string_view cell);
bool fits_datetime(std::string_view cell);
bool fits_time(std::string_view cell);
bool fits_currency(std::string_view cell);
bool fits_percent(std::string_view cell);
bool fits_tonnage(std::string_view cell);

// A number written plainly or in scientific notation, whether or not a
// decimal holds it: "-"?, digits with at most one "." among them, then "e"
// or "E", a sign and digits if any. 1e-30 and 1e400 are numbers no
// candidate fits.
bool is_number_text(std::string_view cell);

// The candidate a text would fit but for naming a day that does not exist
// (2023-02-30, or 1900-02-29, which workbooks count): Date for YYYY-MM-DD,
// DateTime for one followed by a space and a time; no bit for anything else.
std::uint16_t missing_day(std::string_view cell);

}  // namespace zelk::csv_inference
