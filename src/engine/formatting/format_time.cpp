// Display text of calendar values and durations: fixed date and time forms,
// fractional seconds, and durations broken down by unit ("1h 30min").
#include <algorithm>
#include <array>

#include "engine/formatting/format.h"
#include "engine/formatting/format_internal.h"

namespace zelk::values {

namespace {

constexpr i128 kNanosPerMicro = 1'000;
constexpr i128 kNanosPerMilli = 1'000'000;
constexpr i128 kNanosPerSec = 1'000'000'000;
constexpr i128 kNanosPerMinute = 60 * kNanosPerSec;
constexpr i128 kNanosPerHour = 3'600 * kNanosPerSec;
constexpr i128 kNanosPerDayWide = 86'400 * kNanosPerSec;
constexpr i128 kNanosPerWeek = 604'800 * kNanosPerSec;
constexpr int64_t kMonthsPerYear = 12;
constexpr int kFractionDigits = 9;

// The fixed units, in the order of DurationUnit: length and suffix.
struct FixedUnit {
  i128 nanos;
  std::string_view suffix;
};
constexpr std::array<FixedUnit, 8> kFixedUnits = {{
    {1, "ns"},
    {kNanosPerMicro, "µs"},
    {kNanosPerMilli, "ms"},
    {kNanosPerSec, "s"},
    {kNanosPerMinute, "min"},
    {kNanosPerHour, "h"},
    {kNanosPerDayWide, "d"},
    {kNanosPerWeek, "w"},
}};
constexpr std::string_view kMonthSuffix = "mo";
constexpr std::string_view kYearSuffix = "y";

std::string_view suffix_of(DurationUnit u) {
  switch (u) {
    case DurationUnit::Month: return kMonthSuffix;
    case DurationUnit::Year: return kYearSuffix;
    default: return kFixedUnits[static_cast<size_t>(u)].suffix;
  }
}

bool is_fixed(DurationUnit u) { return u <= DurationUnit::Week; }

// The parts of a duration joined with " ".
class Parts {
 public:
  explicit Parts(std::string& out) : out_(out) {}
  template <class Int>
  void add(Int count, std::string_view suffix) {
    if (any_) out_ += ' ';
    display::append_i128(out_, static_cast<i128>(count));
    out_ += suffix;
    any_ = true;
  }
  bool any() const { return any_; }

 private:
  std::string& out_;
  bool any_ = false;
};

// The non-zero parts of `rest` in days and smaller units, largest first,
// starting below the unit at index `below` (weeks are never used here).
void break_down(Parts& parts, i128 rest, size_t below) {
  constexpr size_t kDay = static_cast<size_t>(DurationUnit::Day);
  for (size_t i = std::min(below, kDay + 1); i-- > 0;) {
    const i128 count = rest / kFixedUnits[i].nanos;  // truncated: parts carry the sign
    if (count == 0) continue;
    parts.add(count, kFixedUnits[i].suffix);
    rest -= count * kFixedUnits[i].nanos;
  }
}

void append_two_digits(std::string& out, uint32_t v) {
  out += static_cast<char>('0' + v / 10 % 10);
  out += static_cast<char>('0' + v % 10);
}

void append_hms(std::string& out, Time t) {
  append_two_digits(out, t.hour());
  out += ':';
  append_two_digits(out, t.minute());
  out += ':';
  append_two_digits(out, t.second());  // 60 in a leap second
}

}  // namespace

namespace display {

void append_fraction_of_second(std::string& out, uint32_t nanos) {
  nanos %= static_cast<uint32_t>(kNanosPerSec);
  if (nanos == 0) return;
  char digits[kFractionDigits];
  for (int i = kFractionDigits - 1; i >= 0; --i, nanos /= 10) digits[i] = static_cast<char>('0' + nanos % 10);
  int used = kFractionDigits;
  while (digits[used - 1] == '0') --used;
  out += '.';
  out.append(digits, static_cast<size_t>(used));
}

void append_date(std::string& out, Date d) { d.append_to(out); }

void append_datetime(std::string& out, const DateTime& dt) {
  dt.date.append_to(out);
  out += ' ';
  append_hms(out, dt.time);
  append_fraction_of_second(out, dt.time.subsecond_nanos());
}

void append_time(std::string& out, Time t) {
  if (t.nanos() != 0) {
    append_hms(out, t);
    append_fraction_of_second(out, t.subsecond_nanos());
  } else if (t.second() != 0) {
    append_hms(out, t);
  } else {
    append_two_digits(out, t.hour());
    out += ':';
    append_two_digits(out, t.minute());
  }
}

void append_duration(std::string& out, const Duration& d) {
  Parts parts(out);
  const auto unit = d.unit;

  if (unit == DurationUnit::Month) {
    if (d.months != 0) parts.add(d.months, kMonthSuffix);
  } else {
    // Truncating division gives both parts the sign of the months.
    const int64_t years = d.months / kMonthsPerYear;
    const int64_t rest = d.months % kMonthsPerYear;
    if (years != 0) parts.add(years, kYearSuffix);
    if (rest != 0) parts.add(rest, kMonthSuffix);
  }

  if (unit && is_fixed(*unit)) {
    const size_t u = static_cast<size_t>(*unit);
    // A calendar duration written in a fixed unit shows no "0h" of its own.
    if (!(d.months != 0 && d.nanos == 0)) {
      const i128 count = d.nanos / kFixedUnits[u].nanos;
      parts.add(count, kFixedUnits[u].suffix);
      break_down(parts, d.nanos - count * kFixedUnits[u].nanos, u);
    }
  } else {
    break_down(parts, d.nanos, kFixedUnits.size());
  }

  if (!parts.any()) {
    out += '0';
    out += unit ? suffix_of(*unit) : "s";
  }
}

}  // namespace display

std::string format_duration(const Duration& d) {
  std::string out;
  display::append_duration(out, d);
  return out;
}

std::string fraction_of_second(uint32_t nanos) {
  std::string out;
  display::append_fraction_of_second(out, nanos);
  return out;
}

}  // namespace zelk::values
