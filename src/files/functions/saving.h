// Writing a table to a file whose format follows the path's extension:
// delimited text, JSON lines, an xlsx workbook or the table-workbench file.
//
// Every format makes all of its bytes (and so every cell text) before the
// file is touched and writes them through `replace_file`, so a save that
// fails keeps an existing file as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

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

// Comma- or tab-separated text: a header record, a record per row.
std::optional<std::string> save_delimited(const values::Table& table, const std::filesystem::path& path,
                                          char delimiter, const FileWriter& writer = write_all);

// One compact JSON object per row.
std::optional<std::string> save_json_lines(const values::Table& table, const std::filesystem::path& path,
                                           const FileWriter& writer = write_all);

// Writes the text `make` builds, all of it made before the file is touched;
// a cell without a cell text or a failed write gives the error text.
std::optional<std::string> save_text(const std::filesystem::path& path, const std::function<std::string()>& make,
                                     const FileWriter& writer);

// The bytes of the two text layouts; they throw
// table_workbench::WorkbenchError for a cell without a cell text.
std::string delimited_text(const values::Table& table, char delimiter);
std::string json_lines_text(const values::Table& table);

// Once the first sample rows are in `out`, reserves room for all `rows` at
// their mean size (plus a margin).
void reserve_for_rows(std::string& out, size_t rows_start, uint64_t rows_done, uint64_t rows);

}  // namespace zelk::file_bridge
