// What a grid action does besides its step: its runs write no file, print
// nothing and take no input; a script whose outcome rests on a file it
// writes is refused; the script is run as few times as the action needs;
// the steps speak the types the check proved; and a step needs a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "files/functions/file_helpers.h"
#include "workspace/edit/edit.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

class GridActions : public SalesFolderFixture {
 protected:
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The names in the project folder.
  std::vector<std::string> listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // What the workspace shows and keeps, which a refused action leaves alone.
  std::string kept() const {
    std::string ids;
    for (const auto& [id, table] : ws_.tables) ids += fmt::format("t{} ", id);
    for (const auto& [id, view] : ws_.views) ids += fmt::format("v{} ", id);
    return fmt::format("{}next {} history {}", ids, ws_.next_id, ws_.history.size());
  }
};

// Every way a script writes: the user's run writes, and no grid action does,
// whether it is answered or refused; print prints only in the user's run.
TEST_F(GridActions, AGridActionWritesNoFile) {
  const std::string writes[] = {
      "save(t, \"out.csv\")", "save(t, \"out.TSV\")", "save(t, \"out.jsonl\")", "save(t, \"out.xlsx\")",
      "save(t, \"out.json\")", "save(t, \"out\")",    "write_bytes(\"x\"::BLOB, \"out.bin\")",
  };
  for (const std::string& write : writes) {
    SCOPED_TRACE(write);
    const std::string source = "let t = load(\"sales.csv\")\nlet written = " + write + "\nprint(\"said\")\nt";
    const std::vector<std::string> before = listing();
    testing::internal::CaptureStdout();
    const RunResult shown = ws_.run(source);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "said\n");
    ASSERT_TRUE(shown.ok) << shown.error->message;
    const std::vector<std::string> written = listing();
    ASSERT_EQ(written.size(), before.size() + 1);
    for (const std::string& name : written) {
      if (std::find(before.begin(), before.end(), name) == before.end()) fs::remove(root_ / name);
    }
    const edit::Filter oslo[] = {{"city", "equals", "Oslo"}};
    const std::function<void()> actions[] = {
        [&] { ws_.filter_step(source, shown.table->id, oslo); },
        [&] { ws_.edit_column(source, "unit_price", std::nullopt, std::string("text")); },
        [&] { ws_.edit_column(source, "id", std::string("key"), std::string("decimal")); },
        [&] { ws_.edit_column(source, "city", std::string("town"), std::nullopt); },
        [&] { ws_.edit_column(source, "city", std::nullopt, std::string("int")); },  // refused
    };
    testing::internal::CaptureStdout();
    for (const auto& action : actions) rejection(action);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(listing(), before);
    ASSERT_TRUE(ws_.run(source).ok);
    EXPECT_EQ(listing(), written);
  }
}

