// Reads the generator's own plain format: a header line, then comma-separated
// fields with no quoting, which is all the generator writes.
#include "csv_tables.h"

#include <fmt/format.h>

#include <charconv>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace zelk::peers {

namespace {

using values::Decimal;
using values::Type;
using values::Value;

// The order matters: column_type uses the enumerator's value as an index into its list of type
// names.
enum class Cell { Int, Text, Date, Decimal };

// One expected column, matched to the file by position. may_be_blank both lets an empty cell
// through and widens the column's type to include blank.
struct ColumnSpec {
  const char* name;
  Cell cell;
  bool may_be_blank = false;
};

// The whole text must be consumed, so "12x", an empty cell and a number beyond int64 all throw
// instead of giving a partial value.
int64_t whole(std::string_view text) {
  int64_t v = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (error != std::errc() || end != text.data() + text.size())
    throw std::runtime_error(fmt::format("not a whole number: {:?}", text));
  return v;
}

// Fields sit at fixed offsets: "2024-03-15" is read as 2024 from offset 0, 03 from 5 and 15 from
// 8. A day that does not exist in the calendar comes back empty from from_ymd and throws.
Value date(std::string_view text) {
  if (text.size() != 10) throw std::runtime_error(fmt::format("not a date: {:?}", text));
  const auto day = values::Date::from_ymd(static_cast<int32_t>(whole(text.substr(0, 4))),
                                          static_cast<uint32_t>(whole(text.substr(5, 2))),
                                          static_cast<uint32_t>(whole(text.substr(8, 2))));
  if (!day) throw std::runtime_error(fmt::format("not a date: {:?}", text));
  return Value::date(*day);
}

Value cell(std::string_view text, const ColumnSpec& spec) {
  // Without may_be_blank an empty cell goes on to its own kind: it stays an empty text, but throws
  // as an int or a date.
  if (text.empty() && spec.may_be_blank) return Value::blank();
  switch (spec.cell) {
    case Cell::Int:
      return Value::integer(whole(text));
    case Cell::Text:
      return Value::text(text);
    case Cell::Date:
      return date(text);
    case Cell::Decimal:
      if (const auto d = Decimal::parse(text)) return Value::decimal(*d);
      throw std::runtime_error(fmt::format("not a decimal: {:?}", text));
  }
  throw std::logic_error("unknown cell kind");
}

Type column_type(const ColumnSpec& spec) {
  static constexpr const char* kNames[] = {"int", "text", "date", "decimal"};
  Type type = Type::flat(kNames[static_cast<int>(spec.cell)]);
  return spec.may_be_blank ? Type::union_of({type, Type::flat("blank")}) : type;
}

// Fills the columns line by line, one cell into each, so they all end up the same length. Any bad
// cell or short line throws and no table is made.
values::Table read_table(const std::string& path, const std::vector<ColumnSpec>& specs) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error(fmt::format("cannot read {}", path));
  std::string line;
  std::getline(in, line);  // the header, whose names the specs repeat
  std::vector<std::vector<Value>> columns(specs.size());
  while (std::getline(in, line)) {
    std::string_view rest = line;
    for (size_t i = 0; i < specs.size(); ++i) {
      // The last column takes all that is left of the line. With three specs, "P1,Tools,2.5" gives
      // a comma at 2, then one at 5 in "Tools,2.5", then the full length 3 of "2.5".
      const size_t comma = i + 1 < specs.size() ? rest.find(',') : rest.size();
      if (comma == std::string_view::npos) throw std::runtime_error(fmt::format("short line in {}", path));
      columns[i].push_back(cell(rest.substr(0, comma), specs[i]));
      // After the last field comma + 1 is one past the end, and removing more than the view holds
      // is undefined, so the count is capped.
      rest.remove_prefix(std::min(rest.size(), comma + 1));
    }
  }
  std::vector<values::SchemaEntry> schema;
  for (const ColumnSpec& spec : specs) schema.push_back({spec.name, column_type(spec)});
  return values::Table::make(std::move(schema), std::move(columns));
}

}  // namespace

// The specs must list the columns in the file's order, since the header is skipped and not
// compared with them.
values::Table read_sales(const std::string& path) {
  return read_table(path, {{"id", Cell::Int},
                           {"region", Cell::Text},
                           {"product", Cell::Text},
                           {"day", Cell::Date},
                           {"qty", Cell::Int},
                           {"price", Cell::Decimal},
                           {"discount", Cell::Decimal, true}});
}

values::Table read_products(const std::string& path) {
  return read_table(path, {{"product", Cell::Text}, {"category", Cell::Text}, {"weight", Cell::Decimal}});
}

values::Table pivot_input(const values::Table& sales) {
  // Finds a column by name, so the code below does not depend on the order of the sales schema.
  const auto index = [&](std::string_view name) {
    for (size_t i = 0; i < sales.schema.size(); ++i)
      if (sales.schema[i].first == name) return i;
    throw std::runtime_error(fmt::format("the sales table has no column {}", name));
  };
  const values::Value quarters[] = {Value::text("Q1"), Value::text("Q2"), Value::text("Q3"), Value::text("Q4")};
  std::vector<Value> quarter;
  quarter.reserve(sales.row_count());
  // Integer division groups the months in threes: March gives (3 - 1) / 3 = 0, so Q1, April gives
  // 1, so Q2, and December gives 3, so Q4.
  for (const Value& day : sales.columns[index("day")]) quarter.push_back(quarters[(day.as_date().month() - 1) / 3]);
  const size_t product = index("product"), qty = index("qty");
  return values::Table::make(
      {sales.schema[product], {"quarter", Type::flat("text")}, sales.schema[qty]},
      std::vector<values::ColumnStore>{sales.columns[product], std::move(quarter), sales.columns[qty]});
}

}  // namespace zelk::peers
