// Display text of numbers: integers and decimals with thousands separators,
// infinity, complex numbers and quantities (money, tonnage, percent).
#include <charconv>

#include "engine/formatting/format.h"
#include "engine/formatting/format_internal.h"
#include "engine/values/checked.h"
#include "engine/values/currency.h"

namespace zelk::values {

namespace {

// Enough for the 29 digits of a 96-bit mantissa and the 39 of a 128-bit one.
constexpr size_t kDigitBuffer = 48;
constexpr std::string_view kInfinity = "∞";
// Fraction digits of the quantity forms.
constexpr uint32_t kCurrencyPlaces = 2;
constexpr uint32_t kUnknownCurrencyPlaces = 2;
constexpr uint32_t kTonnagePlaces = 3;

// Writes the decimal digits of v so that they end at `end`; returns their start.
char* digits_before(char* end, u128 v) {
  char* p = end;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return p;
}

// The digits of a number split at its decimal point: the integer digits
// (at least one) and the fraction digits (exactly `scale` of them, leading
// zeros included).
struct SplitDigits {
  char buffer[kDigitBuffer + Decimal::kMaxScale];
  std::string_view integer;
  std::string_view fraction;

  SplitDigits(u128 mantissa, size_t scale) {
    char* end = buffer + sizeof buffer;
    char* start = digits_before(end, mantissa);
    // Pad with zeros so there is at least one integer digit.
    while (static_cast<size_t>(end - start) < scale + 1) *--start = '0';
    integer = std::string_view(start, static_cast<size_t>(end - start) - scale);
    fraction = std::string_view(end - scale, scale);
  }
};

// The length of a run of digits with "," between its thousands.
constexpr size_t grouped_size(size_t digits) { return digits == 0 ? 0 : digits + (digits - 1) / 3; }

// Writes a run of digits with "," between its thousands at `to`, which has
// room for grouped_size of them; returns the end. Every number shown or
// cast to text comes here, once per cell of a loop, so it writes in place.
char* write_digit_groups(char* to, std::string_view digits) {
  size_t before_comma = (digits.size() + 2) % 3 + 1;  // digits of the first group
  for (char d : digits) {
    if (before_comma == 0) {
      *to++ = ',';
      before_comma = 3;
    }
    *to++ = d;
    --before_comma;
  }
  return to;
}

void append_digit_groups(std::string& out, std::string_view digits) {
  const size_t at = out.size();
  out.resize(at + grouped_size(digits.size()));
  write_digit_groups(out.data() + at, digits);
}

std::string_view without_trailing_zeros(std::string_view fraction) {
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
  return fraction;
}

// The plain form of a finite number given by its digits: sign, separated
// integer digits and the fraction without trailing zeros. Returns whether a
// "." was written.
bool append_plain_digits(std::string& out, bool negative, std::string_view integer, std::string_view fraction) {
  fraction = without_trailing_zeros(fraction);
  if (negative) out += '-';
  append_digit_groups(out, integer);
  if (fraction.empty()) return false;
  out += '.';
  out += fraction;
  return true;
}

// Returns whether a "." was written (never for infinity).
bool append_plain(std::string& out, const Decimal& d) {
  if (is_infinite(d)) {
    if (d.is_negative()) out += '-';
    out += kInfinity;
    return false;
  }
  const SplitDigits split(d.mantissa(), d.scale());
  return append_plain_digits(out, d.is_negative(), split.integer, split.fraction);
}

// The magnitude of `amount` with exactly `places` fraction digits, cut (not
// rounded) or padded with zeros, and thousands separators.
void append_magnitude_fixed(std::string& out, const Decimal& amount, uint32_t places) {
  const SplitDigits split(amount.mantissa(), amount.scale());
  append_digit_groups(out, split.integer);
  if (places == 0) return;
  out += '.';
  const std::string_view kept = split.fraction.substr(0, places);
  out += kept;
  out.append(places - kept.size(), '0');
}

// The amount times 100 for display, by moving the decimal point two places
// in the digits: exact, and it cannot fail where the product would not fit
// in a decimal. A product at exactly the largest magnitude is infinity, as
// it would be as a number.
void append_percent(std::string& out, const Decimal& amount) {
  if (is_infinite(amount)) {
    append_plain(out, amount);
  } else {
    u128 mantissa = amount.mantissa();  // below 2^96, so times 100 fits
    uint32_t scale = amount.scale();
    for (; scale < 2; ++scale) mantissa *= 10;
    scale -= 2;
    if (scale == 0 && mantissa == Decimal::kMaxMantissa) {
      if (amount.is_negative()) out += '-';
      out += kInfinity;
    } else {
      const SplitDigits split(mantissa, scale);
      append_plain_digits(out, amount.is_negative(), split.integer, split.fraction);
    }
  }
  out += '%';
}

}  // namespace

namespace display {

void append_int(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_i128(std::string& out, i128 v) {
  char buf[kDigitBuffer];
  char* end = buf + sizeof buf;
  const u128 magnitude = v < 0 ? u128(0) - static_cast<u128>(v) : static_cast<u128>(v);
  char* start = digits_before(end, magnitude);
  if (v < 0) out += '-';
  out.append(start, end);
}

void append_with_commas(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  std::string_view digits(buf, static_cast<size_t>(r.ptr - buf));
  // The sign and the grouped digits, appended in one piece.
  char text[1 + grouped_size(sizeof buf)];
  char* end = text;
  if (v < 0) {
    *end++ = '-';
    digits.remove_prefix(1);
  }
  end = write_digit_groups(end, digits);
  out.append(text, end);
}

void append_separated(std::string& out, std::string_view text) {
  const size_t point = text.find('.');
  std::string_view integer = text.substr(0, point);
  if (!integer.empty() && integer.front() == '-') {
    out += '-';
    integer.remove_prefix(1);
  }
  append_digit_groups(out, integer);
  if (point != std::string_view::npos) out += text.substr(point);
}

void append_plain_decimal(std::string& out, const Decimal& d) { append_plain(out, d); }

void append_decimal(std::string& out, const Decimal& d) {
  // ".0" marks a decimal that happens to be whole, so 2.0 never reads as the integer 2.
  if (!append_plain(out, d) && !is_infinite(d)) out += ".0";
}

void append_complex(std::string& out, const Complex& c) {
  if (c.imag.is_zero()) {
    append_plain(out, c.real);
    return;
  }
  if (!c.real.is_zero()) {
    append_plain(out, c.real);
    out += c.imag.is_negative() ? '-' : '+';
  } else if (c.imag.is_negative()) {
    out += '-';
  }
  append_plain(out, c.imag.abs());
  out += 'i';
}

// The sign of money and tonnage comes from the amount as held, not from the
// digits shown: an amount below zero that is too small for the shown places
// (possible only for a quantity not rounded when it was built) still reads as
// below zero, "-$0.00", because showing "$0.00" would claim a value it does
// not have. A zero amount never carries a sign (the decimal has no negative
// zero), so a true zero never shows "-".
void append_quantity(std::string& out, const Quantity& q) {
  const Decimal& a = q.value;
  switch (q.unit.kind) {
    case Unit::Kind::Currency:
      if (a.is_negative()) out += '-';
      out += '$';
      append_magnitude_fixed(out, a, kCurrencyPlaces);
      return;
    case Unit::Kind::Money: {
      const std::string code = q.unit.code.text();
      const auto info = find_currency(code);
      out += code;
      out += ' ';
      if (a.is_negative()) out += '-';
      append_magnitude_fixed(out, a, info ? info->minor_units : kUnknownCurrencyPlaces);
      return;
    }
    case Unit::Kind::Tonnage:
      if (a.is_negative()) out += '-';
      append_magnitude_fixed(out, a, kTonnagePlaces);
      out += " t";
      return;
    case Unit::Kind::Percent: append_percent(out, a); return;
  }
}

}  // namespace display

std::string format_with_commas(int64_t value) {
  std::string out;
  display::append_with_commas(out, value);
  return out;
}

std::string add_thousands_separators(std::string_view number_text) {
  std::string out;
  display::append_separated(out, number_text);
  return out;
}

std::string count_digits(unsigned __int128 count) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(count % 10)));
    count /= 10;
  } while (count > 0);
  return digits;
}

std::string format_plain_decimal(const Decimal& d) {
  std::string out;
  display::append_plain_decimal(out, d);
  return out;
}

std::string format_decimal(const Decimal& d) {
  std::string out;
  display::append_decimal(out, d);
  return out;
}

std::string format_complex(const Complex& c) {
  std::string out;
  display::append_complex(out, c);
  return out;
}

std::string format_quantity(const Quantity& q) {
  std::string out;
  display::append_quantity(out, q);
  return out;
}

}  // namespace zelk::values