// A save the user's run fails fails the run of every grid action alike,
// with the same message, though that run writes nothing: a name the folder
// can't hold, a path ending in "/", a folder, a table no workbook takes, a
// temporary folder a workbook can't be made in; and, where the file system
// keeps chattr's marks, an immutable or append-only file and a file in an
// append-only folder.
TEST_F(GridActions, AGridActionFailsWhereTheRunFails) {
  fs::create_directory(root_ / "sub");
  std::ofstream(root_ / "immutable.csv") << "kept";
  std::ofstream(root_ / "append-only.csv") << "kept";
  fs::create_directory(root_ / "log");
  std::ofstream(root_ / "log" / "old.csv") << "kept";
  const test_files::InodeFlag immutable(root_ / "immutable.csv", FS_IMMUTABLE_FL);
  const test_files::InodeFlag append_only(root_ / "append-only.csv", FS_APPEND_FL);
  const test_files::InodeFlag log(root_ / "log", FS_APPEND_FL);
  const bool marked = immutable.set() && append_only.set() && log.set();
  std::vector<std::string> saves = {
      "save(t, \"" + std::string(300, 'n') + ".csv\")",
      "save(t, \"sub/\")",
      "save(t, \"sub\")",
      "save(t, \"" + std::string(300, 'n') + ".xlsx\")",
      "save(set_column(t, \"city\", pad_left(\"\", 40000, \"x\")), \"out.xlsx\")",
      "save(t, \"scratch-gone.xlsx\")",
  };
  if (marked)
    saves.insert(saves.end(), {"save(t, \"immutable.csv\")", "save(t, \"append-only.csv\")", "save(t, \"log/old.csv\")",
                               "save(t, \"log/new.csv\")"});
  const RunResult shown = ws_.run("load(\"sales.csv\")");
  ASSERT_TRUE(shown.ok) << shown.error->message;
  const edit::Filter oslo[] = {{"city", "equals", "Oslo"}};
  // The workbook of "scratch-gone.xlsx" is to be made in a temporary folder
  // that is gone; TMPDIR is as it was however the test ends.
  struct KeptTmpdir {
    const char* set = std::getenv("TMPDIR");
    std::optional<std::string> value = set ? std::optional<std::string>(set) : std::nullopt;
    void restore() const {
      if (value) {
        ::setenv("TMPDIR", value->c_str(), 1);
      } else {
        ::unsetenv("TMPDIR");
      }
    }
    ~KeptTmpdir() { restore(); }
  } const kept_tmpdir;
  for (const std::string& save : saves) {
    SCOPED_TRACE(save);
    kept_tmpdir.restore();
    if (save.find("scratch-gone") != std::string::npos) ::setenv("TMPDIR", (root_ / "gone").c_str(), 1);
    const std::string source = "let t = load(\"sales.csv\")\nlet written = " + save + "\nt";
    const std::vector<std::string> before = listing();
    const RunResult run = ws_.run(source);
    ASSERT_FALSE(run.ok);
    const Diagnostic& e = *run.error;
    EXPECT_EQ(rejection([&] { ws_.filter_step(source, shown.table->id, oslo); }),
              fmt::format("Line {}, column {}: {}", e.line, e.column, e.message));
    EXPECT_EQ(rejection([&] { ws_.edit_column(source, "city", std::string("town"), std::nullopt); }),
              "Can't rename \"city\": " + e.message);
    EXPECT_EQ(rejection([&] { ws_.edit_column(source, "id", std::nullopt, std::string("decimal")); }),
              "Can't make \"id\" decimal: " + e.message);
    EXPECT_EQ(listing(), before);
  }
  EXPECT_EQ(test_files::names_in(root_ / "log"), std::vector<std::string>{"old.csv"});
  if (!marked) GTEST_SKIP() << "this file system, or this user, sets no inode flags";
}

