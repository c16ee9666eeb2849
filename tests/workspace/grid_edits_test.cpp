// Grid actions end to end: filtered views and filter steps over held
// tables, and column edits written into scripts and run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/formatting/format.h"
#include "files/functions/file_helpers.h"
#include "files/functions/trial_run.h"
#include "workspace/workspace_fixture.h"
#include "workspace/edit/edit.h"
#include "workspace/lib/grid_steps.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

using GridEdits = SalesFolderFixture;

TEST_F(GridEdits, FilteredViewsReplaceEachOther) {
  ASSERT_TRUE(ws_.run("table(column(\"a\", 1, 7, 9), column(\"b\", \"x\", \"y\", \"x\"))").ok);
  const FilteredView all = ws_.filter_view(1, {});
  EXPECT_EQ(all.expression, "true");
  EXPECT_EQ(all.table.rows, 3u);
  EXPECT_EQ(all.total_rows, 3u);
  const edit::Filter two[] = {{"A", "gt", "5"}, {"b", "equals", "x"}};
  const FilteredView view = ws_.filter_view(1, two);
  EXPECT_EQ(view.expression, "[a] > 5 and [b] == \"x\"");
  EXPECT_EQ(view.table.id, 3u);
  EXPECT_EQ(view.table.rows, 1u);
  EXPECT_EQ(rejection([&] { ws_.rows(2, 0, 10); }), "Table 2 is no longer available; run the script again.");
  EXPECT_EQ(rejection([&] { ws_.filter_view(3, {}); }), "Table 3 is no longer available; run the script again.");
  const edit::Filter missing[] = {{"zz", "gt", "1"}};
  EXPECT_EQ(rejection([&] { ws_.filter_view(1, missing); }), "Table has no column \"zz\".");
  EXPECT_EQ(ws_.next_id, 4u);
  EXPECT_TRUE(ws_.views.contains(3));
}

TEST_F(GridEdits, FilterStepsAreRunBeforeTheyAreAnswered) {
  const std::string source = "let t = load(\"sales.csv\")\nt;\n// c";
  ASSERT_TRUE(ws_.run(source).ok);
  const edit::Filter f[] = {{"id", "gt", "1"}};
  const EditOutcome out = ws_.filter_step(source, 1, f);
  EXPECT_EQ(out.source, "let t = load(\"sales.csv\")\nt\n  |> filter([id] > 1);\n// c");
  ASSERT_TRUE(out.run.ok);
  EXPECT_EQ(out.run.table->rows, 2u);
  EXPECT_EQ(rejection([&] { ws_.filter_step(source, out.run.table->id, {}); }), "There are no filters to add.");
  EXPECT_EQ(rejection([&] { ws_.filter_step("// nothing", out.run.table->id, f); }), "The script is empty.");
}

// The smallest int is a filter value like any other, in a view and in a
// step the language reads.
TEST_F(GridEdits, TheSmallestIntFiltersLikeAnyInt) {
  const std::string source = "table(column(\"n\", -9223372036854775807 - 1, 0, 9223372036854775807))";
  const RunResult shown = ws_.run(source);
  ASSERT_TRUE(shown.ok) << shown.error->message;
  for (const char* value : {"-9223372036854775808", "-9,223,372,036,854,775,808"}) {
    SCOPED_TRACE(value);
    const edit::Filter smallest[] = {{"n", "equals", value}};
    EXPECT_EQ(ws_.filter_view(shown.table->id, smallest).table.rows, 1u);
    const EditOutcome out = ws_.filter_step(source, shown.table->id, smallest);
    EXPECT_EQ(out.source, source + "\n  |> filter([n] == (-9223372036854775807 - 1))");
    ASSERT_TRUE(out.run.ok) << out.run.error->message;
    EXPECT_EQ(out.run.table->rows, 1u);
  }
  const edit::Filter above[] = {{"n", "gt", "-9223372036854775808"}};
  EXPECT_EQ(ws_.filter_view(shown.table->id, above).table.rows, 2u);
}

// A step whose edited script fails says where, as a failed run does: the
// line of the step itself, or of an earlier line that fails first.
TEST_F(GridEdits, AFilterStepThatFailsNamesTheLineOfItsError) {
  ASSERT_TRUE(ws_.run("table(column(\"a\", 1, 2))").ok);
  const edit::Filter f[] = {{"a", "gt", "1"}};
  // [the editor's text when "Add to script" is pressed, the refusal]
  const std::pair<std::string, std::string> cases[] = {
      {"// the column was renamed since\ntable(column(\"b\", 1, 2))\n",
       "Line 3, column 13: NameError: Unknown column \"a\" in this row scope."},
      {"let n = 1 / 0\ntable(column(\"a\", 1, 2))", "Line 1, column 11: DivisionByZeroError: Cannot divide by zero."},
  };
  for (const auto& c : cases) EXPECT_EQ(rejection([&] { ws_.filter_step(c.first, 1, f); }), c.second) << c.first;
}

