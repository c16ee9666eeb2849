// The raw content of a data file or sheet, and the entry points that read it:
// `read_cells` (through the process-wide cache), `sheet_names` and
// `is_spreadsheet`. Nothing here knows types: every cell is a text.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::tabular {

// Header names and rows of cell texts; every row has exactly `headers.size()`
// texts. Shared read-only: the cache and every caller hold the same instance.
struct Cells {
  std::vector<std::string> headers;
  std::vector<std::vector<std::string>> rows;

  bool operator==(const Cells&) const = default;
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

// Takes the header and rows of a file one at a time.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Once, first: the header names and how many rows to expect (an estimate).
  virtual void headers(const std::vector<std::string>& names, std::size_t expected_rows) = 0;
  // Each row in order, exactly as many texts as the header; the texts are
  // valid only during the call.
  virtual void row(std::span<const std::string_view> texts) = 0;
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
