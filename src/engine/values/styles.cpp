// Behaviour of the style rules: keeping them in step with column renames and
// schemas, and computing the style of the cells of a table, or of a window
// of it (highlights, colour scales, data bars).
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/error/error.h"
#include "engine/values/cell_styles.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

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

// The window's style of cell (c, r) of the table.
CellStyle& style_at(Styles& styles, const CellWindow& window, size_t c, size_t r) {
  return styles[c - window.from][r - window.first];
}

void apply_highlight(const Highlight& h, const Rule& rule, const Table& table, std::span<const size_t> targets,
                     const CellWindow& window, Styles& styles) {
  if (window.first == window.end || !h.predicate) return;
  // Only the targets inside the window are written.
  std::vector<size_t> shown;
  for (size_t c : targets)
    if (c >= window.from && c < window.to) shown.push_back(c);
  if (shown.empty()) return;

  // The row map keeps the same keys for every row: lower-cased column names
  // (a later column wins a clash) and the rename aliases. Each key is bound
  // once to the column that feeds it, and only the cells change per row,
  // read one at a time: a compact column makes no cells for it.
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

  for (size_t r = window.first; r < window.end; ++r) {
    for (auto& [slot, column] : slots) *slot = table.columns[column].value_at(r);
    bool holds = false;
    try {
      holds = (*h.predicate)(row);
    } catch (const ExpressionError&) {
      // A row the predicate cannot judge is simply not highlighted.
      holds = false;
    }
    if (!holds) continue;
    for (size_t c : shown) {
      CellStyle& s = style_at(styles, window, c, r);
      s.fill = h.fill;
      s.text = h.text;
    }
  }
}

void apply_scale(const Scale& scale, std::span<const ColumnSpan> spans, const Table& table, const CellWindow& window,
                 Styles& styles) {
  for (const ColumnSpan& span : spans) {
    if (span.column < window.from || span.column >= window.to) continue;
    for (size_t r = window.first; r < window.end; ++r) {
      const std::optional<double> n = number_of(table.columns[span.column].value_at(r));
      if (!n) continue;
      const double t = span.high > span.low ? (*n - span.low) / (span.high - span.low) : 0.5;
      CellStyle& s = style_at(styles, window, span.column, r);
      s.fill = gradient(scale.stops, t);
      s.text.reset();
    }
  }
}

void apply_bars(const Bars& bars, std::span<const ColumnSpan> spans, const Table& table, const CellWindow& window,
                Styles& styles) {
  for (const ColumnSpan& span : spans) {
    if (span.column < window.from || span.column >= window.to) continue;
    const double largest = span.high;
    for (size_t r = window.first; r < window.end; ++r) {
      const std::optional<double> n = number_of(table.columns[span.column].value_at(r));
      if (!n) continue;
      // Negative values get no bar; a negative of larger magnitude than
      // every positive one still sets the scale.
      CellStyle& s = style_at(styles, window, span.column, r);
      s.bar = largest > 0 ? std::min(1.0, std::max(*n, 0.0) / largest) : 0.0;
      s.bar_color = bars.color;
    }
  }
}

// The span of one column a scale or bars rule styles, or none when no cell
// of it holds a number.
std::optional<ColumnSpan> column_span(const Table& table, size_t c, bool bars) {
  const ColumnStore& cells = table.columns[c];
  std::optional<ColumnSpan> span;
  for_each_polled(cells.size(), [&](size_t r) {
    const std::optional<double> n = number_of(cells.value_at(r));
    if (!n) return;
    const double low = bars ? 0 : *n;
    const double high = bars ? std::fabs(*n) : *n;
    if (!span) {
      span = ColumnSpan{c, low, high};
    } else {
      span->low = std::min(span->low, low);
      span->high = std::max(span->high, high);
    }
  });
  return span;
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

size_t StyleSpans::bytes() const {
  size_t bytes = sizeof *this;
  for (const auto& spans : rules) bytes += sizeof spans + spans.size() * sizeof(ColumnSpan);
  return bytes;
}

StyleSpans style_spans(const Table& table) {
  StyleSpans spans;
  spans.rules.resize(table.rules.items.size());
  for (size_t i = 0; i < table.rules.items.size(); ++i) {
    const Rule& rule = table.rules.items[i];
    if (std::holds_alternative<Highlight>(rule.kind)) continue;
    const bool bars = std::holds_alternative<Bars>(rule.kind);
    for (size_t c : target_columns(rule, table))
      if (const auto span = column_span(table, c, bars)) spans.rules[i].push_back(*span);
  }
  return spans;
}

std::vector<std::vector<CellStyle>> cell_styles(const Table& table, const StyleSpans& spans, CellWindow window) {
  window.end = std::min(window.end, table.row_count());
  window.first = std::min(window.first, window.end);
  window.to = std::min(window.to, table.schema.size());
  window.from = std::min(window.from, window.to);
  Styles styles(window.to - window.from, std::vector<CellStyle>(window.end - window.first));
  for (size_t i = 0; i < table.rules.items.size(); ++i) {
    const Rule& rule = table.rules.items[i];
    if (const auto* h = std::get_if<Highlight>(&rule.kind))
      apply_highlight(*h, rule, table, target_columns(rule, table), window, styles);
    else if (const auto* s = std::get_if<Scale>(&rule.kind))
      apply_scale(*s, spans.rules[i], table, window, styles);
    else if (const auto* b = std::get_if<Bars>(&rule.kind))
      apply_bars(*b, spans.rules[i], table, window, styles);
  }
  return styles;
}

std::vector<std::vector<CellStyle>> cell_styles(const Table& table) {
  return cell_styles(table, style_spans(table), {0, table.row_count(), 0, table.schema.size()});
}

}  // namespace zelk::values
