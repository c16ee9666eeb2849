// The project folder through the workspace: the file list, the path rule,
// reading, writing and creating scripts, columns and module members.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/formatting/format.h"
#include "engine/parser/literals.h"
#include "engine/values/limits.h"
#include "engine/values/unicode.h"
#include "files/functions/file_helpers.h"
#include "files/replace_file/abandoned_writes.h"
#include "files/inference/inference.h"
#include "tools/in_child.h"
#include "workspace/edit/edit.h"
#include "workspace/lib/limits.h"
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

// A link to a folder the listing reads anyway (by device and inode) is not
// entered: ten links to the root list every file once, not once per path
// through them, and a folder that a link beside it also reaches is listed
// once, where it is.
TEST_F(ProjectFiles, LinksBackToAFolderOnTheWalkAreNotEnteredAgain) {
  touch("loop/s.zelk");
  touch("real/r.csv");
  fs::create_directory_symlink(root_ / "loop", root_ / "loop" / "again");
  fs::create_directory_symlink("..", root_ / "real" / "up");
  fs::create_directory_symlink("../real", root_ / "loop" / "near");
  for (int i = 0; i < 10; ++i) fs::create_directory_symlink(".", root_ / ("l" + std::to_string(i)));
  EXPECT_EQ(listing(), "loop:dir loop/s.zelk:zelk real:dir real/r.csv:csv ");
}

// Each folder is read once per listing, from the nearest route to it: a
// folder reached deep down through a link first is still listed whole at
// its own place, and links that reach one folder many ways (three a level
// over four levels here) list its files once, under the folder itself
// rather than a link to it, else the link whose path sorts first.
TEST_F(ProjectFiles, EachFolderIsReadOnceFromItsNearestRoute) {
  touch("x/top.csv");
  touch("x/y/z.csv");
  fs::create_directories(root_ / "a/b/c");
  fs::create_directory_symlink("../../../x", root_ / "a/b/c/lnk");
  for (int level = 1; level <= 4; ++level) fs::create_directories(root_ / fmt::format("f{}", level));
  touch("f4/deep.csv");
  for (int i = 0; i < 3; ++i) {
    fs::create_directory_symlink("f1", root_ / fmt::format("l{}", i));
    for (int level = 1; level < 4; ++level)
      fs::create_directory_symlink(fmt::format("../f{}", level + 1), root_ / fmt::format("f{}/l{}", level, i));
  }
  EXPECT_EQ(listing(), "f4:dir f4/deep.csv:csv x:dir x/top.csv:csv x/y:dir x/y/z.csv:csv ");

  fs::remove_all(root_ / "x");
  fs::remove_all(root_ / "f4");
  touch("deep/w/ahead.zelk");
  fs::create_directory_symlink("deep/w", root_ / "v");
  fs::create_directory_symlink("deep/w", root_ / "u");
  EXPECT_EQ(listing(), "u:dir u/ahead.zelk:zelk ");
}

// One listing holds at most kListedFiles files; past them it stops and ends
// with a note, so that links that multiply a folder without a loop (each
// level linking the next ten times) cannot make a list without end.
TEST_F(ProjectFiles, AListingStopsAtItsLimitWithANote) {
  for (size_t i = 0; i < kListedFiles; ++i) std::ofstream(root_ / fmt::format("f{:05}.csv", i));
  std::vector<FileEntry> files = ws_.files();
  ASSERT_EQ(files.size(), kListedFiles);
  EXPECT_EQ(files.back().path, fmt::format("f{:05}.csv", kListedFiles - 1));

  touch("one-more.zelk");
  files = ws_.files();
  ASSERT_EQ(files.size(), kListedFiles + 1);
  EXPECT_EQ(to_json(files.back()).dump(), R"({"path":"Only the first 10000 files found are listed.","kind":"note"})");

  fs::remove_all(root_);
  for (int level = 0; level < 4; ++level) {
    touch(fmt::format("d{}/x{}.zelk", level, level));
    for (int i = 0; i < 10; ++i)
      fs::create_directory_symlink(fmt::format("../d{}", level + 1), root_ / fmt::format("d{}/l{}", level, i));
  }
  for (int i = 0; i < 50; ++i) touch(fmt::format("d4/y{}.csv", i));
  // Each folder is read once, so the ten links a level add nothing.
  files = ws_.files();
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const FileEntry& f) { return f.kind != "dir"; }), 54);
  EXPECT_EQ(std::count_if(files.begin(), files.end(), [](const FileEntry& f) { return f.kind == "dir"; }), 5);
}

// A listing of many long names comes to at most kListedFileBytes as JSON:
// the files past it are left out and the note says how many are listed,
// where the whole list would have been an answer too large to send.
TEST_F(ProjectFiles, AListingOfLongNamesIsCutByBytesWithANote) {
  const std::string stem(240, 'n');
  for (size_t i = 0; i < 4000; ++i) std::ofstream(root_ / fmt::format("{}{:05}.csv", stem, i));
  const std::vector<FileEntry> files = ws_.files();
  EXPECT_LE(dump(to_json_list(files)).size(), kListedFileBytes);
  ASSERT_GT(files.size(), 1000u);
  ASSERT_LT(files.size(), 4000u);
  EXPECT_EQ(files.back().kind, "note");
  EXPECT_EQ(files.back().path, fmt::format("Only the first {} files found are listed.", files.size() - 1));
  EXPECT_EQ(files[files.size() - 2].path, fmt::format("{}{:05}.csv", stem, files.size() - 2));
}

// Entries that list nothing count toward the files a listing holds: past
// kListedFiles links that lead out of the root, each costing a lookup, the
// walk stops as past so many files.
TEST_F(ProjectFiles, EntriesThatListNothingCountTowardTheLimit) {
  for (size_t i = 0; i < kListedFiles; ++i)
    fs::create_symlink("/nowhere/x.csv", root_ / fmt::format("l{:05}.csv", i));
  EXPECT_EQ(listing(), "");
  fs::create_symlink("/nowhere/x.csv", root_ / "one-more.csv");
  EXPECT_EQ(listing(), "Only the first 10000 files found are listed.:note ");
}

// One listing reads at most kSearchedFolders folders below the root; past
// them it ends with a note. The last folder found, one level down, holds
// the only file.
TEST_F(ProjectFiles, AListingReadsAtMostItsFoldersWithANote) {
  for (size_t i = 0; i + 1 < kSearchedFolders; ++i)
    ASSERT_EQ(::mkdir((root_ / fmt::format("e{:05}", i)).c_str(), 0700), 0);
  touch("deep/z.csv");
  EXPECT_EQ(listing(), "deep:dir deep/z.csv:csv ");
  touch("deep/z/z.csv");
  fs::remove(root_ / "deep/z.csv");
  EXPECT_EQ(listing(), "Only the first 10000 folders found are searched for files.:note ");
}