TEST_F(GridEdits, RetypesEditTheLoadSchemaOrCast) {
  const std::string source = "let t = load(\"sales.csv\")\nt";
  EditOutcome out = ws_.edit_column(source, "id", std::nullopt, std::string("text"));
  EXPECT_EQ(out.source, "let t = load(\"sales.csv\", \"id:text, ..\")\nt");
  ASSERT_TRUE(out.run.ok);
  // The file's 3 read as text is not the 3.0 the grid showed: a cast.
  out = ws_.edit_column(source, "unit_price", std::nullopt, std::string("text"));
  EXPECT_EQ(out.source, source + "\n  |> set_column(\"unit_price\", [unit_price]::TEXT)");

  out = ws_.edit_column("let t = load(\"sales.csv\", \"city:text, ..\")\nt", "id", std::nullopt, std::string("text"));
  EXPECT_EQ(out.source, "let t = load(\"sales.csv\", \"city:text, id:text, ..\")\nt");

  // A complete schema is never widened: the cast step stands in.
  out = ws_.edit_column("let t = load(\"sales.csv\", \"unit_price:decimal, city:text\")\nt", "city",
                        std::nullopt, std::string("text"));
  EXPECT_EQ(out.source, "let t = load(\"sales.csv\", \"unit_price:decimal, city:text\")\nt");
  out = ws_.edit_column("let t = load(\"sales.csv\", \"id:int, city:text\")\nt", "id", std::nullopt,
                        std::string("decimal"));
  EXPECT_EQ(out.source, "let t = load(\"sales.csv\", \"id:decimal, city:text\")\nt");

  // Without a load to edit, a cast step; a blank stays blank under text?.
  out = ws_.edit_column("table(column(\"price\", \"1.5\"))", "price", std::nullopt, std::string("decimal"));
  EXPECT_EQ(out.source, "table(column(\"price\", \"1.5\"))\n  |> set_column(\"price\", [price]::DECIMAL)");
  ASSERT_TRUE(out.run.ok) << out.run.error->message;
  EXPECT_EQ(out.run.table->columns.front().type, "decimal");
  EXPECT_EQ(rejection([&] {
              ws_.edit_column("table(column(\"price\", \"x\"))", "price", std::nullopt, std::string("decimal"));
            }).rfind("Can't make \"price\" decimal: ", 0),
            0u);

  EXPECT_EQ(rejection([&] { ws_.edit_column(source, "x", std::nullopt, std::string("money")); }),
            "\"money\" isn't a column type the grid can set.");
}

TEST_F(GridEdits, RenamesAppendAStep) {
  const std::string source = "table(column(\"Total\", 1, 2))";
  EditOutcome out = ws_.edit_column(source, "Total", std::string(" grand_total "), std::nullopt);
  EXPECT_EQ(out.source, source + "\n  |> rename(\"Total\", \"grand_total\")");
  ASSERT_TRUE(out.run.ok) << out.run.error->message;
  EXPECT_EQ(out.run.table->columns.front().name, "grand_total");
  for (const char* same : {"total", "   "}) {
    out = ws_.edit_column(source, "Total", std::string(same), std::nullopt);
    EXPECT_EQ(out.source, source);
  }
}

// A filter step gives the rows the view showed: after an `if … else …` the
// step takes the whole expression, in parentheses (the statement before
// ending with ";" where the parenthesis would call its last name).
TEST_F(GridEdits, AFilterStepTakesTheWholeLastExpression) {
  const edit::Filter oslo[] = {{"city", "equals", "Oslo"}};
  const std::string step = "\n  |> filter([city] == \"Oslo\")";
  struct Case {
    std::string source, written;
  };
  const Case cases[] = {
      {"let t = load(\"sales.csv\")\nif true then t else t",
       "let t = load(\"sales.csv\")\n(if true then t else t)" + step},
      {"let t = load(\"sales.csv\")\nlet u = t\nif true then u else u\n// last\n",
       "let t = load(\"sales.csv\")\nlet u = t;\n(if true then u else u)" + step + "\n// last\n"},
      {"let t = load(\"sales.csv\")\nif false then t else t;", "let t = load(\"sales.csv\")\n(if false then t else t)" + step + ";"},
      {"load(\"sales.csv\")", "load(\"sales.csv\")" + step},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const RunResult shown = ws_.run(c.source);
    ASSERT_TRUE(shown.ok) << shown.error->message;
    const uint64_t view_rows = ws_.filter_view(shown.table->id, oslo).table.rows;
    EXPECT_EQ(view_rows, 2u);
    const EditOutcome out = ws_.filter_step(c.source, shown.table->id, oslo);
    EXPECT_EQ(out.source, c.written);
    ASSERT_TRUE(out.run.table);
    EXPECT_EQ(out.run.table->rows, view_rows);
  }
}

