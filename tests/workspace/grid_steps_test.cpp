// The comparison a grid step's run must pass: the table the script gives
// against the one the grid meant, columns, types and cells, with loaded
// (compact) columns and columns a script built (plain) on either side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "workspace/lib/grid_steps.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

class GridSteps : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    std::ofstream(root_ / "t.csv") << "id,p,who\n1,1.50,ann\n2,,bob\n";
    // The same rows after one more: its texts are coded in another order.
    std::ofstream(root_ / "u.csv") << "id,p,who\n0,9,bob\n1,1.50,ann\n2,,bob\n";
    std::ofstream(root_ / "v.csv") << "id,p,who\n1,1.5,ann\n2,,bob\n";
    previous_ = fs::current_path();
    fs::current_path(root_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    WorkspaceFixture::TearDown();
  }

  values::Table table(const std::string& script) { return ws_.calculator().eval(script).value.as_table(); }

  fs::path previous_;
};

TEST_F(GridSteps, TablesCompareCellForCell) {
  const std::string loaded = "load(\"t.csv\")";
  const auto built = [](const std::string& p, const std::string& who) {
    return "table(column(\"id\", 1, 2), column(\"p\", " + p + "), column(\"who\", " + who + "))";
  };
  const std::string shown = built("1.50, blank()", "\"ann\", \"bob\"");
  struct Case {
    std::string got, want, difference;
  };
  const Case cases[] = {
      {loaded, shown, ""},
      {shown, loaded, ""},
      {loaded, "filter(load(\"u.csv\"), [id] > 0)", ""},
      {loaded, built("1.5, blank()", "\"ann\", \"bob\""), "other cells than W (the first in row 1 of p)"},
      {loaded, "load(\"v.csv\")", "other cells than W (the first in row 1 of p)"},
      {loaded, built("blank(), 1.50", "\"ann\", \"bob\""), "other cells than W (the first in row 1 of p)"},
      {loaded, built("1.50, blank()", "\"ann\", \"bo\""), "other cells than W (the first in row 2 of who)"},
      {built("1.50, 2.0", "\"ann\", \"bob\""), loaded, "p as decimal, not the decimal? W"},
      {loaded, "rename(load(\"t.csv\"), \"who\", \"name\")", "the columns id, p, who, not the id, p, name W"},
      {loaded, "filter(load(\"t.csv\"), [id] > 1)", "2 rows, not the 1 W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.got + " against " + c.want);
    EXPECT_EQ(table_difference(table(c.got), table(c.want), "W").value_or(""), c.difference);
  }
}

}  // namespace
}  // namespace zelk::workspace
