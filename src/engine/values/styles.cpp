// Behaviour of the style rules: keeping them in step with column renames and
// schemas, and computing the style of every cell of a table (highlights,
// colour scales, data bars).
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/error/error.h"
#include "engine/values/cell_styles.h"
#include "engine/values/unicode.h"

namespace zelk::values {

namespace {

// A month's length when durations are placed on one numeric axis (the mean
// Gregorian month), and the second's parts.
constexpr double kDaysPerMonth = 30.436875;
constexpr double kSecondsPerDayF = 86400;
constexpr double kNanosPerSecondF = 1e9;

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool applies_to(const Rule& rule, std::span<const SchemaEntry> schema) {
  if (!rule.column) return true;
  return std::any_of(schema.begin(), schema.end(),
                     [&](const SchemaEntry& e) { return equals_ignoring_ascii_case(e.first, *rule.column); });
}

// The position of a cell on a scale or bar axis; none for values that have
// no magnitude (blank, text, dates, ...).
std::optional<double> number_of(const Value& v) {
  switch (v.kind()) {
    case Kind::Number:
      return v.is_int() ? static_cast<double>(v.as_int()) : v.as_decimal().to_f64();
    case Kind::Quantity: return v.as_quantity().value.to_f64();
    case Kind::Duration: {
      const Duration d = v.as_duration();
      return static_cast<double>(d.months) * kDaysPerMonth * kSecondsPerDayF + static_cast<double>(d.nanos) / kNanosPerSecondF;
    }
    case Kind::Fraction: {
      const Fraction f = v.as_fraction();
      return static_cast<double>(f.numerator) / static_cast<double>(f.denominator);
    }
    default: return std::nullopt;
  }
}

// The schema columns a rule styles: all of them, or the first whose name
// matches the rule's column.
std::vector<size_t> target_columns(const Rule& rule, const Table& table) {
  std::vector<size_t> targets;
  if (!rule.column) {
    for (size_t c = 0; c < table.schema.size(); ++c) targets.push_back(c);
    return targets;
  }
  for (size_t c = 0; c < table.schema.size(); ++c) {
    if (equals_ignoring_ascii_case(table.schema[c].first, *rule.column)) {
      targets.push_back(c);
      break;
    }
  }
  return targets;
}

using Styles = std::vector<std::vector<CellStyle>>;

void apply_highlight(const Highlight& h, const Rule& rule, const Table& table, std::span<const size_t> targets,
                     Styles& styles) {
  const size_t rows = table.row_count();
  if (rows == 0 || !h.predicate) return;

  // The row map keeps the same keys for every row: lower-cased column names
  // (a later column wins a clash) and the rename aliases. Each key is bound
  // once to the column that feeds it, and only the cells change per row.
  RowMap row;
  std::unordered_map<std::string, size_t> source;
  for (size_t c = 0; c < table.schema.size(); ++c) source[unicode::to_lower(table.schema[c].first)] = c;
  // Walking the renames backwards gives a chain a -> b -> c every old name.
  for (auto it = rule.renames.rbegin(); it != rule.renames.rend(); ++it) {
    const auto& [old_name, new_name] = *it;
    auto found = source.find(new_name);
    if (found != source.end() && !source.contains(old_name)) source.emplace(old_name, found->second);
  }
  std::vector<std::pair<Value*, size_t>> slots;
  slots.reserve(source.size());
  row.reserve(source.size());
  for (const auto& [key, column] : source) slots.emplace_back(&row[key], column);

  for (size_t r = 0; r < rows; ++r) {
    for (auto& [slot, column] : slots) *slot = table.columns[column][r];
    bool holds = false;
    try {
      holds = (*h.predicate)(row);
    } catch (const ExpressionError&) {
      // A row the predicate cannot judge is simply not highlighted.
      holds = false;
    }
    if (!holds) continue;
    for (size_t c : targets) {
      CellStyle& s = styles[c][r];
      s.fill = h.fill;
      s.text = h.text;
    }
  }
}

void apply_scale(const Scale& scale, const Table& table, std::span<const size_t> targets, Styles& styles) {
  for (size_t c : targets) {
    const auto& cells = table.columns[c];
    std::vector<std::optional<double>> numbers(cells.size());
    std::optional<double> lo, hi;
    for (size_t r = 0; r < cells.size(); ++r) {
      numbers[r] = number_of(cells[r]);
      if (!numbers[r]) continue;
      lo = lo ? std::min(*lo, *numbers[r]) : *numbers[r];
      hi = hi ? std::max(*hi, *numbers[r]) : *numbers[r];
    }
    for (size_t r = 0; r < cells.size(); ++r) {
      if (!numbers[r]) continue;
      const double t = *hi > *lo ? (*numbers[r] - *lo) / (*hi - *lo) : 0.5;
      styles[c][r].fill = gradient(scale.stops, t);
      styles[c][r].text.reset();
    }
  }
}

void apply_bars(const Bars& bars, const Table& table, std::span<const size_t> targets, Styles& styles) {
  for (size_t c : targets) {
    const auto& cells = table.columns[c];
    std::vector<std::optional<double>> numbers(cells.size());
    double largest = 0;
    for (size_t r = 0; r < cells.size(); ++r) {
      numbers[r] = number_of(cells[r]);
      if (numbers[r]) largest = std::max(largest, std::fabs(*numbers[r]));
    }
    for (size_t r = 0; r < cells.size(); ++r) {
      if (!numbers[r]) continue;
      // Negative values get no bar; a negative of larger magnitude than
      // every positive one still sets the scale.
      styles[c][r].bar = largest > 0 ? std::min(1.0, std::max(*numbers[r], 0.0) / largest) : 0.0;
      styles[c][r].bar_color = bars.color;
    }
  }
}

}  // namespace

Rules Rules::renamed(std::string_view old_name, std::string_view new_name) const {
  const std::pair<std::string, std::string> rename{unicode::to_lower(old_name), unicode::to_lower(new_name)};
  Rules out;
  out.items.reserve(items.size());
  for (const Rule& rule : items) {
    Rule copy = rule.clone();
    if (copy.column && equals_ignoring_ascii_case(*copy.column, old_name)) copy.column = std::string(new_name);
    copy.renames.push_back(rename);
    out.items.push_back(std::move(copy));
  }
  return out;
}

Rules Rules::for_schema(std::span<const std::pair<std::string, Type>> schema) const {
  Rules out;
  for (const Rule& rule : items)
    if (applies_to(rule, schema)) out.items.push_back(rule.clone());
  return out;
}

std::optional<Color> CellStyle::text_or_readable() const {
  if (text) return text;
  if (fill) return Color::readable_text(*fill);
  return std::nullopt;
}

Color gradient(std::span<const Color> stops, double t) {
  if (stops.empty()) return Color::white();
  if (stops.size() == 1) return stops.front();
  const size_t n = stops.size();
  // NaN has no place on the axis; it takes the first stop.
  t = std::isnan(t) ? 0.0 : std::clamp(t, 0.0, 1.0);
  const double p = static_cast<double>(n - 1) * t;
  const size_t i = std::min(static_cast<size_t>(p), n - 2);
  const double f = std::clamp(p - static_cast<double>(i), 0.0, 1.0);
  auto mix = [f](uint8_t from, uint8_t to) {
    const double c = from + (static_cast<double>(to) - from) * f;
    return static_cast<uint8_t>(std::clamp(std::round(c), 0.0, 255.0));
  };
  const Color& a = stops[i];
  const Color& b = stops[i + 1];
  return Color{mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a)};
}

std::vector<std::vector<CellStyle>> cell_styles(const Table& table) {
  const size_t rows = table.row_count();
  Styles styles(table.schema.size(), std::vector<CellStyle>(rows));
  for (const Rule& rule : table.rules.items) {
    const std::vector<size_t> targets = target_columns(rule, table);
    if (targets.empty()) continue;
    if (const auto* h = std::get_if<Highlight>(&rule.kind))
      apply_highlight(*h, rule, table, targets, styles);
    else if (const auto* s = std::get_if<Scale>(&rule.kind))
      apply_scale(*s, table, targets, styles);
    else if (const auto* b = std::get_if<Bars>(&rule.kind))
      apply_bars(*b, table, targets, styles);
  }
  return styles;
}

}  // namespace zelk::values
