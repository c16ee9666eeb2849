// Feeds arbitrary durations, dates, times and date-times to the duration
// kernels, the calendar steps and the duration casts. Every failure must be
// an engine error (no overflow, no undefined behaviour); sums undo.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/calendar_utils/calendar_utils.h"
#include "engine/casts/value_converters.h"
#include "engine/error/error.h"
#include "engine/operators/duration_kernels.h"
#include "engine/values/value.h"
#include "fuzz_support.h"

using namespace zelk::values;
using namespace zelk::ops;

using zelk::fuzz::require;
using zelk::fuzz::refusal_is_engine_error;

namespace {

// Takes a T off the front and shortens the view. When the input runs out the missing bytes stay
// zero, so short inputs still fill every field.
template <typename T>
T read(std::string_view& bytes) {
  T value{};
  const size_t n = bytes.size() < sizeof(T) ? bytes.size() : sizeof(T);
  std::memcpy(&value, bytes.data(), n);
  bytes.remove_prefix(n);
  return value;
}

// Small values are more interesting than uniform 64-bit noise; the first
// byte of each field says how wide it is.
int64_t read_months(std::string_view& bytes) {
  // The narrow reads are signed and widen with their sign, so small negative counts turn up as
  // often as small positive ones.
  const auto width = read<uint8_t>(bytes) % 3;
  if (width == 0) return read<int8_t>(bytes);
  if (width == 1) return read<int32_t>(bytes);
  return read<int64_t>(bytes);
}

i128 read_nanos(std::string_view& bytes) {
  // The four forms are whole days, any 64-bit count, whole seconds and a full 128-bit value. The
  // products are computed in i128, where they cannot overflow; only the last form reaches the
  // limits of the type.
  const auto width = read<uint8_t>(bytes) % 4;
  if (width == 0) return i128{read<int16_t>(bytes)} * kNanosPerDay;
  if (width == 1) return read<int64_t>(bytes);
  if (width == 2) return i128{read<int32_t>(bytes)} * kNanosPerSecond;
  return read<i128>(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const int64_t first = Date::min().days_since_epoch();
  const int64_t count = Date::max().days_since_epoch() - first + 1;
  // The remainder picks one of the count days from the first to the last, so from_days gets a day
  // in range and the dereference holds.
  const Date date = *Date::from_days(first + static_cast<int64_t>(read<uint64_t>(bytes) % uint64_t(count)));
  const Time time =
      Time::from_seconds_nanos(read<uint32_t>(bytes) % 86'400, read<uint32_t>(bytes) % 2'000'000'000).value_or(Time{});
  const auto unit_byte = read<uint8_t>(bytes);
  const std::optional<DurationUnit> unit =
      unit_byte % 11 == 10 ? std::nullopt : std::optional(static_cast<DurationUnit>(unit_byte % 11));
  // Braces evaluate from left to right, so the months are read before the nanoseconds. Only a may
  // carry a unit, so the sum below also mixes a duration that has one with one that has none.
  const Duration a{read_months(bytes), read_nanos(bytes), unit};
  const Duration b{read_months(bytes), read_nanos(bytes), std::nullopt};
  // Shifting right by 0 to 63 bits spreads k over all magnitudes; a shift of 63 leaves only 0 or
  // -1.
  const int64_t k = read<int64_t>(bytes) >> (read<uint8_t>(bytes) % 64);

  const Value va = Value::duration(a), vb = Value::duration(b), vk = Value::integer(k);
  const Value vdate = Value::date(date), vtime = Value::time(time), vdt = Value::datetime(DateTime{date, time});

  // An addition that is refused ends the block before the check, so undoing is only asked of sums
  // that exist.
  refusal_is_engine_error([&] {
    const Value sum = duration_add(va, vb);
    require(duration_subtract(sum, vb) == va);
  });
  refusal_is_engine_error([&] {
    const Value scaled = duration_scale(va, vk);
    // Scaling by zero loses the duration, so there is nothing to divide back. Division by zero
    // itself is tried in the next block.
    if (k != 0) require(duration_divide(scaled, vk) == va);
  });
  refusal_is_engine_error([&] { (void)duration_divide(va, vk); });
  refusal_is_engine_error([&] { (void)duration_divide_by_duration(va, vb); });
  refusal_is_engine_error([&] {
    const Value later = date_add_duration(vdate, va);
    // Months differ in length, so month steps need not undo: 31 January plus one month has no
    // matching day in February. Only spans of days and smaller are checked.
    if (a.months == 0) require(date_subtract_duration(later, va) == vdate);
  });
  refusal_is_engine_error([&] {
    const Value later = datetime_add_duration(vdt, va);
    // A start inside a leap second is left out too, since stepping away from it need not lead
    // back.
    if (a.months == 0 && !time.is_leap_second()) require(datetime_subtract_duration(later, va) == vdt);
  });
  refusal_is_engine_error([&] {
    const Value later = time_add_duration(vtime, va);
    // There is no condition on months here: a duration with months must either be refused or undo
    // like the others.
    if (!time.is_leap_second()) require(time_subtract_duration(later, va) == vtime);
  });
  // The cast keeps the low 32 bits, so a large month count still becomes some step to try.
  refusal_is_engine_error([&] { (void)add_months(date, static_cast<int32_t>(a.months)); });
  refusal_is_engine_error([&] { (void)duration_to_decimal(va); });
  refusal_is_engine_error([&] { (void)duration_to_int(va); });
  // Tries each of the ten units, 0 to 9, as the target; duration_reunit returns the converter that
  // is then called on the value.
  for (int u = 0; u < 10; ++u) refusal_is_engine_error([&] { (void)duration_reunit(DurationUnit(u))(va); });
  return 0;
}
