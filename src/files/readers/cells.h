// The raw content of a data file or sheet, and the entry points that read it:
// `read_cells` (through the process-wide cache), `sheet_names` and
// `is_spreadsheet`. Nothing here knows types: every cell is a text. What a
// file may expand to (its table, its texts) is bounded by limits.h, and a
// read past a bound fails with a ReadError naming the file.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/readers/text_store.h"

namespace zelk::tabular {

// Beside a workbook cell's text: whether the sheet held a number there (its
// text the number's digits), and the packed code of the currency its format
// shows (sheet_cells.h), 0 for none.
struct SheetNumber {
  bool number = false;
  std::uint16_t code = 0;
};

// Header names and rows of cell texts. Rows hold the numbers of their
// texts in the table's TextStore, so a text that repeats costs its bytes
// once, and a row keeps its cells only up to its last non-empty one (the
// rest read as ""), so padding a short row costs nothing. Shared read-only:
// the cache and every caller hold the same instance.
class Cells {
 public:
  Cells() = default;
  // Texts numbered by `base` keep their numbers here.
  explicit Cells(std::shared_ptr<const TextStore> base) : texts(std::move(base)) {}

  std::vector<std::string> headers;
  TextStore texts;

  std::size_t row_count() const { return row_ends_.size(); }
  // The text of a cell; "" past the end of its row.
  std::string_view at(std::size_t row, std::size_t column) const {
    const std::size_t begin = row == 0 ? 0 : row_ends_[row - 1];
    return begin + column < row_ends_[row] ? texts.text(numbers_[begin + column]) : std::string_view();
  }
  // The row's texts, exactly one a header, into `out`.
  void row(std::size_t row, std::vector<std::string_view>& out) const;
  // The same, and what each cell held into `numbers`, for a table whose
  // texts say which are numbers (`has_numbers`).
  void row(std::size_t row, std::vector<std::string_view>& out, std::vector<SheetNumber>& numbers) const;

  // A workbook's number cells are told apart from its texts by the numbers
  // of their texts (each number cell's text is its own): the text `text`
  // is a number's, shown in the currency whose code `code` packs (or 0).
  // Texts are marked in the order they are numbered.
  void mark_number(std::uint32_t text, std::uint16_t code);
  bool has_numbers() const { return !number_texts_.empty(); }

  // Appends a row of text numbers in column order, at most one a header;
  // the cells it leaves out are "".
  void add_row(std::span<const std::uint32_t> numbers);
  void reserve_rows(std::size_t rows) { row_ends_.reserve(rows); }

  // What it holds in memory, near enough to bound a cache by.
  std::size_t bytes() const {
    std::size_t n = sizeof(Cells) + texts.bytes() + texts.size() * sizeof(std::string_view) +
                    numbers_.capacity() * sizeof(std::uint32_t) + row_ends_.capacity() * sizeof(std::size_t) +
                    number_texts_.capacity() / 8 + codes_.capacity() * sizeof(codes_[0]);
    for (const std::string& header : headers) n += sizeof(std::string) + header.size();
    return n;
  }

  // Equal headers and equal texts in every cell.
  bool operator==(const Cells& other) const;

 private:
  std::vector<std::uint32_t> numbers_;  // the rows' numbers, one row after the other
  std::vector<std::size_t> row_ends_;   // where each row's numbers end
  std::vector<bool> number_texts_;      // by text number: a number cell's text
  std::vector<std::pair<std::uint32_t, std::uint16_t>> codes_;  // (text, currency code), by text
};

using SharedCells = std::shared_ptr<const Cells>;

// A failed read: the whole message, the path first ("{path}: {reason}").
struct ReadError {
  std::string text;
};

// The header and rows of the file at `path`; `sheet` names a workbook's sheet
// and is refused for other files. Unchanged files are served from the cache.
// Throws ReadError.
SharedCells read_cells(const std::string& path, const std::optional<std::string>& sheet = std::nullopt);

// The header and rows of a first part of a file: of a delimited or
// JSON-lines file of more than `most` bytes, the records whole within its
// first `most`, neither kept nor cached (`whole` false); of any other file,
// or a smaller one, what `read_cells` gives. Throws ReadError.
struct FirstCells {
  SharedCells cells;
  bool whole = true;
};
FirstCells read_first_cells(const std::string& path, const std::optional<std::string>& sheet, std::size_t most);

// Takes the header and rows of a file one at a time.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Once, first: the header names and how many rows to expect (an estimate).
  virtual void headers(const std::vector<std::string>& names, std::size_t expected_rows) = 0;
  // Each row in order, exactly as many texts as the header; the texts are
  // valid only during the call.
  virtual void row(std::span<const std::string_view> texts) = 0;
  // Asked once the headers are in: whether the rows of a workbook that
  // holds numbers come by `sheet_row`, which costs each cell a look at
  // what it held. Only a sink that reads numbers in a unit needs them.
  virtual bool reads_numbers() const { return false; }
  // Each row of a workbook that holds numbers, in its place, with what each
  // cell held beside its text.
  virtual void sheet_row(std::span<const std::string_view> texts, std::span<const SheetNumber>) { row(texts); }
};

// What `read_cells` gives, handed to `sink` row by row. Cells in the cache
// are handed over from there; a delimited file that is not is read straight
// through, neither kept nor cached, which spares a large file the copy of
// all its texts; any other file goes through `read_cells`. Throws ReadError
// (rows before a failing record have been handed over).
void for_each_row(const std::string& path, const std::optional<std::string>& sheet, RowSink& sink);

// True when the path's extension, lower-cased, is xlsx, xlsm, xlsb, xls or ods.
bool is_spreadsheet(std::string_view path);

// A workbook's sheet names in workbook order (never cached). Throws ReadError.
std::vector<std::string> sheet_names(const std::string& path);

}  // namespace zelk::tabular