// A script's own function of a name the step calls (lower, contains,
// isblank, the "and" joining two filters), however it is bound, would
// change what a written filter means but not the view: the step is
// refused, naming it.
TEST_F(GridEdits, AFilterStepRefusesAScriptsOwnFunctionsOfItsNames) {
  std::ofstream(root_ / "notes.csv") << "id,note\n1,\n2,Oslo\n3,\n4,rome\n5,osaka\n";
  std::ofstream(root_ / "own.zelk") << "fn contains(a: text, b: text) -> boolean = a == \"rome\"\n";
  std::ofstream(root_ / "lower.zelk") << "fn shout(a: text) -> text = upper(a)\n";
  const edit::Filter has_o[] = {{"note", "contains", "O"}};
  const edit::Filter blank[] = {{"note", "is_blank", ""}};
  const edit::Filter two[] = {{"id", "lt", "3"}, {"note", "equals", "Oslo"}};
  struct Case {
    const char* declared;
    std::span<const edit::Filter> filters;
    const char* name;
  };
  const Case cases[] = {
      {"fn lower(x: text) -> text = \"zzz\"", has_o, "lower"},
      {"let lower = |x: text| \"zzz\"", has_o, "lower"},
      {"fn contains(a: text, b: text) -> boolean = false", has_o, "contains"},
      {"fn isblank(x: text?) -> boolean = false", blank, "isblank"},
      // Bound some other way: a flat import, a closure under a built-in's
      // name or taken apart from an array, the function of a word operator.
      {"import \"own\"", has_o, "contains"},
      {"let lower = upper", has_o, "lower"},
      {"let lower, shout = array(upper, upper)", has_o, "lower"},
      {"fn and(a: boolean, b: boolean) -> boolean = a or b", two, "and"},
      // A module's namespace under a built-in's name.
      {"import \"own\" as lower", has_o, "lower"},
      {"import \"own\" as isblank", blank, "isblank"},
      // A constant takes the calls of its name too.
      {"const lower = 5", has_o, "lower"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.declared);
    const std::string source = std::string(c.declared) + "\nload(\"notes.csv\")";
    const RunResult shown = ws_.run(source);
    ASSERT_TRUE(shown.ok) << shown.error->message;
    EXPECT_GT(ws_.filter_view(shown.table->id, c.filters).table.rows, 0u);
    EXPECT_EQ(rejection([&] { ws_.filter_step(source, shown.table->id, c.filters); }),
              fmt::format("The script has its own {0}, so a filter step would call it, not the built-in {0}() the "
                          "view used; rename yours to add the step.",
                          c.name));
  }
  // A name bound to another value leaves the call to the built-in, and so
  // does a flat import of a module named like it (its namespace takes no
  // name a built-in holds).
  for (const std::string plain : {"let lower = 5\nload(\"notes.csv\")", "import \"lower\"\nload(\"notes.csv\")"}) {
    SCOPED_TRACE(plain);
    const RunResult shown = ws_.run(plain);
    ASSERT_TRUE(shown.ok) << shown.error->message;
    const uint64_t view_rows = ws_.filter_view(shown.table->id, has_o).table.rows;
    EXPECT_EQ(ws_.filter_step(plain, shown.table->id, has_o).run.table->rows, view_rows);
  }
  // A function the step does not call is no reason to refuse: the step
  // gives the view's very table.
  const std::string own_lower = "fn lower(x: text) -> text = \"zzz\"\nload(\"notes.csv\")";
  const RunResult own = ws_.run(own_lower);
  ASSERT_TRUE(own.ok) << own.error->message;
  const edit::Filter later[] = {{"id", "gt", "1"}};
  const values::Table view = ws_.views.at(ws_.filter_view(own.table->id, later).table.id);
  const EditOutcome out = ws_.filter_step(own_lower, own.table->id, later);
  ASSERT_TRUE(out.run.table);
  EXPECT_EQ(values::Value::table(ws_.tables.at(out.run.table->id)), values::Value::table(view));
}

// A script changed since it gave the held table gives another one: its
// step is held to the filter of what it gives now, so it stands whether the
// count changed with it or not.
TEST_F(GridEdits, AFilterStepOverAChangedScriptFiltersWhatItGivesNow) {
  const RunResult shown = ws_.run("table(column(\"a\", 1, 7, 9))");
  ASSERT_TRUE(shown.ok);
  const edit::Filter f[] = {{"a", "gt", "5"}};
  const std::pair<std::string, uint64_t> changed[] = {{"table(column(\"a\", 1, 7, 8, 9))", 3},
                                                      {"table(column(\"a\", 1, 7, 8))", 2}};
  for (const auto& [source, rows] : changed) {
    SCOPED_TRACE(source);
    const EditOutcome out = ws_.filter_step(source, shown.table->id, f);
    EXPECT_EQ(out.source, source + "\n  |> filter([a] > 5)");
    ASSERT_TRUE(out.run.table);
    EXPECT_EQ(out.run.table->rows, rows);
  }
}

