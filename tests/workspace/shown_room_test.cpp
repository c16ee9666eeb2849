// Texts that stand for far more than an answer shows are written into the
// room they are shown in, and no more of them is made: a type that names a
// chain of aliases, a run's bindings of a wide table and the completion over
// them, a grid cell and a run's result holding an array that holds one array
// twice at every level. Each is measured by the bytes the text writers
// wrote (values::TextSink::written_here), not by the answer's length.
#include <gtest/gtest.h>

#include <fstream>

#include <fmt/format.h>

#include "engine/formatting/limits.h"
#include "engine/values/text_sink.h"
#include "workspace/lib/limits.h"
#include "workspace/lib/records.h"
#include "workspace/workspace_fixture.h"
#include "tools/shown_room.h"

namespace zelk::workspace {
namespace {

using test_tools::cut_to;
using test_tools::doubled_start;

using values::TextSink;

class ShownRoom : public WorkspaceFixture {};

const std::string kMark(values::kCutMark);

// The bytes the text writers write while `work` runs.
template <class Work>
size_t written_by(Work&& work) {
  const size_t before = TextSink::written_here();
  work();
  return TextSink::written_here() - before;
}

// type F0 = (int, int) -> int, Fi = (Fi-1, Fi-1) -> Fi-1, ... Fk, and a
// function taking an Fk as the script's value: Fk's text is about 3^k × 20
// bytes (some 11 MB at twelve).
std::string chained_aliases(int k) {
  std::string script = "type F0 = (int, int) -> int\n";
  for (int i = 1; i <= k; ++i) script += fmt::format("type F{} = (F{}, F{}) -> F{}\n", i, i - 1, i - 1, i - 1);
  return script + fmt::format("fn g(x: F{}) -> int = 1\ng\n", k);
}

TEST_F(ShownRoom, ATypeOfChainedAliasesShowsThoseWithoutRoomByName) {
  const std::string script = chained_aliases(12);
  CheckResult check;
  EXPECT_LT(written_by([&] { check = ws_.check(script); }), size_t{1} << 20);
  EXPECT_TRUE(check.ok);
  EXPECT_EQ(check.type, "(F12) -> int");

  RunResult run;
  EXPECT_LT(written_by([&] { run = ws_.run(script); }), size_t{1} << 20);
  ASSERT_TRUE(run.ok);
  EXPECT_EQ(run.type, "(F12) -> int");
  const auto binding = [&](std::string_view name) {
    for (const Binding& b : run.bindings)
      if (b.name == name) return b.type;
    return std::string("(none)");
  };
  EXPECT_EQ(binding("g"), "(F12) -> int");
  EXPECT_EQ(binding("F0"), "(int, int) -> int");
  // An alias's own binding shows what it stands for, its parts by name
  // where they have no room.
  EXPECT_EQ(binding("F12"), "(F11, F11) -> F11");
}

// A CSV of `columns` int columns with 17-byte names, loaded as t and bound
// again as b1 ... b`bindings`.
std::string wide_bindings(const std::filesystem::path& folder, int columns, int bindings) {
  std::string header, row;
  for (int c = 0; c < columns; ++c) {
    header += fmt::format("{}column_name_{:05}", c ? "," : "", c);
    row += fmt::format("{}{}", c ? "," : "", c);
  }
  std::ofstream(folder / "wide.csv") << header << '\n' << row << '\n';
  std::string script = fmt::format("let t = load(\"{}\")\n", (folder / "wide.csv").string());
  for (int i = 1; i <= bindings; ++i) script += fmt::format("let b{} = t\n", i);
  return script;
}

TEST_F(ShownRoom, BindingsAndCompletionOfAWideTableCostTheirRoom) {
  // Each binding's type text is some 72 KB: 21 MB for the 300 of them.
  constexpr int kBindings = 300;
  const std::string script = wide_bindings(root_, 3000, kBindings);
  RunResult run;
  EXPECT_LT(written_by([&] { run = ws_.run(script); }), kBindings * kBindingTypeBytes + (size_t{2} << 20));
  ASSERT_TRUE(run.ok) << run.error->message;
  size_t tables = 0;
  for (const Binding& b : run.bindings) {
    if (b.kind != "let") continue;
    ++tables;
    EXPECT_TRUE(b.type.starts_with("table{column_name_00000: int, column_name_00001: int, ")) << b.name;
    EXPECT_TRUE(b.type.ends_with(kMark)) << b.name;
    EXPECT_LE(json_text_bytes(b.type), kBindingTypeBytes) << b.name;
  }
  EXPECT_GT(tables, 0u);

  // After "[": each column once, from the first binding holding it.
  const std::string columns = script + "b1 |> filter([";
  Completions offered;
  EXPECT_LT(written_by([&] { offered = ws_.complete(columns, columns.size()); }), size_t{1} << 20);
  size_t seen = 0;
  for (const Completion& c : offered.items) {
    if (c.label != "column_name_02999") continue;
    ++seen;
    EXPECT_EQ(c.detail, "b1: int");
  }
  EXPECT_EQ(seen, 1u);

  // After "b": each binding once, its type written into a detail's room
  // (the first of them: the list is kept within its own bound).
  const std::string names = script + "b";
  EXPECT_LT(written_by([&] { offered = ws_.complete(names, names.size()); }),
            (kBindings + 1) * kBindingTypeBytes + (size_t{1} << 20));
  seen = 0;
  for (const Completion& c : offered.items) {
    if (c.label != "b1" && c.label != "b2") continue;
    ++seen;
    ASSERT_TRUE(c.detail);
    EXPECT_TRUE(c.detail->ends_with(kMark)) << c.label;
    EXPECT_LE(json_text_bytes(*c.detail), kBindingTypeBytes) << c.label;
  }
  EXPECT_EQ(seen, 2u);
}

// let a0 = array(1, 2), aK = array(aK-1, aK-1): a value of `levels` + 1
// arrays standing for 2^(levels + 1) numbers.
std::string doubled_arrays(int levels) {
  std::string script = "let a0 = array(1, 2)\n";
  for (int i = 1; i <= levels; ++i) script += fmt::format("let a{} = array(a{}, a{})\n", i, i - 1, i - 1);
  return script;
}

TEST_F(ShownRoom, ACellAndARunsResultOfSharedPartsCostTheirRoom) {
  constexpr int kLevels = 30;  // 2^31 numbers, gigabytes of text
  const std::string script =
      doubled_arrays(kLevels) + fmt::format("extend(zip(range(0, 200), range(0, 200)), \"v\", a{})\n", kLevels);
  const RunResult run = ws_.run(script);
  ASSERT_TRUE(run.table) << (run.error ? run.error->message : "no table");
  size_t v = 0;
  while (v < run.table->columns.size() && run.table->columns[v].name != "v") ++v;
  ASSERT_LT(v, run.table->columns.size());

  RowWindow window;
  EXPECT_LT(written_by([&] { window = ws_.rows(run.table->id, 0, 200); }), kRowsAnswerBytes + (size_t{64} << 10));
  ASSERT_FALSE(window.rows.empty());
  std::string start;
  doubled_start(start, kLevels, values::display::kShownCellBytes);
  EXPECT_EQ(window.rows[0][v], cut_to(start, values::display::kShownCellBytes));

  // The same array shown as a run's result, inside a struct (an array
  // alone goes to the grid).
  std::string boxed = doubled_arrays(kLevels) + "type T0 = array{int}\n";
  for (int i = 1; i <= kLevels; ++i) boxed += fmt::format("type T{} = array{{T{}}}\n", i, i - 1);
  boxed += fmt::format("struct Box {{ v: T{} }}\nBox {{ v: a{} }}\n", kLevels, kLevels);
  RunResult shown;
  EXPECT_LT(written_by([&] { shown = ws_.run(boxed); }), kShownTextBytes + (size_t{256} << 10));
  ASSERT_TRUE(shown.display) << (shown.error ? shown.error->message : "no display");
  std::string box = "Box { v: ";
  doubled_start(box, kLevels, kShownTextBytes);
  EXPECT_EQ(*shown.display, cut_to(box, kShownTextBytes));
}

}  // namespace
}  // namespace zelk::workspace
