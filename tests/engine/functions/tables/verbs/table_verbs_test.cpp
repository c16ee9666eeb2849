// The table verbs and sort over tables built here: exact check-time schemas
// and their refusals, the bodies' results, style rules following columns,
// row indices, and column stores shared between a table and its result.
#include "engine/functions/tables/verbs/table_verbs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/evaluator/declared_scripts.h"
#include "engine/functions/tables/sort/merge_sort.h"
#include "engine/functions/registry/registry.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::ColumnStore;
using values::Decimal;
using values::ErrorCategory;
using values::Table;

// Drives the table verbs and sort in two ways. Script cases run against one fixed set of variables
// and give, in order, the script, the type or refusal from the check, and the output or refusal
// from the run. Direct calls to the registered bodies hand over values instead, so a test can hold
// both input and result and ask whether their columns share cells. The last test feeds the merge
// sort plain C++ items, with no table involved.
Type flat(std::string_view name) { return Type::flat(name); }
Value dec(std::string_view text) { return Value::decimal(*Decimal::parse(text)); }
Value T(std::string_view text) { return Value::text(text); }
Value I(int64_t v) { return Value::integer(v); }

// The repeats are deliberate: amount 10 stands in rows 0 and 4, amount 5.5 in rows 1 and 3, and
// qty is blank in rows 1 and 4. Sort cases tell tied rows apart by their other columns, so
// changing a cell here changes the expected texts below.
Table sales() {
  return Table::make(
      {{"city", flat("text")}, {"amount", flat("decimal")}, {"qty", Type::union_of({flat("int"), flat("blank")})}},
      {{T("Oslo"), T("Bergen"), T("Oslo"), T("Bergen"), T("Oslo")},
       {dec("10"), dec("5.5"), dec("30"), dec("5.5"), dec("10")},
       {I(1), Value::blank(), I(3), I(4), Value::blank()}});
}

Variables variables() {
  Variables v;
  v["t"] = Value::table(sales());
  v["three"] =
      Value::table(Table::make({{"a", flat("int")}, {"b", flat("int")}}, {{I(1), I(2), I(3)}, {I(4), I(5), I(6)}}));
  v["price"] = Value::table(Table::make({{"price", flat("decimal")}}, {{dec("1.5")}}));
  // One column and no rows, so the schema can still be checked while every row index is out of
  // range.
  v["empty"] = Value::table(Table::make({{"a", flat("int")}}, {{}}));
  // Holds the name of a real column, but as a variable; select and rename refuse it because they
  // want the name written as a literal.
  v["name"] = T("amount");
  v["xs"] = Value::array(values::Array{{I(3), I(1), I(2)}, flat("int")});
  return v;
}

const DeclaredScripts& declared() {
  // Built on the first call and then shared by the script cases, which is why it is handed out as
  // const.
  static const DeclaredScripts d{variables(), builtin_functions()};
  return d;
}

void expect_cases(std::initializer_list<ScriptCase> cases) { declared().expect_cases(cases); }

// Cells are padded to the width of the widest entry, here the six letters of the header, so the
// trailing spaces are part of the expected text.
const std::string_view kAmounts = "amount\n------\n10.0  \n5.5   \n30.0  \n5.5   \n10.0  ";
const std::string_view kSalesType = "table{city: text, amount: decimal, qty: int?}";

TEST(TableVerbs, SelectAndDrop) {
  // Column names match without regard to case and come out in the schema's spelling, so "AMOUNT"
  // yields amount. The same matching makes "a" and "A" a duplicate, and the message quotes the
  // second spelling. select returns columns in the order asked for, unlike drop.
  expect_cases({
      {"select(t, \"AMOUNT\")", "table{amount: decimal}", kAmounts},
      {"select(t, \"qty\", \"city\")", "table{qty: int?, city: text}",
       "qty   | city  \n------+-------\n1     | Oslo  \nblank | Bergen\n3     "
       "| Oslo  \n4     | Bergen\nblank | Oslo  "},
      {"select(three, \"a\", \"A\")", "select() has a duplicate column name: \"A\".",
       "select() has a duplicate column name: \"A\"."},
      {"select(t, name)", "select()'s column names must be literal text.",
       "select()'s column names must be literal text."},
      {"select(t, \"nope\")", "Table has no column \"nope\".", "Table has no column \"nope\"."},
      {"select(1, \"a\")", "select()'s first argument must be a table.", "select()'s first argument must be a table."},
      // Kept columns stay in schema order, whatever the order named.
      {"drop(t, \"QTY\", \"city\")", "table{amount: decimal}", kAmounts},
      {"drop(three, \"a\", \"b\")", "drop() would remove every column.", "drop() would remove every column."},
      {"drop(three, \"a\", \"A\")", "drop() names \"A\" twice.", "drop() names \"A\" twice."},
  });
  // The message alone doesn't tell what kind of error this is, so the category is checked
  // separately.
  EXPECT_EQ(declared().check_error("select(t, \"nope\")").category, ErrorCategory::Name);
}