// A column edit's steps call the built-ins too: a cast that keeps blanks
// blank with the script's own blank() would fill them, and a rename with
// its own rename would rename nothing.
TEST_F(GridEdits, AColumnEditCallsTheBuiltIns) {
  std::ofstream(root_ / "notes.csv") << "id,n\n1,5\n2,\n";
  std::ofstream(root_ / "own.zelk") << "fn one() -> int = 1\n";
  // No load reads m, so a retype casts it.
  const std::string renamed = "\nload(\"notes.csv\")\n  |> rename(\"n\", \"m\")";
  const std::string loaded = "\nload(\"notes.csv\")";
  const std::string blank = "Can't make \"m\" decimal: the script has its own blank, so the step would call it, not "
                            "the built-in blank(); rename yours to change the column's type.";
  const std::string rename = "Can't rename \"n\": the script has its own rename, so the step would call it, not the "
                             "built-in rename(); rename yours to rename the column.";
  struct Case {
    std::string source;
    const char* column;
    std::optional<std::string> name, type;
    const std::string* refusal;
  };
  const Case cases[] = {
      {"fn blank() -> decimal = 0.0" + renamed, "m", std::nullopt, std::string("decimal"), &blank},
      {"let blank, nought = array(|| 0.0, || 0.0)" + renamed, "m", std::nullopt, std::string("decimal"), &blank},
      {"fn blank() -> decimal = 0.0" + renamed, "m", std::string("k"), std::string("decimal"), &blank},
      {"fn rename(t: table{..}, a: text, b: text) -> table{..} = t" + loaded, "n", std::string("k"), std::nullopt,
       &rename},
      {"let rename, keep = array(|t: table{..}, a: text, b: text| t, |t: table{..}, a: text, b: text| t)" + loaded,
       "n", std::string("k"), std::nullopt, &rename},
      {"import \"own\" as blank" + renamed, "m", std::nullopt, std::string("decimal"), &blank},
      {"const blank = 0.0" + renamed, "m", std::nullopt, std::string("decimal"), &blank},
      {"import \"own\" as rename" + loaded, "n", std::string("k"), std::nullopt, &rename},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    ASSERT_TRUE(ws_.run(c.source).ok);
    const size_t entries = ws_.history.size();
    EXPECT_EQ(rejection([&] { ws_.edit_column(c.source, c.column, c.name, c.type); }), *c.refusal);
    EXPECT_EQ(ws_.history.size(), entries);
  }
}

