// Writing a table to a file whose format follows the path's extension:
// delimited text, JSON lines, an xlsx workbook or the table-workbench file.
//
// Every format goes through the replace-file helper: the text formats and
// the workbench file are written a record at a time into its temporary
// file, so a save needs little memory beyond the table, and a save that
// fails (a cell without a cell text, a full disk) keeps an existing file as
// it was.
#pragma once

#include <filesystem>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/value.h"
#include "files/replace_file/replace_file.h"

namespace zelk::file_bridge {

enum class SaveFormat { Csv, Tsv, Xlsx, JsonLines, Workbench, Refused };

// The format for a lower-cased extension (without its dot).
SaveFormat save_format(std::string_view extension);

// The text after the last "." of the path's final component, ASCII
// lower-cased; empty without one, for a name that only begins with ".", and
// for an extension that is not UTF-8.
std::string save_extension(const std::filesystem::path& path);

// Nothing on success, else the error text (the caller puts the function and
// path in front). `writer` performs the final write (tests inject failures).
std::optional<std::string> save_table(const values::Table& table, const std::filesystem::path& path,
                                      const FileWriter& writer = write_all);

// Comma- or tab-separated text: a header record, a record per row. With
// `trimmed`, it gets each column's first row whose text a load trims.
std::optional<std::string> save_delimited(const values::Table& table, const std::filesystem::path& path,
                                          char delimiter, const FileWriter& writer = write_all,
                                          std::vector<std::optional<uint64_t>>* trimmed = nullptr);

// One compact JSON object per row.
std::optional<std::string> save_json_lines(const values::Table& table, const std::filesystem::path& path,
                                           const FileWriter& writer = write_all);

// Whether a load trims a text as a delimited field or workbook text: white
// space (ASCII, as the readers trim) at either end.
inline bool trimmed_on_load(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  return !text.empty() && (space(text.front()) || space(text.back()));
}

// A cell a load trims: a text so, or a character of white space.
bool trimmed_on_load(const values::Value& cell);
// The first of the cells a load trims.
std::optional<uint64_t> first_trimmed_cell(std::span<const values::Value> cells);
// Each column's first row whose cell a load trims, by a pass over the
// table (delimited text tells them from the fields it made).
std::vector<std::optional<uint64_t>> first_trimmed_rows(const values::Table& table);

// Once a save in `format` is through, warns of what its load won't give
// back: texts with white space at their ends, which delimited text and a
// workbook trim (`trimmed`, each column's first such row), and a workbook's
// rows of only blanks and empty texts, which its load skips; each warning
// names the first such row.
void warn_untyped_losses(const values::Table& table, const std::filesystem::path& path, SaveFormat format,
                         std::span<const std::optional<uint64_t>> trimmed);

// Writes the bytes `write` gives through the replace-file helper; a cell
// without a cell text or a failed write gives the error text.
std::optional<std::string> save_text(const std::filesystem::path& path, const std::function<void(FileSink&)>& write,
                                     const FileWriter& writer);

// The two text layouts, a record at a time into the sink; they throw
// table_workbench::WorkbenchError for a cell without a cell text.
void write_delimited(const values::Table& table, char delimiter, FileSink& sink,
                     std::vector<std::optional<uint64_t>>* trimmed = nullptr);
void write_json_lines(const values::Table& table, FileSink& sink);

// Their whole bytes, in memory.
std::string delimited_text(const values::Table& table, char delimiter);
std::string json_lines_text(const values::Table& table);

}  // namespace zelk::file_bridge
