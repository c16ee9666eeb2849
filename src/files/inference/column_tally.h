// A column's inference as a running tally: its cells are added one at a time,
// in row order, and the report can be asked for at any point. Each cell is
// tested only against the candidates every earlier cell fitted, and the plain
// shapes most data cells take (whole numbers, numbers with a point, ISO dates)
// are told apart in one look, their values read on the way so a loader need
// not read them again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "files/inference/candidates.h"
#include "files/inference/inference.h"
#include "engine/values/date_time.h"
#include "engine/values/decimal.h"

namespace zelk::csv_inference {

// The plain shapes, with the value each reads as.
enum class Shape : std::uint8_t {
  Other,    // anything else: tested candidate by candidate
  Int,      // "-"? and 1 to kShapeDigits digits; `integer`
  Decimal,  // "-"? digits "." digits, kShapeDigits digits at most; `decimal`
  Date,     // YYYY-MM-DD that is a calendar date; `date`
};

struct ShapedCell {
  Shape shape = Shape::Other;
  std::int64_t integer = 0;
  values::Decimal decimal;
  values::Date date;
};

// The shape of one trimmed cell text.
ShapedCell shape_of(std::string_view text);

// Which candidates a trimmed text fits, as bits indexed by Candidate, for the
// candidates in `wanted`: a shaped text answers for all of them at once.
std::uint16_t fitting(std::string_view text, const ShapedCell& shaped, std::uint16_t wanted);

// The cell text as inference reads it: trimmed of white space ("" for a blank).
std::string_view trimmed_cell(std::string_view cell);

// Every candidate's bit.
inline constexpr std::uint16_t kAllCandidates = (1u << 9) - 1;
// The candidates of calendar days.
inline constexpr std::uint16_t kCalendarCandidates = candidate_bit(Candidate::Date) | candidate_bit(Candidate::DateTime);

class ColumnTally {
 public:
  // A blank cell.
  void add_blank() { ++cells_; }
  // A non-blank cell: `text` trimmed, `row` its 0-based data-row index.
  // True when the type the column would get may have changed.
  bool add(std::size_t row, std::string_view text, const ShapedCell& shaped);
  // Either of the above, for a raw cell text.
  void add_cell(std::size_t row, std::string_view cell);

  // The column's report under `name` (already in snake_case form).
  ColumnReport report(std::string_view name) const;
  // The type the report would give, without the "?" of blanks.
  std::string_view type_name(std::string_view name) const;

 private:
  // The first candidate in order that every cell fits; none for no cells.
  std::optional<Candidate> chosen() const;
  // The report of a column no candidate fits: text, with the first cell
  // that broke a mostly numeric column, else why not.
  ColumnReport broken_report(std::string_view name, bool blanks) const;

  // The date and date-time candidates every cell so far fits, a cell naming
  // a day that does not exist counting as fitting its kind: the break of a
  // column they alone keep from being dates names the first of them.
  void track_calendar(std::size_t row, std::string_view text, const ShapedCell& shaped, std::uint16_t before,
                      std::uint16_t fits);

  std::size_t cells_ = 0;
  std::size_t filled_ = 0;   // non-blank cells
  std::size_t numeric_ = 0;  // non-blank cells that look numeric
  std::uint16_t alive_ = kAllCandidates;  // the candidates every cell so far fits
  std::uint16_t calendar_ = kCalendarCandidates;
  bool leading_zero_ = false;
  std::optional<NumericBreak> odd_;  // the first cell that does not look numeric
  std::optional<NumericBreak> missing_day_;  // the first cell naming a day that does not exist
};

}  // namespace zelk::csv_inference