TEST(TableVerbs, Rename) {
  // The new name is turned into a column name first: "Unit Price" becomes unit_price, and "--" is
  // refused because nothing would be left of it. The clash test runs on that form and leaves out
  // the column being renamed, so price may become "PRICE" while a may not become "B" next to b.
  expect_cases({
      {"rename(price, \"price\", \"Unit Price\")", "table{unit_price: decimal}", "unit_price\n----------\n1.5       "},
      {"rename(price, \"price\", \"PRICE\")", "table{price: decimal}", "price\n-----\n1.5  "},
      {"rename(three, \"a\", \"B\")", "rename(): this table already has a column \"b\".",
       "rename(): this table already has a column \"b\"."},
      {"rename(three, \"a\", \"--\")",
       "rename()'s new name has no letters or digits to build a column name "
       "from.",
       "rename()'s new name has no letters or digits to build a column name "
       "from."},
      {"rename(three, name, \"x\")", "rename's second argument (the old column name) must be literal text.",
       "rename's second argument (the old column name) must be literal text."},
      {"rename(three, \"zz\", \"x\")", "Table has no column \"zz\".", "Table has no column \"zz\"."},
  });
}

TEST(TableVerbs, AppendSetcellDroprow) {
  // Cell types must match exactly: an int is refused for a decimal column, and for an int? column
  // too. Row indices count from 0, so a table of three rows takes 0 to 2. The check sees only that
  // the index is an int, which is why cases with a bad row still have a table type as their check
  // result and are refused at run time.
  expect_cases({
      {"append(price, 1)", "append() value for column \"price\" must be decimal, got int.",
       "append() value for column \"price\" must be decimal, got int."},
      {"append(price, 2.25)", "table{price: decimal}", "price\n-----\n1.5  \n2.25 "},
      {"append(three)", "append() expected 2 row values, got 0.", "append() expected 2 row values, got 0."},
      // No widening into an optional column, for a value or for blank.
      {"append(t, \"Rome\", 1.0, blank())", "append() value for column \"qty\" must be int?, got blank.",
       "append() value for column \"qty\" must be int?, got blank."},
      {"append(t, \"Rome\", 1.0, 2)", "append() value for column \"qty\" must be int?, got int.",
       "append() value for column \"qty\" must be int?, got int."},
      {"setcell(three, 3, \"a\", 1)", "table{a: int, b: int}",
       "setcell(): row 3 is out of range (table has 3 row(s))."},
      {"setcell(three, -1, \"a\", 1)", "table{a: int, b: int}",
       "setcell(): row -1 is out of range (table has 3 row(s))."},
      {"setcell(three, 1, \"B\", 9)", "table{a: int, b: int}", "a | b\n--+--\n1 | 4\n2 | 9\n3 | 6"},
      {"setcell(three, 1.0, \"a\", 1)", "setcell()'s second argument (a row index) must be an int.",
       "setcell()'s second argument (a row index) must be an int."},
      {"setcell(three, 1, \"c\", 1)", "Table has no column \"c\".", "Table has no column \"c\"."},
      {"setcell(three, 1, \"a\", \"x\")", "setcell(): the value for column \"a\" must be int, got text.",
       "setcell(): the value for column \"a\" must be int, got text."},
      {"droprow(three, 0)", "table{a: int, b: int}", "a | b\n--+--\n2 | 5\n3 | 6"},
      {"droprow(three, 3)", "table{a: int, b: int}", "droprow(): row 3 is out of range (table has 3 row(s))."},
      {"droprow(empty, 0)", "table{a: int}", "droprow(): row 0 is out of range (table has 0 row(s))."},
  });
  // The script passes the check, so this error has to be fetched from the run.
  EXPECT_EQ(declared().run_error("setcell(three, 3, \"a\", 1)").category, ErrorCategory::Index);
}