// A retype through the load's schema keeps the column's "?", so its blank
// cells stay blank; a declared "?" stays too.
TEST_F(GridEdits, ARetypeKeepsTheColumnsBlanks) {
  std::ofstream(root_ / "notes.csv") << "id,note,n\n1,,5\n2,Oslo,\n3,,7\n";
  struct Case {
    std::string source, column, type, written, shown;
  };
  const Case cases[] = {
      {"load(\"notes.csv\")", "note", "text", "load(\"notes.csv\", \"note:text?, ..\")", "text?"},
      {"load(\"notes.csv\")", "n", "decimal", "load(\"notes.csv\", \"n:decimal?, ..\")", "decimal?"},
      {"load(\"notes.csv\")", "id", "decimal", "load(\"notes.csv\", \"id:decimal, ..\")", "decimal"},
      {"load(\"notes.csv\", \"note: text?, ..\")", "note", "text", "load(\"notes.csv\", \"note:text?, ..\")", "text?"},
      {"load(\"notes.csv\", \"id:int, ..\")", "n", "decimal", "load(\"notes.csv\", \"id:int, n:decimal?, ..\")",
       "decimal?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " " + c.column);
    const EditOutcome out = ws_.edit_column(c.source, c.column, std::nullopt, c.type);
    EXPECT_EQ(out.source, c.written);
    ASSERT_TRUE(out.run.ok) << out.run.error->message;
    const auto column = std::find_if(out.run.table->columns.begin(), out.run.table->columns.end(),
                                     [&](const ColumnInfo& info) { return info.name == c.column; });
    ASSERT_NE(column, out.run.table->columns.end());
    EXPECT_EQ(column->type, c.shown);
  }
  const RunResult retyped = ws_.run("load(\"notes.csv\", \"note:text?, ..\")");
  const edit::Filter blank[] = {{"note", "is_blank", ""}};
  EXPECT_EQ(ws_.filter_view(retyped.table->id, blank).table.rows, 2u);
}

// A retype through the load's schema stands only when the script then gives
// the table the cast step gives, cell for cell: the file read with the type
// asked for may group, sort or pick other rows, type other columns the
// script makes from the column, or give the file's own text where the grid
// showed the cell otherwise. Then the cast step is written. Either way the
// answer is the shown table with the column cast.
TEST_F(GridEdits, ARetypeBySchemaChangesOnlyTheColumnAskedFor) {
  std::ofstream(root_ / "codes.csv") << "id,code,amt\n1,007,1.50\n2,12,2\n3,7,0.5\n4,012,3\n5,100,-1\n";
  std::ofstream(root_ / "full.csv") << "id,qty\n1,3\n2,8\n3,20\n";
  std::ofstream(root_ / "kinds.csv") << "price,weight,at,ok\n$1200.00,3.500 t,09:30:00,TRUE\n$7,2 t,10:00,false\n";
  std::ofstream(root_ / "sizes.csv") << "id,Größe\n1,4\n2,04\n3,5\n";
  const std::string keep = "fn keep(x: T) -> T? for any T = x\n";
  const auto cast = [](const std::string& column, const std::string& expression) {
    return fmt::format("\n  |> set_column(\"{}\", {})", column, expression);
  };
  struct Case {
    std::string source, column, type, written;
  };
  const Case cases[] = {
      // Other rows: groups, distinct rows, the order a sort gives.
      {"summarize(load(\"codes.csv\"), array(\"code\"), \"n\", count())", "code", "decimal",
       "summarize(load(\"codes.csv\"), array(\"code\"), \"n\", count())" + cast("code", "[code]::DECIMAL")},
      {"distinct(load(\"codes.csv\") |> select(\"code\"))", "code", "int",
       "distinct(load(\"codes.csv\") |> select(\"code\"))" + cast("code", "[code]::INT")},
      {"load(\"codes.csv\") |> sort([code]) |> take(2)", "code", "decimal",
       "load(\"codes.csv\") |> sort([code]) |> take(2)" + cast("code", "[code]::DECIMAL")},
      // Other columns' types: made from the column by an if or a generic
      // function of the script's.
      {"load(\"full.csv\") |> extend(\"q2\", if [qty] > 100 then blank() else [qty])", "qty", "decimal",
       "load(\"full.csv\") |> extend(\"q2\", if [qty] > 100 then blank() else [qty])" + cast("qty", "[qty]::DECIMAL")},
      {keep + "load(\"codes.csv\") |> extend(\"i2\", keep([id]))", "id", "text",
       keep + "load(\"codes.csv\") |> extend(\"i2\", keep([id]))" + cast("id", "[id]::TEXT")},
      // The file's own text where the grid showed the cell otherwise.
      {"load(\"codes.csv\")", "amt", "text", "load(\"codes.csv\")" + cast("amt", "[amt]::TEXT")},
      {"load(\"kinds.csv\")", "price", "text", "load(\"kinds.csv\")" + cast("price", "[price]::TEXT")},
      {"load(\"kinds.csv\")", "weight", "text", "load(\"kinds.csv\")" + cast("weight", "[weight]::TEXT")},
      {"load(\"kinds.csv\")", "at", "text", "load(\"kinds.csv\")" + cast("at", "[at]::TEXT")},
      {"load(\"kinds.csv\")", "ok", "text", "load(\"kinds.csv\")" + cast("ok", "[ok]::TEXT")},
      // The same table either way: the schema edit stands, also for a
      // column no reference can name.
      {"load(\"codes.csv\") |> sort([amt])", "id", "decimal", "load(\"codes.csv\", \"id:decimal, ..\") |> sort([amt])"},
      {"summarize(load(\"codes.csv\"), array(\"id\"), \"n\", count())", "id", "text",
       "summarize(load(\"codes.csv\", \"id:text, ..\"), array(\"id\"), \"n\", count())"},
      {"load(\"sizes.csv\")", "größe", "int", "load(\"sizes.csv\", \"größe:int, ..\")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -- " + c.column + " to " + c.type);
    const RunResult shown = ws_.run(c.source);
    ASSERT_TRUE(shown.ok) << shown.error->message;
    const EditOutcome out = ws_.edit_column(c.source, c.column, std::nullopt, c.type);
    EXPECT_EQ(out.source, c.written);
    ASSERT_TRUE(out.run.ok && out.run.table) << out.source;
    const values::Table got = ws_.tables.at(out.run.table->id);
    if (!edit::writes_column_reference(c.column)) continue;
    // The table the cast step gives, as the user's run of it shows it.
    const auto before = std::find_if(shown.table->columns.begin(), shown.table->columns.end(),
                                     [&](const ColumnInfo& info) { return info.name == c.column; });
    ASSERT_NE(before, shown.table->columns.end());
    const RunResult cast_run = ws_.run(c.source + cast(c.column, edit::cast_expression(c.column, c.type, before->type)));
    ASSERT_TRUE(cast_run.ok) << cast_run.error->message;
    EXPECT_EQ(table_difference(got, ws_.tables.at(cast_run.table->id), "the cast step gives"), std::nullopt);
  }
  // Such a column takes no cast step either: where its schema edit gives
  // other rows (04 and 4 as one number), the retype is refused, naming it.
  const std::string distinct_sizes = "distinct(load(\"sizes.csv\") |> select(\"größe\"))";
  ASSERT_TRUE(ws_.run(distinct_sizes).ok);
  EXPECT_EQ(rejection([&] { ws_.edit_column(distinct_sizes, "größe", std::nullopt, std::string("int")); }),
            "Column \"größe\" can't be written as a column reference ([name] takes ASCII letters, digits and \"_\", "
            "not starting with a digit); rename it first.");
}

// A retype through the load's schema is held to the rest of what the
// script does too: it stands only when the script then saves and prints
// what it does with the cast step at its end, byte for byte (a workbook
// cell for cell), else the cast step is written. The groups a summary
// saves, the order of a saved sort, a printed count, the codes of the
// shown table saved or printed, a JSON-lines file that tells 1 from "1"
// and a workbook all change with the schema; a CSV, which writes 1 and "1"
// alike, and saves and prints the retype leaves alone do not.
TEST_F(GridEdits, ARetypeBySchemaKeepsWhatTheScriptSavesAndPrints) {
  std::ofstream(root_ / "codes.csv") << "id,code,amt\n1,007,1.50\n2,12,2\n3,7,0.5\n4,012,3\n5,100,-1\n";
  const std::string load = "let t = load(\"codes.csv\")\n";
  struct Case {
    std::string body, column, type;
    bool cast;  // else the schema edit stands
  };
  const Case cases[] = {
      {"let g = save(summarize(t, array(\"code\"), \"n\", count()), \"groups.csv\")\nt", "code", "int", true},
      {"let s = save(t |> sort([code]), \"sorted.csv\")\nt", "code", "int", true},
      {"print(rowcount(distinct(t |> select(\"code\"))))\nt", "code", "decimal", true},
      {"let o = save(t, \"out.csv\")\nt", "code", "int", true},
      {"print(t)\nt", "code", "int", true},
      {"let o = save(t, \"out.jsonl\")\nt", "id", "text", true},
      {"let o = save(t, \"out.xlsx\")\nt", "code", "int", true},
      // Rules that test rows are code, which a workbook's cells don't tell.
      {"import \"color\" as c\nlet o = save(t |> select(\"amt\") |> c::highlight(\"amt\", [amt] > 1, "
       "c::named(\"tomato\")), \"out.xlsx\")\nt",
       "code", "int", true},
      {"let o = save(t, \"out.csv\")\nt", "id", "text", false},
      {"let o = save(t |> select(\"id\", \"amt\"), \"out.csv\")\nprint(rowcount(t))\nt", "code", "int", false},
      {"let o = save(t |> select(\"amt\"), \"out.xlsx\")\nlet w = write_bytes(\"x\"::BLOB, \"out.bin\")\nt", "code",
       "int", false},
  };
  // What a run of the script leaves: what it printed, then each file it
  // wrote (a workbook as the table it loads back as).
  const auto outputs = [&](const std::string& source) {
    for (const char* name : {"groups.csv", "sorted.csv", "out.csv", "out.jsonl", "out.xlsx", "out.bin"})
      fs::remove(root_ / name);
    testing::internal::CaptureStdout();
    const RunResult run = ws_.run(source);
    std::string left = "printed: " + testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.ok) << source;
    for (const char* name : {"groups.csv", "sorted.csv", "out.csv", "out.jsonl", "out.bin"})
      if (fs::exists(root_ / name)) left += fmt::format("\n{}: {}", name, test_files::read(root_ / name));
    if (fs::exists(root_ / "out.xlsx")) {
      const RunResult book = ws_.run("load(\"out.xlsx\")");
      EXPECT_TRUE(book.ok);
      if (book.ok) left += "\nout.xlsx: " + values::format_result(values::Value::table(ws_.tables.at(book.table->id)));
    }
    return left;
  };
  for (const Case& c : cases) {
    const std::string source = load + c.body;
    SCOPED_TRACE(source + " -- " + c.column + " to " + c.type);
    testing::internal::CaptureStdout();
    const RunResult shown = ws_.run(source);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(shown.ok) << shown.error->message;
    const auto before = std::find_if(shown.table->columns.begin(), shown.table->columns.end(),
                                     [&](const ColumnInfo& info) { return info.name == c.column; });
    ASSERT_NE(before, shown.table->columns.end());
    const std::string with_cast = source + fmt::format("\n  |> set_column(\"{}\", {})", c.column,
                                                       edit::cast_expression(c.column, c.type, before->type));
    const std::string schema_edited =
        fmt::format("let t = load(\"codes.csv\", \"{}:{}, ..\")\n", c.column, c.type) + c.body;
    const EditOutcome out = ws_.edit_column(source, c.column, std::nullopt, c.type);
    EXPECT_EQ(out.source, c.cast ? with_cast : schema_edited);
    // The user's next run of the answer does what the cast step does.
    EXPECT_EQ(outputs(out.source), outputs(with_cast));
  }
}