// A script that reads a file it writes gives what it gives only when it
// writes: every grid step over it is refused, saying so, and the file stays
// as the user's run left it; so is one that reads input.
TEST_F(GridActions, AScriptThatReadsAFileItWritesTakesNoStep) {
  std::ofstream(root_ / "acc.csv") << "id,n\n1,5\n2,7\n";
  const std::string grows = "let t = load(\"acc.csv\")\nsave(concat_rows(t, t |> take(1)), \"acc.csv\")\nt";
  const RunResult shown = ws_.run(grows);
  ASSERT_TRUE(shown.ok) << shown.error->message;
  ASSERT_EQ(shown.table->rows, 2u);
  const std::string acc = read(root_ / "acc.csv");
  ASSERT_EQ(acc, "id,n\n1,5\n2,7\n1,5\n");
  const edit::Filter first[] = {{"id", "ge", "1"}};
  ws_.filter_view(shown.table->id, first);
  const auto refused = [](const std::string& file) {
    return fmt::format("The script reads \"{}\", which it also writes, and a grid action writes no file, so it "
                       "can't tell what the script gives; add the step to the script by hand.",
                       file);
  };
  // The same file read and written by other names, and written before it
  // is read back.
  std::ofstream(root_ / "copy.csv") << "id,n\n1,5\n";
  fs::create_symlink("acc.csv", root_ / "link.csv");
  // A module the script imports, and rewrites: named by its path in the
  // project, as the script writes it, never by where the project lies.
  fs::create_directory(root_ / "lib");
  std::ofstream(root_ / "lib" / "one.zelk") << "fn one() -> int = 1\n";
  struct Case {
    std::string source, file;
  };
  const Case cases[] = {
      {grows, "acc.csv"},
      {"let t = load(\"./acc.csv\")\nsave(t, \"acc.csv\")\nt", "./acc.csv"},
      {"let t = load(\"link.csv\")\nsave(t, \"acc.csv\")\nt", "link.csv"},
      {"let w = write_bytes(read_bytes(\"sales.csv\"), \"copy.csv\")\nload(\"copy.csv\")", "copy.csv"},
      {"import \"lib/one\" as m\nlet w = write_bytes(\"fn one() -> int = 2\"::BLOB, \"lib/one.zelk\")\nload(\"acc.csv\")",
       "lib/one.zelk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const std::string before = kept();
    const std::string message = refused(c.file);
    EXPECT_EQ(rejection([&] { ws_.filter_step(c.source, shown.table->id, first); }), message);
    EXPECT_EQ(rejection([&] { ws_.edit_column(c.source, "n", std::nullopt, std::string("text")); }), message);
    EXPECT_EQ(rejection([&] { ws_.edit_column(c.source, "n", std::string("m"), std::nullopt); }), message);
    EXPECT_EQ(kept(), before);
  }
  EXPECT_EQ(read(root_ / "acc.csv"), acc);
  EXPECT_EQ(read(root_ / "copy.csv"), "id,n\n1,5\n");
  EXPECT_EQ(read(root_ / "lib" / "one.zelk"), "fn one() -> int = 1\n");
  // input() takes a line the user's run would read.
  EXPECT_EQ(rejection([&] { ws_.filter_step("let who = input()\nload(\"acc.csv\")", shown.table->id, first); }),
            "The script reads input(), and a grid action takes no input, so it can't tell what the script gives; "
            "add the step to the script by hand.");
}

// The runs each kind of action makes: one where one run decides and
// answers; a retype over a text no held table was made by runs the script
// as it is first, and a schema edit that misses the type, or gives other
// than the cast's table, tries a cast after it. Only an answered action
// takes an id and a history entry.
TEST_F(GridActions, EachActionRunsTheScriptAsFewTimesAsItCan) {
  const std::string loaded = "let t = load(\"sales.csv\")\nt";
  const std::string built = "table(column(\"price\", \"1.5\"), column(\"n\", 1))";
  const std::string bad = "table(column(\"price\", \"x\"), column(\"n\", 1))";
  const std::string unrun = built + "\n// edited since it ran";
  // The schema edit gives text, which the step after it can't double.
  const std::string doubled = "load(\"sales.csv\")\n  |> set_column(\"unit_price\", [unit_price] * 2)";
  const std::string loaded_unrun = loaded + "\n// edited since it ran";
  // Read as a number, 7 and 007 make one group.
  std::ofstream(root_ / "codes.csv") << "id,code\n1,007\n2,7\n";
  const std::string grouped = "summarize(load(\"codes.csv\"), array(\"code\"), \"n\", count())";
  const std::string grouped_unrun = grouped + "\n// edited since it ran";
  // The schema edit saves other groups; or saves what the plain script does.
  const std::string saves_groups =
      "let t = load(\"codes.csv\")\nlet g = save(summarize(t, array(\"code\"), \"n\", count()), \"g.csv\")\nt";
  const std::string saves_groups_unrun = saves_groups + "\n// edited since it ran";
  const std::string saves_ids = "let t = load(\"codes.csv\")\nlet g = save(t |> select(\"id\"), \"g.csv\")\nprint(1)\nt";
  const std::string saves_ids_unrun = saves_ids + "\n// edited since it ran";
  const edit::Filter f[] = {{"id", "gt", "1"}};
  struct Case {
    const char* action;
    const std::string* source;
    bool held;
    std::function<void(uint64_t)> act;
    uint64_t runs;
    bool answered;
  };
  const auto retype = [&](const std::string& source, const char* column, const char* type,
                          std::optional<std::string> name = std::nullopt) {
    return [&, column, type, name](uint64_t) { ws_.edit_column(source, column, name, std::string(type)); };
  };
  const Case cases[] = {
      {"filter step", &loaded, true, [&](uint64_t id) { ws_.filter_step(loaded, id, f); }, 1, true},
      {"schema edit", &loaded, true, retype(loaded, "id", "text"), 1, true},
      {"schema edit and rename", &loaded, true, retype(loaded, "id", "text", "key"), 1, true},
      {"rename", &loaded, true, [&](uint64_t) { ws_.edit_column(loaded, "city", std::string("town"), std::nullopt); },
       1, true},
      {"cast", &built, true, retype(built, "price", "decimal"), 1, true},
      {"cast and rename", &built, true, retype(built, "price", "decimal", "cost"), 1, true},
      {"cast of a text not run", &unrun, false, retype(unrun, "price", "decimal"), 2, true},
      {"refused cast", &bad, true, retype(bad, "price", "decimal"), 1, false},
      {"refused cast and rename", &bad, true, retype(bad, "price", "decimal", "cost"), 1, false},
      {"schema edit failing over to a cast", &doubled, true, retype(doubled, "unit_price", "text"), 2, true},
      {"the same and a rename", &doubled, true, retype(doubled, "unit_price", "text", "p"), 2, true},
      {"schema edit of a text not run", &loaded_unrun, false, retype(loaded_unrun, "id", "text"), 2, true},
      {"schema edit giving other rows, then a cast", &grouped, true, retype(grouped, "code", "decimal"), 2, true},
      {"the same and a rename", &grouped, true, retype(grouped, "code", "decimal", "c"), 2, true},
      {"the same over a text not run", &grouped_unrun, false, retype(grouped_unrun, "code", "decimal"), 3, true},
      {"schema edit saving other groups, then a cast", &saves_groups, true, retype(saves_groups, "code", "decimal"), 2,
       true},
      {"the same over a text not run", &saves_groups_unrun, false, retype(saves_groups_unrun, "code", "decimal"), 3,
       true},
      {"schema edit saving and printing the same", &saves_ids, true, retype(saves_ids, "code", "decimal"), 1, true},
      {"the same over a text not run", &saves_ids_unrun, false, retype(saves_ids_unrun, "code", "decimal"), 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // A run of another text is the table shown when none of this one is.
    const RunResult shown = ws_.run(c.held ? *c.source : "load(\"sales.csv\")");
    ASSERT_TRUE(shown.ok) << shown.error->message;
    const uint64_t runs = ws_.script_runs, ids = ws_.next_id;
    const size_t entries = ws_.history.size();
    const std::string refusal = rejection([&] { c.act(shown.table->id); });
    EXPECT_EQ(refusal.empty(), c.answered) << refusal;
    EXPECT_EQ(ws_.script_runs - runs, c.runs);
    EXPECT_EQ(ws_.next_id - ids, c.answered ? 1u : 0u);
    EXPECT_EQ(ws_.history.size() - entries, c.answered ? 1u : 0u);
  }
}

// A column the script types as optional that holds no blank is shown, and
// filtered and cast, as the optional column it is.
TEST_F(GridActions, GridStepsSpeakTheScriptsTypes) {
  std::ofstream(root_ / "full.csv") << "id,qty\n1,3\n2,8\n3,20\n";
  const std::string source = "load(\"full.csv\") |> extend(\"q2\", if [qty] > 100 then blank() else [qty])";
  const RunResult shown = ws_.run(source);
  ASSERT_TRUE(shown.ok) << shown.error->message;
  ASSERT_EQ(shown.table->columns.size(), 3u);
  EXPECT_EQ(shown.table->columns[2].type, "int?");
  const edit::Filter q2[] = {{"q2", "gt", "5"}};
  EXPECT_EQ(ws_.filter_view(shown.table->id, q2).expression, "match [q2] { is int v => v > 5, _ => false }");
  const EditOutcome filtered = ws_.filter_step(source, shown.table->id, q2);
  ASSERT_TRUE(filtered.run.ok);
  EXPECT_EQ(filtered.run.table->rows, 2u);
  const EditOutcome cast = ws_.edit_column(source, "q2", std::nullopt, std::string("text"));
  EXPECT_EQ(cast.source, source + "\n  |> set_column(\"q2\", match [q2] { is int v => v::TEXT, _ => blank() })");
  ASSERT_TRUE(cast.run.ok);
  EXPECT_EQ(cast.run.table->columns[2].type, "text?");
  // A column shown as the script's value takes its proven type too.
  const RunResult column = ws_.run("let t = " + source + "\nt::q2");
  ASSERT_TRUE(column.ok) << column.error->message;
  EXPECT_EQ(column.table->columns[0].type, "int?");
}

// A column or an array shown as a table takes filters, but no step: a step
// works on a table, held or not.
TEST_F(GridActions, AStepNeedsATable) {
  struct Case {
    std::string source, what;
  };
  const Case cases[] = {
      {"let t = load(\"sales.csv\")\nt::city", "a column"},
      {"array(\"Oslo\", \"Rome\")", "an array"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    const RunResult shown = ws_.run(c.source);
    ASSERT_TRUE(shown.ok) << shown.error->message;
    const std::string name = shown.table->columns[0].name;
    const edit::Filter oslo[] = {{name, "equals", "Oslo"}};
    EXPECT_EQ(ws_.filter_view(shown.table->id, oslo).table.rows, c.what == "a column" ? 2u : 1u);
    const std::string refused = "The script gives " + c.what +
                                ", not a table, and a step works on a table; end the script with a table to add one.";
    const std::string before = kept();
    EXPECT_EQ(rejection([&] { ws_.filter_step(c.source, shown.table->id, oslo); }), refused);
    // Held from a run of this text, and not (the text changed since).
    for (const std::string& source : {c.source, c.source + "\n"}) {
      EXPECT_EQ(rejection([&] { ws_.edit_column(source, name, std::string("place"), std::nullopt); }), refused);
      EXPECT_EQ(rejection([&] { ws_.edit_column(source, name, std::nullopt, std::string("decimal")); }), refused);
    }
    EXPECT_EQ(kept(), before);
  }
}

}  // namespace
}  // namespace zelk::workspace