TEST(TableSort, TablesByKeys) {
  // A direction belongs to the key just before it, so it can't come first or follow another
  // direction. Ties keep input order even when descending: by qty "desc" the rows give 4, 3, 1,
  // then the two blanks as Bergen, Oslo, just as in the ascending case. Multiplying amount by -1
  // puts 30.0 first and leaves the two 10.0 rows in order, qty 1 before blank. A key without a
  // column is refused because it can't tell rows apart, and a true-or-false key because it has no
  // sortable type.
  expect_cases({
      // City ascending, amount descending within a city; the two Oslo rows
      // of 10.0 keep their input order.
      {"sort(t, [city], [amount], \"desc\")", kSalesType,
       "city   | amount | qty  \n-------+--------+------\nBergen | 5.5    | "
       "blank\nBergen | 5.5    | 4    \n"
       "Oslo   | 30.0   | 3    \nOslo   | 10.0   | 1    \nOslo   | 10.0   | "
       "blank"},
      // Blanks last in both directions.
      {"sort(t, [qty])", kSalesType,
       "city   | amount | qty  \n-------+--------+------\nOslo   | 10.0   | 1  "
       "  \nOslo   | 30.0   | 3    \n"
       "Bergen | 5.5    | 4    \nBergen | 5.5    | blank\nOslo   | 10.0   | "
       "blank"},
      {"sort(t, [qty], \"DESC\")", kSalesType,
       "city   | amount | qty  \n-------+--------+------\nBergen | 5.5    | 4  "
       "  \nOslo   | 30.0   | 3    \n"
       "Oslo   | 10.0   | 1    \nBergen | 5.5    | blank\nOslo   | 10.0   | "
       "blank"},
      {"sort(t, [amount] * -1)", kSalesType,
       "city   | amount | qty  \n-------+--------+------\nOslo   | 30.0   | 3  "
       "  \nOslo   | 10.0   | 1    \n"
       "Oslo   | 10.0   | blank\nBergen | 5.5    | blank\nBergen | 5.5    | 4  "
       "  "},
      {"sort(t, \"amount\")",
       "sort()'s key is the same for every row — write [amount] to sort by "
       "that column, or \"asc\"/\"desc\" for a "
       "direction.",
       "sort()'s key is the same for every row — write [amount] to sort by "
       "that column, or \"asc\"/\"desc\" for a "
       "direction."},
      {"sort(t, 3)", "sort()'s key is the same for every row — sort by a [column].",
       "sort()'s key is the same for every row — sort by a [column]."},
      {"sort(t, \"desc\")", "sort()'s \"asc\"/\"desc\" must follow the key it applies to.",
       "sort()'s \"asc\"/\"desc\" must follow the key it applies to."},
      {"sort(t, [city], \"asc\", \"desc\")", "sort()'s \"asc\"/\"desc\" must follow the key it applies to.",
       "sort()'s \"asc\"/\"desc\" must follow the key it applies to."},
      {"sort(t)", "sort() on a table needs a row expression to sort by.",
       "sort() on a table needs a row expression to sort by."},
      {"sort(t, [city] = \"Oslo\")",
       "sort()'s row expression must produce a sortable value (a number, date, "
       "datetime, time, currency, tonnage, "
       "percent, or text).",
       "sort()'s row expression must produce a sortable value (a number, date, "
       "datetime, time, currency, tonnage, "
       "percent, or text)."},
      {"sort(empty, [a])", "table{a: int}", "a\n-"},
  });
}

TEST(TableSort, ArraysByValue) {
  // An array is sorted by its own values, so the only extra argument is a direction, read without
  // regard to case. Any other text is refused as if it were a row expression.
  expect_cases({
      {"sort(xs)", "array{int}", "[1, 2, 3]"},
      {"sort(xs, \"Desc\")", "array{int}", "[3, 2, 1]"},
      {"sort(xs, \"down\")",
       "sort() on an array or column takes an optional \"asc\"/\"desc\" "
       "direction, not a row expression — sort a "
       "table's row expression with sort(t, [col], ...).",
       "sort() on an array or column takes an optional \"asc\"/\"desc\" "
       "direction, not a row expression — sort a "
       "table's row expression with sort(t, [col], ...)."},
      {"sort(1)", "sort()'s first argument must be a table.", "sort()'s first argument must be a table."},
  });
}

// The verbs' bodies called directly, to see what they share with the input.
Value call(std::string_view name, std::vector<Value> args) {
  // The lookup result is dereferenced at once, so the name must be a registered function with an
  // eager body. No script check runs first, so the arguments must already be values of the right
  // kinds.
  return builtin_functions().get(name)->implementation.eager_body()(args);
}

