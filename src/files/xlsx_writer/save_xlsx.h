// One table written as an xlsx workbook: a bold, frozen header row, a row per
// table row with number formats by column type, money cells in their own
// currency, colour values on their own colour, and the table's style rules
// as conditional formats where a formula, colour scale or data bar can hold
// them and as fixed cell colours otherwise. A date or date-time no serial
// number holds is written as its text, with a warning per column.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/values/value.h"
#include "files/replace_file/replace_file.h"

namespace zelk::xlsx_writer {

// Nothing on success, else the writer's error text. The workbook is built
// in a temporary file with no name, which nothing outlives (not even a
// process killed in the middle), and only then made the file's content, so
// a failing save leaves an existing file as it was. `writer` performs the
// final write (tests inject failures there). A temporary folder that can't
// take the workbook's files fails the save first, naming the folder. While
// effects are withheld nothing is made: the temporary folder, the table and
// the target are checked as the save would meet them, with the same texts
// and warnings.
std::optional<std::string> save_xlsx(const values::Table& table, const std::filesystem::path& path,
                                     const file_bridge::FileWriter& writer = file_bridge::write_all);

}  // namespace zelk::xlsx_writer
