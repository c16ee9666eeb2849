// Group sums and averages by group number: wherever GroupTotals gives a
// result it is the very value (scale included) that sum and avg give over
// the group's cells, and wherever those fail it gives none; summarize,
// groupby and pivot built on it give the very result or error of their
// plain paths.
#include "engine/functions/tables/grouping/group_totals.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "engine/evaluator/declared_scripts.h"
#include "engine/functions/aggregates/aggregate.h"
#include "engine/functions/columns/column_expression.h"
#include "engine/functions/registry/registry.h"
#include "engine/functions/tables/reshape/table_reshape.h"
#include "engine/functions/tables/verbs/table_verbs.h"
#include "engine/values/collection.h"
#include "engine/values/value_fixtures.h"

namespace zelk::eval {
namespace {

using values::testing::arguments;
using values::Decimal;
using values::Table;
using values::u128;

Type flat(std::string_view name) { return Type::flat(name); }
Type maybe(std::string_view name) { return Type::union_of({flat(name), flat("blank")}); }
Value dec(int64_t mantissa, uint32_t scale) { return Value::decimal(*Decimal::from_mantissa_scale(mantissa, scale)); }
Value wide(u128 mantissa, uint32_t scale, bool negative) {
  return Value::decimal(*Decimal::from_parts(mantissa, scale, negative));
}

// The value in full (with its scale and type), or the error: message,
// position and category.
template <class Run>
std::string outcome(const Run& run) {
  try {
    const Value v = run();
    return values::type_of(v).to_string() + "\n" + v.debug_text();
  } catch (const values::ExpressionError& e) {
    return fmt::format("error {} at {} ({})", e.message, e.position.value_or(0),
                       e.category ? static_cast<int>(*e.category) : -1);
  }
}

TEST(GroupTotals, GiveTheBuiltInsValueOrStandAside) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  const u128 big = u128{1} << 70;
  // Hand-made groups, then generated ones; `fast` says whether the totals
  // must give a sum (and an average) of their own.
  struct Group {
    std::vector<Value> cells;
    bool fast;
  };
  std::vector<Group> groups = {
      {{Value::integer(5), Value::blank(), Value::integer(-12), Value::integer(40)}, true},
      {{dec(150, 2), dec(-3, 0), dec(12345, 4), Value::blank(), dec(-7, 1)}, true},
      // Ints before and after the first decimal all add as decimals.
      {{Value::integer(3), Value::integer(-9), dec(25, 1), Value::integer(4), dec(-1, 3)}, true},
      // A total of zero keeps the largest scale and no sign.
      {{dec(150, 2), dec(-15, 1)}, true},
      {{dec(-5, 3), Value::integer(0), dec(5, 3)}, true},
      // The largest scale with an int beside it.
      {{dec(1, 28), Value::integer(2), dec(-3, 28)}, true},
      {{Value::integer(kMax), Value::integer(-kMax), Value::integer(-kMax), Value::integer(-1)}, true},
      // Int overflow along the way: sum fails, avg adds in 128 bits.
      {{Value::integer(kMax), Value::integer(1), Value::integer(-5)}, false},
      {{Value::integer(kMax), Value::integer(kMax), dec(1, 1)}, false},
      // Mantissas past 64 bits, the infinity, and totals past the safe range.
      {{wide(big, 2, false), dec(1, 2)}, false},
      {{Value::decimal(Decimal::max()), dec(1, 0)}, false},
      {{dec(kMax, 0), dec(kMax, 0), dec(1, 10)}, false},
      {{dec(kMax, 1), Value::integer(kMax)}, true},
      // No number at all, or a cell that is not a number.
      {{Value::blank(), Value::blank()}, false},
      {{}, false},
      {{Value::integer(1), Value::text("1"), Value::integer(2)}, false},
      {{Value::text("x"), Value::integer(2)}, false},
      {{dec(5, 1), Value::date(values::Date::from_ymd(2024, 1, 2).value()), dec(5, 1)}, false},
  };
  std::mt19937_64 random(35);
  for (int g = 0; g < 200; ++g) {
    Group group{{}, true};
    const int kinds = g % 4;  // ints, decimals, both, both at wide scales
    for (int i = 0, n = static_cast<int>(random() % 60) + 1; i < n; ++i) {
      const int64_t m = static_cast<int64_t>(random() % 2'000'000) - 1'000'000;
      if (random() % 9 == 0) {
        group.cells.push_back(Value::blank());
      } else if (kinds == 0 || (kinds >= 2 && random() % 3 == 0)) {
        group.cells.push_back(Value::integer(m));
      } else {
        group.cells.push_back(dec(m, static_cast<uint32_t>(random() % (kinds == 3 ? 20 : 5))));
      }
    }
    group.fast = std::any_of(group.cells.begin(), group.cells.end(), [](const Value& v) { return !v.is_blank(); });
    groups.push_back(std::move(group));
  }