TEST(ColumnSharing, VerbsThatRearrangeColumnsCopyNoCell) {
  const Value input = Value::table(sales());
  const Table& in = input.as_table();
  const Table selected = call("select", {input, T("qty"), T("CITY")}).as_table();
  // Sharing is tested across positions: qty is column 2 of the input and column 0 of the result.
  EXPECT_TRUE(selected.columns[0].shares_cells_with(in.columns[2]));
  EXPECT_TRUE(selected.columns[1].shares_cells_with(in.columns[0]));
  const Table dropped = call("drop", {input, T("amount")}).as_table();
  // With amount gone, qty moves from position 2 to position 1 and still uses the input's cells.
  EXPECT_TRUE(dropped.columns[1].shares_cells_with(in.columns[2]));
  const Table renamed = call("rename", {input, T("amount"), T("Total Amount")}).as_table();
  EXPECT_EQ(renamed.schema[1].first, "total_amount");
  // A rename touches only the schema, so each column must still share its cells with the input.
  for (size_t c = 0; c < in.columns.size(); ++c) EXPECT_TRUE(renamed.columns[c].shares_cells_with(in.columns[c]));
}

TEST(ColumnSharing, AWriteClonesOnlyTheColumnItChanges) {
  const Value input = Value::table(sales());
  // The rename comes first so that the write below meets a column whose cells two tables already
  // hold. Without it the test would not show that a table in between is left alone as well.
  const Value renamed = call("rename", {input, T("city"), T("town")});
  const Table changed = call("setcell", {renamed, I(0), T("town"), T("Rome")}).as_table();
  EXPECT_EQ(changed.columns[0][0].as_text(), "Rome");
  EXPECT_EQ(input.as_table().columns[0][0].as_text(), "Oslo");
  // Both earlier tables must still read "Oslo"; a write into the shared cells would show up in
  // either of them.
  EXPECT_EQ(renamed.as_table().columns[0][0].as_text(), "Oslo");
  EXPECT_FALSE(changed.columns[0].shares_cells_with(input.as_table().columns[0]));
  // The unchanged amount column is still the input's own, passed on through the rename and then
  // the setcell.
  EXPECT_TRUE(changed.columns[1].shares_cells_with(input.as_table().columns[1]));
  // Two stores sharing cells are still two tables' columns: a store written
  // through its own copy leaves the other as it was.
  ColumnStore a{I(1), I(2)};
  ColumnStore b = a;
  // Asking for writable cells has to part b from a before the new item goes in, so a stays at two
  // items while b grows to three.
  b.mutable_cells().push_back(I(3));
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(b.size(), 3u);
}

TEST(TableVerbs, StyleRulesFollowTheirColumns) {
  Table styled = sales();
  const values::Bars bars{values::Color{1, 2, 3, 255}};
  // One rule is tied to a column and the other names none, so a verb has to handle both kinds.
  styled.rules = values::Rules{{values::Rule{{}, "amount", bars}, values::Rule{{}, std::nullopt, bars}}};
  const Value input = Value::table(styled);
  // Leaving out amount takes its rule along, and the rule without a column stays, which gives a
  // count of 1. Dropping amount on the next line must come to the same.
  EXPECT_EQ(call("select", {input, T("city")}).as_table().rules.size(), 1u);
  EXPECT_EQ(call("drop", {input, T("amount")}).as_table().rules.size(), 1u);
  const Table renamed = call("rename", {input, T("amount"), T("total")}).as_table();
  ASSERT_EQ(renamed.rules.size(), 2u);
  // The rule has to take the new name, or it would point at a column the table no longer has.
  EXPECT_EQ(renamed.rules.items[0].column, "total");
  EXPECT_EQ(renamed.rules.items[1].column, std::nullopt);
}

TEST(MergeSort, EveryItemPlacedOnceWhateverTheComparator) {
  std::vector<int> items(257);
  for (int i = 0; i < 257; ++i) items[static_cast<size_t>(i)] = i;
  // Answers that are no order at all.
  unsigned state = 7;
  // The comparator ignores its arguments and returns one bit of a running generator, so it may
  // claim both a before b and b before a. Handing such answers to std::sort would be undefined
  // behaviour, but this sort has to finish and keep its items. The fixed start value and the
  // wrapping of unsigned arithmetic make the answers repeat from run to run.
  stable_merge_sort(items, [&](int, int) { return (state = state * 1103515245u + 12345u) & 0x10000u; });
  // The copy is sorted by plain int order, so finding i at index i for all 257 places proves that
  // no item was lost or doubled.
  std::vector<int> sorted = items;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 257; ++i) EXPECT_EQ(sorted[static_cast<size_t>(i)], i);
  // A preorder: stable.
  std::vector<std::pair<int, int>> pairs{{2, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
  // Only the first number is compared; the second records the input position. Equal items must
  // keep those positions rising: 1 before 3 among the ones, and 0 before 2 among the twos.
  stable_merge_sort(pairs, [](const auto& a, const auto& b) { return a.first < b.first; });
  EXPECT_EQ(pairs, (std::vector<std::pair<int, int>>{{0, 4}, {1, 1}, {1, 3}, {2, 0}, {2, 2}}));
}

}  // namespace
}  // namespace zelk::eval
