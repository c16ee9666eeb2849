// Runs, checks, the rotation of held tables, bindings, the history and row
// windows, through real scripts in a throwaway project folder.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/formatting/shown_text.h"
#include "files/readers/file_watch.h"
#include "files/readers/zip_writer.h"
#include "workspace/edit/edit.h"
#include "workspace/lib/limits.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

class WorkspaceRun : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    fs::create_directories(root_ / "lib");
    std::ofstream(root_ / "lib" / "util.zelk") << "fn double(x: int) -> int = x * 2\n";
  }

  std::string rejection(uint64_t id) {
    return WorkspaceFixture::rejection([&] { ws_.rows(id, 0, 1); });
  }

};

// The history keeps the newest runs, at most kHistoryRuns of them and
// kHistoryBytes of answer, in the order they ran; a run whose entry alone
// is larger is not kept, and the ones before it stay.
TEST_F(WorkspaceRun, TheHistoryKeepsTheNewestRunsWithinItsBounds) {
  const auto sources = [&] {
    std::vector<std::string> out;
    for (const HistoryEntry& entry : ws_.history) out.push_back(entry.source);
    return out;
  };
  for (size_t i = 0; i < kHistoryRuns + 5; ++i) ws_.run(fmt::format("{}", i));
  ASSERT_EQ(ws_.history.size(), kHistoryRuns);
  EXPECT_EQ(ws_.history.front().source, "5");
  EXPECT_EQ(ws_.history.back().source, fmt::format("{}", kHistoryRuns + 4));

  // Scripts of 60 KB: the answer stays within its bytes, the newest kept.
  const auto long_script = [](size_t i) { return fmt::format("// {}\n{}", std::string(60'000, 'x'), i); };
  for (size_t i = 0; i < 20; ++i) ws_.run(long_script(i));
  const std::vector<std::string> kept = sources();
  EXPECT_LE(to_json(ws_.history).dump().size(), kHistoryBytes);
  ASSERT_GE(kept.size(), 5u);
  for (size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k], long_script(20 - kept.size() + k)) << k;

  ws_.run("// " + std::string(kHistoryBytes, 'y') + "\n1");
  EXPECT_EQ(sources(), kept);
  EXPECT_LE(to_json(ws_.history).dump().size(), kHistoryBytes);
}

TEST_F(WorkspaceRun, FailedRunKeepsTablesAndBindings) {
  ASSERT_TRUE(ws_.run("let x = 1\narray(1, 2)").ok);
  ws_.views.emplace(ws_.next_id++, ws_.tables.at(1));
  const RunResult failed = ws_.run("let y = 2\n1 + \"a\"");
  EXPECT_FALSE(failed.ok);
  EXPECT_TRUE(failed.bindings.empty());
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->line, 2u);
  EXPECT_TRUE(ws_.views.empty());
  EXPECT_TRUE(ws_.tables.contains(1));
  EXPECT_EQ(ws_.next_id, 3u);
  ASSERT_EQ(ws_.binding_types.size(), 1u);
  EXPECT_EQ(ws_.binding_types.at("x").to_string(), "int");
  EXPECT_EQ(ws_.history.back().summary.rfind("✖ TypeError: ", 0), 0u) << ws_.history.back().summary;
}

// A load that warns and a run that then fails: the answer still says what
// the load changed, each kind of change of the column once.
TEST_F(WorkspaceRun, AFailedRunKeepsTheWarningsRaisedBeforeItFailed) {
  std::ofstream(root_ / "maxdec.csv") << "x\n12.5\n79228162514264337593543950335\n1e-30\n";
  const InFolder in_root(root_);
  const RunResult failed = ws_.run("round(sum(load(\"maxdec.csv\", \"x: decimal\")::x), 2)");
  EXPECT_FALSE(failed.ok);
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->message, "ValueError: Cannot round an infinite value.");
  ASSERT_EQ(failed.warnings.size(), 2u);
  EXPECT_EQ(failed.warnings[0].rfind("maxdec.csv: column \"x\" rounds row 3, ", 0), 0u) << failed.warnings[0];
  EXPECT_EQ(failed.warnings[1].rfind("maxdec.csv: column \"x\" rounds row 4, ", 0), 0u) << failed.warnings[1];
  EXPECT_EQ(to_json(failed)["warnings"].size(), 2u);
}

