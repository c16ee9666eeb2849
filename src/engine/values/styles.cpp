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

// The schema columns each rule styles: for a rule with a column, the
// first whose name matches it; none for a rule without one (it styles
// every column). Found through one map of the names, not a walk of the
// schema per rule.
std::vector<std::vector<size_t>> rule_targets(const Table& table) {
  std::unordered_map<std::string, size_t> first;
  for (size_t c = table.schema.size(); c-- > 0;) first[unicode::ascii_lower(table.schema[c].first)] = c;
  std::vector<std::vector<size_t>> targets(table.rules.items.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    const Rule& rule = table.rules.items[i];
    if (!rule.column) continue;
    if (const auto found = first.find(unicode::ascii_lower(*rule.column)); found != first.end())
      targets[i].push_back(found->second);
  }
  return targets;
}

// A column's figures, in one pass over it; none when no cell holds a
// number.
std::optional<ColumnFigures> column_figures(const ColumnStore& cells) {
  std::optional<ColumnFigures> figures;
  for_each_polled(cells.size(), [&](size_t r) {
    const std::optional<double> n = number_of(cells.value_at(r));
    if (!n) return;
    if (!figures) {
      figures = ColumnFigures{*n, *n, std::fabs(*n)};
      return;
    }
    figures->least = std::min(figures->least, *n);
    figures->greatest = std::max(figures->greatest, *n);
    figures->largest = std::max(figures->largest, std::fabs(*n));
  });
  return figures;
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

StyleSpans::StyleSpans(const Table& table) : targets_(rule_targets(table)), every_(table.rules.items.size()) {
  for (size_t i = 0; i < every_.size(); ++i) every_[i] = !table.rules.items[i].column;
}

StyleSpans style_spans(const Table& table) { return StyleSpans(table); }

const std::optional<ColumnFigures>* StyleSpans::figures(size_t column) const {
  const auto it = figures_.find(column);
  return it == figures_.end() ? nullptr : &it->second;
}

size_t StyleSpans::bytes() const {
  size_t bytes = sizeof *this + every_.size() / 8;
  for (const auto& targets : targets_) bytes += sizeof targets + targets.size() * sizeof(size_t);
  // A map node: its links and its entry.
  return bytes + figures_.size() * (4 * sizeof(void*) + sizeof(std::pair<size_t, std::optional<ColumnFigures>>));
}

// One rule as a window applies it: a highlight with its row map, each slot
// of it fed by the column it names; a scale or bars with the figures of
// the window's columns it styles.
struct WindowStyler::Painter {
  const RuleKind* kind = nullptr;
  // The window's columns the rule styles, with their figures (a scale's
  // and bars'; a column without a number is left out).
  std::vector<std::pair<size_t, ColumnFigures>> columns;
  RowMap row;
  std::vector<std::pair<Value*, size_t>> slots;
};

WindowStyler::WindowStyler(const Table& table, const StyleSpans& spans, size_t from, size_t to)
    : table_(table), from_(std::min(from, table.schema.size())) {
  to = std::min(to, table.schema.size());
  painters_.reserve(table.rules.items.size());
  // The key each lower-cased column name is bound to in a highlight's row
  // map: a later column wins a clash.
  std::unordered_map<std::string, size_t> names;
  for (size_t i = 0; i < table.rules.items.size(); ++i) {
    const Rule& rule = table.rules.items[i];
    Painter painter;
    painter.kind = &rule.kind;
    const auto shown = [&](size_t c) { return c >= from_ && c < to; };
    if (spans.every_[i]) {
      for (size_t c = from_; c < to; ++c) painter.columns.push_back({c, {}});
    } else {
      for (size_t c : spans.targets_[i])
        if (shown(c)) painter.columns.push_back({c, {}});
    }
    if (painter.columns.empty()) continue;
    if (const auto* h = std::get_if<Highlight>(&rule.kind)) {
      if (!h->predicate) continue;
      // The row map keeps the same keys for every row: lower-cased column
      // names and the rename aliases. Each key is bound once to the column
      // that feeds it, and only the cells change per row, read one at a
      // time: a compact column makes no cells for it.
      if (names.empty())
        for (size_t c = 0; c < table.schema.size(); ++c) names[unicode::to_lower(table.schema[c].first)] = c;
      std::unordered_map<std::string, size_t> source = names;
      // Walking the renames backwards gives a chain a -> b -> c every old name.
      for (auto it = rule.renames.rbegin(); it != rule.renames.rend(); ++it) {
        const auto& [old_name, new_name] = *it;
        auto found = source.find(new_name);
        if (found != source.end() && !source.contains(old_name)) source.emplace(old_name, found->second);
      }
      painter.slots.reserve(source.size());
      painter.row.reserve(source.size());
      for (const auto& [key, column] : source) painter.slots.emplace_back(&painter.row[key], column);
    } else {
      std::erase_if(painter.columns, [&](auto& column) {
        auto [at, fresh] = spans.figures_.try_emplace(column.first);
        if (fresh) {
          at->second = column_figures(table.columns[column.first]);
          ++spans.passes_;
        }
        if (!at->second) return true;
        column.second = *at->second;
        return false;
      });
      if (painter.columns.empty()) continue;
    }
    painters_.push_back(std::move(painter));
  }
}

WindowStyler::~WindowStyler() = default;

void WindowStyler::style_row(size_t r, std::span<CellStyle> out) {
  for (Painter& painter : painters_) {
    if (const auto* h = std::get_if<Highlight>(painter.kind)) {
      for (auto& [slot, column] : painter.slots) *slot = table_.columns[column].value_at(r);
      bool holds = false;
      try {
        holds = (*h->predicate)(painter.row);
      } catch (const ExpressionError&) {
        // A row the predicate cannot judge is simply not highlighted.
        holds = false;
      }
      if (!holds) continue;
      for (const auto& [c, figures] : painter.columns) {
        CellStyle& s = out[c - from_];
        s.fill = h->fill;
        s.text = h->text;
      }
    } else if (const auto* scale = std::get_if<Scale>(painter.kind)) {
      for (const auto& [c, figures] : painter.columns) {
        const std::optional<double> n = number_of(table_.columns[c].value_at(r));
        if (!n) continue;
        const double span = figures.greatest - figures.least;
        CellStyle& s = out[c - from_];
        s.fill = gradient(scale->stops, span > 0 ? (*n - figures.least) / span : 0.5);
        s.text.reset();
      }
    } else if (const auto* bars = std::get_if<Bars>(painter.kind)) {
      for (const auto& [c, figures] : painter.columns) {
        const std::optional<double> n = number_of(table_.columns[c].value_at(r));
        if (!n) continue;
        // Negative values get no bar; a negative of larger magnitude than
        // every positive one still sets the scale.
        CellStyle& s = out[c - from_];
        s.bar = figures.largest > 0 ? std::min(1.0, std::max(*n, 0.0) / figures.largest) : 0.0;
        s.bar_color = bars->color;
      }
    }
  }
}

std::vector<std::vector<CellStyle>> cell_styles(const Table& table, const StyleSpans& spans, CellWindow window) {
  window.end = std::min(window.end, table.row_count());
  window.first = std::min(window.first, window.end);
  window.to = std::min(window.to, table.schema.size());
  window.from = std::min(window.from, window.to);
  std::vector<std::vector<CellStyle>> styles(window.to - window.from,
                                             std::vector<CellStyle>(window.end - window.first));
  if (styles.empty() || window.first == window.end) return styles;
  WindowStyler styler(table, spans, window.from, window.to);
  std::vector<CellStyle> row(window.to - window.from);
  for (size_t r = window.first; r < window.end; ++r) {
    std::fill(row.begin(), row.end(), CellStyle{});
    styler.style_row(r, row);
    for (size_t c = 0; c < row.size(); ++c) styles[c][r - window.first] = row[c];
  }
  return styles;
}

std::vector<std::vector<CellStyle>> cell_styles(const Table& table) {
  return cell_styles(table, style_spans(table), {0, table.row_count(), 0, table.schema.size()});
}

}  // namespace zelk::values
