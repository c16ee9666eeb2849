// Workbooks through read_cells and sheet_names: one table of values saved by
// different writers (fixtures/make_fixtures.py) must read alike, format by format.
#include <gtest/gtest.h>

#include "files/readers/cells.h"
#include "files/readers/cells_rows.h"
#include "files/readers/temp_folder.h"

namespace zelk::tabular {
namespace {

using testing_support::fixture;
using testing_support::TabularTest;
using testing_support::rows_of;
using testing_support::Rows;
using Names = std::vector<std::string>;

class SheetReaderTest : public TabularTest {
 protected:
  static std::string error_of(const std::string& path, const std::optional<std::string>& sheet = std::nullopt) {
    try {
      read_cells(path, sheet);
    } catch (const ReadError& error) {
      return error.text;
    }
    return "no error";
  }
};

// Column B of each row: what each writer stored for 42.0, 1.5e-7, a midnight
// date-time, 09:30:15.5, TRUE, #DIV/0!, 0.0625 as [h]:mm:ss and -12.25.
Rows people(const std::vector<std::string>& b) {
  const Names ids = {"1", "2", "3", "4", "5", "6", "7", "8"};
  const Names names = {"Ann", "Bob", "Cy", "Di", "Ed", "Flo", "Gus", "Hal"};
  Rows rows;
  for (std::size_t i = 0; i < ids.size(); ++i) rows.push_back({ids[i], b[i], names[i]});
  return rows;
}

TEST_F(SheetReaderTest, OneTableReadsAlikeInEveryFormat) {
  // The midnight date-time is styled yyyy-mm-dd hh:mm:ss, and shows its
  // time; times keep their milliseconds, and [h]:mm:ss is a number.
  const std::vector<std::string> serials = {"42", "0.00000015", "2024-03-01 00:00:00", "2024-03-01 09:30:15.5",
                                            "true", "", "0.0625", "-12.25"};
  struct Case {
    const char* file;
    std::vector<std::string> column_b;
  };
  const Case cases[] = {
      {"people.xlsx", serials},
      {"people_1904.xlsx", serials},
      {"people.xlsm", serials},
      // ods keeps dates and times as the ISO texts it stores; the office suite
      // stores a converted boolean as the number 1 with the formula TRUE().
      {"people.ods", {"42", "0.00000015", "2024-03-01", "2024-03-01T09:30:15.5", "1", "", "PT01H30M00S", "-12.25"}},
      // This writer stores dates and times as plain numbers and booleans typed.
      {"people_typed.ods", {"42", "0.00000015", "45352", "45352.39601273148", "true", "", "0.0625", "-12.25"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto cells = read_cells(fixture(c.file));
    EXPECT_EQ(cells->headers, (Names{"id", "column_2", "name"}));
    EXPECT_EQ(rows_of(*cells), people(c.column_b));
    EXPECT_EQ(sheet_names(fixture(c.file)), (Names{"Sales", "Notes"}));
    const auto notes = read_cells(fixture(c.file), "notes");
    EXPECT_EQ(notes->headers, (Names{"note"}));
    EXPECT_TRUE(notes->row_count() == 0);
  }
}

// Our own xls and xlsb readers give exactly the Cells of the xlsx the table
// was first written as, whichever writer saved them.
TEST_F(SheetReaderTest, XlsAndXlsbReadLikeTheXlsx) {
  const auto xlsx = read_cells(fixture("people.xlsx"));
  const auto xlsx_notes = read_cells(fixture("people.xlsx"), "Notes");
  for (const char* file : {"people.xls", "people_ministream.xls", "people.xlsb"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(*read_cells(fixture(file)), *xlsx);
    EXPECT_EQ(*read_cells(fixture(file), "notes"), *xlsx_notes);
    EXPECT_EQ(sheet_names(fixture(file)), (Names{"Sales", "Notes"}));
  }
}

// A workbook in the 1904 date system gives the same dates as its 1900 twin.
TEST_F(SheetReaderTest, The1904DateSystemGivesTheSameDates) {
  EXPECT_EQ(*read_cells(fixture("people_1904.xlsx")), *read_cells(fixture("people.xlsx")));
  const auto xls = read_cells(fixture("cells.xls"), "Data");
  EXPECT_EQ(xls->headers, (Names{"id", "column_2", "name"}));
  ASSERT_EQ(xls->row_count(), 7u);
  EXPECT_EQ(rows_of(*xls)[2], (std::vector<std::string>{"3", "2024-03-01", "midnight"}));
  EXPECT_EQ(rows_of(*xls)[3], (std::vector<std::string>{"4", "2024-03-01 09:30:15.5", "morning"}));
  for (const char* file : {"cells_1904.xls", "cells.xlsb", "cells_1904.xlsb", "cells_small.xls"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(*read_cells(fixture(file), "Data"), *xls);
  }
}

TEST_F(SheetReaderTest, SheetsAreFoundIgnoringAsciiCase) {
  const std::string path = fixture("people.xlsx");
  const auto by_lower = read_cells(path, "sales");
  EXPECT_EQ(*by_lower, *read_cells(path));
  EXPECT_EQ(*by_lower, *read_cells(path, "SALES"));
  EXPECT_EQ(error_of(path, "Sale\"s"), path + ": no sheet named \"Sale\\\"s\" (sheets: Sales, Notes)");
  EXPECT_EQ(cache_size(), 2u);  // the first sheet, and "sales" and "SALES", one sheet and one read
}

TEST_F(SheetReaderTest, UnreadableWorkbooksNameTheFile) {
  const std::string missing = (root_ / "nothing.xlsx").string();
  EXPECT_EQ(error_of(missing).rfind(missing + ": ", 0), 0u);
  const std::string text = write("text.ods", "id,name\n1,a\n");
  EXPECT_EQ(error_of(text), text + ": Not a zip archive");
  try {
    sheet_names(text);
    FAIL() << "expected an error";
  } catch (const ReadError& error) {
    EXPECT_EQ(error.text, text + ": Not a zip archive");
  }
  EXPECT_EQ(cache_size(), 0u);
}

}  // namespace
}  // namespace zelk::tabular