TEST_F(WorkspaceRun, ResultKindsAndSummaries) {
  struct Case {
    const char* script;
    const char* type;
    std::optional<std::string> display;
    bool table;
    const char* summary;
  };
  const std::string long_text(100, 'a');
  const Case cases[] = {
      {"fn f() -> int = 1", "blank", std::nullopt, false, "done"},
      {"if 1 > 2 then 1 else blank()", "int?", "blank", false, "blank  (int?)"},
      {"range(0, 1234)", "array{int}", std::nullopt, true, "1,234 rows × 1 column"},
      {"range(0, 999)", "array{int}", std::nullopt, true, "999 rows × 1 column"},
      {"array(7)", "array{int}", std::nullopt, true, "1 row × 1 column"},
      {"table(column(\"a\", 1, 2), column(\"b\", 3, 4))", "table{a: int, b: int}", std::nullopt, true,
       "2 rows × 2 columns"},
      {"1 + 1", "int", "2", false, "2  (int)"},
  };
  for (const Case& c : cases) {
    const RunResult r = ws_.run(c.script);
    ASSERT_TRUE(r.ok) << c.script << ": " << (r.error ? r.error->message : "");
    EXPECT_EQ(r.type, c.type) << c.script;
    EXPECT_EQ(r.display, c.display) << c.script;
    EXPECT_EQ(r.table.has_value(), c.table) << c.script;
    EXPECT_EQ(ws_.history.back().summary, c.summary) << c.script;
    EXPECT_EQ(ws_.history.back().elapsed_ms, r.elapsed_ms);
  }
  ws_.run("\"" + long_text + "\"");
  EXPECT_EQ(ws_.history.back().summary, long_text.substr(0, 80) + "  (text)");
}

TEST_F(WorkspaceRun, BindingsSortByKindThenName) {
  const RunResult r = ws_.run("let x = 1\nfn f() -> int = 1\nimport \"lib/util\" as u\nx");
  ASSERT_TRUE(r.ok) << r.error->message;
  std::vector<std::string> got;
  for (const Binding& b : r.bindings) got.push_back(b.name + " " + b.kind + " " + b.type);
  EXPECT_EQ(got, (std::vector<std::string>{"f fn () -> int", "x let int", "u module lib/util"}));
}

// A name the system makes up for itself (a destructuring let's temporary)
// is no binding of the user's: the list, and completion after it, show only
// the names the script wrote.
TEST_F(WorkspaceRun, MadeUpNamesAreNoBindings) {
  const RunResult r = ws_.run("let a, b = array(1, 2)\nstruct P { x: int }\nlet P {x} = P { x: 3 }\na + b + x");
  ASSERT_TRUE(r.ok) << r.error->message;
  std::vector<std::string> got;
  for (const Binding& b : r.bindings) got.push_back(b.name + " " + b.kind);
  EXPECT_EQ(got, (std::vector<std::string>{"a let", "b let", "x let", "P type"}));
  EXPECT_FALSE(ws_.binding_types.contains("__destructure_0"));
}

TEST_F(WorkspaceRun, NineTableRunsDropTheFirst) {
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(ws_.run("array(1, 2, 3)").ok);
  EXPECT_EQ(rejection(1), "Table 1 is no longer available; run the script again.");
  for (uint64_t id = 2; id <= 9; ++id) EXPECT_EQ(rejection(id), "") << id;
}

TEST_F(WorkspaceRun, ViewIdsCountTowardsTheRotation) {
  ASSERT_TRUE(ws_.run("array(1)").ok);
  ws_.views.emplace(ws_.next_id++, ws_.tables.at(1));  // what a filtered view takes
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(ws_.run("array(1)").ok);
  EXPECT_EQ(ws_.next_id, 10u);
  EXPECT_FALSE(ws_.tables.contains(1));
}

TEST_F(WorkspaceRun, CheckBuildsNoSessionForBlankText) {
  EXPECT_EQ(to_json(ws_.check("  \n ")).dump(), R"({"ok":true,"type":null,"error":null})");
  EXPECT_EQ(to_json(ws_.check("1 + 1")).dump(), R"({"ok":true,"type":"int","error":null})");
  const CheckResult bad = ws_.check("1 + \"a\"");
  EXPECT_FALSE(bad.ok);
  EXPECT_TRUE(bad.error);
  EXPECT_TRUE(ws_.history.empty());
}