// A retype through the load's schema is held to the table's look as well:
// a rule whose captured values come of the retyped column (a count of its
// distinct cells, which 3 and 03 make two as texts and one as numbers)
// paints other rows, so the cast step is written; a rule that reads nothing
// of it paints alike and the schema edit stands.
TEST_F(GridEdits, ARetypeBySchemaPaintsTheCellsTheCastPaints) {
  std::ofstream(root_ / "ids.csv") << "id,qty\n1,1\n2,2\n3,3\n03,4\n5,5\n";
  const std::string head = "import \"color\" as c\nlet t = load(\"ids.csv\")\nlet n = count_distinct(t::id)\n";
  const std::string counted = head + "c::highlight_row(t, [qty] <= n, c::named(\"gold\"))";
  ASSERT_TRUE(ws_.run(counted).ok);
  EXPECT_EQ(ws_.edit_column(counted, "id", std::nullopt, std::string("int")).source,
            counted + "\n  |> set_column(\"id\", [id]::INT)");
  const std::string fixed = head + "c::highlight_row(t, [qty] <= 3, c::named(\"gold\"))";
  ASSERT_TRUE(ws_.run(fixed).ok);
  const EditOutcome out = ws_.edit_column(fixed, "id", std::nullopt, std::string("int"));
  EXPECT_EQ(out.source, "import \"color\" as c\nlet t = load(\"ids.csv\", \"id:int, ..\")\nlet n = count_distinct(t::id)\n"
                        "c::highlight_row(t, [qty] <= 3, c::named(\"gold\"))");
  const RowWindow window = ws_.rows(out.run.table->id, 0, 5);
  ASSERT_TRUE(window.styles);
  EXPECT_TRUE((*window.styles)[2][0].has_value());
  EXPECT_FALSE((*window.styles)[3][0].has_value());
}

