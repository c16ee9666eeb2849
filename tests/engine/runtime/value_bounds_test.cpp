// What one call may make: every built-in whose result can outgrow its
// arguments works out the result's size first, and refuses a value past
// kMaxValueBytes (budget or none) or past what a run budget has left before
// making any of it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/functions/registry/registry.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/cells_builder.h"

namespace zelk::eval {
namespace {

using values::ExpressionError;
using values::Type;
using values::Value;

// The headline of the error a script ends with, or "ok".
std::string outcome(const std::string& script) {
  try {
    run_script_with(script, {}, default_functions(), nullptr);
  } catch (const ExpressionError& e) {
    return e.headline();
  }
  return "ok";
}

// "array(\"n0\", ..., \"n{count - 1}\")"
std::string names(size_t count, std::string_view stem = "n") {
  std::string out = "array(";
  for (size_t i = 0; i < count; ++i) out += fmt::format("{}\"{}{}\"", i ? ", " : "", stem, i);
  return out + ")";
}

// table(column("c0", 1), ..., column("c{count - 1}", 1)): one row.
std::string wide_row(size_t count) {
  std::string out = "table(";
  for (size_t i = 0; i < count; ++i) out += fmt::format("{}column(\"c{}\", 1)", i ? ", " : "", i);
  return out + ")";
}

std::string refused(std::string_view maker, uint64_t bytes) {
  return fmt::format("ValueError: {} would make a value of {} bytes; one value holds at most 2,147,483,648 bytes.",
                     maker, values::format_with_commas(static_cast<int64_t>(bytes)));
}

TEST(ValueBounds, TheLimitOfOneValue) {
  EXPECT_EQ(kMaxValueBytes, uint64_t{2} << 30);
  EXPECT_NO_THROW(RunBudget::refuse_oversized("f()", kMaxValueBytes));
  try {
    RunBudget::refuse_oversized("f()", kMaxValueBytes + 1);
    ADD_FAILURE() << "one byte past the limit passed";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.headline(), refused("f()", kMaxValueBytes + 1));
  }
  // A size past 64 bits is shown whole.
  try {
    RunBudget::refuse_oversized("f()", RunBudget::cell_bytes(RunBudget::AheadBytes(UINT64_MAX) * 4));
    ADD_FAILURE() << "a size past 64 bits passed";
  } catch (const ExpressionError& e) {
    EXPECT_TRUE(e.message.starts_with("f() would make a value of 2,361,183,241,434,822,606,")) << e.message;
  }
}

// Each of these would make gigabytes (or run out of memory part-way through
// making them) from arguments of kilobytes.
TEST(ValueBounds, ResultsPastOneValueAreRefusedBeforeAnyIsMade) {
  const std::string spaces = "let p = pad_left(\"\", 65535)\n";
  const std::string pairs = "zip(range(3000), range(3000))";
  const std::string constant_key = "extend(zip(range(50000), range(50000)), \"k\", 1)";
  const std::string renamed_key = "rename(rename(" + constant_key + ", \"first\", \"x\"), \"second\", \"y\")";
  std::string rows_of_a;
  for (int i = 0; i < 100; ++i) rows_of_a += i ? ", a" : "a";
  const struct {
    std::string script;
    std::string maker;
    uint64_t bytes;
  } cases[] = {
      // Each space becomes the whole text: 65,535 + 65,535 × 65,534 bytes.
      {spaces + "replace(p, \" \", p)", "replace()", 4'294'836'225},
      // 40,000 empty pieces with the text between each two.
      {spaces + "concat(p, false, map(range(40000), \"\"))", "concat()", 39'999ULL * 65'535},
      // Nine million rows, within the row limit, of eight columns.
      {"cross_join(extend(" + pairs + ", \"c\", 1, \"d\", 1), extend(rename(rename(" + pairs +
           ", \"first\", \"e\"), \"second\", \"f\"), \"g\", 1, \"h\", 1))",
       "cross_join()", 9'000'000ULL * 8 * 32},
      // Every row of one key meets every row of the other: 2.5 billion rows.
      {"inner_join(" + constant_key + ", " + renamed_key + ", \"k\")", "inner_join()", 2'500'000'000ULL * 5 * 32},
      {"left_join(" + constant_key + ", " + renamed_key + ", \"k\")", "left_join()", 2'500'000'000ULL * 5 * 32},
      // 300,000 rows of two columns and one row of 240: every row has all
      // 242.
      {"concat_rows(zip(range(300000), range(300000)), " + wide_row(240) + ")", "concat_rows()", 300'001ULL * 242 * 32},
      // 100,000 groups of one row, each a cell for a thousand names and its
      // key: refused as the groups are counted, at the first past the bound
      // (67,042 of 1,001 cells), before the rest of the rows are grouped.
      {"pivot(extend(zip(range(100000), range(100000)), \"n\", \"n0\"), \"n\", \"second\", \"count\", " + names(1000) +
           ")",
       "pivot()", 67'042ULL * 1001 * 32},
      // 1,000 rows of 262 kept and 260 melted columns: a row for each melted
      // column, each with 263 cells and the melted column's name, a code
      // into the 260 names.
      {"unpivot(cross_join(zip(range(1000), range(1000)), " + wide_row(520) + "), " + names(260, "c") +
           ", \"k\", \"v\")",
       "unpivot()", 1'000ULL * 260 * (263 * 32 + 4) + 260 * 32},
      {"split_column(extend(zip(range(100000), range(100000)), \"s\", \"a,b\"), \"s\", \",\", " + names(1000) + ")",
       "split_column()", 100'000ULL * 1002 * 32},
      // One array of a million as a hundred rows.
      {"let a = range(1000000)\nmatrix(" + rows_of_a + ")", "matrix()", 100'000'000ULL * 32},
      // A column by a row: 20,000 by 20,000 cells.
      {"import \"linalg\" as la\nlet v = matrix(range(20000))\nla::transpose(v) @ v", "'@'", 400'000'000ULL * 32},
      // A 12-byte field writing 65,535 digits, forty thousand times.
      {"format(1d, replace(pad_left(\"\", 40000), \" \", \"{days:065535d}\"))", "format()", 40'000ULL * 65'535},
  };
  for (const auto& c : cases) EXPECT_EQ(outcome(c.script), refused(c.maker, c.bytes)) << c.script.substr(0, 200);
}

// A table is counted as its columns hold it, ahead of making it and once
// made: a join of compact columns (a loaded table's) by their words, codes
// and distinct texts, not a 32-byte cell each. A budget that holds exactly
// that lets the join through; a byte less refuses it with that count.
TEST(ValueBounds, AJoinOfCompactColumnsIsCountedInTheirForm) {
  constexpr size_t kRows = 1'000;
  values::CellsBuilder ids(kRows);
  values::CellsBuilder codes(kRows);
  for (size_t r = 0; r < kRows; ++r) {
    ids.push_int(static_cast<int64_t>(r));
    codes.push(Value::text(fmt::format("c{}", r % 10)));
  }
  values::CellsBuilder keys(10);
  values::CellsBuilder weights(10);
  for (size_t k = 0; k < 10; ++k) {
    keys.push(Value::text(fmt::format("c{}", k)));
    weights.push_decimal(static_cast<int64_t>(k) * 125, 3);
  }
  const Type text = Type::flat("text");
  const Value sales = Value::table(values::Table::make({{"id", Type::flat("int")}, {"code", text}},
                                                       std::vector<values::ColumnStore>{ids.finish(), codes.finish()}));
  const Value products =
      Value::table(values::Table::make({{"code", text}, {"weight", Type::flat("decimal")}},
                                       std::vector<values::ColumnStore>{keys.finish(), weights.finish()}));
  const auto join = [&] {
    std::vector<Value> args = {sales, products, Value::text("code")};
    return builtin_functions().get("inner_join")->implementation.eager_body()(args);
  };
  // ids and weights a word a row, codes four bytes a row and the ten texts
  // a value each; 96,000 bytes at a cell each.
  constexpr uint64_t kBytes = kRows * 8 + (kRows * 4 + 10 * 32) + kRows * 8;
  const std::string refused = "The run was stopped after making 20,320 bytes of values.";
  ASSERT_EQ(kBytes, 20'320u);
  Value joined;
  {
    RunBudget budget({UINT64_MAX, kBytes});
    joined = join();
    // What it made holds what was counted for it.
    budget.spend_value(joined);
  }
  EXPECT_EQ(joined.as_table().row_count(), kRows);
  {
    RunBudget budget({UINT64_MAX, kBytes - 1});
    try {
      (void)join();
      ADD_FAILURE() << "a join past the budget was made";
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, refused);
    }
  }
  RunBudget spent({UINT64_MAX, kBytes - 1});
  try {
    spent.spend_value(joined);
    ADD_FAILURE() << "a table past the budget was spent";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, refused);
  }
}

// Counting compact columns by their form lets no more through than one
// value may hold: every row of two tables on one key multiplies, and a join
// past the bound is refused by what it would really hold, before a row is
// picked; a plain column beside compact ones still counts a cell a row.
TEST(ValueBounds, AJoinOfCompactColumnsPastOneValueIsRefused) {
  struct Case {
    size_t rows;      // of each table, all on one key
    bool plain_flag;  // the second table adds a column of plain cells
    uint64_t bytes;
  };
  const Case cases[] = {
      // Ids and weights a word a row, the key a code a row and its one text.
      {12'000, false, 12'000ULL * 12'000 * (8 + 4 + 8) + 32},
      // 49,000,000 rows in their compact form are 980,000,032 bytes, within
      // the bound; their flags at a cell each are not.
      {7'000, true, 7'000ULL * 7'000 * (8 + 4 + 8 + 32) + 32},
  };
  const Type text = Type::flat("text");
  for (const Case& c : cases) {
    values::CellsBuilder ids(c.rows);
    values::CellsBuilder left_keys(c.rows);
    values::CellsBuilder right_keys(c.rows);
    values::CellsBuilder weights(c.rows);
    std::vector<Value> flags;
    for (size_t r = 0; r < c.rows; ++r) {
      ids.push_int(static_cast<int64_t>(r));
      left_keys.push(Value::text("k"));
      right_keys.push(Value::text("k"));
      weights.push_decimal(static_cast<int64_t>(r), 3);
      flags.push_back(Value::boolean(r % 2 == 0));
    }
    std::vector<values::SchemaEntry> schema = {{"code", text}, {"weight", Type::flat("decimal")}};
    std::vector<values::ColumnStore> columns = {right_keys.finish(), weights.finish()};
    if (c.plain_flag) {
      schema.emplace_back("flag", Type::flat("boolean"));
      columns.emplace_back(std::move(flags));
    }
    std::vector<Value> args = {
        Value::table(values::Table::make({{"id", Type::flat("int")}, {"code", text}},
                                         std::vector<values::ColumnStore>{ids.finish(), left_keys.finish()})),
        Value::table(values::Table::make(schema, std::move(columns))), Value::text("code")};
    try {
      (void)builtin_functions().get("inner_join")->implementation.eager_body()(args);
      ADD_FAILURE() << "a join of " << c.rows << " rows on one key was made";
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.headline(), refused("inner_join()", c.bytes)) << c.rows;
    }
  }
}

// `rows` rows in compact form: id 0.. (ints), price (cents, blank every
// seventh row) and code (the ten texts "c0".."c9" in turn).
Value compact_table(size_t rows) {
  values::CellsBuilder ids(rows);
  values::CellsBuilder prices(rows);
  values::CellsBuilder codes(rows);
  for (size_t r = 0; r < rows; ++r) {
    ids.push_int(static_cast<int64_t>(r));
    if (r % 7 == 6)
      prices.push(Value::blank());
    else
      prices.push_decimal(static_cast<int64_t>(r), 2);
    codes.push_text(fmt::format("c{}", r % 10));
  }
  return Value::table(values::Table::make(
      {{"id", Type::flat("int")}, {"price", Type::union_of({Type::flat("decimal"), Type::flat("blank")})},
       {"code", Type::flat("text")}},
      std::vector<values::ColumnStore>{ids.finish(), prices.finish(), codes.finish()}));
}

// What a table's columns hold, as a budget counts them: grows when a
// reader makes a compact column's cells.
uint64_t held(const Value& table) {
  uint64_t bytes = 0;
  for (const values::ColumnStore& column : table.as_table().columns) bytes += column.counted_bytes();
  return bytes;
}

Value call(std::string_view name, std::vector<Value> args) {
  return builtin_functions().get(std::string(name))->implementation.eager_body()(args);
}

std::string stopped_after(uint64_t bytes) {
  return fmt::format("The run was stopped after making {} bytes of values.",
                     values::format_with_commas(static_cast<int64_t>(bytes)));
}

// Rows picked or stacked from a compact table keep its form: what a verb
// makes is counted in that form before any is made (a budget of exactly
// that lets it through and holds what it made; a byte less refuses it),
// and the table it reads makes no cells.
TEST(ValueBounds, RowsPickedFromACompactTableAreCountedInTheirForm) {
  constexpr uint64_t kRows = 1'000;
  const Value t = compact_table(kRows);
  // A row: an id word, a price word, a code; a bit for a blank price; the
  // texts a value each.
  const auto form_bytes = [](uint64_t rows, uint64_t texts) { return rows * (8 + 8 + 4) + (rows + 63) / 64 * 8 + texts * 32; };
  const struct {
    const char* name;
    std::vector<Value> args;
    uint64_t bytes;
  } cases[] = {
      {"droprow", {t, Value::integer(3)}, form_bytes(kRows - 1, 10)},
      {"take", {t, Value::integer(6)}, form_bytes(6, 6)},
      {"take_last", {t, Value::integer(600)}, form_bytes(600, 10)},
      {"skip", {t, Value::integer(400)}, form_bytes(600, 10)},
      // Ahead, each table's texts; once made, the ten they share.
      {"concat_rows", {t, t}, form_bytes(2 * kRows, 20)},
  };
  const uint64_t before = held(t);
  for (const auto& c : cases) {
    Value made;
    {
      RunBudget budget({UINT64_MAX, c.bytes});
      made = call(c.name, c.args);
      budget.spend_value(made);
    }
    EXPECT_EQ(held(t), before) << c.name;
    EXPECT_LE(held(made), c.bytes) << c.name;
    EXPECT_TRUE(made.as_table().columns[2].typed()) << c.name;
    RunBudget budget({UINT64_MAX, c.bytes - 1});
    try {
      (void)call(c.name, c.args);
      ADD_FAILURE() << c.name << " made more than was counted";
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, stopped_after(c.bytes)) << c.name;
    }
  }
}

// A verb that reads a compact column as cells makes a cell a row, kept
// beside the compact form: counted before the column's cells are made, so
// a budget short of them refuses the verb before it makes any, and so does
// the bound of one value. A row expression run row by row reads the
// compact form as it is and makes none.
TEST(ValueBounds, CellsMadeFromACompactTableAreCountedBeforeTheyAreMade) {
  constexpr uint64_t kRows = 1'000;
  const Value t = compact_table(kRows);
  const uint64_t before = held(t);
  const struct {
    const char* name;
    std::vector<Value> args;
  } cases[] = {
      {"fill_down", {t, Value::text("price")}},
      {"pull", {t, Value::text("code")}},
      {"pivot", {t, Value::text("code"), Value::text("id"), Value::text("sum"),
                 Value::array(values::Array::make({Value::text("c0"), Value::text("c1")}, Type::flat("text")))}},
  };
  for (const auto& c : cases) {
    RunBudget budget({UINT64_MAX, kRows * 32 - 1});
    try {
      (void)call(c.name, c.args);
      ADD_FAILURE() << c.name << " made cells past the budget";
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.message, stopped_after(kRows * 32)) << c.name;
    }
    EXPECT_EQ(held(t), before) << c.name;
  }
  std::string headline = "ok";
  {
    RunBudget budget({10'000'000, 1 << 20});
    try {
      run_script_with("rowcount(filter(t, if([id] % 3 == 0, [code] <> \"c4\", false)))", {{"t", t}},
                      default_functions(), nullptr);
    } catch (const ExpressionError& e) {
      headline = e.headline();
    }
  }
  EXPECT_EQ(headline, "ok");
  EXPECT_EQ(held(t), before);
}

// A pivot's cells grow with its groups: a budget short of them stops the
// grouping as the groups are counted (its room is asked every 4,096 groups;
// here 4,096 groups of a key and one name), not once every row is grouped
// (50,000 groups), and no cells of the name or value column are made.
TEST(ValueBounds, APivotsGroupsAreRefusedAsTheyAreCounted) {
  constexpr uint64_t kRows = 50'000;
  const Value t = compact_table(kRows);
  const uint64_t before = held(t);
  RunBudget budget({UINT64_MAX, 100'000});
  try {
    (void)call("pivot", {t, Value::text("code"), Value::text("price"), Value::text("count"),
                         Value::array(values::Array::make({Value::text("c0")}, Type::flat("text")))});
    ADD_FAILURE() << "the groups' cells passed the budget";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, stopped_after(4096 * 2 * 32));
  }
  EXPECT_EQ(held(t), before);
}

// A table grown in place is counted as the cells it will hold before its
// room grows: a row appended past what a budget (or the bound) lets through
// is refused, however the table was held.
TEST(ValueBounds, ATableGrownInPlaceIsCountedBeforeItGrows) {
  std::vector<std::vector<Value>> cells(2);
  for (int64_t r = 0; r < 99; ++r) {
    cells[0].push_back(Value::integer(r));
    cells[1].push_back(Value::text("ab"));
  }
  const Type text = Type::flat("text");
  const auto grown = [&] {
    return Value::table(values::Table::make({{"id", Type::flat("int")}, {"name", text}}, cells));
  };
  constexpr uint64_t kBytes = 100 * 2 * 32;  // a hundred rows of two cells
  {
    RunBudget budget({UINT64_MAX, kBytes});
    EXPECT_EQ(call("append", {grown(), Value::integer(99), Value::text("ab")}).as_table().row_count(), 100u);
  }
  RunBudget budget({UINT64_MAX, kBytes - 1});
  try {
    (void)call("append", {grown(), Value::integer(99), Value::text("ab")});
    ADD_FAILURE() << "a row past the budget was appended";
  } catch (const ExpressionError& e) {
    EXPECT_EQ(e.message, stopped_after(kBytes));
  }
}

// The room of a list a value grows in place doubles, but never past what
// the value may hold: a text's reserve, asked for less than twice its
// room, would double it.
TEST(ValueBounds, RoomGrownInPlaceStopsAtTheBound) {
  std::string text(1'000, 'a');
  text.shrink_to_fit();
  RunBudget::grow_room(text, 1'001, 1'500);
  EXPECT_GE(text.capacity(), 1'001u);
  EXPECT_LE(text.capacity(), 1'500u);
  EXPECT_EQ(text, std::string(1'000, 'a'));
  RunBudget::grow_room(text, 1'400, 1'500);  // room enough: unchanged
  EXPECT_LE(text.capacity(), 1'500u);
  std::string doubled(1'000, 'a');
  doubled.shrink_to_fit();
  RunBudget::grow_room(doubled, 1'001, 1'000'000);
  EXPECT_GE(doubled.capacity(), 2'000u);
  std::vector<Value> cells(1'000);
  cells.shrink_to_fit();
  RunBudget::grow_room(cells, 1'001, 1'200);
  EXPECT_EQ(cells.capacity(), 1'200u);
  RunBudget::grow_room(cells, 1'300, 1'200);  // refused ahead by its size; room as needed
  EXPECT_EQ(cells.capacity(), 1'300u);
}

// Under a run budget the same sizes are refused as a range is, by what the
// budget has left: a budget of a megabyte never sees a gigabyte made.
TEST(ValueBounds, ARunBudgetRefusesWhatACallWouldMakeBeforeItIsMade) {
  const char* scripts[] = {
      "let p = pad_left(\"\", 40000)\nlen(replace(p, \" \", p))",
      "let p = pad_left(\"\", 40000)\nlen(concat(p, false, map(range(30000), \"\")))",
      "len(split(replace(pad_left(\"\", 65535), \" \", \",\"), \",\"))",
      ("let t = zip(range(3000), range(3000))\n"
       "rowcount(cross_join(t, rename(rename(t, \"first\", \"x\"), \"second\", \"y\")))"),
      "import \"regex\" as re\nlen(re::find_all(pad_left(\"\", 65535), \"\"))",
      "len(range(2024-01-01, 9999-01-01))",
  };
  for (const char* script : scripts) {
    const auto started = std::chrono::steady_clock::now();
    std::string headline = "ok";
    {
      RunBudget budget({10'000'000, 1 << 20});
      headline = outcome(script);
    }
    EXPECT_TRUE(headline.starts_with("ValueError: The run was stopped after making ")) << script << "\n" << headline;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10)) << script;
  }
}

}  // namespace
}  // namespace zelk::eval
