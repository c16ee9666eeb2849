// The readers behind `read_cells`, one per kind of file, and the steps the
// sheet reader is made of. Each throws ReadError with the path in front.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/readers/cells.h"
#include "files/readers/sheet_cells.h"

namespace zelk::tabular {

// Comma- or tab-separated text with a header record; of a file of more than
// `most` bytes, only the records whole within its first `most`.
Cells read_delimited(const std::string& path, char delimiter, std::size_t most = SIZE_MAX);
// The same records handed to `sink` as they are read, nothing kept.
void stream_delimited(const std::string& path, char delimiter, RowSink& sink, std::size_t most = SIZE_MAX);

// One JSON object a line; headers are the keys in order of first appearance.
// Of a file of more than `most` bytes, only the lines whole within its first
// `most`.
Cells read_json_lines(const std::string& path, std::size_t most = SIZE_MAX);

// The first part of a file's text cut after its last line end, `most` the
// bytes read; throws ReadError naming the file when no line ends there.
std::string_view whole_records(const std::string& path, std::string_view text, std::size_t most);

// One sheet of a workbook (the first when `sheet` is none), its format chosen
// by the path's extension.
Cells read_sheet(const std::string& path, const std::optional<std::string>& sheet);

// The workbook at `path`, opened by the reader its extension names.
// Throws WorkbookError.
std::unique_ptr<Workbook> open_workbook(const std::string& path);

// A row of a sheet's used range, as (column within the range, text number)
// pairs in column order; columns not listed are empty.
struct SparseRow {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;
};

// Keeps the columns whose header or some row's text is non-empty, names the
// kept columns' blank headers as `name_blank_headers` does (n the column's
// place in the range), and gives every row of `cells` (whose texts the rows'
// numbers name) the kept columns' texts. Throws WorkbookError when the table
// would pass kMaxTableCells, before any row is added.
void named_columns(std::vector<std::string> header, std::vector<SparseRow> rows, Cells& cells);

// The message refusing a header longer than kMaxHeaderBytes, quoting its
// start as every message quotes data: "{path}: the header is longer than
// 16,777,216 bytes; it begins "……".
std::string header_too_long(const std::string& path, std::string_view header);
// The message refusing a header of more than kMaxSheetColumns columns.
std::string header_too_wide(const std::string& path);

// Names each empty header "column_{n}", n its 1-based place (`places[i]` + 1,
// or i + 1 without places), going on to the next n while that name is taken:
// by another header in its snake_case form (the form loads match columns
// by) or by a name given here before. Every reader names its headers so.
void name_blank_headers(std::vector<std::string>& headers, std::span<const std::size_t> places = {});

// A cell's text: numbers without exponent, serials as "%Y-%m-%d",
// "%H:%M:%S" or "%Y-%m-%d %H:%M:%S" by what their format shows, text trimmed
// (from `texts`, which numbers it), errors empty.
std::string cell_text(const SheetCell& cell, const TextStore& texts, bool date1904);

// The lower-cased extension of the path's final component ("" when it has none
// or it is not UTF-8).
std::string extension_of(std::string_view path);

// `text` without leading and trailing ASCII whitespace.
std::string_view trim_ascii(std::string_view text);

// An xlsx text's "_xHHHH_" spellings turned back into the characters they
// stand for, in place: a workbook writes so what its XML can't hold
// (controls, U+FFFE) and "_x005F_" for an underscore that would otherwise
// start one. A surrogate pair spelled so is one character; a lone surrogate
// is no character and stays as written.
void decode_xml_escapes(std::string& text);

// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

// The text with each byte that is no part of a well-formed UTF-8 sequence
// replaced by U+FFFD.
std::string valid_utf8(std::string_view text);

}  // namespace zelk::tabular