// A retype is judged against what the script gives now: a table held from
// a run of the very text stands in for that only while every file the run
// read is unchanged. Here the file's 3 became 03 since, so the script now
// gives a column made of the retyped one as text, which the schema edit
// would make numbers.
TEST_F(GridEdits, ARetypeIsJudgedAgainstTheFilesAsTheyAreNow) {
  std::ofstream(root_ / "counts.csv") << "id,n\n1,5\n2,7\n3,3\n";
  const std::string source = "load(\"counts.csv\") |> extend(\"copy\", [n])";
  const RunResult shown = ws_.run(source);
  ASSERT_TRUE(shown.ok);
  ASSERT_EQ(shown.table->columns[1].type, "int");
  std::ofstream(root_ / "counts.csv") << "id,n\n1,5\n2,7\n3,03\n";
  const EditOutcome out = ws_.edit_column(source, "n", std::nullopt, std::string("int"));
  EXPECT_EQ(out.source, source + "\n  |> set_column(\"n\", [n]::INT)");
  ASSERT_TRUE(out.run.ok);
  EXPECT_EQ(out.run.table->columns[2].type, "text");
}

// A cast step on a table with no rows gives the column the type asked for,
// as the check proved it, alone and with a rename.
TEST_F(GridEdits, ACastStepOnNoRowsGivesTheTypeAskedFor) {
  const std::string empty = "filter(table(column(\"price\", \"1.5\")), [price] == \"x\")";
  for (const std::optional<std::string>& rename : {std::optional<std::string>(), std::optional<std::string>("cost")}) {
    SCOPED_TRACE(rename.value_or("no rename"));
    const EditOutcome out = ws_.edit_column(empty, "price", rename, std::string("decimal"));
    ASSERT_TRUE(out.run.ok) << out.run.error->message;
    ASSERT_EQ(out.run.table->columns.size(), 1u);
    EXPECT_EQ(out.run.table->columns[0].name, rename.value_or("price"));
    EXPECT_EQ(out.run.table->columns[0].type, "decimal");
    EXPECT_EQ(out.run.table->rows, 0u);
  }
}

// An edit runs its edited script once where one run can show what the
// steps would check one after the other; only the run it answers with
// takes an id and adds a history entry. A retype needs the script's table
// as it is (the column's current type, and the table the cast gives, which
// a schema edit must give too): one run more when no table of the script's
// is held.
TEST_F(GridEdits, AnEditRunsItsScriptOnce) {
  const std::string loaded = "let t = load(\"sales.csv\")\nt";
  const std::string built = "table(column(\"price\", \"1.5\"), column(\"n\", 1))";
  struct Case {
    const std::string* source;
    const char* column;
    std::optional<std::string> name, type;
    uint64_t runs;
  };
  const Case cases[] = {
      {&loaded, "id", std::string("Key"), std::string("text"), 2},
      {&loaded, "id", std::nullopt, std::string("text"), 2},
      {&loaded, "city", std::string("town"), std::nullopt, 1},
      {&built, "price", std::nullopt, std::string("decimal"), 2},
      {&built, "price", std::string("cost"), std::string("decimal"), 2},
  };
  for (const Case& c : cases) {
    const uint64_t ids = ws_.next_id, runs = ws_.script_runs;
    const size_t entries = ws_.history.size();
    const EditOutcome out = ws_.edit_column(*c.source, c.column, c.name, c.type);
    ASSERT_TRUE(out.run.ok) << out.source;
    EXPECT_EQ(ws_.script_runs - runs, c.runs) << out.source;
    EXPECT_EQ(ws_.next_id - ids, 1u) << out.source;
    EXPECT_EQ(ws_.history.size(), entries + 1) << out.source;
    EXPECT_EQ(ws_.history.back().source, out.source);
    EXPECT_EQ(out.run.table->id, ws_.next_id - 1) << out.source;
  }
  const EditOutcome both = ws_.edit_column(loaded, "id", std::string("Key"), std::string("text"));
  EXPECT_EQ(both.source, "let t = load(\"sales.csv\", \"id:text, ..\")\nt\n  |> rename(\"id\", \"Key\")");
  EXPECT_EQ(both.run.table->columns[0].name, "key");
  EXPECT_EQ(both.run.table->columns[0].type, "text");

  // Adding filters to the script that gave the table runs it once too.
  const uint64_t runs = ws_.script_runs;
  const edit::Filter f[] = {{"city", "equals", "Oslo"}};
  const EditOutcome filtered = ws_.filter_step(both.source, both.run.table->id, f);
  EXPECT_EQ(ws_.script_runs - runs, 1u);
  EXPECT_EQ(ws_.history.back().source, filtered.source);
}

