// Group sums and averages over scaled integers.
#include "engine/functions/tables/grouping/group_totals.h"

#include <array>

#include "engine/values/checked.h"
#include "engine/values/powers_of_ten.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {

using values::Decimal;
using values::i128;
using values::Value;

namespace {

// The largest running total (as a scaled integer) taken here: half the
// decimal mantissa range, so no exact total rounds or reaches the value
// standing for infinity, and no scaled product or sum wraps 128 bits.
constexpr i128 kLimit = static_cast<i128>(1) << 95;

constexpr auto kPow10 = values::powers_of_ten<i128, Decimal::kMaxScale>();

// The largest magnitude that may be multiplied by 10^i and stay within kLimit.
constexpr std::array<i128, Decimal::kMaxScale + 1> kScalable = [] {
  std::array<i128, Decimal::kMaxScale + 1> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = kLimit / kPow10[i];
  return t;
}();

// How many cells ahead of the one read the next is asked for: these passes
// are bound by reading a column of 32-byte cells, and asking early keeps
// more of those reads in flight.
constexpr size_t kReadAhead = 16;

i128 magnitude(i128 v) { return v < 0 ? -v : v; }

}  // namespace

GroupTotals::GroupTotals(std::span<const Value> cells, std::span<const size_t> group_of, size_t groups)
    : totals_(groups) {
  add_cells(cells, group_of);
}

GroupTotals GroupTotals::of_column(const values::ColumnStore& column, std::span<const size_t> group_of,
                                   size_t groups) {
  GroupTotals out(groups);
  out.add_column(column, group_of);
  return out;
}

void GroupTotals::add_column(const values::ColumnStore& column, std::span<const size_t> group_of) {
  using Form = values::TypedCells::Form;
  const values::TypedCells* compact = column.typed();
  if (!compact || (compact->form() != Form::Int && compact->form() != Form::Decimal)) {
    add_cells(column.cells(), group_of);
    return;
  }
  // Row by row as add_cells reads the cells these words stand for: an Int
  // column holds only ints and blanks, a Decimal column only decimals whose
  // mantissas fit 64 bits, and blanks.
  const bool decimals = compact->form() == Form::Decimal;
  const int64_t* words = compact->words();
  const bool blanks = compact->has_blanks();
  for (size_t row = 0; row < compact->size(); ++row) {
    values::poll_element(row);
    const size_t group = group_of.empty() ? 0 : group_of[row];
    if (group == kNoGroup) continue;
    Total& total = totals_[group];
    if (total.exact_only) continue;
    if (blanks && compact->is_blank(row)) {
      total.kinds |= kBlanks;
      continue;
    }
    if (!decimals) {
      total.kinds |= kInts;
      ++total.count;
      total.exact_only = __builtin_add_overflow(total.ints, words[row], &total.ints);
      continue;
    }
    add_decimal(total, words[row], compact->scale_at(row));
  }
}

void GroupTotals::add_cells(std::span<const Value> cells, std::span<const size_t> group_of) {
  for (size_t row = 0; row < cells.size(); ++row) {
    values::poll_element(row);
    if (row + kReadAhead < cells.size()) __builtin_prefetch(&cells[row + kReadAhead]);
    const size_t group = group_of.empty() ? 0 : group_of[row];
    if (group == kNoGroup) continue;
    Total& total = totals_[group];
    const Value& cell = cells[row];
    if (total.exact_only) continue;
    // Ints before any decimal, the common case, add here.
    if (cell.is_int() && !(total.kinds & kDecimals)) {
      total.kinds |= kInts;
      ++total.count;
      total.exact_only = __builtin_add_overflow(total.ints, cell.as_int(), &total.ints);
      continue;
    }
    add(total, cell);
  }
}

void GroupTotals::add(Total& total, const Value& cell) {
  if (cell.is_int()) {
    total.kinds |= kInts;
    ++total.count;
    if (total.kinds & kDecimals) {
      add_scaled(total, cell.as_int(), 0);
    } else if (__builtin_add_overflow(total.ints, cell.as_int(), &total.ints)) {
      total.exact_only = true;
    }
    return;
  }
  if (cell.is_decimal()) {
    const Decimal& d = cell.as_decimal();
    const values::u128 mantissa = d.mantissa();
    // The infinity and anything near it stay with the decimal arithmetic.
    if (mantissa >> 64) {
      total.exact_only = true;
      return;
    }
    const i128 value = static_cast<i128>(mantissa);
    add_decimal(total, d.is_negative() ? -value : value, d.scale());
    return;
  }
  if (cell.is_blank()) {
    total.kinds |= kBlanks;
    return;
  }
  total.exact_only = true;
}

[[gnu::always_inline]] inline void GroupTotals::add_decimal(Total& total, i128 mantissa, unsigned scale) {
  if (!(total.kinds & kDecimals)) {
    // From the first decimal on every number adds as a decimal, the ints
    // so far included, which is exactly their int total at scale 0.
    total.scaled = total.ints;
    total.scale = 0;
  }
  total.kinds |= kDecimals;
  ++total.count;
  add_scaled(total, mantissa, scale);
}

[[gnu::always_inline]] inline void GroupTotals::add_scaled(Total& total, i128 mantissa, unsigned scale) {
  if (scale > total.scale) {
    const unsigned up = scale - total.scale;
    if (magnitude(total.scaled) > kScalable[up]) {
      total.exact_only = true;
      return;
    }
    total.scaled *= kPow10[up];
    total.scale = static_cast<uint8_t>(scale);
  } else if (scale < total.scale) {
    const unsigned up = total.scale - scale;
    if (magnitude(mantissa) > kScalable[up]) {
      total.exact_only = true;
      return;
    }
    mantissa *= kPow10[up];
  }
  total.scaled += mantissa;
  if (magnitude(total.scaled) > kLimit) total.exact_only = true;
}

std::optional<Decimal> GroupTotals::decimal_total(const Total& total) {
  if (!(total.kinds & kDecimals)) return Decimal::from_i64(total.ints);
  const bool negative = total.scaled < 0;
  return Decimal::from_parts(static_cast<values::u128>(magnitude(total.scaled)), total.scale, negative);
}

std::optional<Value> GroupTotals::sum(size_t group) const {
  const Total& total = totals_[group];
  if (total.exact_only || total.count == 0) return std::nullopt;
  if (!(total.kinds & kDecimals)) return Value::integer(total.ints);
  const std::optional<Decimal> sum = decimal_total(total);
  if (!sum) return std::nullopt;
  return Value::decimal(*sum);
}

std::optional<Value> GroupTotals::avg(size_t group) const {
  const Total& total = totals_[group];
  if (total.exact_only || total.count == 0) return std::nullopt;
  const std::optional<Decimal> sum = decimal_total(total);
  if (!sum) return std::nullopt;
  return Value::decimal(values::checked::div(*sum, Decimal::from_i64(total.count)));
}

}  // namespace zelk::eval