  // The groups' rows interleave: row r is in group r % groups while it has
  // cells left.
  std::vector<Value> cells;
  std::vector<size_t> group_of;
  for (size_t i = 0, left = 1; left > 0; ++i) {
    left = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (i >= groups[g].cells.size()) continue;
      cells.push_back(groups[g].cells[i]);
      group_of.push_back(g);
      ++left;
    }
  }
  // A row outside every group is passed over.
  cells.push_back(Value::text("outside"));
  group_of.push_back(GroupTotals::kNoGroup);

  const GroupTotals totals(cells, group_of, groups.size());
  for (size_t g = 0; g < groups.size(); ++g) {
    const std::vector<Value>& own = groups[g].cells;
    const auto check = [&](const char* name, std::optional<Value> fast, Value (*body)(std::span<const Value>)) {
      const std::string plain = outcome([&] { return body(own); });
      EXPECT_EQ(fast.has_value(), groups[g].fast) << name << " of group " << g << ": " << plain;
      if (fast) {
        EXPECT_EQ(outcome([&] { return *fast; }), plain) << name << " of group " << g;
      }
    };
    check("sum", totals.sum(g), &sum_values);
    check("avg", totals.avg(g), &avg_values);
  }
  EXPECT_EQ(totals.kinds(0), GroupTotals::kInts | GroupTotals::kBlanks);
  EXPECT_EQ(totals.kinds(2), GroupTotals::kInts | GroupTotals::kDecimals);
}

TEST(GroupTotals, CompactColumnsGiveWhatTheirCellsGive) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  // Per column: groups of cells, interleaved row by row as above; each
  // column stays compact (an int column, a decimal column of mixed scales,
  // a date column the totals stand aside for).
  const std::vector<std::vector<std::vector<Value>>> columns = {
      {{Value::integer(5), Value::blank(), Value::integer(-12)},
       {Value::integer(kMax), Value::integer(1)},
       {Value::blank(), Value::blank()},
       {Value::integer(kMax), Value::integer(-kMax), Value::integer(-1)}},
      {{dec(150, 2), dec(-3, 0), Value::blank(), dec(12345, 4)},
       {dec(-5, 3), dec(5, 3)},
       {Value::blank()},
       {dec(kMax, 0), dec(kMax, 0), dec(1, 10)},
       {dec(kMax, 1), dec(-kMax, 28)}},
      {{Value::date(values::Date::from_ymd(2024, 1, 2).value()), Value::blank()}, {Value::blank()}},
  };
  for (size_t c = 0; c < columns.size(); ++c) {
    const auto& groups = columns[c];
    std::vector<Value> cells;
    std::vector<size_t> group_of;
    for (size_t i = 0, left = 1; left > 0; ++i) {
      left = 0;
      for (size_t g = 0; g < groups.size(); ++g) {
        if (i >= groups[g].size()) continue;
        cells.push_back(groups[g][i]);
        group_of.push_back(g);
        ++left;
      }
      // Rows outside every group are passed over.
      if (left > 0) {
        cells.push_back(cells.back());
        group_of.push_back(GroupTotals::kNoGroup);
      }
    }
    const values::ColumnStore store = values::testing::built_column(cells);
    ASSERT_NE(store.typed(), nullptr) << "column " << c;
    const GroupTotals plain(cells, group_of, groups.size());
    const GroupTotals compact = GroupTotals::of_column(store, group_of, groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
      const auto shown = [](const std::optional<Value>& v) { return v ? v->debug_text() : std::string("none"); };
      EXPECT_EQ(shown(compact.sum(g)), shown(plain.sum(g))) << "column " << c << " group " << g;
      EXPECT_EQ(shown(compact.avg(g)), shown(plain.avg(g))) << "column " << c << " group " << g;
      if (plain.sum(g)) {
        EXPECT_EQ(compact.kinds(g), plain.kinds(g)) << "column " << c << " group " << g;
      }
    }
  }
}

