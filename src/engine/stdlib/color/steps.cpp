// The colour module's pure steps.
#include "engine/stdlib/color/steps.h"

#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/values/cell_styles.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::color {

namespace {

// Durations go on the axis in seconds, a month as the mean Gregorian month.
constexpr double kDaysPerMonth = 30.436875;
constexpr double kSecondsPerDay = 86'400;
constexpr double kNanosPerSecond = 1e9;

}  // namespace

std::vector<Color> colors(std::span<const Value> values) {
  std::vector<Color> out;
  for (const Value& value : values)
    if (value.is(values::Kind::Color)) out.push_back(value.as_color());
  return out;
}

// The word 0x3366CC gives red 51, green 102 and blue 204. Bits above the low 24 are ignored, and
// alpha is fixed at 255.
Color unpack(uint32_t word) {
  return Color{static_cast<uint8_t>((word >> 16) & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF),
               static_cast<uint8_t>(word & 0xFF), 255};
}

std::vector<Color> unpack_palette(std::span<const uint32_t> words) {
  std::vector<Color> out;
  out.reserve(words.size());
  for (uint32_t word : words) out.push_back(unpack(word));
  return out;
}

std::vector<Color> sample_gradient(std::span<const Color> stops, size_t n) {
  std::vector<Color> out;
  out.reserve(n);
  // Dividing by n - 1 puts the final sample exactly on 1: n = 5 gives 0, 0.25, 0.5, 0.75 and 1.
  // With n = 1 this would be 0 / 0, hence the minimum of two.
  const double last = static_cast<double>(n - 1);
  for (size_t i = 0; i < n; ++i) {
    values::poll_element(i);
    out.push_back(values::gradient(stops, static_cast<double>(i) / last));
  }
  return out;
}

std::map<std::string, Value> captured_variables(std::span<const std::string> names,
                                                const eval::Variables& variables) {
  std::map<std::string, Value> captured;
  for (const std::string& name : names)
    if (auto found = variables.find(name); found != variables.end()) captured.emplace(name, found->second);
  return captured;
}

values::RowMap row_map(std::span<const std::string> names, std::span<const values::ColumnStore> columns,
                       size_t row) {
  values::RowMap map;
  map.reserve(names.size());
  // Stops at the shorter of the two lists. If a name occurs twice, the later column's cell wins.
  for (size_t c = 0; c < names.size() && c < columns.size(); ++c) map.insert_or_assign(names[c], columns[c][row]);
  return map;
}

values::Rules without_column_rules(const values::Rules& rules, std::string_view column) {
  values::Rules kept;
  for (const values::Rule& rule : rules.items)
    if (!rule.column || !eval::table_verbs::ascii_equal(*rule.column, column)) kept.items.push_back(rule.clone());
  return kept;
}

double axis_position(const Value& value) {
  switch (value.kind()) {
    case values::Kind::Number:
      return value.is_int() ? static_cast<double>(value.as_int()) : value.as_decimal().to_f64();
    case values::Kind::Quantity: return value.as_quantity().value.to_f64();
    case values::Kind::Duration: {
      const values::Duration d = value.as_duration();
      // Months and nanoseconds are separate parts and are added up in seconds: one month and
      // 500,000,000 ns give 30.436875 × 86,400 + 0.5 = 2,629,746.5.
      return static_cast<double>(d.months) * kDaysPerMonth * kSecondsPerDay +
             static_cast<double>(d.nanos) / kNanosPerSecond;
    }
    case values::Kind::Fraction: {
      const values::Fraction f = value.as_fraction();
      // Both parts become floats before the division; as integers, 3/4 would give 0 instead of
      // 0.75.
      return static_cast<double>(f.numerator) / static_cast<double>(f.denominator);
    }
    default: return 0.0;
  }
}

}  // namespace zelk::stdlib::color
