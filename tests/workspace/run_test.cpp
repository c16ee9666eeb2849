// Runs, checks, the rotation of held tables, bindings, the history and row
// windows, through real scripts in a throwaway project folder.
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_HAS_ASAN 1
#endif
#endif
#ifndef ZELK_HAS_ASAN
#define ZELK_HAS_ASAN 0
#endif
#if defined(__SANITIZE_ADDRESS__) || ZELK_HAS_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "engine/formatting/shown_text.h"
#include "files/readers/file_watch.h"
#include "files/readers/zip_writer.h"
#include "workspace/edit/edit.h"
#include "workspace/lib/limits.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

// The bytes the heap holds for the program now.
size_t allocated_bytes() {
#if defined(__SANITIZE_ADDRESS__) || ZELK_HAS_ASAN
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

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

// A module from an editor that begins its files with a byte-order mark
// runs: the mark is how the file is written, not a character of it, and an
// error on its first line is placed at the column the user sees. The
// editor's text has no encoding (the page leaves a file's mark out as it
// opens it), so a mark there, as a file's second one is, is a character
// the script may not hold, in a run, a check and a module alike.
TEST_F(WorkspaceRun, AByteOrderMarkIsTheFilesEncodingOnce) {
  const std::string mark = "\xEF\xBB\xBF";
  std::ofstream(root_ / "lib" / "marked.zelk") << mark << "// tax rules\r\nfn tax(x: int) -> int = x * 3\r\n";
  std::ofstream(root_ / "lib" / "marked_bad.zelk") << mark << "fn )\n";
  std::ofstream(root_ / "lib" / "marked_twice.zelk") << mark << mark << "fn tax(x: int) -> int = x * 3\n";
  const std::string script = "// the script\nimport \"lib/marked\" as m\nm::tax(2)";
  const RunResult ran = ws_.run(script);
  ASSERT_TRUE(ran.ok) << ran.error->message;
  EXPECT_EQ(ran.display, "6");
  EXPECT_EQ(to_json(ws_.check(script)).dump(), R"({"ok":true,"type":"int","error":null})");
  const std::string marked = mark + "1 + 2";
  for (const std::optional<Diagnostic>& error : {ws_.run(marked).error, ws_.check(marked).error}) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, "SyntaxError: Unexpected character '\\u{feff}'.");
    EXPECT_EQ(error->line, 1u);
    EXPECT_EQ(error->column, 1u);
  }
  const RunResult broken = ws_.run("import \"lib/marked_bad\" as b\n1");
  ASSERT_TRUE(broken.error);
  EXPECT_EQ(broken.error->message, "SyntaxError: in module \"lib/marked_bad\" (line 1, column 4): Unexpected \")\".");
  const RunResult twice = ws_.run("import \"lib/marked_twice\" as t\n1");
  ASSERT_TRUE(twice.error);
  EXPECT_EQ(twice.error->message,
            "SyntaxError: in module \"lib/marked_twice\" (line 1, column 1): Unexpected character '\\u{feff}'.");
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

// A window's rows come to at most kRowsAnswerBytes of JSON, each shown
// copy of a shared text counted and a text counted as JSON writes it: the
// rows past the bound are left for the next ask, which goes on from there.
// A row that alone is larger comes with its texts cut, from its first on.
TEST_F(WorkspaceRun, RowWindowsStopAtTheirByteBound) {
  using values::display::kCutMark;
  using values::display::kShownCellBytes;
  const auto texts = [](size_t rows, size_t columns, char c) {
    const values::Value shared = values::Value::text(std::string(kShownCellBytes, c));
    std::vector<values::SchemaEntry> schema;
    for (size_t i = 0; i < columns; ++i) schema.emplace_back(fmt::format("t{}", i), values::Type::flat("text"));
    return values::Table::make(std::move(schema), std::vector<std::vector<values::Value>>(
                                                       columns, std::vector<values::Value>(rows, shared)));
  };
  struct Case {
    const char* name;
    char fill;
    size_t whole_rows;  // rows of one column that fit the bound
  };
  // A control character is written as six bytes of JSON.
  const Case cases[] = {{"letters", 'a', kRowsAnswerBytes / (kShownCellBytes + 6)},
                        {"control characters", '\x01', kRowsAnswerBytes / (6 * kShownCellBytes + 6)}};
  uint64_t id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ws_.tables.emplace(++id, texts(257, 1, c.fill));
    const RowWindow first = ws_.rows(id, 0, 257);
    EXPECT_EQ(first.rows.size(), c.whole_rows);
    EXPECT_LE(dump(to_json(first)).size(), kRowsAnswerBytes + 32);
    for (const auto& row : first.rows) EXPECT_EQ(row.front()->size(), kShownCellBytes);
    const RowWindow next = ws_.rows(id, first.rows.size(), 257);
    EXPECT_EQ(next.rows.size(), c.whole_rows);
    EXPECT_EQ(next.rows.front().front()->size(), kShownCellBytes);
  }
  // A row of as many columns as a window carries, each a whole cell's text.
  ws_.tables.emplace(++id, texts(2, kWindowColumns, 'w'));
  const RowWindow wide = ws_.rows(id, 0, 2);
  ASSERT_EQ(wide.rows.size(), 1u);
  ASSERT_EQ(wide.rows.front().size(), kWindowColumns);
  EXPECT_LE(dump(to_json(wide)).size(), kRowsAnswerBytes + 32);
  EXPECT_EQ(wide.rows.front().front()->size(), kShownCellBytes);
  EXPECT_EQ(wide.rows.front().back(), kCutMark);
  EXPECT_EQ(ws_.rows(id, 1, 2).rows.size(), 1u);
}

