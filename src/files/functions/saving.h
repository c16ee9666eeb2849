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

// Writes the bytes `write` gives through the replace-file helper; a cell
// without a cell text or a failed write gives the error text.
std::optional<std::string> save_text(const std::filesystem::path& path, const std::function<void(FileSink&)>& write,
                                     const FileWriter& writer);

// The two text layouts, a record at a time into the sink; they throw
// table_workbench::WorkbenchError for a cell without a cell text.
void write_delimited(const values::Table& table, char delimiter, FileSink& sink);
void write_json_lines(const values::Table& table, FileSink& sink);

// Their whole bytes, in memory.
std::string delimited_text(const values::Table& table, char delimiter);
std::string json_lines_text(const values::Table& table);

}  // namespace zelk::file_bridge