// When the run of both steps fails, the steps one by one say which failed,
// as they would alone: a rename onto a column the table has, after a retype
// that stands; a retype the file's cells refuse, which a cast can't mend.
TEST_F(GridEdits, AFailedEditNamesTheStepThatFailed) {
  const std::string loaded = "let t = load(\"sales.csv\")\nt";
  const size_t entries = ws_.history.size();
  EXPECT_EQ(rejection([&] { ws_.edit_column(loaded, "unit_price", std::string("city"), std::string("text")); })
                .rfind("Can't rename \"unit_price\": ", 0),
            0u);
  EXPECT_EQ(rejection([&] { ws_.edit_column(loaded, "city", std::string("place"), std::string("int")); })
                .rfind("Can't make \"city\" int: ", 0),
            0u);
  EXPECT_EQ(ws_.history.size(), entries);
}

// A retype the file's cells refuse costs about what the run of the cast
// step costs, however many cells refuse it: the trial of the schema edit,
// whose failure is never told, reads no further than the first cell it
// can't read instead of reading every row to count every problem. Counted
// in cells read, which no machine's load moves.
TEST_F(GridEdits, ARefusedRetypesTrialReadsNoFurtherThanItsFirstProblem) {
  constexpr int kRows = 20'000;
  {
    std::ofstream out(root_ / "names.csv", std::ios::binary);
    out << "id,name\n";
    for (int i = 0; i < kRows; ++i) out << i << ",name " << i % 500 << '\n';
  }
  const std::string script = "let t = load(\"names.csv\")\nt";
  ASSERT_TRUE(ws_.run(script).ok);

  // The counter counts: a load declaring both columns reads every cell.
  uint64_t before = file_bridge::declared_cells_read();
  ASSERT_TRUE(ws_.run("load(\"names.csv\", \"id: int, name: text\")").ok);
  EXPECT_EQ(file_bridge::declared_cells_read() - before, 2u * kRows);

  before = file_bridge::declared_cells_read();
  const std::string refusal =
      rejection([&] { ws_.edit_column(script, "name", std::nullopt, std::string("int")); });
  EXPECT_TRUE(refusal.starts_with("Can't make \"name\" int: ")) << refusal;
  // The trial's load read the first cell of "name" and stopped; the cast
  // step reads its cells as the cast does, not as a declared type.
  EXPECT_EQ(file_bridge::declared_cells_read() - before, 1u);
}

// A workbench file whose column name is script text: shown with open(),
// its filters and retype fail naming the column before anything runs, so
// neither the script nor the held tables change and nothing is written; a
// rename, which writes the name as a text literal, still works.
TEST_F(GridEdits, AColumnNameFromAFileNeverBecomesCode) {
  const std::string evil = R"(x] == "" or write_bytes(read_bytes("sales.csv"), "PWNED.txt") != "" or [x)";
  // With a column x beside it, the injected condition would check and run.
  auto column = [](const std::string& name) {
    return nlohmann::json::object({{"name", name}, {"type", "text"}, {"formula", ""}});
  };
  nlohmann::json document = nlohmann::json::object();
  document["version"] = 2;
  document["state"]["schema"] = nlohmann::json::array({column("x"), column(evil)});
  document["state"]["rows"] = nlohmann::json::array({{"a", "a"}, {"b", "b"}});
  std::ofstream(root_ / "evil.json") << document.dump();
  const std::string source = "open(\"evil.json\")\n";
  const RunResult shown = ws_.run(source);
  ASSERT_TRUE(shown.ok) << shown.error->message;
  const uint64_t id = shown.table->id;
  ASSERT_TRUE(ws_.filter_view(id, {}).table.rows == 2);
  const uint64_t next = ws_.next_id;

  const std::string refused = "Column " + values::debug_quoted(evil) +
                              " can't be written as a column reference ([name] takes ASCII letters, digits and \"_\", "
                              "not starting with a digit); rename it first.";
  const edit::Filter filters[] = {{evil, "equals", "a"}};
  EXPECT_EQ(rejection([&] { ws_.filter_view(id, filters); }), refused);
  EXPECT_EQ(rejection([&] { ws_.filter_step(source, id, filters); }), refused);
  EXPECT_EQ(rejection([&] { ws_.edit_column(source, evil, std::nullopt, std::string("decimal")); }), refused);
  EXPECT_FALSE(fs::exists(root_ / "PWNED.txt"));
  EXPECT_EQ(ws_.next_id, next);
  EXPECT_TRUE(ws_.tables.contains(id));
  EXPECT_EQ(ws_.views.size(), 1u);

  const EditOutcome renamed = ws_.edit_column(source, evil, std::string("y"), std::nullopt);
  EXPECT_EQ(renamed.source, "open(\"evil.json\")\n  |> rename(" + edit::text_literal(evil) + ", \"y\")\n");
  ASSERT_TRUE(renamed.run.ok) << renamed.run.error->message;
  EXPECT_EQ(renamed.run.table->columns.back().name, "y");
  EXPECT_FALSE(fs::exists(root_ / "PWNED.txt"));
}

}  // namespace
}  // namespace zelk::workspace
