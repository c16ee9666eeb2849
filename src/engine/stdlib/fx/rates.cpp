// The rates lookup: the rates table's columns, the pair map each lookup
// builds from it, and the search for a direct, inverted or two-leg rate.
#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/fx/fx.h"
#include "engine/values/text_hash.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::fx {

using values::Date;
using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;
using values::Kind;
using values::throw_error;
using values::Type;
using values::TypeParam;
using values::Value;

namespace {

constexpr std::string_view kRatesShape =
    "a rates table with columns date: date, base: text, quote: text, rate: decimal";

[[noreturn]] void not_a_rates_table() { throw_error(ErrorCategory::Value, fmt::format("fx needs {}.", kRatesShape)); }


// The index of the first schema entry whose name matches `name`.
template <class Entries, class NameOf>
std::optional<size_t> first_named(const Entries& entries, std::string_view name, NameOf name_of) {
  for (size_t i = 0; i < entries.size(); ++i)
    if (values::unicode::equal_ignoring_ascii_case(name_of(entries[i]), name)) return i;
  return std::nullopt;
}

// The four columns a lookup reads, by their place in the schema.
struct RateColumns {
  size_t date, base, quote, rate;
};

std::optional<RateColumns> rate_columns(const values::Table& table) {
  auto name_of = [](const values::SchemaEntry& entry) -> std::string_view { return entry.first; };
  const auto date = first_named(table.schema, "date", name_of);
  const auto base = first_named(table.schema, "base", name_of);
  const auto quote = first_named(table.schema, "quote", name_of);
  const auto rate = first_named(table.schema, "rate", name_of);
  if (!date || !base || !quote || !rate) return std::nullopt;
  return RateColumns{*date, *base, *quote, *rate};
}

struct Pair {
  std::string base, quote;
  friend bool operator==(const Pair&, const Pair&) = default;
};

struct PairHash {
  size_t operator()(const Pair& pair) const {
    return values::text_bytes_hash(pair.base) * 31 + values::text_bytes_hash(pair.quote);
  }
};

struct Quote {
  Date date;
  Decimal rate;
};

// The newest row of each (base, quote) pair; of rows of one date, the last.
using PairMap = std::unordered_map<Pair, Quote, PairHash>;

// A code as the table's cells write it: trimmed, upper-cased.
std::string cell_code(std::string_view text) { return values::unicode::to_upper(values::unicode::trim_white_space(text)); }

PairMap pair_map(const values::Table& table, const RateColumns& columns, std::optional<Date> on) {
  PairMap map;
  const auto& dates = table.columns[columns.date];
  const auto& bases = table.columns[columns.base];
  const auto& quotes = table.columns[columns.quote];
  const auto& rates = table.columns[columns.rate];
  const size_t rows = table.row_count();
  for (size_t row = 0; row < rows; ++row) {
    values::poll_element(row);
    // value_at reads a loaded table's compact cells without making them all.
    const Value date = dates.value_at(row);
    const Value base = bases.value_at(row);
    const Value quote = quotes.value_at(row);
    const Value rate = rates.value_at(row);
    if (!date.is(Kind::Date) || !base.is_text() || !quote.is_text() || !rate.is_number()) continue;
    if (on && date.as_date() > *on) continue;
    const Decimal r = rate.is_int() ? Decimal::from_i64(rate.as_int()) : rate.as_decimal();
    if (r.is_zero()) continue;
    const Quote row_quote{date.as_date(), r};
    auto [slot, added] = map.try_emplace(Pair{cell_code(base.as_text()), cell_code(quote.as_text())}, row_quote);
    if (!added && !(slot->second.date > row_quote.date)) slot->second = row_quote;
  }
  return map;
}

// One leg of a path: a row of the pair, read as it stands or inverted.
struct Leg {
  Date date;
  Decimal rate;
  bool inverted = false;

  Decimal value() const {
    if (!inverted) return rate;
    const std::optional<Decimal> inverse = Decimal::one().checked_div(rate);
    if (!inverse) throw ExpressionError::overflow();
    return *inverse;
  }
};

// The pair's own row or its inverse's, the newer one; the pair's own on a tie.
std::optional<Leg> find_rate(const PairMap& map, std::string_view from, std::string_view to) {
  const auto direct = map.find(Pair{std::string(from), std::string(to)});
  const auto inverse = map.find(Pair{std::string(to), std::string(from)});
  if (direct != map.end() && (inverse == map.end() || !(inverse->second.date > direct->second.date)))
    return Leg{direct->second.date, direct->second.rate, false};
  if (inverse != map.end()) return Leg{inverse->second.date, inverse->second.rate, true};
  return std::nullopt;
}

Decimal product(const Leg& first, const Leg& second) {
  const std::optional<Decimal> r = first.value().checked_mul(second.value());
  if (!r) throw ExpressionError::overflow();
  return *r;
}

}  // namespace

bool is_rates_table(const Type& type) {
  if (!type.is_table()) return false;
  const std::vector<TypeParam>& fields = *type.fields();
  auto name_of = [](const TypeParam& field) -> std::string_view {
    return field.label ? std::string_view(*field.label) : std::string_view();
  };
  auto has = [&](std::string_view column, std::initializer_list<std::string_view> type_names) {
    const std::optional<size_t> at = first_named(fields, column, name_of);
    if (!at) return false;
    const std::string& name = fields[*at].type.name();
    return std::find(type_names.begin(), type_names.end(), name) != type_names.end();
  };
  return has("date", {"date"}) && has("base", {"text"}) && has("quote", {"text"}) && has("rate", {"int", "decimal"});
}

Decimal rate_between(std::string_view from, std::string_view to, const Value& rates, std::optional<Date> on) {
  if (!rates.is(Kind::Table)) not_a_rates_table();
  const values::Table& table = rates.as_table();
  const std::optional<RateColumns> columns = rate_columns(table);
  if (!columns) not_a_rates_table();
  // Nothing the map holds could change this answer, and building it raises
  // nothing, so a conversion into the same currency skips it.
  if (from == to) return Decimal::one();

  const PairMap map = pair_map(table, *columns, on);
  if (const std::optional<Leg> leg = find_rate(map, from, to)) return leg->value();

  // One currency between: every code in the map, in byte order, each once.
  std::vector<std::string_view> codes;
  codes.reserve(map.size() * 2);
  for (const auto& [pair, quote] : map) {
    codes.push_back(pair.base);
    codes.push_back(pair.quote);
  }
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());

  struct Path {
    Date date;
    Leg first, second;
  };
  std::optional<Path> best;
  for (std::string_view via : codes) {
    if (via == from || via == to) continue;
    const std::optional<Leg> first = find_rate(map, from, via);
    if (!first) continue;
    const std::optional<Leg> second = find_rate(map, via, to);
    if (!second) continue;
    // A path is as old as its older leg; of equal dates the later code wins.
    const Date date = std::min(first->date, second->date);
    if (!best || !(date < best->date)) best = Path{date, *first, *second};
  }
  if (best) return product(best->first, best->second);

  const std::string when = on ? fmt::format(" on or before {}", on->to_string()) : std::string();
  throw_error(ErrorCategory::Value,
              fmt::format("The rates table has no rate from {} to {}{}, directly or through another currency.", from,
                          to, when));
}

}  // namespace zelk::stdlib::fx
