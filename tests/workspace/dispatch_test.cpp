// The command table: argument readers in their order, rejections word for
// word, and the answers that need no script.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "workspace/edit/json_args.h"
#include "workspace/lib/workspace.h"

namespace zelk::workspace {
namespace {

// Drives Workspace::dispatch by command name and JSON text, then compares the whole answer, or the
// whole rejection, with a fixed string. The table of cases holds both outcomes in one column, so a
// single loop covers malformed arguments, unknown commands and answers given before a script has
// run. A second test checks how the workspace name is taken from the root path.
struct Case {
  const char* command;
  const char* args;      // JSON text
  const char* expected;  // JSON answer, or the rejection's text after "!"
};

TEST(Dispatch, ReadsArgumentsInOrderAndRejectsWordForWord) {
  // Where arguments have several faults, the expected text shows which is read first. With only
  // "table" given, rows names "start" and not "count"; filter_view complains of bad filters before
  // it misses "table", yet an absent "filters" passes and the missing table is named. Table ids
  // must be written as whole non-negative numbers that fit 64 bits: 3.0, 1e2 and
  // 18446744073709551616, one past the largest, count as missing.
  const Case cases[] = {
      {"Run", R"({"source":"1"})", R"(!unknown command "Run")"},
      {"run", "null", R"(!missing "source")"},
      {"run", "[]", R"(!missing "source")"},
      {"run", R"("x")", R"(!missing "source")"},
      {"check", R"({"source":5})", R"(!missing "source")"},
      {"rows", R"({"table":3.0,"start":0,"count":1})", R"(!missing "table")"},
      {"rows", R"({"table":"3","start":0,"count":1})", R"(!missing "table")"},
      {"rows", R"({"table":3})", R"(!missing "start")"},
      {"rows", R"({"table":-1,"start":0,"count":1})", R"(!missing "table")"},
      {"rows", R"({"table":1e2,"start":0,"count":1})", R"(!missing "table")"},
      {"rows", R"({"table":18446744073709551616,"start":0,"count":1})", R"(!missing "table")"},
      {"rows", R"({"table":7,"start":0,"count":1})", "!Table 7 is no longer available; run the script again."},
      {"filter_view", R"({"filters":{}})", "!bad filters: invalid type: map, expected a sequence"},
      {"filter_view", R"({"filters":null})", "!bad filters: invalid type: null, expected a sequence"},
      {"filter_view", R"({"filters":[{"op":"gt"}]})", "!bad filters: missing field `column`"},
      {"filter_view", R"({"filters":[["a"]]})",
       "!bad filters: invalid length 1, expected struct Filter with 2 or 3 elements"},
      {"filter_view", R"({"filters":[5]})", "!bad filters: invalid type: integer `5`, expected struct Filter"},
      {"filter_view", R"({"filters":[{"column":"a","op":"gt","column":"b"}]})", "!bad filters: duplicate field `column`"},
      {"filter_view", R"({"filters":[{"column":"a","x":1,"x":2,"op":"gt","value":"1","value":"2"}]})",
       "!bad filters: duplicate field `value`"},
      {"filter_view", R"({})", R"(!missing "table")"},
      {"filter_step", R"({"filters":[["a","gt","5"]]})", R"(!missing "source")"},
      {"edit_column", R"({"source":"1","column":"a","new_type":"Decimal"})", R"(!"Decimal" isn't a column type the grid can set.)"},
      {"workspace", "{}", R"({"root":".","name":"","version":"0.1.1"})"},
      {"history", "{}", "[]"},
      {"editable_types", "null",
       R"(["text","int","decimal","currency","tonnage","percent","date","datetime","time","boolean"])"},
      {"complete", R"({"source":"x"})", R"(!missing "offset")"},
  };
  for (const Case& c : cases) {
    // A new workspace for each case keeps ids and history from carrying over, which the empty
    // history and the unknown table 7 rely on.
    Workspace w = Workspace::open(".");
    const Json args = edit::parse_args(c.args);
    std::string got;
    try {
      got = w.dispatch(c.command, args).dump();
    } catch (const Rejection& r) {
      // Dumped JSON can't begin with "!", so an answer never passes for a rejection.
      got = "!" + r.text;
    }
    // Text is compared, so the order of keys in an answer counts too.
    EXPECT_EQ(got, c.expected) << c.command << " " << c.args;
  }
}

TEST(Dispatch, WorkspaceNamesTheLastComponent) {
  // A trailing slash must not empty the name, as std::filesystem's filename() would for
  // "projects/sales/".
  for (const auto& [root, name] : std::vector<std::pair<std::string, std::string>>{
           {".", ""}, {"/", ""}, {"projects/sales", "sales"}, {"projects/sales/", "sales"}}) {
    EXPECT_EQ(Workspace::open(root).info().name, name) << root;
  }
}

}  // namespace
}  // namespace zelk::workspace
