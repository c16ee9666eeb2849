// save_table: the format by the path's extension, refused extensions before
// anything is touched, and the hand-off to each format's writer.
#include <system_error>

#include <fmt/format.h>

#include "engine/values/unicode.h"
#include "files/functions/limits.h"
#include "files/functions/saving.h"
#include "files/workbench/workbench_file.h"
#include "files/xlsx_writer/save_xlsx.h"

namespace zelk::file_bridge {

namespace {

struct FormatRow {
  std::string_view extension;
  SaveFormat format;
};

constexpr FormatRow kFormats[] = {
    {"csv", SaveFormat::Csv},          {"tsv", SaveFormat::Tsv},         {"xlsx", SaveFormat::Xlsx},
    {"jsonl", SaveFormat::JsonLines},  {"ndjson", SaveFormat::JsonLines}, {"xls", SaveFormat::Refused},
    {"ods", SaveFormat::Refused},      {"xlsm", SaveFormat::Refused},     {"xlsb", SaveFormat::Refused},
};

}  // namespace

SaveFormat save_format(std::string_view extension) {
  for (const FormatRow& row : kFormats)
    if (row.extension == extension) return row.format;
  return SaveFormat::Workbench;
}

std::string save_extension(const std::filesystem::path& path) {
  // path::extension gives "" for ".csv" alone and "." for a name ending in one.
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  if (!values::unicode::is_valid_utf8(extension)) return {};
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return extension;
}

void reserve_for_rows(std::string& out, size_t rows_start, uint64_t rows_done, uint64_t rows) {
  if (rows_done != kSizeSampleRows || rows <= rows_done) return;
  const double per_row = static_cast<double>(out.size() - rows_start) / static_cast<double>(rows_done);
  const double margin = 1.1;
  out.reserve(out.size() + static_cast<size_t>(per_row * static_cast<double>(rows - rows_done) * margin));
}

std::optional<std::string> save_table(const values::Table& table, const std::filesystem::path& path,
                                      const FileWriter& writer) {
  const std::string extension = save_extension(path);
  switch (save_format(extension)) {
    case SaveFormat::Refused: return fmt::format("zelk writes .xlsx workbooks, not .{}.", extension);
    case SaveFormat::Csv: return save_delimited(table, path, ',', writer);
    case SaveFormat::Tsv: return save_delimited(table, path, '\t', writer);
    case SaveFormat::Xlsx: return xlsx_writer::save_xlsx(table, path, writer);
    case SaveFormat::JsonLines: return save_json_lines(table, path, writer);
    case SaveFormat::Workbench: break;
  }
  try {
    table_workbench::save_state(table_workbench::editor_state_from_table(table), path.string());
  } catch (const table_workbench::WorkbenchError& error) {
    return error.text;
  }
  return std::nullopt;
}

std::optional<std::string> save_text(const std::filesystem::path& path, const std::function<std::string()>& make,
                                     const FileWriter& writer) {
  std::string text;
  try {
    text = make();
  } catch (const table_workbench::WorkbenchError& error) {
    return error.text;
  }
  try {
    replace_file(path, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), writer);
  } catch (const std::system_error& e) {
    return e.code().message();
  }
  return std::nullopt;
}

}  // namespace zelk::file_bridge
