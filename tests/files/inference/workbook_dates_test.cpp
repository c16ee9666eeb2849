// Dates, times of day and date-times in workbooks openpyxl wrote from Python
// values (gen_serial_workbooks.py, at build time), in both date systems: each
// cell reads as the value it was written from, and each column gets the type
// of its values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/inference/inference.h"
#include "files/readers/cells.h"
#include "files/readers/cells_rows.h"
#include "files/readers/temp_folder.h"

namespace zelk::csv_inference {
namespace {

using tabular::testing_support::rows_of;
using tabular::testing_support::Rows;
using tabular::testing_support::TabularTest;

struct System {
  const char* file;
  // The texts that differ by date system.
  Rows first_days;          // Dates: 1900-01-01 ... or 1904-01-01 ...
  Rows serials;             // Serials: the bare serials 0, 59, 60, 61
  std::string day_zero;     // serial 0 shown as a date
  std::string early_moment;  // noon of the system's first day
};

const System kSystems[] = {
    {"serials_1900.xlsx",
     {{"1900-01-01"}, {"1900-01-02"}, {"1900-02-28"}, {"1900-03-01"}, {"2024-03-01"}},
     {{"1899-12-31"}, {"1900-02-28"}, {"1900-02-29"}, {"1900-03-01"}},
     "1899-12-31",
     "1900-01-01 12:00:00"},
    {"serials_1904.xlsx",
     {{"1904-01-01"}, {"1904-01-02"}, {"1904-02-29"}, {"1904-03-01"}, {"2024-03-01"}},
     {{"1904-01-01"}, {"1904-02-29"}, {"1904-03-01"}, {"1904-03-02"}},
     "1904-01-01",
     "1904-01-01 12:00:00"},
};

class WorkbookDatesTest : public TabularTest {
 protected:
  static std::string path_of(const System& system) {
    return std::string(ZELK_TEST_BUILD_DIR) + "/oracles/" + system.file;
  }
  static std::string types_of(const System& system, const char* sheet) {
    return schema_string(infer_file(path_of(system), sheet, {}));
  }
};

// Serials below 61 of the 1900 system count its 1900-02-29: openpyxl's
// 1900-01-01 is serial 1 and reads back as 1900-01-01.
TEST_F(WorkbookDatesTest, EarlyDatesComeBackAsWritten) {
  for (const System& system : kSystems) {
    SCOPED_TRACE(system.file);
    EXPECT_EQ(rows_of(*tabular::read_cells(path_of(system), "Dates")), system.first_days);
    EXPECT_EQ(types_of(system, "Dates"), "day:date");
    EXPECT_EQ(rows_of(*tabular::read_cells(path_of(system), "Serials")), system.serials);
  }
  // Serial 60 is the 1900-02-29 no calendar has: the column can't be dates,
  // and the report names the cell, which loading turns into a warning.
  const auto reports = infer_file(path_of(kSystems[0]), "Serials", {});
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, "text");
  EXPECT_EQ(reports[0].numeric_break, (NumericBreak{4, "1900-02-29", true}));
  EXPECT_EQ(types_of(kSystems[1], "Serials"), "serial:date");
}

// Serial 60 among dates shown as dates, and among date-times shown as
// date-times: either way the column stays text, and the report's break
// names the day that does not exist.
TEST_F(WorkbookDatesTest, TheLeapDayOf1900BreaksDatesAndDateTimesAlike) {
  const std::string path = path_of(kSystems[0]);
  EXPECT_EQ(rows_of(*tabular::read_cells(path, "LeapDay")),
            (Rows{{"1900-02-28", "1900-02-28 12:00:00"},
                  {"1900-02-29", "1900-02-29 00:00:00"},
                  {"1900-03-01", "1900-03-01 06:00:00"}}));
  const auto reports = infer_file(path, "LeapDay", {});
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].reason, "Looked numeric; row 3 is \"1900-02-29\"");
  EXPECT_EQ(reports[0].numeric_break, (NumericBreak{3, "1900-02-29", true}));
  EXPECT_EQ(reports[1].reason, "Non-numeric values");
  EXPECT_EQ(reports[1].numeric_break, (NumericBreak{3, "1900-02-29 00:00:00", true}));
  EXPECT_EQ(schema_string(reports), "day:text, when:text");
}

// A serial below 1 styled as a time of day is that time; one styled as a
// date stays a date, serial 0 too.
TEST_F(WorkbookDatesTest, TimesOfDayComeBackAsTimes) {
  for (const System& system : kSystems) {
    SCOPED_TRACE(system.file);
    EXPECT_EQ(rows_of(*tabular::read_cells(path_of(system), "Times")),
              (Rows{{"00:00:00", system.day_zero}, {"09:30:15", "2024-03-01"}, {"23:59:59", ""}}));
    EXPECT_EQ(types_of(system, "Times"), "time:time, day:date?");
  }
}

// A date-time styled with a date and a time shows its time at midnight too,
// so a column of date-times stays one whichever of them fall at midnight.
TEST_F(WorkbookDatesTest, DateTimesAtMidnightKeepTheirTime) {
  for (const System& system : kSystems) {
    SCOPED_TRACE(system.file);
    EXPECT_EQ(rows_of(*tabular::read_cells(path_of(system), "Midnight")),
              (Rows{{"2024-03-01 09:30:15", "2024-03-01 00:00:00", "2024-03-01"},
                    {"2024-03-02 00:00:00", "2024-03-02 00:00:00", "2024-03-02"},
                    {system.early_moment, "", ""}}));
    EXPECT_EQ(types_of(system, "Midnight"), "when:datetime, stamp:datetime?, day:date?");
  }
}

}  // namespace
}  // namespace zelk::csv_inference
