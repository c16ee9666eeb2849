// read_sheet and named_columns: one worksheet's cells as a table. The sheet's
// cells stay sparse until the kept columns are known, so a sheet whose only
// cells are far apart never becomes the rectangle between them.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "engine/formatting/format.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/collection.h"
#include "engine/values/value.h"
#include "files/readers/limits.h"
#include "files/readers/readers.h"

namespace zelk::tabular {
namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::size_t choose_sheet(const std::string& path, const std::vector<std::string>& names,
                         const std::optional<std::string>& wanted) {
  if (!wanted) {
    if (names.empty()) throw ReadError{fmt::format("{}: the workbook has no sheets", values::message_text(path))};
    return 0;
  }
  for (std::size_t i = 0; i < names.size(); ++i)
    if (ascii_iequal(names[i], *wanted)) return i;
  throw ReadError{fmt::format("{}: no sheet named {} (sheets: {})", values::message_text(path),
                              values::debug_quoted(*wanted), values::message_text(joined(names)))};
}

// The used range's rows from the header row on: the header (the first row
// with a non-empty text) dense, the later rows sparse with only their
// non-empty texts. A later row whose texts are all empty once trimmed is
// skipped, whatever cells the sheet holds in it (white space, empty texts,
// errors, formulas filled down past the data that give ""), as is one it
// holds none for. Texts keep the numbers the sheet gave them; a text
// trimmed shorter is a part of the same bytes, numbered once however many
// cells hold it. A number's text is marked as a number's.
Cells table_of(const std::string& path, const std::string& name, SheetData& data) {
  auto& cells = data.cells;
  const auto by_position = [](const SheetCell& a, const SheetCell& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  };
  if (!std::is_sorted(cells.begin(), cells.end(), by_position)) std::stable_sort(cells.begin(), cells.end(), by_position);
  const auto empty = [&] {
    return ReadError{fmt::format("{}: sheet {} is empty", values::message_text(path), values::debug_quoted(name))};
  };
  if (cells.empty()) throw empty();

  std::uint32_t first_col = cells.front().col, last_col = cells.front().col;
  for (const auto& cell : cells) {
    first_col = std::min(first_col, cell.col);
    last_col = std::max(last_col, cell.col);
  }
  const std::size_t width = std::size_t{last_col} - first_col + 1;
  if (width > kMaxSheetColumns) throw WorkbookError{fmt::format("the sheet is wider than {} columns", kMaxSheetColumns)};

  Cells table(data.texts);
  TextStore& texts = table.texts;
  // The trimmed number of each of the sheet's texts, once it is asked for.
  std::vector<std::uint32_t> trimmed(data.texts->size(), UINT32_MAX);
  const auto number_of = [&](const SheetCell& cell) -> std::uint32_t {
    switch (cell.kind) {
      case SheetCellKind::Text: {
        std::uint32_t& known = trimmed[cell.text];
        if (known == UINT32_MAX) {
          const std::string_view text = texts.text(cell.text);
          const std::string_view kept = trim_ascii(text);
          known = kept.size() == text.size() ? cell.text : texts.add_part(kept);
        }
        return known;
      }
      case SheetCellKind::IsoText: return cell.text;
      case SheetCellKind::Error: return 0;
      case SheetCellKind::Integer:
      case SheetCellKind::Number: {
        const std::uint32_t number = texts.add(cell_text(cell, texts, data.date1904));
        table.mark_number(number, cell.code);
        return number;
      }
      default: return texts.add(cell_text(cell, texts, data.date1904));
    }
  };

  std::optional<std::vector<std::string>> header;
  std::vector<SparseRow> rows;
  SparseRow row;
  for (std::size_t i = 0; i < cells.size();) {
    if (rows.size() % kPollRows == 0) eval::RunBudget::poll_here();
    const std::uint32_t at = cells[i].row;
    row.cells.clear();
    for (; i < cells.size() && cells[i].row == at; ++i) {
      const std::uint32_t number = number_of(cells[i]);
      if (number == 0) continue;
      const std::uint32_t col = cells[i].col - first_col;
      if (!row.cells.empty() && row.cells.back().first == col)
        row.cells.back().second = number;  // a cell given twice: the later one
      else
        row.cells.emplace_back(col, number);
    }
    // Only non-empty texts were kept: a row without any is no row.
    if (row.cells.empty()) continue;
    if (!header) {
      header.emplace(width);
      std::size_t bytes = 0;
      for (auto& [col, number] : row.cells) {
        bytes += texts.text(number).size();
        if (bytes > kMaxHeaderBytes)
          throw WorkbookError{fmt::format("the header row's names come to more than {} bytes", kMaxHeaderBytes)};
        (*header)[col] = std::string(texts.text(number));
      }
    } else {
      rows.push_back(std::move(row));
      row = SparseRow{};
    }
  }
  if (!header) throw empty();
  named_columns(std::move(*header), std::move(rows), table);
  return table;
}

}  // namespace

