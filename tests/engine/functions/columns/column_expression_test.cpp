// Row expressions a column at a time: over a generated table of 10,000 rows,
// every row verb gives the very result of the per-row evaluation, and a
// failing row gives the same first error (message, row, position), even
// when the column path would meet a later row's failure first.
#include "engine/functions/columns/column_expression.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/evaluator/declared_scripts.h"
#include "engine/evaluator/run_pass.h"
#include "engine/functions/registry/registry.h"
#include "engine/values/cells_builder.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

using values::Decimal;
using values::Table;

constexpr int64_t kRows = 10'000;

Type flat(std::string_view name) { return Type::flat(name); }
Type maybe(std::string_view name) { return Type::union_of({flat(name), flat("blank")}); }
Value cents(int64_t v) { return Value::decimal(*Decimal::from_mantissa_scale(v, 2)); }

// id 1..N; region (37 texts); qty 1..100; price 0.01..999.99; discount
// 0.00..0.30, blank every 20th row; `late` is zero at row 7,000 only and
// `early` at row 3 only (rows counted from 1); note is blank or text;
// sparse is blank in every row of "region 35" and only there.
Value generated_table() {
  std::vector<std::vector<Value>> cells(9);
  for (int64_t id = 1; id <= kRows; ++id) {
    cells[0].push_back(Value::integer(id));
    cells[1].push_back(Value::text("region " + std::to_string(id * 7 % 37)));
    cells[2].push_back(Value::integer(id * 13 % 100 + 1));
    cells[3].push_back(cents(id * 7919 % 99'999 + 1));
    cells[4].push_back(id % 20 == 0 ? Value::blank() : cents(id * 11 % 31));
    cells[5].push_back(Value::integer(id == 7'000 ? 0 : id % 9 + 1));
    cells[6].push_back(Value::integer(id == 3 ? 0 : id % 5 + 1));
    cells[7].push_back(id % 3 == 0 ? Value::blank() : Value::text(id % 2 == 0 ? "even" : "odd"));
    cells[8].push_back(id * 7 % 37 == 35 ? Value::blank() : Value::integer(id % 74));
  }
  return Value::table(Table::make({{"id", flat("int")},
                                   {"region", flat("text")},
                                   {"qty", flat("int")},
                                   {"price", flat("decimal")},
                                   {"discount", maybe("decimal")},
                                   {"late", flat("int")},
                                   {"early", flat("int")},
                                   {"note", maybe("text")},
                                   {"sparse", maybe("int")}},
                                  std::move(cells)));
}

// The same rows with the texts in the compact form a load gives: code
// ("c-" and a number, 97 texts, blank every 11th row), word ("ab" at row
// 5,000, blank at row 7,000 though typed text, as a load may give, else
// "word") and region; qty as in `t`.
Value compact_table() {
  values::CellsBuilder code(kRows), word(kRows), region(kRows), qty(kRows);
  for (int64_t id = 1; id <= kRows; ++id) {
    if (id % 11 == 0)
      code.push(Value::blank());
    else
      code.push_text("c-" + std::to_string(id * 7 % 97));
    if (id == 7'000)
      word.push(Value::blank());
    else
      word.push_text(id == 5'000 ? "ab" : "word");
    region.push_text("region " + std::to_string(id * 7 % 37));
    qty.push_int(id * 13 % 100 + 1);
  }
  std::vector<values::ColumnStore> columns;
  for (values::CellsBuilder* column : {&code, &word, &region, &qty}) columns.push_back(column->finish());
  return Value::table(Table::make(
      {{"code", maybe("text")}, {"word", flat("text")}, {"region", flat("text")}, {"qty", flat("int")}},
      std::move(columns)));
}

const DeclaredScripts& declared() {
  static const DeclaredScripts d{
      Variables{{"t", generated_table()}, {"c", compact_table()}, {"limit", Value::integer(50)}},
      builtin_functions()};
  return d;
}

std::string outcome(std::string_view script) { return declared().full_outcome(script); }

std::string per_row_outcome(std::string_view script) { return declared().per_row_outcome(script); }

TEST(ColumnExpression, EveryRowVerbGivesThePerRowResult) {
  const char* const scripts[] = {
      "filter(t, [qty] > 50)",
      "filter(t, [qty] > limit)",
      "filter(t, coalesce([discount], 0.00) = 0.10)",
      "filter(t, coalesce([note], \"none\") <> \"odd\")",
      "filter(t, if([qty] > 50, [id] % 2 = 0, false))",
      "filter(t, 1 < 2)",
      "filter(t, -[qty] >= -3)",
      "extend(t, \"amount\", [qty] * [price] * (1 - coalesce([discount], 0.00)))",
      "extend(t, \"half\", [price] / 2, \"twice\", [half] * 2)",
      "extend(t, \"label\", coalesce([note], [region]))",
      "extend(t, \"same\", 7)",
      "extend(t, array(\"region\"), \"run\", running_sum([qty] * 2), \"next\", lead([price] + 1))",
      "set_column(t, \"price\", [price] * 2 + [qty] / 4)",
      "set_column(t, \"discount\", coalesce([discount], 0.00) * 100)",
      "sort(t, [qty] % 7, [price] * -1, \"desc\")",
      "sort(t, [region], coalesce([discount], 1.00) - [price])",
      "summarize(t, array(\"region\"), \"total\", sum([qty] * [price]), \"n\", count())",
      "summarize(t, array(\"region\", \"note\"), \"q\", sum([qty]), \"p\", avg([price]), \"d\", avg([discount]))",
      "summarize(t, \"q\", sum([qty]), \"p\", avg([price]), \"n\", count(), \"m\", max([price]))",
  };
  for (const char* script : scripts) {
    const std::string by_column = outcome(script);
    EXPECT_EQ(by_column.rfind("error", 0), std::string::npos) << script << "\n" << by_column.substr(0, 200);
    EXPECT_EQ(by_column, per_row_outcome(script)) << script;
  }
}

TEST(ColumnExpression, AFailingRowGivesThePerRowError) {
  const char* const scripts[] = {
      "extend(t, \"bad\", [qty] / [late])",
      "extend(t, \"bad\", [qty] / [early])",
      // The column path meets row 7,000 of the left side before row 3 of the
      // right; the per-row order fails at row 3 first.
      "extend(t, \"bad\", [qty] / [late] + [price] / [early])",
      "set_column(t, \"qty\", [qty] // [late])",
      "set_column(t, \"qty\", 1 + [qty] % [early])",
      "filter(t, [price] / [late] > 1)",
      "filter(t, [price] / [early] > 1)",
      "sort(t, [qty] / [late], [price])",
      "sort(t, [price], [qty] / [early])",
      "extend(t, array(\"region\"), \"run\", running_sum([qty] / [late]))",
      // Region 35's sparse cells are all blank: its sum fails, after the
      // groups before it.
      "summarize(t, array(\"region\"), \"q\", sum([qty]), \"s\", sum([sparse]))",
      "summarize(t, array(\"region\"), \"s\", avg([sparse]), \"q\", sum([qty] / [early]))",
  };
  for (const char* script : scripts) {
    const std::string by_column = outcome(script);
    EXPECT_EQ(by_column.rfind("error", 0), 0u) << script;
    EXPECT_EQ(by_column, per_row_outcome(script)) << script;
  }
  // The error names the failing row where the verb names rows.
  EXPECT_NE(outcome("set_column(t, \"qty\", [qty] // [late])").find("row 7000"), std::string::npos);
  EXPECT_NE(outcome("set_column(t, \"qty\", 1 + [qty] % [early])").find("row 3)"), std::string::npos);
}

// A built-in or comparison over a compact text column and constants is
// worked out once per distinct text: the rows still get the per-row values,
// and a text that fails gives the per-row error at its first row.
TEST(ColumnExpression, CompactTextsGiveThePerRowResultsAndErrors) {
  const char* const computed[] = {
      "filter(c, contains([region], \"1\"))",
      "filter(c, [region] == \"region 7\")",
      "filter(c, \"region 7\" < [region] and [qty] > 50)",
      "filter(c, starts_with(coalesce([code], \"\"), \"c-1\"))",
      "filter(c, coalesce([code], \"\") <> \"c-3\")",
      "extend(c, \"up\", upper([region]), \"n\", len([region]) + [qty])",
      "extend(c, \"k\", concat(coalesce([code], \"-\"), \"/\", [region]), \"l\", left([region], 8))",
      "extend(c, \"m\", max([region], \"region 3\"), \"r\", replace([region], \"region\", \"r\"))",
      "sort(c, lower([region]), [qty])",
      "extend(c, \"q\", [qty]::TEXT, \"d\", [qty]::DECIMAL / 4, \"n\", right([region], 1)::INT * 2)",
      "filter(c, [qty]::TEXT == \"51\" or len([region]::TEXT) > 8)",
  };
  for (const char* script : computed) {
    const std::string by_column = outcome(script);
    EXPECT_EQ(by_column.rfind("error", 0), std::string::npos) << script << "\n" << by_column.substr(0, 200);
    EXPECT_EQ(by_column, per_row_outcome(script)) << script;
  }
  const char* const failing[] = {
      "extend(c, \"up\", upper([word]))",                 // the blank at row 7,000
      "filter(c, contains([word], \"or\"))",
      "extend(c, \"l\", left([region], len([word]) - 3))",  // row 5,000 first
      "filter(c, mid([word], 0, len([word]) - 3) == \"w\")",
      "extend(c, \"s\", split([region], \"\"))",
      "extend(c, \"n\", [word]::INT)",  // no number, from row 1
  };
  for (const char* script : failing) {
    const std::string by_column = outcome(script);
    EXPECT_EQ(by_column.rfind("error", 0), 0u) << script;
    EXPECT_EQ(by_column, per_row_outcome(script)) << script;
  }
  EXPECT_NE(outcome(failing[0]).find("upper() requires text."), std::string::npos);
  EXPECT_NE(outcome(failing[2]).find("Character count cannot be negative."), std::string::npos);
}

TEST(ColumnExpression, LiftsWhatItComputesWholeAndGivesUpOnTheRest) {
  const DeclaredScripts& d = declared();
  const Environment env{d.variables, d.functions};
  const Table& table = d.variables.at("t").as_table();
  const RowCursor cursor(RowCursor::columns_of(table));
  const auto by_column = [&](std::string_view text) {
    return evaluate_by_column(*DeclaredScripts::expression(text), cursor, kRows, env);
  };
  const auto plus_one = by_column("[qty] + 1");
  ASSERT_TRUE(plus_one);
  ASSERT_EQ(plus_one->size(), static_cast<size_t>(kRows));
  EXPECT_EQ(plus_one->back(), Value::integer(table.columns[2].back().as_int() + 1));
  EXPECT_TRUE(by_column("[qty] * [price] * (1 - coalesce([discount], 0.00))"));
  EXPECT_TRUE(by_column("-[qty] >= limit"));
  EXPECT_FALSE(by_column("if([qty] > 50, 1, 2)"));  // a lazy built-in
  EXPECT_FALSE(by_column("[missing] + 1"));
  EXPECT_FALSE(by_column("[qty] / [late]"));  // row 7,000 fails
  EXPECT_FALSE(by_column("[note] + 1"));      // no rule for text and int
  EXPECT_TRUE(by_column("concat(coalesce([note], \"-\"), [region])"));  // pure built-ins lift
  EXPECT_TRUE(by_column("[qty]::TEXT"));                                    // so do casts
  const PerRowOnly per_row;
  EXPECT_FALSE(by_column("[qty] + 1"));
}

// How many texts the row expressions below worked out: counted(t) is a
// pure built-in that gives its text back and counts each call.
size_t t_worked_out = 0;
Value counted_body(std::span<Value> args) {
  ++t_worked_out;
  return args[0];
}

constexpr size_t kPickedFrom = 30'000;

// `big`: id 0..29,999 and w, "text {id % 15,000}", compact (15,000
// texts); `keys`: the ids 3, 5, 8, 13 and 21.
const DeclaredScripts& picking() {
  static const DeclaredScripts d = [] {
    values::CellsBuilder id(kPickedFrom), w(kPickedFrom);
    for (size_t r = 0; r < kPickedFrom; ++r) {
      id.push_int(static_cast<int64_t>(r));
      w.push_text(fmt::format("text {}", r % (kPickedFrom / 2)));
    }
    std::vector<values::ColumnStore> columns{id.finish(), w.finish()};
    const Value big = Value::table(Table::make({{"id", flat("int")}, {"w", flat("text")}}, std::move(columns)));
    std::vector<std::vector<Value>> keys(1);
    for (const int64_t key : {3, 5, 8, 13, 21}) keys[0].push_back(Value::integer(key));
    FunctionTable functions = builtin_functions();
    functions.insert("counted", share(FunctionSpec::new_pure(
                                    "counted", 1, 1, [](const std::vector<Type>& args, const syntax::Call&) { return args[0]; },
                                    counted_body)));
    return DeclaredScripts{
        Variables{{"big", big}, {"keys", Value::table(Table::make({{"id", flat("int")}}, std::move(keys)))}},
        std::move(functions)};
  }();
  return d;
}

// A few rows picked from a compact column of many texts: every verb that
// picks rows keeps only the texts the picked rows hold, and a row
// expression over them works out those texts, as many as the per-row pass
// works out rows, never the 15,000 the column started with.
TEST(ColumnExpression, APickOfACompactColumnWorksOutOnlyTheTextsItsRowsHold) {
  const DeclaredScripts& d = picking();
  const struct {
    const char* pick;
    size_t rows;  // each holding a text of its own
  } cases[] = {
      {"filter(big, [id] < 10)", 10},
      {"take(big, 7)", 7},
      {"take_last(big, 7)", 7},
      {"skip(big, 29995)", 5},
      {"droprow(filter(big, [id] < 4), 1)", 3},
      {"sort(filter(big, [id] % 4999 == 0), [w], \"desc\")", 7},
      {"inner_join(big, keys, \"id\")", 5},
      {"semi_join(big, keys, \"id\")", 5},
      {"intersect(big, filter(big, [id] > 29996))", 3},
      {"concat_rows(take(big, 2), take_last(big, 3))", 5},
  };
  for (const auto& c : cases) {
    const Value picked = run_script_with(c.pick, d.variables, d.functions, nullptr).value;
    const Table& table = picked.as_table();
    ASSERT_EQ(table.row_count(), c.rows) << c.pick;
    const values::TypedCells* texts = table.columns[1].typed();
    ASSERT_TRUE(texts) << c.pick;
    EXPECT_EQ(texts->dictionary().size(), c.rows) << c.pick;
    const std::string script = fmt::format("extend({}, \"u\", counted([w]))", c.pick);
    t_worked_out = 0;
    const std::string by_column = d.full_outcome(script);
    EXPECT_EQ(t_worked_out, c.rows) << c.pick;
    t_worked_out = 0;
    EXPECT_EQ(by_column, d.per_row_outcome(script)) << c.pick;
    EXPECT_EQ(t_worked_out, c.rows) << c.pick;
  }
  // The first rows of a longer column: the rows it computes, not the texts.
  const Environment env{d.variables, d.functions};
  const RowCursor cursor(RowCursor::columns_of(d.variables.at("big").as_table()));
  t_worked_out = 0;
  const auto first = evaluate_by_column(*DeclaredScripts::expression("counted([w])"), cursor, 10, env);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 10u);
  EXPECT_EQ(t_worked_out, 10u);
  // Over the whole column, each text once however many rows hold it.
  t_worked_out = 0;
  EXPECT_TRUE(evaluate_by_column(*DeclaredScripts::expression("counted([w])"), cursor, kPickedFrom, env));
  EXPECT_EQ(t_worked_out, kPickedFrom / 2);
}

}  // namespace
}  // namespace zelk::eval
