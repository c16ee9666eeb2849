// The appending forms behind the display text, shared by the formatting
// files: each writes its text to the end of `out` without building
// temporaries, so a table of thousands of cells formats in a few buffers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/values/value.h"

namespace zelk::values::display {

// Digits without separators.
void append_int(std::string& out, int64_t v);
void append_i128(std::string& out, i128 v);
// Digits with "," between thousands.
void append_with_commas(std::string& out, int64_t v);
// `number_text` with "," inserted into its integer part.
void append_separated(std::string& out, std::string_view number_text);

void append_plain_decimal(std::string& out, const Decimal& d);
void append_decimal(std::string& out, const Decimal& d);
void append_complex(std::string& out, const Complex& c);
void append_quantity(std::string& out, const Quantity& q);

void append_duration(std::string& out, const Duration& d);
void append_fraction_of_second(std::string& out, uint32_t nanos);
void append_date(std::string& out, Date d);
void append_datetime(std::string& out, const DateTime& dt);
void append_time(std::string& out, Time t);

}  // namespace zelk::values::display