std::string header_too_long(const std::string& path, std::string_view header) {
  return fmt::format("{}: the header is longer than {} bytes; it begins {}", values::message_text(path),
                     values::format_with_commas(static_cast<std::int64_t>(kMaxHeaderBytes)),
                     values::debug_quoted(header));
}

std::string header_too_wide(const std::string& path) {
  return fmt::format("{}: the header has more than {} columns", values::message_text(path),
                     values::format_with_commas(static_cast<std::int64_t>(kMaxSheetColumns)));
}

void name_blank_headers(std::vector<std::string>& headers, std::span<const std::size_t> places) {
  if (std::none_of(headers.begin(), headers.end(), [](const std::string& h) { return h.empty(); })) return;
  std::unordered_set<std::string> taken;
  for (const std::string& header : headers)
    if (!header.empty()) taken.insert(values::to_snake_case(header));
  std::string name;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    if (!headers[i].empty()) continue;
    for (std::size_t n = (places.empty() ? i : places[i]) + 1;; ++n) {
      name = fmt::format("column_{}", n);
      if (taken.insert(name).second) break;
    }
    headers[i] = std::move(name);
  }
}

void named_columns(std::vector<std::string> header, std::vector<SparseRow> rows, Cells& cells) {
  std::vector<bool> used(header.size(), false);
  for (std::size_t i = 0; i < header.size(); ++i) used[i] = !header[i].empty();
  for (const auto& row : rows)
    for (const auto& [col, number] : row.cells)
      if (col < used.size() && number != 0) used[col] = true;

  std::vector<std::size_t> place(header.size(), SIZE_MAX);  // range column -> kept column
  std::vector<std::size_t> kept;                            // kept column -> range column
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (!used[i]) continue;
    place[i] = cells.headers.size();
    kept.push_back(i);
    cells.headers.push_back(std::move(header[i]));
  }
  name_blank_headers(cells.headers, kept);
  const std::size_t width = cells.headers.size();
  if (width != 0 && rows.size() > kMaxTableCells / width)
    throw WorkbookError{fmt::format("the sheet's table of {} rows and {} columns is too large to read", rows.size(), width)};
  cells.reserve_rows(rows.size());
  std::vector<std::uint32_t> out;
  for (auto& row : rows) {
    out.assign(width, 0);
    for (auto& [col, number] : row.cells)
      if (col < place.size() && place[col] != SIZE_MAX) out[place[col]] = number;
    cells.add_row(out);
    row = SparseRow{};  // its memory goes back as the table grows
  }
}

std::unique_ptr<Workbook> open_workbook(const std::string& path) {
  const std::string extension = extension_of(path);
  if (extension == "ods") return open_ods(path);
  if (extension == "xls") return open_xls(path);
  if (extension == "xlsb") return open_xlsb(path);
  return open_xlsx(path);
}

Cells read_sheet(const std::string& path, const std::optional<std::string>& sheet) {
  std::unique_ptr<Workbook> workbook;
  std::vector<std::string> names;
  try {
    workbook = open_workbook(path);
    names = workbook->sheet_names();
  } catch (const WorkbookError& error) {
    throw ReadError{fmt::format("{}: {}", values::message_text(path), error.text)};
  }
  const std::size_t index = choose_sheet(path, names, sheet);
  try {
    SheetData data = workbook->read_sheet(index);
    return table_of(path, names[index], data);
  } catch (const WorkbookError& error) {
    throw ReadError{fmt::format("{}: {}", values::message_text(path), error.text)};
  }
}

}  // namespace zelk::tabular