// Completion offers the files of the last listing instead of walking the
// folder for every request; before any listing it makes one.
TEST_F(ProjectFiles, CompletionReadsTheListingItHas) {
  touch("a.csv");
  const auto offered = [&] {
    std::string out;
    for (const Completion& c : ws_.complete("load(\"", 6).items) out += c.label + " ";
    return out;
  };
  EXPECT_EQ(offered(), "a.csv ");
  touch("b.csv");
  EXPECT_EQ(offered(), "a.csv ");
  ws_.files();
  EXPECT_EQ(offered(), "a.csv b.csv ");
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
  EXPECT_EQ(listing(), "real:dir real/in.zelk:zelk ");
  fs::remove_all(outside);
}

// The columns of a data file are read beneath the root like the other file
// commands: a path that leads out, through a link too, is outside, and a
// link that stays inside works. Every file the readers open by name while
// they infer is opened beneath the root, so a workbook swapped for a link
// out is refused there too (its reader once opened such a file again by
// name to word the failure).
TEST_F(ProjectFiles, ColumnsAreReadBeneathTheRoot) {
  const fs::path outside = root_.string() + "-outside";
  fs::create_directories(outside / "dir");
  std::ofstream(outside / "secret.csv") << "secret\n1\n";
  std::ofstream(outside / "dir" / "x.csv") << "secret\n1\n";
  const RunResult saved = ws_.run(fmt::format("save(table(column(\"secret\", 1)), {})",
                                              edit::text_literal((outside / "book.xlsx").string())));
  ASSERT_TRUE(saved.ok) << saved.error->message;
  touch("real/in.csv", "inside\n1\n");
  fs::create_symlink(outside / "secret.csv", root_ / "leak.csv");
  fs::create_symlink(outside / "book.xlsx", root_ / "book.xlsx");
  fs::create_directory_symlink(outside / "dir", root_ / "away");
  fs::create_directory_symlink("real", root_ / "near");

  const std::string absolute = (outside / "secret.csv").string();
  for (const std::string path : {"leak.csv", "book.xlsx", "away/x.csv", "../x.csv", absolute.c_str()})
    EXPECT_EQ(rejection([&] { ws_.columns(path); }), values::debug_quoted(path) + " is outside the workspace.");
  const auto names = [&](std::string_view path) {
    std::string out;
    for (const ColumnInfo& c : ws_.columns(path)) out += c.name + " ";
    return out;
  };
  EXPECT_EQ(names("near/in.csv"), "inside ");
  EXPECT_EQ(names("real/in.csv"), "inside ");

  std::error_code error;
  const beneath::Root held = beneath::Root::open(root_, error);
  ASSERT_FALSE(error);
  const beneath::Confined confined(held, root_);
  std::string answer;
  try {
    for (const csv_inference::ColumnReport& r : csv_inference::infer_file((root_ / "book.xlsx").string(), {}, {}))
      answer += r.name;
  } catch (const csv_inference::InferenceError& e) {
    answer = e.text;
  }
  EXPECT_NE(answer.find("Leads out of the folder"), std::string::npos) << answer;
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

// A save that says what the file held when the editor read or last wrote
// it writes only over that, and only while the name still leads to the file
// the editor read (the same file by device and inode, through a link only
// if it was one then): otherwise the name is left as it is and the save
// refused with what the name is now. A save that says nothing (the user's
// Overwrite), or something that is not a text, writes whatever the name
// holds, but never into a file behind a link put there since: that link is
// replaced by the file.
TEST_F(ProjectFiles, ASaveWritesOverOnlyWhatTheEditorLastSaw) {
  struct Case {
    const char* what;
    bool opened_through_link;         // a.zelk was a link to real.zelk when the editor read it
    std::function<void()> meanwhile;  // what another program does after the editor read "1 + 1\n"
    Json expected;                    // the save's `expected`, absent when null
    std::string rejected;             // the save's rejection, or "" when it writes
    std::string after;                // a.zelk afterwards: its text, "link to …", "folder" or "none"
    std::string other = "theirs\n";  // other.zelk afterwards
  };
  const std::string seen = "1 + 1\n";
  const auto replace = [&](const std::string& text) {
    touch("new.zelk", text);
    fs::rename(root_ / "new.zelk", root_ / "a.zelk");
  };
  const auto link_to = [&](const char* target) {
    fs::remove(root_ / "a.zelk");
    fs::create_symlink(target, root_ / "a.zelk");
  };
  const std::string linked = std::string(kLinkOnDisk) + "other.zelk";
  const std::vector<Case> cases = {
      {"unchanged", false, [] {}, seen, "", "2 + 2\n"},
      {"a line appended", false, [&] { std::ofstream(root_ / "a.zelk", std::ios::app) << "// theirs\n"; }, seen,
       std::string(kChangedOnDisk), "1 + 1\n// theirs\n"},
      {"changed to the same size", false, [&] { touch("a.zelk", "1 + 2\n"); }, seen, std::string(kChangedOnDisk),
       "1 + 2\n"},
      {"replaced by another file", false, [&] { replace("3 + 3\n"); }, seen, std::string(kReplacedOnDisk), "3 + 3\n"},
      {"replaced by another file with the same bytes", false, [&] { replace(seen); }, seen,
       std::string(kReplacedOnDisk), seen},
      {"removed", false, [&] { fs::remove(root_ / "a.zelk"); }, seen, std::string(kDeletedOnDisk), "none"},
      {"a folder in its place", false, [&] { fs::remove(root_ / "a.zelk"); fs::create_directory(root_ / "a.zelk"); },
       seen, std::string(kFolderOnDisk), "folder"},
      {"a link to another file", false, [&] { link_to("other.zelk"); }, seen, linked, "link to other.zelk"},
      {"a link to another file with the same bytes", false,
       [&] { touch("other.zelk", seen); link_to("other.zelk"); }, seen, linked, "link to other.zelk", seen},
      {"overwritten over a link to another file: the link goes", false, [&] { link_to("other.zelk"); }, Json(), "",
       "2 + 2\n"},
      {"through the same link", true, [] {}, seen, "", "link to real.zelk"},
      {"through a link now to another file", true, [&] { link_to("other.zelk"); }, seen, linked, "link to other.zelk"},
      {"a link replaced by a file", true, [&] { fs::remove(root_ / "a.zelk"); touch("a.zelk", seen); }, seen,
       std::string(kReplacedOnDisk), seen},
      {"changed, no expected text", false, [&] { touch("a.zelk", "theirs\n"); }, Json(), "", "2 + 2\n"},
      {"changed, expected not a text", false, [&] { touch("a.zelk", "theirs\n"); }, Json(7), "", "2 + 2\n"},
  };
  const auto state_of_a = [&]() -> std::string {
    const fs::path a = root_ / "a.zelk";
    if (fs::is_symlink(a)) return "link to " + fs::read_symlink(a).string();
    if (fs::is_directory(a)) return "folder";
    if (!fs::exists(a)) return "none";
    return slurp("a.zelk");
  };
  for (const Case& c : cases) {
    for (const char* name : {"a.zelk", "real.zelk", "other.zelk"}) fs::remove_all(root_ / name);
    touch("other.zelk", "theirs\n");
    if (c.opened_through_link) {
      touch("real.zelk", seen);
      fs::create_symlink("real.zelk", root_ / "a.zelk");
    } else {
      touch("a.zelk", seen);
    }
    ASSERT_EQ(ws_.read_file("a.zelk"), seen) << c.what;
    c.meanwhile();
    Json args = {{"path", "a.zelk"}, {"contents", "2 + 2\n"}};
    if (!c.expected.is_null()) args["expected"] = c.expected;
    EXPECT_EQ(rejection([&] { EXPECT_TRUE(ws_.dispatch("write_file", args).is_null()); }), c.rejected) << c.what;
    EXPECT_EQ(state_of_a(), c.after) << c.what;
    EXPECT_EQ(slurp("other.zelk"), c.other) << c.what;
    if (c.opened_through_link) {
      EXPECT_EQ(slurp("real.zelk"), c.rejected.empty() ? "2 + 2\n" : seen) << c.what;
    }
    EXPECT_EQ(test_files_in(root_).find(".a.zelk."), std::string::npos) << c.what;
  }
}

// What the save expects of a name is what the editor last saw there, read,
// written or created: a second save after a first expects the file the
// first one made, and a created file is known as such.
TEST_F(ProjectFiles, ASaveExpectsTheFileTheLastSaveOrCreateMade) {
  EXPECT_EQ(ws_.create_file("made", "1\n"), "made.zelk");
  ws_.write_file("made.zelk", "2\n", std::string("1\n"));
  ws_.write_file("made.zelk", "3\n", std::string("2\n"));
  EXPECT_EQ(slurp("made.zelk"), "3\n");
  touch("other.zelk", "3\n");
  fs::remove(root_ / "made.zelk");
  fs::create_symlink("other.zelk", root_ / "made.zelk");
  EXPECT_EQ(rejection([&] { ws_.write_file("made.zelk", "4\n", std::string("3\n")); }),
            std::string(kLinkOnDisk) + "other.zelk");
  EXPECT_EQ(slurp("other.zelk"), "3\n");
}

// Whether a file below `folder` (links not followed) holds `text`.
bool held_anywhere(const fs::path& folder, const std::string& text) {
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    std::ifstream in(entry.path());
    std::stringstream s;
    s << in.rdbuf();
    if (s.str() == text) return true;
  }
  return false;
}