// A few kilobytes of workbook that stand for gigabytes of cell text: a page
// of its rows answers at most the bound, as valid JSON. Rows of three
// columns come whole, the page going on where it stopped; one row of 600
// columns comes alone, its cells whole while they fit, the rest cut.
TEST_F(WorkspaceRun, APageOfASheetOfOneSharedTextStaysWithinTheBound) {
  using namespace tabular::testing_support;
  using values::display::kCutMark;
  const std::string text(32 * 1024, 's');
  struct Case {
    const char* file;
    Parts parts;
    const char* last;  // the last cell sent, when not the whole text
  };
  const Case cases[] = {
      {"shared.xlsx", xlsx_of_one_shared_text(200, 3, text), nullptr},
      {"repeated.ods", ods_of_one_repeated_text(600, text), "…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_TRUE(write_zip((root_ / c.file).string(), c.parts));
    const RunResult run = ws_.run(fmt::format("load({})", edit::text_literal((root_ / c.file).string())));
    ASSERT_TRUE(run.ok) << (run.error ? run.error->message : "");
    ASSERT_TRUE(run.table);
    const std::string answer = dump(ws_.dispatch("rows", {{"table", run.table->id}, {"start", 0}, {"count", 200}}));
    EXPECT_LE(answer.size(), kRowsAnswerBytes + 32);
    const Json rows = Json::parse(answer)["rows"];
    ASSERT_FALSE(rows.empty());
    EXPECT_LT(rows.size(), 200u);
    EXPECT_EQ(rows.front().front(), text);
    EXPECT_TRUE(rows.back().back() == (c.last ? std::string(c.last) : text));
    if (rows.size() < run.table->rows) {
      EXPECT_TRUE(ws_.rows(run.table->id, rows.size(), 200).rows.front().front() == text);
    }
  }
}

// A table of thousands of styled columns: the first page the grid asked
// for, a page of every column, answered 16 MB and more (its styles alone
// refused past the answer bound after seconds); any window answers within
// the bound, and the page's own window, of the columns it asks for, within
// those columns.
TEST_F(WorkspaceRun, AWideStyledPageAnswersWithinTheBound) {
  constexpr size_t kColumns = 2048;
  constexpr size_t kRows = 300;
  std::vector<values::SchemaEntry> schema;
  std::vector<std::vector<values::Value>> cells(kColumns);
  for (size_t c = 0; c < kColumns; ++c) {
    schema.emplace_back(fmt::format("c{}", c), values::Type::flat("int"));
    for (size_t r = 0; r < kRows; ++r) cells[c].push_back(values::Value::integer(static_cast<int64_t>(r * c)));
  }
  values::Table table = values::Table::make(std::move(schema), std::move(cells));
  const auto every_row = std::make_shared<const values::RowPredicate>([](const values::RowMap&) { return true; });
  table.rules.items.push_back({{}, std::string("c7"), values::Bars{values::Color{31, 119, 180, 255}}});
  table.rules.items.push_back({{}, std::nullopt, values::Highlight{every_row, nullptr, values::Color{255, 99, 71, 255}, {}}});
  ws_.tables.emplace(3, std::move(table));
  const auto answer = [&](Json args) {
    args["table"] = 3;
    return ws_.dispatch("rows", args);
  };
  const Json page = answer({{"start", 0}, {"count", 200}});
  EXPECT_LE(answer_bytes(page, kAnswerBytes), kAnswerBytes);
  ASSERT_FALSE(page["rows"].empty());
  EXPECT_EQ(page["rows"].size(), page["styles"].size());
  EXPECT_EQ(page["rows"][0].size(), kWindowColumns);
  EXPECT_EQ(page["styles"][0][7].dump(), R"({"fill":"#FF6347","text":"#000000","bar":0.0,"bar_color":"#1F77B4"})");
  const Json in_view = answer({{"start", 0}, {"count", 200}, {"first_column", 2030}, {"columns", 32}});
  ASSERT_EQ(in_view["rows"].size(), 200u);
  EXPECT_EQ(in_view["rows"][1].size(), 18u);
  EXPECT_EQ(in_view["rows"][1][0], "2,030");
  EXPECT_EQ(in_view["styles"][1][0].dump(), R"({"fill":"#FF6347","text":"#000000"})");
}

// A highlight over a table of 16,384 columns: a window of 2,000 rows asked
// for styled every one of them (0.6 to 1.0 s), then the byte bound cut the
// answer to a few dozen (here, of 300 asked). Only the rows the answer carries are styled, and
// one more: the row found not to fit.
TEST_F(WorkspaceRun, AWindowStylesTheRowsItCarries) {
  constexpr size_t kColumns = 16'384;
  constexpr size_t kRows = 300;
  std::vector<values::SchemaEntry> schema;
  std::vector<std::vector<values::Value>> cells(kColumns);
  for (size_t c = 0; c < kColumns; ++c) {
    schema.emplace_back(fmt::format("column_{:05}", c), values::Type::flat("int"));
    cells[c].assign(kRows, values::Value::integer(static_cast<int64_t>(c)));
  }
  values::Table table = values::Table::make(std::move(schema), std::move(cells));
  size_t calls = 0;
  const auto counted = std::make_shared<const values::RowPredicate>([&](const values::RowMap&) {
    ++calls;
    return true;
  });
  table.rules.items.push_back({{}, std::nullopt, values::Highlight{counted, nullptr, values::Color{255, 99, 71, 255}, {}}});
  ws_.tables.emplace(3, std::move(table));
  const RowWindow window = ws_.rows(3, 0, kRows);
  ASSERT_FALSE(window.rows.empty());
  ASSERT_LT(window.rows.size(), kRows);
  EXPECT_LE(calls, window.rows.size() + 1);
  ASSERT_TRUE(window.styles);
  EXPECT_EQ(window.styles->size(), window.rows.size());
  EXPECT_EQ(window.styles->back().back()->fill, "#FF6347");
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

// A styled table of a million rows: its first window worked out the style
// of every cell of it (a few hundred megabytes for eight columns) and kept
// them while the table was held. A window works out its own cells' styles;
// what is kept of the table is a few numbers a rule.
TEST_F(WorkspaceRun, AStyledTableKeepsFiguresOfItsColumnsNotTheStylesOfItsCells) {
  constexpr size_t kRows = 1'000'000;
  std::vector<values::Value> n;
  n.reserve(kRows);
  for (size_t r = 0; r < kRows; ++r) n.push_back(values::Value::integer(static_cast<int64_t>(r % 1000) - 100));
  values::Table table = values::Table::make({{"n", values::Type::flat("int")}, {"m", values::Type::flat("int")}},
                                            std::vector<std::vector<values::Value>>{n, n});
  table.rules.items.push_back({{}, std::string("n"), values::Bars{values::Color{31, 119, 180, 255}}});
  table.rules.items.push_back(
      {{}, std::string("m"), values::Scale{{values::Color{255, 255, 255, 255}, values::Color{255, 0, 0, 255}}}});
  ws_.tables.emplace(4, std::move(table));
  const size_t before = allocated_bytes();
  const RowWindow window = ws_.rows(4, 999'800, 200);
  EXPECT_LT(allocated_bytes() - std::min(before, allocated_bytes()), size_t{1} << 20);
  ASSERT_EQ(window.styles->size(), 200u);
  // Row 999,999 holds 899: the largest magnitude, and the scale's top.
  EXPECT_EQ(window.styles->back()[0]->bar, 1.0);
  EXPECT_EQ(window.styles->back()[1]->fill, "#FF0000");
  // Row 0 holds -100, the scale's bottom: no bar.
  const RowWindow top = ws_.rows(4, 0, 1);
  EXPECT_EQ(top.styles->front()[0]->bar, 0.0);
  EXPECT_EQ(top.styles->front()[1]->fill, "#FFFFFF");
  EXPECT_LT(ws_.style_cache.borrow()->at(4)->bytes(), size_t{1} << 10);
}

// Held run tables are bounded by what they hold in memory as well as by
// count: past kHeldTableBytes the oldest go, never the newest.
TEST_F(WorkspaceRun, HeldTablesAreBoundedByBytes) {
  // Each table counts a 64 KiB text for each of its 10,000 rows: 655 MB.
  const std::string script = "let big = pad_left(\"\", 65535)\nmap(range(0, 10000), |i| big)";
  const RunResult first = ws_.run(script);
  ASSERT_TRUE(first.ok) << first.error->message;
  EXPECT_EQ(rejection(first.table->id), "");
  const RunResult second = ws_.run(script);
  ASSERT_TRUE(second.ok);
  EXPECT_EQ(rejection(first.table->id),
            fmt::format("Table {} is no longer available; run the script again.", first.table->id));
  EXPECT_EQ(rejection(second.table->id), "");
  EXPECT_EQ(ws_.held_bytes.size(), 1u);
  // The newest is held whatever it holds.
  const RunResult huge = ws_.run("let big = pad_left(\"\", 65535)\nmap(range(0, 20000), |i| big)");
  ASSERT_TRUE(huge.ok);
  EXPECT_EQ(rejection(huge.table->id), "");
  EXPECT_EQ(ws_.tables.size(), 1u);
}

TEST_F(WorkspaceRun, OverlappingCacheUseIsAProgrammingError) {
  auto held = ws_.style_cache.borrow();
  EXPECT_THROW(ws_.prune_styles(), std::logic_error);
}

}  // namespace
}  // namespace zelk::workspace
