// `read_cells`: the cache in front, then the reader the extension names.
#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/runtime/run_budget.h"
#include "engine/values/value.h"
#include "files/readers/cache.h"
#include "files/readers/cells.h"
#include "files/readers/limits.h"
#include "files/readers/readers.h"

namespace zelk::tabular {
namespace {

// Turns a path into a table of headers and rows, with the format chosen from the extension alone.
// Whole reads look in the cache first and store what they parsed. A read of just a file's start,
// or one streamed row by row, uses a cached table if there is one but adds none of its own.
// Listing a workbook's sheets bypasses the cache.
constexpr std::string_view kSpreadsheetExtensions[] = {"xlsx", "xlsm", "xlsb", "xls", "ods"};

Cells read_uncached(const std::string& path, const std::optional<std::string>& sheet) {
  const std::string extension = extension_of(path);
  const bool spreadsheet = is_spreadsheet(path);
  if (sheet && !spreadsheet)
    throw ReadError{fmt::format("{}: only a spreadsheet (.xlsx, .ods, …) has sheets", values::message_text(path))};
  if (extension == "tsv") return read_delimited(path, '\t');
  if (extension == "jsonl" || extension == "ndjson") return read_json_lines(path);
  if (spreadsheet) return read_sheet(path, sheet);
  // Every other extension, and a path with none, is read as comma-separated text.
  return read_delimited(path, ',');
}

}  // namespace

std::string extension_of(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name == "..") return {};
  const auto dot = name.rfind('.');
  // A name whose only dot comes first (.tsv) has no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension(name.substr(dot + 1));
  if (!is_utf8(extension)) return {};
  // Only ASCII letters change, so the bytes of multi-byte characters stay intact: "Report.XLSX"
  // gives "xlsx".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return extension;
}

bool is_spreadsheet(std::string_view path) {
  const std::string extension = extension_of(path);
  return std::find(std::begin(kSpreadsheetExtensions), std::end(kSpreadsheetExtensions), extension) !=
         std::end(kSpreadsheetExtensions);
}

SharedCells read_cells(const std::string& path, const std::optional<std::string>& sheet) {
  if (const auto key = cache_key(path, sheet))
    if (auto hit = cache_find(*key)) return hit;
  // Kept under the file the read opened, whatever the name led to before.
  const beneath::NotedReads read;
  // A read that throws leaves the cache untouched.
  auto cells = std::make_shared<const Cells>(read_uncached(path, sheet));
  // Without a key the table is still returned, just not kept.
  if (auto key = read_key(path, sheet, read.reads())) cache_insert(std::move(*key), cells);
  return cells;
}

FirstCells read_first_cells(const std::string& path, const std::optional<std::string>& sheet, std::size_t most) {
  const auto key = cache_key(path, sheet);
  // The flag returned is true when the cells are the whole table. With `most` 1000, a 1000-byte
  // csv is read whole and cached, while a 1001-byte one goes on to be cut. Spreadsheets are never
  // cut.
  if (!key || key->file.size <= most || sheet || is_spreadsheet(path)) return {read_cells(path, sheet), true};
  if (SharedCells cells = cache_find(*key)) return {std::move(cells), true};
  const std::string extension = extension_of(path);
  // A cut table stays out of the cache, where `read_cells` would return it as the whole file.
  if (extension == "jsonl" || extension == "ndjson")
    return {std::make_shared<const Cells>(read_json_lines(path, most)), false};
  return {std::make_shared<const Cells>(read_delimited(path, extension == "tsv" ? '\t' : ',', most)), false};
}

void for_each_row(const std::string& path, const std::optional<std::string>& sheet, RowSink& sink) {
  const auto key = cache_key(path, sheet);
  SharedCells cells = key ? cache_find(*key) : nullptr;
  if (!cells) {
    const std::string extension = extension_of(path);
    // JSON lines can't stream here: their headers are the keys of all lines, known only at the
    // end. A sheet asked of a text file also falls through, so that `read_cells` refuses it.
    if (!sheet && !is_spreadsheet(path) && extension != "jsonl" && extension != "ndjson") {
      stream_delimited(path, extension == "tsv" ? '\t' : ',', sink);
      return;
    }
    cells = read_cells(path, sheet);
  }
  sink.headers(cells->headers, cells->row_count());
  std::vector<std::string_view> texts;
  std::vector<SheetNumber> numbers;
  // Number details are fetched only when the table has some and the sink wants them.
  const bool with_numbers = cells->has_numbers() && sink.reads_numbers();
  for (std::size_t i = 0; i < cells->row_count(); ++i) {
    if (i % kPollRows == 0) eval::RunBudget::poll_here();
    if (with_numbers) {
      cells->row(i, texts, numbers);
      sink.sheet_row(texts, numbers);
    } else {
      cells->row(i, texts);
      sink.row(texts);
    }
  }
}

std::vector<std::string> sheet_names(const std::string& path) {
  try {
    // `open_workbook` tries any extension it doesn't know as xlsx.
    return open_workbook(path)->sheet_names();
  } catch (const WorkbookError& error) {
    throw ReadError{fmt::format("{}: {}", values::message_text(path), error.text)};
  }
}

}  // namespace zelk::tabular