// A save never writes into another folder's file: a folder on the way, or
// behind the link the editor opened, that is no longer the folder the
// editor saw there is said, whatever the save expects or answers, and
// nothing is written. A folder reached another way that is still the same
// folder is no change.
TEST_F(ProjectFiles, ASaveNeverWritesIntoAnotherFoldersFile) {
  struct Case {
    const char* what;
    const char* opened;               // the path the editor opened
    std::function<void()> meanwhile;  // what another program does after the editor read it
    std::string rejected;             // "" when the save writes
    const char* written;              // where the editor's text then is
  };
  const auto move = [&](const char* from, const char* to) { fs::rename(root_ / from, root_ / to); };
  const std::string on_way(kWayChanged);
  const std::vector<Case> cases = {
      {"a link to another folder in its place", "sub/x.zelk",
       [&] { move("sub", "sub.old"); fs::create_directory_symlink("zother", root_ / "sub"); },
       on_way + "sub is now a link to zother", nullptr},
      {"another folder in its place", "sub/x.zelk",
       [&] { move("sub", "sub.old"); touch("sub/x.zelk", "theirs\n"); }, on_way + "sub was replaced by another folder",
       nullptr},
      {"deleted", "sub/x.zelk", [&] { fs::remove_all(root_ / "sub"); }, on_way + "sub was deleted", nullptr},
      {"a file in its place", "sub/x.zelk", [&] { move("sub", "sub.old"); touch("sub", "theirs\n"); },
       on_way + "sub is no longer a folder", nullptr},
      {"a folder further up", "deep/sub/x.zelk",
       [&] { move("deep", "deep.old"); fs::create_directory_symlink("zother", root_ / "deep"); },
       on_way + "deep is now a link to zother", nullptr},
      {"a link the editor went through now to another folder", "near/x.zelk",
       [&] { fs::remove(root_ / "near"); fs::create_directory_symlink("zother", root_ / "near"); },
       on_way + "near is now a link to zother", nullptr},
      {"the same folder, now through a link", "sub/x.zelk",
       [&] { move("sub", "real"); fs::create_directory_symlink("real", root_ / "sub"); }, "", "real/x.zelk"},
      {"behind the link opened, a link to another folder in its place", "lnk.zelk",
       [&] { move("sub", "sub.old"); fs::create_directory_symlink("zother", root_ / "sub"); },
       on_way + "sub is now a link to zother", nullptr},
      {"behind the link opened, another folder in its place", "lnk.zelk",
       [&] { move("sub", "sub.old"); touch("sub/x.zelk", "theirs\n"); }, on_way + "sub was replaced by another folder",
       nullptr},
      {"behind the link opened, deleted", "lnk.zelk", [&] { fs::remove_all(root_ / "sub"); }, on_way + "sub was deleted",
       nullptr},
      {"behind the link opened, the same folder now through a link", "lnk.zelk",
       [&] { move("sub", "real"); fs::create_directory_symlink("real", root_ / "sub"); }, "", "real/x.zelk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"sub", "sub.old", "real", "deep", "deep.old", "near", "lnk.zelk", "zother"})
      fs::remove_all(root_ / name);
    touch("sub/x.zelk", "1 + 1\n");
    touch("deep/sub/x.zelk", "1 + 1\n");
    fs::create_directory_symlink("sub", root_ / "near");
    fs::create_symlink("sub/x.zelk", root_ / "lnk.zelk");
    touch("zother/x.zelk", "theirs\n");
    touch("zother/sub/x.zelk", "theirs\n");
    ASSERT_EQ(ws_.read_file(c.opened), "1 + 1\n");
    c.meanwhile();
    // Each save as it may come: expecting what was read, answering the
    // question that save was refused with, and plain.
    const Json plain = {{"path", c.opened}, {"contents", "2 + 2\n"}};
    Json expecting = plain;
    expecting["expected"] = "1 + 1\n";
    Json answering = expecting;
    answering["answered"] = c.rejected;
    for (const Json& args : {expecting, answering, plain}) {
      EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", args); }), c.rejected) << args.dump();
      EXPECT_EQ(slurp("zother/x.zelk"), "theirs\n");
      EXPECT_EQ(slurp("zother/sub/x.zelk"), "theirs\n");
      if (c.written) break;
      EXPECT_FALSE(held_anywhere(root_, "2 + 2\n"));
    }
    if (c.written) {
      EXPECT_EQ(slurp(c.written), "2 + 2\n");
    }
  }
}

// A save follows every link on the way the editor opened, and the names
// behind each. A link on the way that now leads elsewhere (to another file,
// to nothing) or is gone, and the file behind the links now a link, are
// said, whatever the save expects or answers, and nothing is written
// anywhere; what became of the file itself at the end of the same way is
// asked about, and the answer writes through the links, which stay.
TEST_F(ProjectFiles, ASaveFollowsEveryLinkOnTheWay) {
  struct Case {
    const char* what;
    const char* opened;               // a_victim.zelk → mid.zelk → real.zelk
    std::function<void()> meanwhile;  // what another program does after the editor read it
    std::string rejected;             // the save's rejection, "" when it writes
    const char* written;              // where the save, or the answer to its question, writes; null: nowhere
  };
  const std::string way(kWayChanged);
  const std::string behind(kBehindLink);
  const auto relink = [&](const char* name, const char* target) {
    fs::remove(root_ / name);
    fs::create_symlink(target, root_ / name);
  };
  const auto move = [&](const char* from, const char* to) { fs::rename(root_ / from, root_ / to); };
  const std::vector<Case> cases = {
      {"a link on the way now to another file", "a_victim.zelk", [&] { relink("mid.zelk", "other.zelk"); },
       way + "mid.zelk is now a link to other.zelk", nullptr},
      {"a link on the way now to nothing", "a_victim.zelk", [&] { relink("mid.zelk", "nowhere.zelk"); },
       way + "mid.zelk is now a link to nowhere.zelk", nullptr},
      {"a link on the way deleted", "a_victim.zelk", [&] { fs::remove(root_ / "mid.zelk"); },
       way + "mid.zelk was deleted", nullptr},
      {"a link on the way now a file", "a_victim.zelk",
       [&] { fs::remove(root_ / "mid.zelk"); touch("mid.zelk", "theirs\n"); },
       way + "mid.zelk is no longer a link but a file", nullptr},
      {"the file behind the links now a link", "a_victim.zelk", [&] { relink("real.zelk", "other.zelk"); },
       way + "real.zelk is now a link to other.zelk", nullptr},
      {"the file behind the links replaced", "a_victim.zelk",
       [&] { touch("new.zelk", "1 + 1\n// theirs\n"); move("new.zelk", "real.zelk"); },
       std::string(kReplacedOnDisk) + behind + "real.zelk", "real.zelk"},
      {"the file behind the links deleted", "a_victim.zelk", [&] { fs::remove(root_ / "real.zelk"); },
       std::string(kDeletedOnDisk) + behind + "real.zelk", "real.zelk"},
      {"unchanged", "a_victim.zelk", [] {}, "", "real.zelk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"a_victim.zelk", "mid.zelk", "real.zelk", "other.zelk", "new.zelk", "nowhere.zelk"})
      fs::remove_all(root_ / name);
    touch("real.zelk", "1 + 1\n");
    fs::create_symlink("real.zelk", root_ / "mid.zelk");
    fs::create_symlink("mid.zelk", root_ / "a_victim.zelk");
    touch("other.zelk", "theirs\n");
    ASSERT_EQ(ws_.read_file(c.opened), "1 + 1\n");
    // Held open, the file read keeps its inode: no file made meanwhile
    // takes its number and passes for it.
    const beneath::Fd read(::open((root_ / c.opened).c_str(), O_RDONLY | O_CLOEXEC));
    c.meanwhile();
    const Json plain = {{"path", c.opened}, {"contents", "2 + 2\n"}};
    Json expecting = plain;
    expecting["expected"] = "1 + 1\n";
    Json answering = expecting;
    answering["answered"] = c.rejected;
    EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", expecting); }), c.rejected);
    if (!c.written) {
      // Said, and never written: not as an answer, not by a plain save.
      for (const Json& args : {answering, plain})
        EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", args); }), c.rejected) << args.dump();
      EXPECT_FALSE(held_anywhere(root_, "2 + 2\n"));
      EXPECT_FALSE(fs::exists(root_ / "nowhere.zelk"));
    } else if (!c.rejected.empty()) {
      EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", answering); }), "");
    }
    EXPECT_EQ(slurp("other.zelk"), "theirs\n");
    if (c.written) {
      EXPECT_EQ(slurp(c.written), "2 + 2\n");
      EXPECT_EQ(fs::read_symlink(root_ / "a_victim.zelk"), "mid.zelk");
      EXPECT_EQ(fs::read_symlink(root_ / "mid.zelk"), "real.zelk");
    }
  }
}

// The project folder is the first step of every way: moved away, with
// nothing at its name, or a link to another folder or a new folder put
// there, each holding a file of the same name, a save is said and never
// written into either, whatever it expects or answers.
TEST_F(ProjectFiles, ASaveNeverWritesIntoAnotherProjectFolder) {
  const fs::path project = root_ / "project";
  const fs::path moved = root_ / "moved";
  const fs::path other = root_ / "other";
  struct Case {
    const char* what;
    std::function<void()> put;  // what is put at the project folder's name once it moved away
  };
  const std::vector<Case> cases = {
      {"nothing", [] {}},
      {"a link to another folder", [&] { fs::create_directory_symlink(other, project); }},
      {"a new folder",
       [&] {
         fs::create_directories(project / "sub");
         std::ofstream(project / "a.zelk") << "theirs\n";
         std::ofstream(project / "sub" / "x.zelk") << "theirs\n";
       }},
  };
  for (const Case& c : cases) {
    for (const fs::path& folder : {project, moved, other}) fs::remove_all(folder);
    fs::create_directories(project / "sub");
    std::ofstream(project / "a.zelk") << "1 + 1\n";
    std::ofstream(project / "sub" / "x.zelk") << "1 + 1\n";
    fs::create_directories(other / "sub");
    std::ofstream(other / "a.zelk") << "theirs\n";
    std::ofstream(other / "sub" / "x.zelk") << "theirs\n";
    Workspace ws = Workspace::open(project);
    for (const char* opened : {"a.zelk", "sub/x.zelk"}) ASSERT_EQ(ws.read_file(opened), "1 + 1\n");
    fs::rename(project, moved);
    c.put();
    for (const char* opened : {"a.zelk", "sub/x.zelk"}) {
      SCOPED_TRACE(fmt::format("{}: {}", c.what, opened));
      const Json plain = {{"path", opened}, {"contents", "2 + 2\n"}};
      Json expecting = plain;
      expecting["expected"] = "1 + 1\n";
      Json answering = expecting;
      answering["answered"] = std::string(kProjectMoved);
      for (const Json& args : {expecting, answering, plain})
        EXPECT_EQ(rejection([&] { ws.dispatch("write_file", args); }), kProjectMoved) << args.dump();
    }
    EXPECT_FALSE(held_anywhere(root_, "2 + 2\n")) << c.what;
  }
}

// A user's answer to a save's question holds for what the question showed
// alone: "Save" after "deleted" makes the file only while the name is free,
// "Overwrite" writes only over the file the question was about, unchanged
// since; anything else is asked about again, and the file put there is left
// as it is.
TEST_F(ProjectFiles, AnAnswerHoldsOnlyForWhatItsQuestionShowed) {
  const std::string deleted(kDeletedOnDisk);
  const std::string replaced(kReplacedOnDisk);
  const std::string changed(kChangedOnDisk);
  const auto replace = [&](const std::string& text) {
    touch("new.zelk", text);
    fs::rename(root_ / "new.zelk", root_ / "a.zelk");
  };
  struct Case {
    const char* what;
    std::function<void()> first;       // after the editor read "1 + 1\n"
    std::string asked;                 // the first save's rejection
    std::function<void()> meanwhile;  // while the question is open
    std::string asked_again;           // the answer's rejection, "" when it writes
    std::string after;                 // a.zelk afterwards
  };
  const std::vector<Case> cases = {
      {"deleted, still free", [&] { fs::remove(root_ / "a.zelk"); }, deleted, [] {}, "", "2 + 2\n"},
      {"deleted, then made again", [&] { fs::remove(root_ / "a.zelk"); }, deleted, [&] { touch("a.zelk", "new\n"); },
       replaced, "new\n"},
      {"deleted, then a link put there", [&] { fs::remove(root_ / "a.zelk"); }, deleted,
       [&] { fs::create_symlink("other.zelk", root_ / "a.zelk"); }, std::string(kLinkOnDisk) + "other.zelk",
       "link to other.zelk"},
      {"replaced, unchanged since", [&] { replace("3 + 3\n"); }, replaced, [] {}, "", "2 + 2\n"},
      {"replaced, then replaced again", [&] { replace("3 + 3\n"); }, replaced, [&] { replace("4 + 4\n"); }, replaced,
       "4 + 4\n"},
      {"replaced, then written to", [&] { replace("3 + 3\n"); }, replaced,
       [&] { std::ofstream(root_ / "a.zelk", std::ios::app) << "// more\n"; }, replaced, "3 + 3\n// more\n"},
      {"replaced, then deleted", [&] { replace("3 + 3\n"); }, replaced, [&] { fs::remove(root_ / "a.zelk"); }, deleted,
       "none"},
      {"changed, unchanged since", [&] { touch("a.zelk", "1 + 2\n"); }, changed, [] {}, "", "2 + 2\n"},
      {"changed, then changed again", [&] { touch("a.zelk", "1 + 2\n"); }, changed,
       [&] { std::ofstream(root_ / "a.zelk", std::ios::app) << "// more\n"; }, changed, "1 + 2\n// more\n"},
  };
  const auto state_of_a = [&]() -> std::string {
    if (fs::is_symlink(root_ / "a.zelk")) return "link to " + fs::read_symlink(root_ / "a.zelk").string();
    return fs::exists(root_ / "a.zelk") ? slurp("a.zelk") : "none";
  };
  const auto save = [&](const std::optional<std::string>& answered) {
    Json args = {{"path", "a.zelk"}, {"contents", "2 + 2\n"}, {"expected", "1 + 1\n"}};
    if (answered) args["answered"] = *answered;
    return rejection([&] { ws_.dispatch("write_file", args); });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root_ / "a.zelk");
    touch("a.zelk", "1 + 1\n");
    touch("other.zelk", "theirs\n");
    ASSERT_EQ(ws_.read_file("a.zelk"), "1 + 1\n");
    // Held open, the file read keeps its inode: no file made meanwhile takes
    // its number and passes for it.
    const beneath::Fd read(::open((root_ / "a.zelk").c_str(), O_RDONLY | O_CLOEXEC));
    c.first();
    ASSERT_EQ(save(std::nullopt), c.asked);
    c.meanwhile();
    EXPECT_EQ(save(c.asked), c.asked_again);
    EXPECT_EQ(state_of_a(), c.after);
    EXPECT_EQ(slurp("other.zelk"), "theirs\n");
    if (c.asked_again.empty()) continue;
    // Asked again, and answered: the answer to the new question writes.
    EXPECT_EQ(save(c.asked_again), "");
    EXPECT_EQ(state_of_a(), "2 + 2\n");
    EXPECT_EQ(slurp("other.zelk"), "theirs\n");
  }
  // An answer to a question never asked, or to another than the last one,
  // is a save like any other.
  touch("a.zelk", "1 + 1\n");
  ASSERT_EQ(ws_.read_file("a.zelk"), "1 + 1\n");
  replace("3 + 3\n");
  EXPECT_EQ(save(replaced), replaced);
  EXPECT_EQ(save(changed), replaced);
  EXPECT_EQ(slurp("a.zelk"), "3 + 3\n");
}

// A name that was a link when the editor opened it stays that link: what
// another program does to the file behind it is said of that file, and the
// save, asked or answered, writes through the link as every save did.
TEST_F(ProjectFiles, ALinkTheEditorOpenedStaysALink) {
  const std::string behind = fmt::format("{}sub/real.zelk", kBehindLink);
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // to sub/real.zelk, after the editor read it through a.zelk
    std::string asked;                // the save's rejection, "" when it writes
  };
  const std::vector<Case> cases = {
      {"saved by another program through a new file renamed over it",
       [&] {
         touch("sub/new.zelk", "1 + 1\n// theirs\n");
         fs::rename(root_ / "sub/new.zelk", root_ / "sub/real.zelk");
       },
       std::string(kReplacedOnDisk) + behind},
      {"written to", [&] { std::ofstream(root_ / "sub/real.zelk", std::ios::app) << "// theirs\n"; },
       std::string(kChangedOnDisk) + behind},
      {"deleted", [&] { fs::remove(root_ / "sub/real.zelk"); }, std::string(kDeletedOnDisk) + behind},
      {"unchanged", [] {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "sub");
    fs::remove(root_ / "a.zelk");
    touch("sub/real.zelk", "1 + 1\n");
    fs::create_symlink("sub/real.zelk", root_ / "a.zelk");
    ASSERT_EQ(ws_.read_file("a.zelk"), "1 + 1\n");
    c.meanwhile();
    const std::string before = fs::exists(root_ / "sub/real.zelk") ? slurp("sub/real.zelk") : "none";
    const Json args = {{"path", "a.zelk"}, {"contents", "2 + 2\n"}, {"expected", "1 + 1\n"}};
    EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", args); }), c.asked);
    if (!c.asked.empty()) {
      EXPECT_EQ(fs::exists(root_ / "sub/real.zelk") ? slurp("sub/real.zelk") : "none", before);
      Json answer = args;
      answer["answered"] = c.asked;
      EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", answer); }), "");
    }
    EXPECT_TRUE(fs::is_symlink(root_ / "a.zelk"));
    EXPECT_EQ(fs::read_symlink(root_ / "a.zelk"), "sub/real.zelk");
    EXPECT_EQ(slurp("sub/real.zelk"), "2 + 2\n");
    // A plain save after another program's save goes through the link too.
    touch("sub/new.zelk", "theirs\n");
    fs::rename(root_ / "sub/new.zelk", root_ / "sub/real.zelk");
    ws_.write_file("a.zelk", "3 + 3\n");
    EXPECT_TRUE(fs::is_symlink(root_ / "a.zelk"));
    EXPECT_EQ(slurp("sub/real.zelk"), "3 + 3\n");
  }
}

// A link at the name remade since the editor read the file, or put there
// when another program moved the file, is judged by the file it reaches:
// the very file the editor saw is written through it, and the link stays.
TEST_F(ProjectFiles, ALinkRemadeToTheSameFileIsWrittenThrough) {
  const std::string absolute = (root_ / "sub/real.zelk").string();
  struct Case {
    const char* what;
    bool opened_through_link;         // a.zelk was a link to sub/real.zelk when the editor read it
    std::function<void()> meanwhile;  // after the editor read "1 + 1\n"
    std::string link;                 // a.zelk's target afterwards
  };
  const std::vector<Case> cases = {
      {"a relative link made absolute", true,
       [&] {
         fs::remove(root_ / "a.zelk");
         fs::create_symlink(absolute, root_ / "a.zelk");
       },
       absolute},
      {"the file moved and a link put at its name", false,
       [&] {
         fs::rename(root_ / "a.zelk", root_ / "sub/real.zelk");
         fs::create_symlink("sub/real.zelk", root_ / "a.zelk");
       },
       "sub/real.zelk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "sub");
    fs::remove(root_ / "a.zelk");
    if (c.opened_through_link) {
      touch("sub/real.zelk", "1 + 1\n");
      fs::create_symlink("sub/real.zelk", root_ / "a.zelk");
    } else {
      fs::create_directories(root_ / "sub");
      touch("a.zelk", "1 + 1\n");
    }
    ASSERT_EQ(ws_.read_file("a.zelk"), "1 + 1\n");
    c.meanwhile();
    EXPECT_EQ(rejection([&] { ws_.write_file("a.zelk", "2 + 2\n", std::string("1 + 1\n")); }), "");
    // The next save expects what this one wrote there.
    EXPECT_EQ(rejection([&] { ws_.write_file("a.zelk", "3 + 3\n", std::string("2 + 2\n")); }), "");
    EXPECT_TRUE(fs::is_symlink(root_ / "a.zelk"));
    EXPECT_EQ(fs::read_symlink(root_ / "a.zelk"), c.link);
    EXPECT_EQ(slurp("sub/real.zelk"), "3 + 3\n");
  }
}

// What writes killed half-way left (their temporary files, beside the file
// they were replacing) is never listed, and opening the folder removes it,
// below the root too, while a write in progress keeps its own. Files of the
// user's or of other programs named as such temporary files are named, one
// of them being appended to, stay.
TEST_F(ProjectFiles, TemporaryFilesOfKilledWritesAreNeverListedAndGoWhenTheFolderOpens) {
  touch("out.csv", "a\n1\n");
  touch("sub/report.zelk", "1 + 1");
  touch("sub/held.csv", "a\n");
  const std::string out_left = test_files::killed_write(root_ / "out.csv");
  const std::string report_left = test_files::killed_write(root_ / "sub/report.zelk");
  const std::string held_left = test_files::killed_write(root_ / "sub/held.csv");
  ASSERT_FALSE(out_left.empty() || report_left.empty() || held_left.empty());
  const test_files::OtherProcess writing(root_ / "sub" / held_left, test_files::Hold::Flock);
  touch(".notes.txt.0123456789abcdef.tmp", "the user's");
  touch("notes/.budget.xlsx.00000000deadbeef.tmp", "the user's");
  touch(".log.txt.00000000000000aa.tmp", "another program's log\n");
  const test_files::OtherProcess appending(root_ / ".log.txt.00000000000000aa.tmp", test_files::Hold::Open);
  touch(".notes.0123456789abcdef.bak", "the user's");
  ASSERT_TRUE(writing.holding() && appending.holding());
  EXPECT_EQ(listing(), "out.csv:csv sub:dir sub/held.csv:csv sub/report.zelk:zelk ");
  ProjectFolder(root_).remove_abandoned_temporaries();
  EXPECT_EQ(test_files_in(root_), fmt::format(".log.txt.00000000000000aa.tmp .notes.0123456789abcdef.bak "
                                              ".notes.txt.0123456789abcdef.tmp notes notes/.budget.xlsx.00000000deadbeef.tmp "
                                              "out.csv sub sub/{} sub/held.csv sub/report.zelk ",
                                              held_left));
}

// A script with a second hard link, made by another program while the
// editor has it open, can't be replaced without cutting that name off: the
// editor's save, which says what it last saw there, writes it in place once
// the file still holds that, and every name sees the text. Changed
// meanwhile it is asked about, and the answer writes in place too; a
// question whose answer could not write (the file made read-only as well)
// is never asked, the refusal said instead. A save that says nothing of
// what it expects is refused as before.
TEST_F(ProjectFiles, AScriptWithOtherHardLinksIsWrittenInPlace) {
  const std::string changed(kChangedOnDisk);
  const std::string links = "a.zelk: it has other hard links, which a replacement would cut off, so it was left as it was";
  struct Case {
    const char* what;
    std::function<void()> meanwhile;  // after the editor read "1 + 1\n" and the second link was made
    bool expecting;                   // the save says what the editor last saw
    std::string asked;                // the save's rejection, "" when it writes
    bool answer_writes;               // the answer to that writes
  };
  const std::vector<Case> cases = {
      {"unchanged", [] {}, true, "", false},
      {"written to", [&] { std::ofstream(root_ / "a.zelk", std::ios::app) << "// theirs\n"; }, true, changed, true},
      {"written to and made read-only",
       [&] {
         std::ofstream(root_ / "a.zelk", std::ios::app) << "// theirs\n";
         fs::permissions(root_ / "a.zelk", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       },
       true, "a.zelk: it is read-only, so it was left as it was", false},
      {"a save that expects nothing", [] {}, false, links, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"a.zelk", "backup.zelk"}) fs::remove(root_ / name);
    touch("a.zelk", "1 + 1\n");
    ASSERT_EQ(ws_.read_file("a.zelk"), "1 + 1\n");
    fs::create_hard_link(root_ / "a.zelk", root_ / "backup.zelk");
    c.meanwhile();
    const std::string before = slurp("a.zelk");
    Json args = {{"path", "a.zelk"}, {"contents", "2 + 2\n"}};
    if (c.expecting) args["expected"] = "1 + 1\n";
    EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", args); }), c.asked);
    if (!c.asked.empty()) {
      EXPECT_EQ(slurp("a.zelk"), before);
      if (!c.answer_writes) {
        EXPECT_EQ(slurp("backup.zelk"), before);
        continue;
      }
      args["answered"] = c.asked;
      EXPECT_EQ(rejection([&] { ws_.dispatch("write_file", args); }), "");
    }
    EXPECT_TRUE(fs::equivalent(root_ / "a.zelk", root_ / "backup.zelk"));
    EXPECT_EQ(slurp("a.zelk"), "2 + 2\n");
    EXPECT_EQ(slurp("backup.zelk"), "2 + 2\n");
    EXPECT_EQ(test_files_in(root_), "a.zelk backup.zelk ");
    // The next save expects what this one wrote, in place again.
    EXPECT_EQ(rejection([&] { ws_.write_file("a.zelk", "3 + 3\n", std::string("2 + 2\n")); }), "");
    EXPECT_EQ(slurp("backup.zelk"), "3 + 3\n");
  }
}

// A "columns" answer lists the first columns, their names cut as messages
// cut them, and a note counting the rest: the whole answer, records, keys
// and note included, is at most kListedColumnBytes (900 names of 250 bytes
// too, whose texts alone come within it), and a short header is listed
// whole.
TEST_F(ProjectFiles, AColumnsAnswerListsTheFirstColumnsAndCountsTheRest) {
  struct Case {
    size_t columns;
    size_t name_bytes;
    bool whole;
  };
  for (const Case c : {Case{kListedColumns, 8, true}, Case{kListedColumns + 1, 8, false}, Case{16'000, 250, false},
                       Case{900, 250, false}, Case{700, 250, true}, Case{3, 1000, true}}) {
    SCOPED_TRACE(fmt::format("{} columns of {} bytes", c.columns, c.name_bytes));
    std::string header;
    for (size_t j = 0; j < c.columns; ++j) header += fmt::format("{}{:0>{}}", j ? "," : "", j, c.name_bytes);
    touch("wide.csv", header + "\n" + std::string(c.columns - 1, ',') + "\n");
    const std::vector<ColumnInfo> cols = ws_.columns("wide.csv");
    EXPECT_LE(dump(to_json_list(cols)).size(), kListedColumnBytes);
    ASSERT_FALSE(cols.empty());
    const bool whole = cols.back().type != "note";
    if (whole) {
      EXPECT_EQ(cols.size(), c.columns);
    }
    EXPECT_EQ(whole, c.whole);
    if (!whole) {
      EXPECT_EQ(cols.back().name, fmt::format("…and {} more column{}.", values::format_with_commas(static_cast<int64_t>(c.columns - cols.size() + 1)),
                                              c.columns - cols.size() + 1 == 1 ? "" : "s"));
    }
    const size_t cut = c.name_bytes > values::kQuotedTextBytes ? values::kQuotedTextBytes : c.name_bytes;
    EXPECT_EQ(cols[1].name.substr(0, cut), fmt::format("{:0>{}}", 1, c.name_bytes).substr(0, cut));
    EXPECT_EQ(cols[1].name.ends_with("…"), c.name_bytes > values::kQuotedTextBytes);
  }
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
  // Listed once while unchanged; an edit after the first listing is seen.
  touch("lib/util.zelk", "fn other() -> int = 1\n");
  EXPECT_EQ(ws_.columns("lib/util.zelk").size(), 1u);

  EXPECT_NE(rejection([&] { ws_.members("lib/later"); }), "");
  touch("lib/later.zelk", "fn f(x: int) -> int = x\n");
  EXPECT_EQ(ws_.members("lib/later"), std::vector<std::string>{"f"});

  // A file of two endings stands for no module of the name before both:
  // its listing never shows another file's members.
  touch("lib/util.zelk.zelk", "fn twice() -> int = 2\n");
  EXPECT_NE(rejection([&] { ws_.columns("lib/util.zelk.zelk"); }), "");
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
  const InFolder in_root(root_);
  const RunResult opened = ws_.run("let data = load(\"frame.csv\")\ndata\n");
  ASSERT_TRUE(opened.ok) << opened.error->message;
  ASSERT_TRUE(opened.table);
  std::string shown;
  for (const ColumnInfo& c : opened.table->columns) shown += c.name + ":" + c.type + " ";
  EXPECT_EQ(shown, "column_1:int name:text qty:int ");
  EXPECT_EQ(opened.table->rows, 2u);
}

// A table-workbench file's columns are its table's, as a click on the file
// (a run of open) shows them in the grid, formulas and optional types
// included; one that is no workbench file says why, as the click does.
TEST_F(ProjectFiles, AWorkbenchFilesColumnsAreItsTables) {
  touch("stock.json",
        R"({"version": 2, "state": {"schema": [{"name": "Item Name", "type": "text", "formula": ""},)"
        R"({"name": "qty", "type": "int?", "formula": ""},)"
        R"({"name": "twice", "type": "int", "formula": "coalesce([qty], 0) * 2"}],)"
        R"("rows": [["bolt", "3", ""], ["nut", "", ""]]}})");
  std::string listed;
  for (const ColumnInfo& c : ws_.columns("stock.json")) listed += to_json(c).dump() + " ";
  EXPECT_EQ(listed, R"({"name":"Item Name","type":"text"} {"name":"qty","type":"int?"} )"
                    R"({"name":"twice","type":"int"} )");

  const InFolder in_root(root_);
  const RunResult opened = ws_.run("open(\"stock.json\")\n");
  ASSERT_TRUE(opened.ok) << opened.error->message;
  ASSERT_TRUE(opened.table);
  std::string shown;
  for (const ColumnInfo& c : opened.table->columns) shown += to_json(c).dump() + " ";
  EXPECT_EQ(shown, listed);

  touch("lines.json", "{\"a\": 1}\n{\"a\": 2}\n");
  const RunResult failed = ws_.run("open(\"lines.json\")\n");
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ("TypeError: " + rejection([&] { ws_.columns("lines.json"); }), failed.error->message);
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

// A pipe named like a script or a data file is neither listed nor opened:
// reading it, saving onto it, its columns, loading, opening or importing it
// answer at once instead of waiting for a writer that never comes.
TEST_F(ProjectFiles, PipesAreNeitherListedNorOpened) {
  touch("real.zelk", "1");
  for (const char* name : {"notes.zelk", "data.csv", "lib.zelk", "sub/deep.json"}) {
    fs::create_directories((root_ / name).parent_path());
    ASSERT_EQ(::mkfifo((root_ / name).c_str(), 0600), 0);
  }
  EXPECT_EQ(listing(), "real.zelk:zelk ");
  const std::string data = (root_ / "data.csv").string();
  const std::string answers = test_tools::in_child([&] {
    std::string out = rejection([&] { ws_.read_file("notes.zelk"); }) + "\n";
    out += rejection([&] { ws_.write_file("notes.zelk", "x"); }) + "\n";
    out += rejection([&] { ws_.columns("data.csv"); }) + "\n";
    for (const std::string& script :
         {"load(\"" + data + "\")", "open(\"" + (root_ / "sub/deep.json").string() + "\")",
          std::string("import \"lib\" as lib\n1"), "save(table(column(\"n\", 1)), \"" + data + "\")"}) {
      const RunResult run = ws_.run(script);
      out += (run.error ? run.error->message : "ran") + "\n";
    }
    return out;
  });
  // The workspace's own messages name a file by its path in the project; a
  // script's name it as the script wrote it.
  EXPECT_EQ(answers, "notes.zelk: Not a regular file\n"
                     "notes.zelk: it is not a regular file, so nothing was written to it\n"
                     "data.csv: Not a regular file\n"
                     "TypeError: " + data + ": Not a regular file\n"
                         "TypeError: " + (root_ / "sub/deep.json").string() + ": Not a regular file\n"
                         "ImportError: Couldn't load module \"lib\": couldn't read lib.zelk: Not a regular file\n"
                         "ValueError: save(): " + data + ": it is not a regular file, so nothing was written to it\n");
  for (const char* name : {"notes.zelk", "data.csv", "lib.zelk", "sub/deep.json"}) EXPECT_TRUE(fs::is_fifo(root_ / name));
}

// A folder swapped back and forth with a link that leads out, as fast as
// it can be, while the file commands run: each command used the folder or
// refused, and nothing was read, listed, written or created outside.
TEST_F(ProjectFiles, AFolderSwappedForALinkOutIsNeverFollowedOut) {
  constexpr int kRounds = 400;
  const fs::path outside = root_.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "a.zelk") << "outside";
  std::ofstream(outside / "secret.zelk") << "outside";
  touch("sub/a.zelk", "inside");
  std::ofstream(outside / "a.csv") << "outside\n1\n";
  touch("sub/a.csv", "inside\n1\n");
  fs::create_directory_symlink(outside, root_ / "swap");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, (root_ / "sub").c_str(), AT_FDCWD, (root_ / "swap").c_str(), RENAME_EXCHANGE);
  });
  int read_outside = 0;
  int listed_outside = 0;
  for (int i = 0; i < kRounds; ++i) {
    try {
      if (ws_.read_file("sub/a.zelk") == "outside") ++read_outside;
    } catch (const Rejection&) {
    }
    try {
      if (ws_.columns("sub/a.csv").at(0).name == "outside") ++read_outside;
    } catch (const Rejection&) {
    }
    try {
      ws_.write_file("sub/w.zelk", "written");
    } catch (const Rejection&) {
    }
    try {
      ws_.create_file(fmt::format("sub/c{}", i), "created");
    } catch (const Rejection&) {
    }
    if (i % 20 == 0 && listing().find("secret.zelk") != std::string::npos) ++listed_outside;
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(read_outside, 0);
  EXPECT_EQ(listed_outside, 0);
  EXPECT_EQ(test_files_in(outside), "a.csv a.zelk secret.zelk ");
  EXPECT_EQ(test_files::read(outside / "a.zelk"), "outside");
  fs::remove_all(outside);
}

// A script the user made read-only is not replaced by the editor's save,
// as a write to it would be refused.
TEST_F(ProjectFiles, AReadOnlyScriptIsNotReplaced) {
  touch("fixed.zelk", "old");
  fs::permissions(root_ / "fixed.zelk", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(rejection([&] { ws_.write_file("fixed.zelk", "new"); }),
            "fixed.zelk: it is read-only, so it was left as it was");
  EXPECT_EQ(slurp("fixed.zelk"), "old");
}

// A name holding a backslash is listed as it is and opens its own file.
TEST_F(ProjectFiles, NamesAreListedAndOpenedAsTheyAre) {
  touch("a\\b.zelk", "backslash");
  touch("a/b.zelk", "folder");
  EXPECT_EQ(listing(), "a:dir a/b.zelk:zelk a\\b.zelk:zelk ");
  EXPECT_EQ(ws_.read_file("a\\b.zelk"), "backslash");
  EXPECT_EQ(ws_.read_file("a/b.zelk"), "folder");
}

// A create that fails part-way (the file size limit standing in for a full
// disk) removes the file and the folders it made, so the next try finds no
// leftover; a folder that was there before stays.
TEST_F(ProjectFiles, AFailedCreateLeavesNothingBehind) {
  touch("sub/keep.zelk");
  const std::string answer = test_tools::in_child([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit small{8, 8};
    ::setrlimit(RLIMIT_FSIZE, &small);
    return rejection([&] { ws_.create_file("sub/deeper/report", std::string(100, 'x')); });
  });
  EXPECT_EQ(answer, "sub/deeper/report.zelk: File too large");
  EXPECT_EQ(test_files_in(root_ / "sub"), "keep.zelk ");
  EXPECT_EQ(ws_.create_file("sub/deeper/report", "let x = 1"), "sub/deeper/report.zelk");
  EXPECT_EQ(slurp("sub/deeper/report.zelk"), "let x = 1");
}


// A NUL cuts a name where the system reads it, so a name holding one would
// reach another file ("data.csv\0.zelk" is data.csv): every command that
// takes a path refuses it, and nothing is read, written or made.
TEST_F(ProjectFiles, NamesHoldingANulNameNoFile) {
  touch("data.csv", "a\n1\n");
  touch("keep.zelk", "let kept = 1");
  using namespace std::string_literals;
  const std::string names[] = {"data.csv\0.zelk"s, "keep.zelk\0.csv"s, "new\0.zelk"s, "\0"s};
  const std::string commands[] = {"read_file", "write_file", "create_file", "columns"};
  for (const std::string& name : names) {
    const std::string refused =
        values::debug_quoted(name) + " isn't a file name: it holds a NUL character, which no file name can hold.";
    for (const std::string& command : commands) {
      const Json args = {{"path", name}, {"contents", "overwritten"}};
      const std::string said = rejection([&] { ws_.dispatch(command, args); });
      // create_file names the file with ".zelk" added where it is missing.
      EXPECT_TRUE(said == refused || said == values::debug_quoted(name + ".zelk") +
                                                 " isn't a file name: it holds a NUL character, which no file name "
                                                 "can hold.")
          << command << " " << values::debug_quoted(name) << ": " << said;
    }
  }
  EXPECT_EQ(slurp("data.csv"), "a\n1\n");
  EXPECT_EQ(slurp("keep.zelk"), "let kept = 1");
  EXPECT_EQ(test_files_in(root_), "data.csv keep.zelk ");
}

// A name that is not UTF-8 is listed in a spelling the file commands read
// back as that name: each stray byte as a character of a private-use block,
// and a name really holding such a character spelled by its bytes too. So
// a listed name opens the file it was listed for, never a file whose name
// holds U+FFFD, and a script loads it by the name completion offers.
TEST_F(ProjectFiles, NamesThatAreNotUtf8OpenTheFileListed) {
  const std::string latin1 = "caf\xe9";             // é in Latin-1
  const std::string replaced = "caf\xef\xbf\xbd";   // U+FFFD, really
  const std::string stand_in = "caf\xee\xbf\xa9";   // U+EFE9, which lists Latin-1 é
  touch(latin1 + ".zelk", "let a = 1");
  touch(replaced + ".zelk", "let b = 2");
  touch(stand_in + ".zelk", "let c = 3");
  touch("d\xff/t\xfe.csv", "x\n7\n");
  std::vector<std::string> scripts;
  std::string data;
  for (const FileEntry& f : ws_.files()) {
    EXPECT_TRUE(values::unicode::is_valid_utf8(f.path)) << f.path;
    if (f.kind == "zelk") scripts.push_back(f.path);
    if (f.kind == "csv") data = f.path;
  }
  ASSERT_EQ(scripts.size(), 3u);
  std::set<std::string> contents;
  for (const std::string& listed : scripts) {
    // Through JSON, as the page sends it back.
    const Json args = Json::parse(Json({{"path", listed}}).dump());
    contents.insert(ws_.dispatch("read_file", args).get<std::string>());
  }
  EXPECT_EQ(contents, (std::set<std::string>{"let a = 1", "let b = 2", "let c = 3"}));
  for (const std::string& listed : scripts) {
    const std::string was = ws_.read_file(listed);
    ws_.write_file(listed, was + "\n", was);
  }
  EXPECT_EQ(slurp(latin1 + ".zelk"), "let a = 1\n");
  EXPECT_EQ(slurp(replaced + ".zelk"), "let b = 2\n");
  EXPECT_EQ(slurp(stand_in + ".zelk"), "let c = 3\n");
  EXPECT_EQ(ws_.columns(data).front().name, "x");
  const std::string made = ws_.create_file(scripts.front().substr(0, scripts.front().size() - 5) + "x", "new");
  EXPECT_EQ(made, scripts.front().substr(0, scripts.front().size() - 5) + "x.zelk");
  const InFolder in(root_);
  const RunResult run = ws_.run(fmt::format("load({})", syntax::text_literal(data)));
  ASSERT_TRUE(run.ok) << run.error->message;
  EXPECT_EQ(run.table->rows, 1u);
}

}  // namespace
}  // namespace zelk::workspace
