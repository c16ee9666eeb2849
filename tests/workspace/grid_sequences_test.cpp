// Random sequences of grid actions over scripts of the shapes users write,
// some of them defining functions of built-ins' names, each action checked
// against what the grid showed: a filter step gives the very table of the
// view over the table it was added from, a retype the shown table with the
// column cast (the type asked for, blank cells still blank), cell for cell,
// and a refused action says why in the words of its command.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "workspace/edit/edit.h"
#include "workspace/lib/grid_steps.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

class GridSequences : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    std::ofstream(root_ / "own.zelk") << "fn contains(a: text, b: text) -> boolean = a == \"bob\"\n";
    std::ofstream(root_ / "g.csv") << "id,name,amount,day\n1,Ann,2.5,2024-01-05\n2,,3,2024-02-01\n3,bob,,2024-03-09\n"
                                      "4,Cy,10.25,\n5,,7,2024-01-20\n";
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    WorkspaceFixture::TearDown();
  }

  template <class T>
  const T& pick(const std::vector<T>& options) {
    return options[std::uniform_int_distribution<size_t>(0, options.size() - 1)(random_)];
  }

  // A filter the grid offers on a column of the type.
  edit::Filter filter_on(const ColumnInfo& column) {
    std::string_view base = column.type;
    while (base.ends_with('?')) base.remove_suffix(1);
    std::vector<edit::Filter> offered = {{column.name, "is_blank", ""}, {column.name, "not_blank", ""}};
    if (base == "text") {
      offered.push_back({column.name, "contains", "O"});
      offered.push_back({column.name, "equals", "bob"});
    } else if (base == "int" || base == "decimal") {
      offered.push_back({column.name, "gt", "2"});
      offered.push_back({column.name, "le", "7"});
    } else if (base == "date") {
      offered.push_back({column.name, "ge", "2024-02-01"});
    }
    return pick(offered);
  }

  // The rows of the held table or view where the column is blank.
  uint64_t blanks(uint64_t id, const std::string& column) {
    const edit::Filter blank[] = {{column, "is_blank", ""}};
    return ws_.filter_view(id, blank).table.rows;
  }

  // The table with the column cast by the built-ins alone, blanks kept,
  // typed as the check proves it.
  values::Table cast(const values::Table& table, const ColumnInfo& column, const std::string& type) {
    eval::Calculator session = ws_.calculator();
    session.set("__view", values::Value::table(table));
    const eval::Evaluated run = session.eval(fmt::format("__view\n  |> set_column({}, {})",
                                                         edit::text_literal(column.name),
                                                         edit::cast_expression(column.name, type, column.type)));
    return with_proven_types(run.value.as_table(), run.type);
  }

  std::mt19937 random_{20'240'611};
  fs::path previous_;
};

TEST_F(GridSequences, EachActionGivesWhatTheViewShowed) {
  const std::vector<std::string> prologues = {"",
                                              "",
                                              "fn lower(x: text) -> text = \"zzz\"\n",
                                              "fn isblank(x: text?) -> boolean = false\n",
                                              "fn blank() -> decimal = 0.0\n",
                                              "fn and(a: boolean, b: boolean) -> boolean = a or b\n",
                                              "import \"own\"\n",
                                              "import \"own\" as own\n",
                                              "let lower = upper\n",
                                              "let lower, shout = array(upper, upper)\n"};
  const std::vector<std::string> shapes = {
      "load(\"g.csv\")",
      "let t = load(\"g.csv\")\nt;",
      "let t = load(\"g.csv\")\nif true then t else t",
      "let t = load(\"g.csv\")\nlet u = t\nif false then u else u\n// end\n",
      "filter(load(\"g.csv\"), [id] > 100)\n  |> rename(\"name\", \"who\")",
  };
  const std::vector<std::string> types = {"text", "decimal", "int", "date"};
  int actions = 0, refused = 0;
  // Every shape after every prologue, then random actions.
  for (size_t sequence = 0; sequence < shapes.size() * prologues.size(); ++sequence) {
    std::string source = prologues[sequence / shapes.size()] + shapes[sequence % shapes.size()];
    RunResult shown = ws_.run(source);
    ASSERT_TRUE(shown.ok && shown.table) << source;
    for (int step = 0; step < 4; ++step, ++actions) {
      // The shown table ages out as the page's would, and the script is run
      // again as the page then asks.
      if (!ws_.tables.contains(shown.table->id)) shown = ws_.run(source);
      const std::vector<ColumnInfo> columns = shown.table->columns;
      const ColumnInfo& column = pick(columns);
      SCOPED_TRACE(source + "\n-- on " + column.name);
      if (std::uniform_int_distribution<int>(0, 1)(random_) == 0) {
        // One filter, or two joined by "and".
        std::vector<edit::Filter> filters = {filter_on(column)};
        if (std::uniform_int_distribution<int>(0, 1)(random_) == 0) filters.push_back(filter_on(pick(columns)));
        const FilteredView view = ws_.filter_view(shown.table->id, filters);
        const values::Value viewed = values::Value::table(ws_.views.at(view.table.id));
        try {
          EditOutcome out = ws_.filter_step(source, shown.table->id, filters);
          ASSERT_TRUE(out.run.table) << out.source;
          EXPECT_EQ(out.run.table->rows, view.table.rows) << out.source;
          EXPECT_EQ(values::Value::table(ws_.tables.at(out.run.table->id)), viewed) << out.source;
          source = std::move(out.source);
          shown = std::move(out.run);
        } catch (const Rejection& r) {
          ++refused;
          EXPECT_EQ(r.text.rfind("The script has its own ", 0), 0u) << r.text;
        }
      } else {
        const std::string& type = pick(types);
        const uint64_t before = blanks(shown.table->id, column.name);
        const values::Table held = ws_.tables.at(shown.table->id);
        try {
          EditOutcome out = ws_.edit_column(source, column.name, std::nullopt, type);
          const auto now = std::find_if(out.run.table->columns.begin(), out.run.table->columns.end(),
                                        [&](const ColumnInfo& c) { return c.name == column.name; });
          ASSERT_NE(now, out.run.table->columns.end()) << out.source;
          EXPECT_TRUE(edit::same_type(now->type, type)) << out.source << "\n" << now->type;
          EXPECT_EQ(blanks(out.run.table->id, column.name), before) << out.source;
          // The shown table with the column cast, cell for cell, whether a
          // load's schema or a cast step made it; a schema keeps the "?".
          const values::Table& got = ws_.tables.at(out.run.table->id);
          const values::Table want = cast(held, column, type);
          const auto count = [](const std::string& text) {
            size_t n = 0;
            for (size_t at = text.find("set_column("); at != std::string::npos; at = text.find("set_column(", at + 1)) ++n;
            return n;
          };
          if (count(out.source) == count(source)) {
            EXPECT_EQ(now->type, type + (column.type.ends_with('?') ? "?" : "")) << out.source;
          }
          EXPECT_EQ(values::Value::table(got), values::Value::table(want)) << out.source;
          EXPECT_EQ(table_difference(got, want, "the cast gives"), std::nullopt) << out.source;
          source = std::move(out.source);
          shown = std::move(out.run);
        } catch (const Rejection& r) {
          ++refused;
          EXPECT_EQ(r.text.rfind(fmt::format("Can't make \"{}\" {}: ", column.name, type), 0), 0u) << r.text;
        }
      }
    }
  }
  // Both kinds of answer were met.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, actions);
}

}  // namespace
}  // namespace zelk::workspace
