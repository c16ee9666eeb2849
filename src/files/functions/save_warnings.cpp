// What a save to a file without types writes that its load won't give
// back, told as warnings once the save is through: a load trims a
// delimited field and a workbook text of white space at its ends, and
// skips a workbook row whose texts are all empty once trimmed. Each names
// the first such cell or row, so the loss is told rather than found later.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "files/functions/saving.h"
#include "files/readers/readers.h"

namespace zelk::file_bridge {

namespace {

using values::TypedCells;
using values::Value;

// A table row's line in the file: the header is line 1.
constexpr uint64_t kHeaderLines = 2;

// A character a load trims away, written as its text.
bool is_ascii_space(values::Char c) {
  const char text = static_cast<char>(c.codepoint);
  return c.codepoint < 0x80 && trimmed_on_load(std::string_view(&text, 1));
}


// Whether a load reads nothing from the cell: a blank, or a text (or
// character) of white space alone or none.
bool empty_on_load(const Value& v) {
  if (v.is_blank()) return true;
  if (v.is_text()) return tabular::trim_ascii(v.as_text()).empty();
  return v.is(values::Kind::Char) && is_ascii_space(v.as_char());
}

// The first row of the column whose text a load trims. A coded column's
// texts are looked at once each, and its rows only when one is trimmed.
std::optional<uint64_t> first_trimmed(const values::ColumnStore& column) {
  if (const TypedCells* typed = column.typed()) {
    if (typed->form() != TypedCells::Form::Text) return std::nullopt;
    const std::vector<Value>& dictionary = typed->dictionary();
    const auto trims = [](const Value& v) { return trimmed_on_load(v.as_text()); };
    const auto first = std::find_if(dictionary.begin(), dictionary.end(), trims);
    if (first == dictionary.end()) return std::nullopt;
    std::vector<bool> trimmed(dictionary.size());
    for (auto it = first; it != dictionary.end(); ++it) trimmed[it - dictionary.begin()] = trims(*it);
    const uint32_t* codes = typed->codes();
    for (size_t r = 0; r < typed->size(); ++r)
      if (trimmed[codes[r]] && !typed->is_blank(r)) return r;
    return std::nullopt;
  }
  return first_trimmed_cell(column.cells());
}

// Whether a load reads nothing from the column's cell in row `r`.
bool empty_at(const values::ColumnStore& column, uint64_t r) {
  if (r >= column.size()) return true;
  if (const TypedCells* typed = column.typed()) {
    if (typed->is_blank(r)) return true;
    return typed->form() == TypedCells::Form::Text && empty_on_load(typed->dictionary()[typed->codes()[r]]);
  }
  return empty_on_load(column.cells()[r]);
}

// The first row a workbook's load skips: every cell empty to it.
std::optional<uint64_t> first_skipped(const values::Table& table) {
  if (table.columns.empty()) return std::nullopt;
  const uint64_t rows = table.row_count();
  for (uint64_t r = 0; r < rows; ++r) {
    bool skipped = true;
    for (const values::ColumnStore& column : table.columns)
      if (!empty_at(column, r)) {
        skipped = false;
        break;
      }
    if (skipped) return r;
  }
  return std::nullopt;
}

}  // namespace

bool trimmed_on_load(const Value& cell) {
  if (cell.is_text()) return trimmed_on_load(cell.as_text());
  return !cell.is_number() && cell.is(values::Kind::Char) && is_ascii_space(cell.as_char());
}

std::optional<uint64_t> first_trimmed_cell(std::span<const Value> cells) {
  for (size_t r = 0; r < cells.size(); ++r)
    if (trimmed_on_load(cells[r])) return r;
  return std::nullopt;
}

std::vector<std::optional<uint64_t>> first_trimmed_rows(const values::Table& table) {
  std::vector<std::optional<uint64_t>> rows;
  rows.reserve(table.columns.size());
  for (const values::ColumnStore& column : table.columns) rows.push_back(first_trimmed(column));
  return rows;
}

void warn_untyped_losses(const values::Table& table, const std::filesystem::path& path, SaveFormat format,
                         std::span<const std::optional<uint64_t>> trimmed) {
  if (format != SaveFormat::Csv && format != SaveFormat::Tsv && format != SaveFormat::Xlsx) return;
  const std::string shown = values::message_text(path.string());
  if (format == SaveFormat::Xlsx)
    if (const std::optional<uint64_t> row = first_skipped(table))
      values::warn(fmt::format("{}: row {} holds only blanks and texts that are empty once trimmed, and a load of a "
                               "workbook skips such rows, so it won't come back (nor any later one like it). Save "
                               "to .json to keep every row.",
                               shown, *row + kHeaderLines));
  for (size_t k = 0; k < trimmed.size() && k < table.schema.size(); ++k)
    if (trimmed[k])
      values::warn(fmt::format("{}: column {} holds texts that begin or end with white space, the first in row {}, "
                               "which a load trims. Save to .json to keep them whole.",
                               shown, values::debug_quoted(table.schema[k].first), *trimmed[k] + kHeaderLines));
}

}  // namespace zelk::file_bridge
