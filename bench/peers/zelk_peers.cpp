// Times the benchmark operations in Zelk. The sales table is read from the
// generated file outside the clock (the language has no reader for it yet);
// each operation then runs as a script over that table, three times, and its
// best time is printed as a `name ms` line, like the peers' drivers.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/evaluator/run_pass.h"
#include "engine/functions/registry.h"
#include "engine/values/collection.h"

namespace {

using zelk::values::Decimal;
using zelk::values::Type;
using zelk::values::Value;

constexpr int kRuns = 3;

std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t comma; (comma = line.find(',', start)) != std::string_view::npos; start = comma + 1)
    fields.push_back(line.substr(start, comma - start));
  fields.push_back(line.substr(start));
  return fields;
}

int64_t whole(std::string_view text) {
  int64_t v = 0;
  std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

Value date(std::string_view text) {
  const auto y = whole(text.substr(0, 4));
  const auto m = static_cast<uint32_t>(whole(text.substr(5, 2)));
  const auto d = static_cast<uint32_t>(whole(text.substr(8, 2)));
  return Value::date(*zelk::values::Date::from_days(zelk::values::days_from_civil(y, m, d)));
}

Value decimal_or_blank(std::string_view text) {
  if (text.empty()) return Value::blank();
  return Value::decimal(*Decimal::parse(text));
}

// The generated sales file: id, region, product, day, qty, price, discount.
zelk::values::Table read_sales(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);  // the header
  std::vector<std::vector<Value>> columns(7);
  while (std::getline(in, line)) {
    const auto f = fields_of(line);
    columns[0].push_back(Value::integer(whole(f[0])));
    columns[1].push_back(Value::text(f[1]));
    columns[2].push_back(Value::text(f[2]));
    columns[3].push_back(date(f[3]));
    columns[4].push_back(Value::integer(whole(f[4])));
    columns[5].push_back(decimal_or_blank(f[5]));
    columns[6].push_back(decimal_or_blank(f[6]));
  }
  const Type optional_decimal = Type::union_of({Type::flat("decimal"), Type::flat("blank")});
  return zelk::values::Table::make({{"id", Type::flat("int")},
                                    {"region", Type::flat("text")},
                                    {"product", Type::flat("text")},
                                    {"day", Type::flat("date")},
                                    {"qty", Type::flat("int")},
                                    {"price", Type::flat("decimal")},
                                    {"discount", optional_decimal}},
                                   std::move(columns));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zelk_peers DATA_FOLDER\n");
    return 2;
  }
  zelk::eval::Variables variables;
  variables["sales"] = Value::table(read_sales(std::string(argv[1]) + "/sales.csv"));
  const struct {
    const char* name;
    const char* script;
  } operations[] = {
      {"select", "select(sales, \"region\", \"price\")"},
      {"rename", "rename(sales, \"price\", \"unit_price\")"},
      {"sort", "sort(sales, [region], [price], \"desc\")"},
  };
  for (const auto& op : operations) {
    double best = 1e300;
    for (int i = 0; i < kRuns; ++i) {
      const auto start = std::chrono::steady_clock::now();
      const auto result = zelk::eval::run_script_with(op.script, variables, zelk::eval::builtin_functions(), nullptr);
      const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
      if (!result.value.is(zelk::values::Kind::Table)) {
        std::fprintf(stderr, "%s did not give a table\n", op.name);
        return 1;
      }
      best = std::min(best, elapsed.count());
    }
    std::printf("%s %.1f\n", op.name, best);
  }
  return 0;
}