// The editor marks an interpolation's fault at its "${", not at the start
// of the text around it.
TEST_F(WorkspaceRun, CheckPlacesAnInterpolationsFaultAtIt) {
  const CheckResult bad = ws_.check("let x = if 1 > 2 then \"a\" else blank()\n\"note: ${x}\"");
  ASSERT_TRUE(bad.error);
  EXPECT_EQ(bad.error->message,
            "TypeError: The value of '${x}' may be blank (text?); give it a default, e.g. coalesce(x, \"\").");
  EXPECT_EQ(bad.error->line, 2u);
  EXPECT_EQ(bad.error->column, 8u);
}

// A constant too costly to work out before a run is no fault of the script:
// the editor's check is clean and knows the result's type.
TEST_F(WorkspaceRun, CheckLeavesACostlyConstantToTheRun) {
  EXPECT_EQ(to_json(ws_.check("const big = range(0, 3000000)\nlen(big)")).dump(),
            R"({"ok":true,"type":"int","error":null})");
}

// A script from an editor that begins its files with a byte-order mark runs,
// from the editor and as a module of the project: the mark is how the file
// is written, not a character of it, and an error on the first line is
// placed at the column the user sees.
TEST_F(WorkspaceRun, AByteOrderMarkIsTheFilesEncodingNotACharacter) {
  const std::string mark = "\xEF\xBB\xBF";
  std::ofstream(root_ / "lib" / "marked.zelk") << mark << "// tax rules\r\nfn tax(x: int) -> int = x * 3\r\n";
  std::ofstream(root_ / "lib" / "marked_bad.zelk") << mark << "fn )\n";
  const std::string script = mark + "// the script\nimport \"lib/marked\" as m\nm::tax(2)";
  const RunResult ran = ws_.run(script);
  ASSERT_TRUE(ran.ok) << ran.error->message;
  EXPECT_EQ(ran.display, "6");
  EXPECT_EQ(to_json(ws_.check(script)).dump(), R"({"ok":true,"type":"int","error":null})");
  const std::string unknown = mark + "1 + nope";
  for (const std::optional<Diagnostic>& error : {ws_.run(unknown).error, ws_.check(unknown).error}) {
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->message.starts_with("NameError: ")) << error->message;
    EXPECT_EQ(error->line, 1u);
    EXPECT_EQ(error->column, 5u);
  }
  const RunResult broken = ws_.run("import \"lib/marked_bad\" as b\n1");
  ASSERT_TRUE(broken.error);
  EXPECT_EQ(broken.error->message, "SyntaxError: in module \"lib/marked_bad\" (line 1, column 4): Unexpected \")\".");
  const std::vector<ColumnInfo> members = ws_.columns("lib/marked.zelk");
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(to_json(members[0]).dump(), R"({"name":"tax","type":"member"})");
}

TEST_F(WorkspaceRun, RowWindows) {
  ASSERT_TRUE(ws_.run("range(0, 200)").ok);
  struct Case {
    uint64_t start, count;
    size_t rows;
    const char* first;
  };
  const Case cases[] = {{0, 0, 0, ""},   {150, 100, 50, "150"}, {500, 10, 0, ""},
                        {std::numeric_limits<uint64_t>::max(), 5, 0, ""}, {0, 5000, 200, "0"}};
  for (const Case& c : cases) {
    const RowWindow w = ws_.rows(1, c.start, c.count);
    EXPECT_EQ(w.start, c.start);
    ASSERT_EQ(w.rows.size(), c.rows) << c.start;
    if (c.rows) {
      EXPECT_EQ(w.rows.front().front(), c.first);
    }
    EXPECT_FALSE(to_json(w).contains("styles"));
  }
  ASSERT_TRUE(ws_.run("range(0, 10000)").ok);
  EXPECT_EQ(ws_.rows(2, 0, 5000).rows.size(), 2000u);
}

