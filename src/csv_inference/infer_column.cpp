// One column's report: the candidates in order, the leading-zero rule, the
// name as a hint, and the search for the cell that broke a numeric column.
#include <fmt/format.h>

#include <algorithm>

#include "csv_inference/candidates.h"
#include "csv_inference/column_values.h"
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

// 007, -01 and 00 have one; 0 and 0.5 do not.
bool has_leading_zero(std::string_view text) {
  if (text.starts_with('-')) text.remove_prefix(1);
  return text.size() >= 2 && text[0] == '0' && text[1] >= '0' && text[1] <= '9';
}

bool all_fit(const CandidateRow& row, std::span<const CellValue> values) {
  return std::ranges::all_of(values, [&](const CellValue& v) { return row.fits(v.text); });
}

bool looks_numeric(std::string_view text) {
  return std::ranges::any_of(NUMERIC_LOOKING, [&](Candidate c) { return row_of(c).fits(text); });
}

ColumnReport report(std::string_view name, std::string type, bool blanks, std::string reason,
                    std::string_view confidence) {
  if (blanks) type += '?';
  return ColumnReport{std::string(name), std::move(type), std::move(reason), std::nullopt, std::string(confidence)};
}

}  // namespace

void add_cell(std::vector<CellValue>& values, std::size_t row, std::string_view cell) {
  // Most cells begin and end with visible ASCII, which no trimming changes;
  // any other white space begins with a byte of 0x80 or more.
  auto visible = [](char c) { return c > ' ' && c < '\x7f'; };
  if (!cell.empty() && visible(cell.front()) && visible(cell.back())) {
    values.push_back(CellValue{row, cell});
    return;
  }
  const std::string_view text = values::unicode::trim_white_space(cell);
  if (!text.empty()) values.push_back(CellValue{row, text});
}

ColumnReport infer_values(std::string_view name, std::span<const CellValue> values, std::size_t cell_count) {
  const bool blanks = values.size() < cell_count;
  if (values.empty()) return report(name, "text", true, "Every cell is empty", kLow);

  const bool leading_zero = std::ranges::any_of(values, [](const CellValue& v) { return has_leading_zero(v.text); });
  for (Candidate candidate : leading_zero ? LEADING_ZERO_ORDER : PLAIN_ORDER) {
    const CandidateRow& row = row_of(candidate);
    if (!all_fit(row, values)) continue;
    if (candidate == Candidate::Int && is_identifier_name(name))
      return report(name, "text", blanks, "All digits; demoted by name", kLow);
    const bool agreeing = agrees(row, name);
    std::string reason(row.reason);
    if (agreeing) reason += "; name agrees";
    return report(name, std::string(row.name), blanks, std::move(reason), agreeing ? kHigh : kMedium);
  }

  // Mostly numeric values with a few words among them: name the first word,
  // which loading turns into a warning.
  const auto numeric = static_cast<std::size_t>(std::ranges::count_if(values, [](const CellValue& v) {
    return looks_numeric(v.text);
  }));
  if (2 * numeric >= values.size()) {
    const auto odd = std::ranges::find_if(values, [](const CellValue& v) { return !looks_numeric(v.text); });
    if (odd != values.end()) {
      const std::size_t line = odd->row + kHeaderLines;
      ColumnReport r = report(name, "text", blanks,
                              fmt::format("Looked numeric; row {} is {}", line, values::debug_quoted(odd->text)), kLow);
      r.numeric_break = NumericBreak{line, std::string(odd->text)};
      return r;
    }
  }
  if (leading_zero) return report(name, "text", blanks, "Leading zeros; kept as text", kLow);
  return report(name, "text", blanks, "Non-numeric values", kHigh);
}

ColumnReport infer_column(std::string_view name, std::span<const std::string_view> cells) {
  std::vector<CellValue> values;
  values.reserve(cells.size());
  for (std::size_t row = 0; row < cells.size(); ++row) add_cell(values, row, cells[row]);
  return infer_values(name, values, cells.size());
}

}  // namespace zelk::csv_inference
