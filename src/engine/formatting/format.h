// Display text of values: the text a user sees for any value (a script's
// result, a printed value, a cell written to a file, a cast to text). It is
// the same on every machine: "," between thousands, "." as decimal point,
// fixed date and time forms. It never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/values/value.h"

namespace zelk::values {

class TextSink;

// The display text of any value.
std::string format_result(const Value& value);
// The same, appended to `out`.
void append_result(std::string& out, const Value& value);
// The same written into a room of `room` bytes: whole when it fits, else
// its start within the room and the cut mark (text_sink.h), the rest never
// made. Answers whether it was cut.
bool append_result(std::string& out, const Value& value, std::size_t room);
// The same written into the sink, stopping once it is full.
void write_result(TextSink& sink, const Value& value);

// Numbers.
std::string format_with_commas(int64_t value);                     // "-1,234"
std::string add_thousands_separators(std::string_view number_text);  // "1234.5" -> "1,234.5"
std::string count_digits(unsigned __int128 count);                   // past 64 bits too: "18446744073709551616"
std::string format_plain_decimal(const Decimal& d);                 // "1,234.5", "2", "∞"
std::string format_decimal(const Decimal& d);                       // "1,234.5", "2.0", "∞"
std::string format_complex(const Complex& c);                       // "3+4i", "-4i", "2.5"
std::string format_quantity(const Quantity& q);                     // "$1,234.50", "EUR -3.00", "12.5%"

// Calendar parts.
std::string format_duration(const Duration& d);  // "1h 30min", "0d 1h 30min", "1y 2mo"
// ".5" for half a second, "" for none. A leap second's extra whole second is
// shown by the seconds field (":60"), so only the part within the second
// counts here.
std::string fraction_of_second(uint32_t nanos);

// Collections.
std::string format_array(const Array& a);    // "[1, 2, 3]"
std::string format_column(const Column& c);  // "price: [1.5, 2.0]"
std::string format_table(const Table& t);    // a grid with " | " and "-+-"
std::string format_matrix(const Matrix& m);  // right-aligned rows, then the element type

}  // namespace zelk::values
