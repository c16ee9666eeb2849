// One column's report: the candidates in order, the leading-zero rule, the
// name as a hint, and the search for the cell that broke a numeric column.
#include <fmt/format.h>

#include <algorithm>

#include "files/inference/candidates.h"
#include "files/inference/column_tally.h"
#include "files/inference/limits.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::csv_inference {
namespace {

constexpr std::string_view kHigh = "high";
constexpr std::string_view kMedium = "medium";
constexpr std::string_view kLow = "low";
constexpr std::size_t kHeaderLines = 2;  // row numbers count the header as line 1

// Whole numbers under these names are identifiers, not quantities.
constexpr std::string_view kIdentifierNames[] = {"zip", "code", "phone"};
constexpr std::string_view kIdentifierSuffixes[] = {"_id", "_ref"};

bool is_identifier_name(std::string_view name) {
  return std::ranges::find(kIdentifierNames, name) != std::end(kIdentifierNames) ||
         std::ranges::any_of(kIdentifierSuffixes, [&](std::string_view s) { return name.ends_with(s); });
}

// The odd cell's text as the report keeps it: whole up to
// kMaxBreakTextBytes, else its first whole characters within them and "…".
std::string kept_text(std::string_view text) {
  if (text.size() <= kMaxBreakTextBytes) return std::string(text);
  std::size_t end = kMaxBreakTextBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return std::string(text.substr(0, end)) + "…";
}

// 007, -01 and 00 have one; 0 and 0.5 do not.
bool has_leading_zero(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '9';
}

// Whether the text begins as a number does ("-"?, then a digit or "."):
// words, the usual cells that look numeric to no candidate, fail here.
bool may_be_number(std::string_view text) {
  const char c = text.size() > 1 && text[0] == '-' ? text[1] : text[0];
  return (c >= '0' && c <= '9') || c == '.';
}

// The candidates whose fit makes a value look numeric.
std::uint16_t numeric_looking() {
  static const std::uint16_t mask = [] {
    std::uint16_t m = 0;
    for (Candidate c : NUMERIC_LOOKING) m |= candidate_bit(c);
    return m;
  }();
  return mask;
}

ColumnReport make_report(std::string_view name, std::string type, bool blanks, std::string reason,
                    std::string_view confidence) {
  if (blanks) type += '?';
  return ColumnReport{std::string(name), std::move(type), std::move(reason), std::nullopt, std::string(confidence)};
}

}  // namespace

bool ColumnTally::add(std::size_t row, std::string_view text, const ShapedCell& shaped) {
  ++cells_;
  ++filled_;
  const std::uint16_t before = alive_;
  const bool zero_before = leading_zero_;
  leading_zero_ = leading_zero_ || has_leading_zero(text);
  // Only the candidates still alive are tested; whether the cell looks
  // numeric then needs testing only when none of them says so.
  const std::uint16_t fits = fitting(text, shaped, alive_);
  alive_ &= fits;
  // Only a cell that fails a calendar candidate still possible is looked at
  // again (`fits` holds only candidates alive before it).
  if ((calendar_ & ~fits) != 0) [[unlikely]]
    track_calendar(row, text, shaped, before, fits);
  bool numeric = (fits & numeric_looking()) != 0;
  if (!numeric) {
    const std::uint16_t untested = numeric_looking() & ~before;
    numeric = untested != 0 && fitting(text, shaped, untested) != 0;
  }
  if (numeric) {
    ++numeric_;
  } else {
    // A number no decimal holds as written (1e-30, 1e400) fits none of the
    // numeric candidates, yet looks numeric all the same: a column of such
    // numbers keeps them as text with the warning any other break gives.
    if (may_be_number(text) && is_number_text(text)) ++numeric_;
    if (!odd_) odd_ = NumericBreak{row + kHeaderLines, kept_text(text)};
  }
  return alive_ != before || leading_zero_ != zero_before;
}

void ColumnTally::track_calendar(std::size_t row, std::string_view text, const ShapedCell& shaped,
                                 std::uint16_t before, std::uint16_t fits) {
  // `fits` holds the tests of the candidates alive before this cell; once a
  // missing day outlived them, the rest of `calendar_` is tested here.
  std::uint16_t fitting_days = fits & calendar_;
  if (const std::uint16_t untested = calendar_ & ~before) fitting_days |= fitting(text, shaped, untested);
  if (fitting_days == calendar_) return;
  if (const std::uint16_t kind = missing_day(text) & calendar_) {
    if (!missing_day_) missing_day_ = NumericBreak{row + kHeaderLines, kept_text(text), true};
    fitting_days |= kind;
  }
  calendar_ &= fitting_days;
}

void ColumnTally::add_cell(std::size_t row, std::string_view cell) {
  const std::string_view text = trimmed_cell(cell);
  if (text.empty())
    add_blank();
  else
    add(row, text, shape_of(text));
}

std::optional<Candidate> ColumnTally::chosen() const {
  if (filled_ == 0) return std::nullopt;
  for (Candidate candidate : leading_zero_ ? LEADING_ZERO_ORDER : PLAIN_ORDER)
    if (alive_ & candidate_bit(candidate)) return candidate;
  return std::nullopt;
}

std::string_view ColumnTally::type_name(std::string_view name) const {
  const auto candidate = chosen();
  if (!candidate || (*candidate == Candidate::Int && is_identifier_name(name))) return "text";
  return row_of(*candidate).name;
}

ColumnReport ColumnTally::report(std::string_view name) const {
  const bool blanks = filled_ < cells_;
  if (filled_ == 0) return make_report(name, "text", true, "Every cell is empty", kLow);

  if (const auto candidate = chosen()) {
    const CandidateRow& row = row_of(*candidate);
    if (*candidate == Candidate::Int && is_identifier_name(name))
      return make_report(name, "text", blanks, "All digits; demoted by name", kLow);
    const bool agreeing = agrees(row, name);
    std::string reason(row.reason);
    if (agreeing) reason += "; name agrees";
    return make_report(name, std::string(row.name), blanks, std::move(reason), agreeing ? kHigh : kMedium);
  }

  ColumnReport r = broken_report(name, blanks);
  // Dates or date-times but for a day that does not exist: the reason is the
  // one any text column gets (for dates the day is the first cell that looks
  // numeric to no candidate), and the break names the day, which loading
  // turns into a warning of its own.
  if (missing_day_ && calendar_ != 0) r.numeric_break = missing_day_;
  return r;
}

ColumnReport ColumnTally::broken_report(std::string_view name, bool blanks) const {
  // Mostly numeric values with a few words among them: name the first word,
  // which loading turns into a warning.
  if (2 * numeric_ >= filled_ && odd_) {
    ColumnReport r = make_report(name, "text", blanks,
                                 fmt::format("Looked numeric; row {} is {}", odd_->row, values::debug_quoted(odd_->text)),
                                 kLow);
    r.numeric_break = odd_;
    return r;
  }
  if (leading_zero_) return make_report(name, "text", blanks, "Leading zeros; kept as text", kLow);
  return make_report(name, "text", blanks, "Non-numeric values", kHigh);
}

ColumnReport infer_column(std::string_view name, std::span<const std::string_view> cells) {
  ColumnTally tally;
  for (std::size_t row = 0; row < cells.size(); ++row) tally.add_cell(row, cells[row]);
  return tally.report(name);
}

}  // namespace zelk::csv_inference