// One window's cell texts share kRowsTextBytes, each shown copy of a
// shared text counted: 256 cells of kShownCellBytes fill it exactly.
TEST_F(WorkspaceRun, RowWindowsStayWithinTheirBudget) {
  using values::display::kCutMark;
  using values::display::kShownCellBytes;
  static_assert(kRowsTextBytes == 256 * kShownCellBytes);
  const values::Value shared = values::Value::text(std::string(kShownCellBytes, 'a'));
  ws_.tables.emplace(7, values::Table::make({{"t", values::Type::flat("text")}},
                                            std::vector<std::vector<values::Value>>{
                                                std::vector<values::Value>(257, shared)}));
  const RowWindow full = ws_.rows(7, 0, 256);
  EXPECT_EQ(full.rows.back().front()->size(), kShownCellBytes);
  const RowWindow over = ws_.rows(7, 0, 257);
  EXPECT_EQ(over.rows[255].front()->size(), kShownCellBytes);
  EXPECT_EQ(over.rows.back().front(), kCutMark);
}

// A few kilobytes of workbook that stand for gigabytes of cell text: a page
// of its rows answers at most the budget, as valid JSON whose cut cells
// end with the cut mark.
TEST_F(WorkspaceRun, APageOfASheetOfOneSharedTextStaysWithinTheBudget) {
  using namespace tabular::testing_support;
  using values::display::kCutMark;
  const std::string text(32 * 1024, 's');
  struct Case {
    const char* file;
    Parts parts;
    size_t cells;
  };
  const Case cases[] = {
      {"shared.xlsx", xlsx_of_one_shared_text(200, 3, text), 200 * 3},
      {"repeated.ods", ods_of_one_repeated_text(600, text), 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(write_zip((root_ / c.file).string(), c.parts));
    const RunResult run = ws_.run(fmt::format("load({})", edit::text_literal((root_ / c.file).string())));
    ASSERT_TRUE(run.ok) << (run.error ? run.error->message : "");
    ASSERT_TRUE(run.table);
    const std::string answer = to_json(ws_.rows(run.table->id, 0, 200)).dump();
    EXPECT_LE(answer.size(), kRowsTextBytes + c.cells * 8);
    const Json rows = Json::parse(answer)["rows"];
    EXPECT_EQ(rows.front().front(), text);
    EXPECT_EQ(rows.back().back(), kCutMark);
  }
}

// A data file rewritten with its old size and modification time put back,
// as a copy or an unpacked archive that keeps times leaves it, is read
// afresh by the run after the editor's check, and by the check after it.
TEST_F(WorkspaceRun, AFileRewrittenWithItsOldTimePutBackIsReadAfresh) {
  const fs::path path = root_ / "p.csv";
  std::ofstream(path) << "v\n10\n20\n";
  const std::string script = fmt::format("sum(load({})::v)", edit::text_literal(path.string()));
  const auto written_at = fs::last_write_time(path);
  const auto rewrite = [&](const char* bytes) {
    tabular::testing_support::until_change_time_passes(path.string(), (root_ / "probe").string());
    std::ofstream(path) << bytes;
    fs::last_write_time(path, written_at);
  };
  ASSERT_TRUE(ws_.check(script).ok);
  rewrite("v\n55\n66\n");
  EXPECT_EQ(ws_.run(script).display, "121");
  rewrite("v\nab\ncd\n");
  EXPECT_FALSE(ws_.check(script).ok);
}

TEST_F(WorkspaceRun, StyledTablesPaintAndCacheOnce) {
  values::Table t = values::Table::make({{"n", values::Type::union_of({values::Type::flat("int"), values::Type::flat("blank")})}},
                                        std::vector<std::vector<values::Value>>{
                                            {values::Value::integer(1), values::Value::blank(), values::Value::integer(3)}});
  t.rules.items.push_back({{}, std::string("n"), values::Bars{values::Color{31, 119, 180, 255}}});
  ws_.tables.emplace(5, t);
  const Json j = to_json(ws_.rows(5, 0, 10));
  EXPECT_EQ(j["rows"].dump(), R"([["1"],[null],["3"]])");
  ASSERT_TRUE(j.contains("styles"));
  EXPECT_EQ(j["styles"].size(), 3u);
  EXPECT_EQ(ws_.style_cache.borrow()->size(), 1u);
  ws_.tables.erase(5);
  ws_.prune_styles();
  EXPECT_TRUE(ws_.style_cache.borrow()->empty());
}

TEST_F(WorkspaceRun, OverlappingCacheUseIsAProgrammingError) {
  auto held = ws_.style_cache.borrow();
  EXPECT_THROW(ws_.prune_styles(), std::logic_error);
}

}  // namespace
}  // namespace zelk::workspace
