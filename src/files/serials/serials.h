// Calendar values as spreadsheet serial numbers and back: whole days from
// the workbook's epoch plus the fraction of a day. The xlsx writer and every
// workbook reader use these, so they agree with each other and with the
// file format.
//
// The 1900 date system counts 1900-01-01 as serial 1 and, as the format
// always has, takes 1900 for a leap year: serial 60 is 1900-02-29, a day no
// calendar has, and serial 61 is 1900-03-01. So from serial 61 on a serial
// counts days from 1899-12-30, below 60 days from 1899-12-31 (serial 0 is
// 1899-12-31). The 1904 system counts days from 1904-01-01.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/values/value.h"

namespace zelk::serials {

// Whether a serial of the 1900 system holds the day: 1900-01-01 (serial 1)
// to 9999-12-31. Serial 0 is no day the programs agree on (day 0 of January
// 1900, 1899-12-30 or a bare time), and the readers keep a negative serial
// or one past the year 9999 a number, so the writer writes any other day
// as text.
bool holds(values::Date date);

// Serials in the 1900 system, as the writer stores them, for the days
// `holds` is true of.
double date_serial(values::Date date);
double datetime_serial(const values::DateTime& datetime);
double time_serial(values::Time time);
// The length in days; nothing for a duration with calendar months, which has
// no fixed length.
std::optional<double> duration_days(const values::Duration& duration);
// A length in days read back as a duration, to the millisecond; nothing
// for one past what a double counts in whole milliseconds. The writer
// writes a duration as its days only when this gives it back.
std::optional<values::Duration> duration_of_days(double days);

// A serial read as a calendar day and a time of day, to the millisecond.
struct Moment {
  std::int64_t days = 0;      // the serial's whole days: 0 for a bare time of day
  values::YearMonthDay date;  // {1900, 2, 29} for serial 60 of the 1900 system
  std::int64_t millis = 0;    // since midnight, below 86'400'000
};

// The moment a serial of the workbook's date system stands for; nothing for
// a serial below 0 or from 2,958,466 on (the day after 9999-12-31 in the 1900
// system), which stays a number.
std::optional<Moment> moment_of(double serial, bool date1904);

}  // namespace zelk::serials
