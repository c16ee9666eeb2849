// Builds scalars from arbitrary bytes and shows them: display text must never
// fail, decimals must read back to their value, table lines must line up,
// and snake case must stay in its normal form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formatting/format.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "fuzz_support.h"

using namespace zelk::values;

using zelk::fuzz::require;

namespace {

// Longer cells would reach the width past which columns stay unpadded.
constexpr size_t kMaxCheckedCell = 60'000;

// Reads fixed-size integers off the front of the input, zeros when it runs out.
struct Bytes {
  // Points into the fuzzer's buffer without owning it. The pointer and the size move together, so
  // data + size stays at the end of the input.
  const uint8_t* data;
  size_t size;

  // Copies what is left when fewer bytes remain than T needs, and the others stay zero: with 3
  // bytes left, a uint32_t gets three and one zero byte. T must be trivially copyable, and memcpy
  // spares the input any alignment demand.
  template <class T>
  T take() {
    T v{};
    const size_t n = size < sizeof(T) ? size : sizeof(T);
    std::memcpy(&v, data, n);
    data += n;
    size -= n;
    return v;
  }
  std::string_view rest() const { return {reinterpret_cast<const char*>(data), size}; }
};

// Drops the grouping commas from display text so that Decimal::parse can read it back.
std::string without_commas(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != ',') out += c;
  return out;
}

Decimal take_decimal(Bytes& in) {
  // Twelve input bytes make a 96-bit number, and the remainder by kMaxMantissa + 1 keeps it in
  // range. The scale is reduced the same way, so from_parts can be dereferenced without a check.
  const u128 mantissa = (u128(in.take<uint32_t>()) << 64 | in.take<uint64_t>()) % (Decimal::kMaxMantissa + 1);
  const uint32_t scale = in.take<uint8_t>() % (Decimal::kMaxScale + 1);
  return *Decimal::from_parts(mantissa, scale, in.take<uint8_t>() & 1);
}

void check_decimal(const Decimal& d) {
  const std::string plain = format_plain_decimal(d);
  // The largest magnitude is shown as an infinity sign, which cannot be read back as a number, so
  // this case must return before the round trip.
  if (d.abs() == Decimal::max()) {
    require(plain == (d.is_negative() ? "-∞" : "∞"));
    return;
  }
  const auto back = Decimal::parse(without_commas(plain));
  require(back && *back == d);
  require(format_decimal(d).find('.') != std::string::npos);
}

// Every line of a table of single-line texts has the same number of characters.
void check_table(std::string_view text) {
  std::vector<Value> cells;
  for (size_t at = 0; at < text.size();) {
    // Newline and 0x1f both end a cell, so no cell holds a line break that would split its row.
    // Two separators in a row give an empty cell.
    size_t end = text.find_first_of("\n\x1f", at);
    if (end == std::string_view::npos) end = text.size();
    cells.push_back(Value::text(text.substr(at, end - at)));
    at = end + 1;
  }
  // The first half fills one column and the second half the other. With 5 cells there are 2 rows
  // and the fifth cell is unused; with none or one the table has no rows.
  const size_t rows = cells.size() / 2;
  std::vector<Value> left(cells.begin(), cells.begin() + static_cast<ptrdiff_t>(rows));
  std::vector<Value> right(cells.begin() + static_cast<ptrdiff_t>(rows), cells.begin() + static_cast<ptrdiff_t>(2 * rows));
  // The é header takes two bytes but is one character, so padding counted in bytes would make the
  // lines uneven.
  const std::string shown = format_result(Value::table(
      Table::make({{"é", Type::flat("text")}, {"b", Type::flat("text")}}, {std::move(left), std::move(right)})));
  std::optional<size_t> width;
  // Using <= also visits the empty piece after a trailing newline, which would fail the width
  // check.
  for (size_t at = 0; at <= shown.size();) {
    size_t end = shown.find('\n', at);
    if (end == std::string::npos) end = shown.size();
    const size_t chars = unicode::count_chars(std::string_view(shown).substr(at, end - at));
    require(!width || *width == chars);
    width = chars;
    at = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The order of the reads below decides which bytes feed which value, so moving one changes what
  // saved inputs mean.
  Bytes in{data, size};

  const Decimal d = take_decimal(in);
  check_decimal(d);
  const Decimal e = take_decimal(in);
  format_complex(Complex{d, e});
  const uint8_t unit = in.take<uint8_t>();
  const char code[3] = {static_cast<char>(in.take<uint8_t>()), static_cast<char>(in.take<uint8_t>()),
                        static_cast<char>(in.take<uint8_t>())};
  const Unit units[] = {Unit::currency(), Unit{Unit::Kind::Money, CurrencyCode::of(std::string_view(code, 3))},
                        Unit::tonnage(), Unit::percent()};
  const std::string q = format_quantity(Quantity{d, units[unit % 4]});
  require(!q.empty());

  const int64_t months = in.take<int64_t>();
  const i128 nanos = static_cast<i128>(u128(in.take<uint64_t>()) << 64 | in.take<uint64_t>());
  // Values 0 to 9 pick a unit and 10 stands for a duration without one.
  const uint8_t du = in.take<uint8_t>() % 11;
  const Duration dur{months, nanos, du == 10 ? std::nullopt : std::optional(static_cast<DurationUnit>(du))};
  require(!format_duration(dur).empty());

  // Nanoseconds may reach past one billion because that is how a leap second is given.
  // Combinations that make no time are skipped.
  if (auto t = Time::from_seconds_nanos(in.take<uint32_t>() % 86'400, in.take<uint32_t>() % 2'000'000'000)) {
    const std::string shown = format_result(Value::time(*t));
    // Characters 6 and 7 are the seconds in HH:MM:SS.
    if (t->is_leap_second()) require(shown.substr(6, 2) == "60");
  }
  // Takes any 32-bit number, including ones that are no Unicode character; showing it must still
  // not fail.
  format_result(Value::character(Char{in.take<uint32_t>()}));

  const std::string_view text = in.rest();
  const std::string snake = to_snake_case(text);
  require(snake.empty() || (snake.front() != '_' && snake.back() != '_'));
  require(snake.find("__") == std::string::npos);
  // Line widths are compared in characters, which only has a meaning for valid UTF-8.
  if (unicode::is_valid_utf8(text) && text.size() <= kMaxCheckedCell) check_table(text);
  return 0;
}
