// save_table: the format by the path's extension, refused extensions before
// anything is touched, and the hand-off to each format's writer.
#include <system_error>

#include <fmt/format.h>

#include "engine/values/unicode.h"
#include "files/functions/saving.h"
#include "files/workbench/workbench_file.h"
#include "files/xlsx_writer/save_xlsx.h"

namespace zelk::file_bridge {

namespace {

struct FormatRow {
  std::string_view extension;
  SaveFormat format;
};

// The lookup compares exactly, so extensions stand here as save_extension returns them: lower
// case, no dot. The Refused rows are needed because an extension missing from the table counts as
// a workbench file.
constexpr FormatRow kFormats[] = {
    {"csv", SaveFormat::Csv},          {"tsv", SaveFormat::Tsv},         {"xlsx", SaveFormat::Xlsx},
    {"jsonl", SaveFormat::JsonLines},  {"ndjson", SaveFormat::JsonLines}, {"xls", SaveFormat::Refused},
    {"ods", SaveFormat::Refused},      {"xlsm", SaveFormat::Refused},     {"xlsb", SaveFormat::Refused},
};

}  // namespace

SaveFormat save_format(std::string_view extension) {
  for (const FormatRow& row : kFormats)
    if (row.extension == extension) return row.format;
  // An empty extension lands here too, so a path without one is saved, not refused.
  return SaveFormat::Workbench;
}

std::string save_extension(const std::filesystem::path& path) {
  // path::extension gives "" for ".csv" alone and "." for a name ending in one.
  std::string extension = path.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // An invalid extension becomes empty, which save_format sends to the workbench writer.
  if (!values::unicode::is_valid_utf8(extension)) return {};
  // Only ASCII letters change, so "DATA.CSV" gives "csv" whatever the locale, and the bytes of
  // other UTF-8 characters stay whole.
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  return extension;
}

std::optional<std::string> save_table(const values::Table& table, const std::filesystem::path& path,
                                      const FileWriter& writer) {
  const std::string extension = save_extension(path);
  const SaveFormat format = save_format(extension);
  std::optional<std::string> failure;
  std::vector<std::optional<uint64_t>> trimmed;  // each column's first row a load trims
  switch (format) {
    case SaveFormat::Refused: return fmt::format("zelk writes .xlsx workbooks, not .{}.", extension);
    case SaveFormat::Csv: failure = save_delimited(table, path, ',', writer, &trimmed); break;
    case SaveFormat::Tsv: failure = save_delimited(table, path, '\t', writer, &trimmed); break;
    case SaveFormat::Xlsx:
      failure = xlsx_writer::save_xlsx(table, path, writer);
      // save_xlsx doesn't report trimmed cells as save_delimited does, so the table is walked
      // again, and only once the workbook is written.
      if (!failure) trimmed = first_trimmed_rows(table);
      break;
    case SaveFormat::JsonLines: return save_json_lines(table, path, writer);
    case SaveFormat::Workbench: break;
  }
  if (format != SaveFormat::Workbench) {
    // A failed save returns its error alone; a warning about what a load would lose makes sense
    // only for a file that was written.
    if (!failure) warn_untyped_losses(table, path, format, trimmed);
    return failure;
  }
  // This writer throws where the others return their error text, so the exception is turned into
  // the same kind of result.
  try {
    table_workbench::save_table_document(table, path.string(), writer);
  } catch (const table_workbench::WorkbenchError& error) {
    return error.text;
  }
  return std::nullopt;
}

std::optional<std::string> save_text(const std::filesystem::path& path, const std::function<void(FileSink&)>& write,
                                     const FileWriter& writer) {
  // Exceptions other than these two types pass on to the caller.
  try {
    replace_file_with(path, write, writer);
  } catch (const table_workbench::WorkbenchError& error) {
    return error.text;
  } catch (const std::system_error& e) {
    return e.what();
  }
  return std::nullopt;
}

}  // namespace zelk::file_bridge
