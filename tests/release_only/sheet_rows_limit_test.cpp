// A workbook takes as many table rows as a sheet has below its header and
// refuses one more, and a withheld save, which writes no cell, refuses the
// same rows (tests/files/xlsx_writer holds the other limits). Writing a
// million rows is too slow under the sanitizers, so this runs in the
// Release build only (label release-only).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <xlsxwriter.h>

#include "engine/values/value.h"
#include "files/replace_file/withheld_effects.h"
#include "files/xlsx_writer/save_xlsx.h"

namespace zelk::xlsx_writer {
namespace {

using values::Table;
using values::Type;
using values::Value;

Table column_of(const char* type, size_t rows, const Value& cell) {
  return Table::make({{"c", Type::flat(type)}}, std::vector<std::vector<Value>>{std::vector<Value>(rows, cell)});
}

TEST(SheetRowsLimit, AWithheldSaveRefusesTheRowsTheSaveRefuses) {
  const std::filesystem::path target =
      std::filesystem::temp_directory_path() / ("zelk-sheet-rows-" + std::to_string(::getpid()) + ".xlsx");
  const std::string out_of_range = lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  struct Case {
    const char* what;
    Table table;
    std::string expected;  // "" when it saves
  };
  const Case cases[] = {
      {"every row a sheet has", column_of("int", LXW_ROW_MAX - 1, Value::integer(7)), ""},
      // Named by its column and the sheet row it would take.
      {"one more", column_of("int", LXW_ROW_MAX, Value::integer(7)), "column \"c\", row 1048577: " + out_of_range},
      // The worksheet skips an empty text before it looks at its row.
      {"one more, of empty texts", column_of("text", LXW_ROW_MAX, Value::text("")), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::string> withheld_error;
    {
      const file_bridge::WithheldEffects withheld;
      withheld_error = save_xlsx(c.table, target);
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    const std::optional<std::string> error = save_xlsx(c.table, target);
    EXPECT_EQ(withheld_error, error);
    EXPECT_EQ(error.value_or(""), c.expected);
    std::filesystem::remove(target);
  }
}

}  // namespace
}  // namespace zelk::xlsx_writer