// key (41 texts) and flag, the group columns; n, an int with
// blanks; amount, decimals of scales 0 to 4 with blanks and negatives; big,
// ints whose sum overflows in group "k7" alone; an int column holding a
// blank in one row; mixed, declared decimal but holding ints too.
Value generated_table() {
  constexpr int64_t kRows = 6'000;
  constexpr int64_t kBig = std::numeric_limits<int64_t>::max() / 3;
  std::vector<std::vector<Value>> cells(8);
  for (int64_t id = 1; id <= kRows; ++id) {
    const int64_t key = id * 7 % 41;
    cells[0].push_back(Value::text(fmt::format("k{}", key)));
    cells[1].push_back(Value::boolean(id % 3 == 0));
    cells[2].push_back(id % 11 == 0 ? Value::blank() : Value::integer(id * 13 % 200 - 100));
    cells[3].push_back(id % 17 == 0 ? Value::blank() : dec(id * 7919 % 99'999 - 50'000, id % 5));
    cells[4].push_back(Value::integer(key == 7 ? kBig : id));
    cells[5].push_back(id == 4'000 ? Value::blank() : Value::integer(id % 10));
    cells[6].push_back(id % 4 == 0 ? Value::integer(id) : dec(id, 2));
    cells[7].push_back(Value::text(fmt::format("Q{}", id % 3 + 1)));
  }
  return Value::table(Table::make({{"key", flat("text")},
                                   {"flag", flat("boolean")},
                                   {"n", maybe("int")},
                                   {"amount", maybe("decimal")},
                                   {"big", flat("int")},
                                   {"holed", flat("int")},
                                   {"mixed", flat("decimal")},
                                   {"quarter", flat("text")}},
                                  std::move(cells)));
}

const DeclaredScripts& declared() {
  static const DeclaredScripts d{Variables{{"t", generated_table()}}, builtin_functions()};
  return d;
}

// The outcome by group numbers, and the outcome with each group's cells
// handed to the built-in's body.
template <class Run>
std::pair<std::string, std::string> both_paths(const Run& run) {
  std::string fast = outcome(run);
  const PerRowOnly per_row;
  return {std::move(fast), outcome(run)};
}

TEST(GroupTotals, SummarizeGivesThePlainResultOrError) {
  const char* const scripts[] = {
      ("summarize(t, array(\"key\"), \"n\", sum([n]), \"a\", sum([amount]), \"m\", avg([amount]), \"c\", count(), "
       "\"q\", avg([n]))"),
      "summarize(t, array(\"key\", \"flag\"), \"a\", sum([amount]), \"c\", count(), \"b\", avg([big]))",
      "summarize(t, \"a\", sum([amount]), \"m\", avg([amount]), \"c\", count())",
      "summarize(filter(t, [big] < 0), array(\"key\"), \"a\", sum([amount]), \"c\", count())",
      "summarize(t, array(\"key\"), \"a\", sum([amount]), \"b\", sum([big]))",
      "summarize(t, array(\"key\"), \"c\", count(), \"a\", avg([n]), \"b\", sum([big]) + 1)",
      "summarize(filter(t, [big] < 0), \"a\", sum([amount]))",
  };
  const DeclaredScripts& d = declared();
  for (const char* script : scripts) {
    const auto [fast, plain] =
        both_paths([&] { return run_script_with(script, d.variables, d.functions, nullptr).value; });
    EXPECT_EQ(fast, plain) << script;
  }
}

TEST(GroupTotals, GroupbyAndPivotGiveThePlainResultOrError) {
  const Value t = generated_table();
  const Value quarters =
      Value::array(values::Array::make({Value::text("Q1"), Value::text("Q2"), Value::text("Q3")}, flat("text")));
  for (const char* column : {"n", "amount", "big", "holed", "mixed"}) {
    for (const char* function : {"sum", "avg"}) {
      const auto grouped = both_paths([&] {
        return table_verbs::groupby_impl(
            arguments({t, Value::text("key"), Value::text(column), Value::text(function)}));
      });
      EXPECT_EQ(grouped.first, grouped.second) << "groupby " << column << " " << function;
      // The pivot's key is the key column alone.
      const Value narrow =
          table_verbs::select_impl(arguments({t, Value::text("key"), Value::text("quarter"), Value::text(column)}));
      const auto pivoted = both_paths([&] {
        return table_ops::pivot_impl(
            arguments({narrow, Value::text("quarter"), Value::text(column), Value::text(function), quarters}));
      });
      EXPECT_EQ(pivoted.first, pivoted.second) << "pivot " << column << " " << function;
    }
  }
}

}  // namespace
}  // namespace zelk::eval
