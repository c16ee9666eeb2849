// The reports of a whole table of cell texts: declared columns first matched
// to the header, then every other column inferred from its cells.
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "engine/runtime/run_budget.h"
#include "engine/values/value.h"
#include "files/inference/column_tally.h"
#include "files/readers/limits.h"

namespace zelk::csv_inference {
namespace {

std::string joined(std::span<const std::string> texts) {
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += ", ";
    out += texts[i];
  }
  return out;
}

}  // namespace

std::vector<const std::string*> declared_types(std::string_view path, std::span<const std::string> headers,
                                               std::span<const std::string> names,
                                               std::span<const DeclaredColumn> declared) {
  // Headers by name, so that a wide schema costs no more than its width.
  std::unordered_map<std::string_view, std::vector<std::size_t>> by_name;
  // The map's keys are views into `names`. With nothing declared it stays empty, the loop below
  // does not run, and each slot comes back null.
  if (!declared.empty())
    for (std::size_t j = 0; j < names.size(); ++j) by_name[names[j]].push_back(j);
  // The slots point into the caller's `declared`, so they hold only as long as its strings do.
  std::vector<const std::string*> types(headers.size(), nullptr);
  for (const auto& [name, type] : declared) {
    const auto same = by_name.find(values::to_snake_case(name));
    // Headers that share a snake_case form all take the type. A slot already filled is left alone,
    // so of two declared names with the same form the first wins.
    if (same != by_name.end())
      for (std::size_t j : same->second)
        if (types[j] == nullptr) types[j] = &type;
    if (same == by_name.end())
      throw InferenceError{fmt::format("{}: no column named {} in the header ({})", values::message_text(path),
                                       values::debug_quoted(name), values::message_text(joined(headers)))};
  }
  return types;
}

// `infer_file_start` compares reasons with this one to tell declared columns from inferred ones,
// so the wording must differ from the reasons a tally gives.
ColumnReport declared_report(std::string name, std::string type) {
  return ColumnReport{std::move(name), std::move(type), "Declared in the schema", std::nullopt, "high"};
}

std::vector<ColumnReport> infer_cells(std::string_view path, const tabular::Cells& cells,
                                      std::span<const DeclaredColumn> declared) {
  const std::vector<std::string>& headers = cells.headers;
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const std::string& header : headers) names.push_back(values::to_snake_case(header));
  // This runs before the scan, so a declared name without a header throws before any cell is
  // looked at.
  const std::vector<const std::string*> declared_type = declared_types(path, headers, names, declared);

  // Row by row, so each row's cells are read while they lie together.
  std::vector<ColumnTally> tallies(headers.size());
  for (std::size_t i = 0; i < cells.row_count(); ++i) {
    // Polls at row 0 and then once every kPollRows rows, which keeps the cost of polling off the
    // other rows.
    if (i % tabular::kPollRows == 0) eval::RunBudget::poll_here();
    for (std::size_t j = 0; j < headers.size(); ++j)
      if (declared_type[j] == nullptr) tallies[j].add_cell(i, cells.at(i, j));
  }

  std::vector<ColumnReport> reports;
  reports.reserve(headers.size());
  for (std::size_t j = 0; j < headers.size(); ++j) {
    // A declared column's tally was fed nothing; its own report would be "text?" with "Every cell
    // is empty".
    if (declared_type[j] != nullptr)
      reports.push_back(declared_report(names[j], *declared_type[j]));
    else
      reports.push_back(tallies[j].report(names[j]));
  }
  return reports;
}

}  // namespace zelk::csv_inference
