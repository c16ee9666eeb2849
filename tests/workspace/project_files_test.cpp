// The project folder through the workspace: the file list, the path rule,
// reading, writing and creating scripts, columns and module members.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;

class ProjectFiles : public WorkspaceFixture {
 protected:
  void touch(const std::string& rel, const std::string& text = "") {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  std::string slurp(const std::string& rel) {
    std::ifstream in(root_ / rel);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every path below a folder, sorted, files and folders alike.
  static std::string test_files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.push_back(entry.path().lexically_relative(folder).string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += n + " ";
    return out;
  }
  std::string listing() {
    std::string out;
    for (const FileEntry& f : ws_.files()) out += f.path + ":" + f.kind + " ";
    return out;
  }

};

TEST_F(ProjectFiles, WalkListsScriptsAndDataBelowTheRoot) {
  EXPECT_EQ(listing(), "");
  touch(".hidden.zelk");
  touch("notes/notes.txt");
  touch("empty/.keep");
  EXPECT_EQ(listing(), "");

  touch("data/x.csv");
  touch("a/b/c/d/e.zelk");
  touch("a/b/c/d/e/f.zelk");
  touch("node_modules/m.zelk");
  touch("sub/target/t.zelk");
  touch("dist/d.zelk");
  touch(".git/g.zelk");
  touch("Target/ok.zelk");
  touch("DATA.CSV");
  touch("x.tsv");
  touch("x.json");
  touch("a-b.zelk");
  EXPECT_EQ(listing(),
            "Target:dir Target/ok.zelk:zelk a:dir a-b.zelk:zelk a/b:dir a/b/c:dir a/b/c/d:dir a/b/c/d/e.zelk:zelk "
            "data:dir data/x.csv:csv x.json:json ");
}

TEST_F(ProjectFiles, LinkLoopsStopAtTheDepthLimit) {
  touch("loop/s.zelk");
  fs::create_directory_symlink(root_ / "loop", root_ / "loop" / "again");
  const std::string list = listing();
  EXPECT_NE(list.find("loop/again/again/again/s.zelk"), std::string::npos) << list;
  EXPECT_EQ(list.find("loop/again/again/again/again/s.zelk"), std::string::npos) << list;
}

TEST_F(ProjectFiles, PathRuleRunsBeforeAnyFileIsTouched) {
  struct Case {
    const char* path;
    const char* error;  // empty: allowed
  };
  const Case cases[] = {
      {"a/../../x", R"("a/../../x" is outside the workspace.)"},
      {"/abs", R"("/abs" is outside the workspace.)"},
      {"..", R"(".." is outside the workspace.)"},
      {"../other.zelk", R"("../other.zelk" is outside the workspace.)"},
      {"", "A file name is required."},
      {"  ", "A file name is required."},
      {"./a.zelk", ""},
      {"sub//a.zelk", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rejection([&] { ws_.inside(c.path); }), c.error) << c.path;
    if (*c.error) {
      EXPECT_EQ(rejection([&] { ws_.read_file(c.path); }), c.error);
      EXPECT_EQ(rejection([&] { ws_.write_file(c.path, "x"); }), c.error);
    }
  }
}

// Links count as where they lead: the file commands refuse a path that
// leaves the root through one, as they refuse "..", and the list neither
// shows nor enters such a link. Links that stay inside work as before.
TEST_F(ProjectFiles, LinksOutOfTheRootAreOutside) {
  const fs::path outside = root_.string() + "-outside";
  fs::create_directories(outside / "dir");
  std::ofstream(outside / "secret.zelk") << "secret";
  std::ofstream(outside / "dir" / "x.zelk") << "outside x";
  touch("real/in.zelk", "inside");
  fs::create_symlink(outside / "secret.zelk", root_ / "secret.zelk");
  fs::create_directory_symlink(outside / "dir", root_ / "away");
  fs::create_symlink("../" + (root_.filename().string() + "-outside") + "/new.zelk", root_ / "dangling.zelk");
  fs::create_directory_symlink("real", root_ / "near");

  const auto outside_text = [](const char* path) { return "\"" + std::string(path) + "\" is outside the workspace."; };
  for (const char* path : {"secret.zelk", "away/x.zelk", "away/new.zelk", "dangling.zelk", "away"}) {
    EXPECT_EQ(rejection([&] { ws_.read_file(path); }), outside_text(path));
    EXPECT_EQ(rejection([&] { ws_.write_file(path, "overwritten"); }), outside_text(path));
  }
  EXPECT_EQ(rejection([&] { ws_.create_file("away/made", ""); }), outside_text("away/made.zelk"));
  EXPECT_EQ(rejection([&] { ws_.create_file("away/deeper/made", ""); }), outside_text("away/deeper/made.zelk"));
  EXPECT_EQ(test_files_in(outside), "dir dir/x.zelk secret.zelk ");
  {
    std::ifstream in(outside / "secret.zelk");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "secret");
  }

  EXPECT_EQ(ws_.read_file("near/in.zelk"), "inside");
  ws_.write_file("near/in.zelk", "changed");
  EXPECT_EQ(slurp("real/in.zelk"), "changed");
  EXPECT_EQ(listing(), "near:dir near/in.zelk:zelk real:dir real/in.zelk:zelk ");
  fs::remove_all(outside);
}

TEST_F(ProjectFiles, ReadWriteAndCreate) {
  ws_.write_file("a.zelk", "1 + 1\n");
  EXPECT_EQ(ws_.read_file("a.zelk"), "1 + 1\n");
  EXPECT_EQ(rejection([&] { ws_.read_file("missing.zelk"); }), "missing.zelk: No such file or directory");
  EXPECT_EQ(rejection([&] { ws_.write_file("missing/a.zelk", "x"); }).rfind("missing/a.zelk: ", 0), 0u);

  EXPECT_EQ(ws_.create_file(" report ", "let x = 1"), "report.zelk");
  EXPECT_EQ(slurp("report.zelk"), "let x = 1");
  EXPECT_EQ(rejection([&] { ws_.create_file("report", "changed"); }), "report.zelk already exists.");
  EXPECT_EQ(slurp("report.zelk"), "let x = 1");
  EXPECT_EQ(rejection([&] { ws_.create_file(".zelk", ""); }), "A file name is required.");
  EXPECT_EQ(rejection([&] { ws_.create_file("   ", ""); }), "A file name is required.");
  EXPECT_EQ(ws_.create_file("sub/new", ""), "sub/new.zelk");
  EXPECT_TRUE(fs::exists(root_ / "sub" / "new.zelk"));
  EXPECT_EQ(ws_.create_file("a.zelk.zelk", ""), "a.zelk.zelk");
  fs::create_symlink(root_ / "nowhere.zelk", root_ / "dangling.zelk");
  EXPECT_EQ(rejection([&] { ws_.create_file("dangling", ""); }), "dangling.zelk already exists.");
  EXPECT_FALSE(fs::exists(root_ / "nowhere.zelk"));
}

// The editor's save replaces a script whole or not at all: a script with a
// second hard link would lose the link, so it is refused and kept.
TEST_F(ProjectFiles, TheEditorsSaveNeverWritesInPlace) {
  touch("a.zelk", "old");
  fs::create_hard_link(root_ / "a.zelk", root_ / "b.zelk");
  EXPECT_EQ(rejection([&] { ws_.write_file("a.zelk", "new"); }),
            "a.zelk: it has other hard links, which a replacement would cut off, so it was left as it was");
  EXPECT_EQ(slurp("a.zelk"), "old");
  EXPECT_EQ(slurp("b.zelk"), "old");
}

TEST_F(ProjectFiles, ColumnsOfDataAndModules) {
  touch("sales.csv", "qty,city\n1,Oslo\n2,Rome\n");
  const auto cols = ws_.columns("sales.csv");
  ASSERT_EQ(cols.size(), 2u);
  EXPECT_EQ(to_json(cols[0]).dump(),
            R"({"name":"qty","type":"int","confidence":"high","reason":"All values whole numbers; name agrees"})");
  EXPECT_NE(rejection([&] { ws_.columns("missing.csv"); }), "");

  touch("lib/util.zelk", "fn double(x: int) -> int = x * 2\nfn half(x: int) -> decimal = x / 2\n");
  const auto members = ws_.columns("lib/util.zelk");
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(to_json(members[0]).dump(), R"({"name":"double","type":"member"})");
  // Listed once: an edit after the first listing is not seen.
  touch("lib/util.zelk", "fn other() -> int = 1\n");
  EXPECT_EQ(ws_.columns("lib/util.zelk").size(), 2u);

  EXPECT_NE(rejection([&] { ws_.members("lib/later"); }), "");
  touch("lib/later.zelk", "fn f(x: int) -> int = x\n");
  EXPECT_EQ(ws_.members("lib/later"), std::vector<std::string>{"f"});
}

// A data frame's file with its row index: the index column's header cell is
// empty. The sidebar lists it under its generated name, and the line a click
// on the file writes loads every column.
TEST_F(ProjectFiles, AnEmptyHeaderCellListsAndOpensUnderItsGeneratedName) {
  touch("frame.csv", ",name,qty\n0,a,1\n1,b,2\n");
  std::string listed;
  for (const ColumnInfo& c : ws_.columns("frame.csv")) listed += c.name + ":" + c.type + " ";
  EXPECT_EQ(listed, "column_1:int name:text qty:int ");

  // The desktop runs scripts in the project folder, where the line's
  // relative path points.
  struct InFolder {
    fs::path previous = fs::current_path();
    explicit InFolder(const fs::path& folder) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous); }
  } in_root(root_);
  const RunResult opened = ws_.run("let data = load(\"frame.csv\")\ndata\n");
  ASSERT_TRUE(opened.ok) << opened.error->message;
  ASSERT_TRUE(opened.table);
  std::string shown;
  for (const ColumnInfo& c : opened.table->columns) shown += c.name + ":" + c.type + " ";
  EXPECT_EQ(shown, "column_1:int name:text qty:int ");
  EXPECT_EQ(opened.table->rows, 2u);
}

// A module's name comes from its file name and reaches the listing script
// only as a text literal: whatever characters it holds, the import itself
// judges the name, never a syntax error of a script nobody wrote.
TEST_F(ProjectFiles, ModulesWithOddNamesAreJudgedByTheImport) {
  for (const std::string name : {"lib/a\rb", "lib/c${d}", "lib/e\"f", "lib/g\\h"}) {
    touch(name + ".zelk", "fn one() -> int = 1\n");
    const std::string shown = values::debug_quoted(name);
    EXPECT_EQ(rejection([&] { ws_.members(name); }),
              "ImportError: Couldn't load module " + shown + ": " + shown +
                  " isn't a valid module name \u2014 use letters, digits, '_' or '-', with '/' between folders "
                  "(\"lib/tax\")");
  }
}

TEST_F(ProjectFiles, ModulesAnswerSixteenBundledEntries) {
  const auto mods = ws_.modules();
  ASSERT_EQ(mods.size(), 16u);
  EXPECT_EQ(mods.front().name, "math");
  EXPECT_EQ(mods.back().name, "testing");
  for (const ModuleInfo& m : mods) EXPECT_TRUE(m.bundled);
}

}  // namespace
}  // namespace zelk::workspace
