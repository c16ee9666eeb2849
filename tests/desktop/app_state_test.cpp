// The shell's start-up choices and the two native commands around the
// locked workspace: folder fallbacks, calendars, folder switches and a
// failed command that leaves the next one running as usual.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <optional>
#include <sstream>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <unistd.h>

#include "desktop/app_state.h"
#include "desktop/seen_answers.h"
#include "engine/beneath/beneath.h"
#include "engine/holidays/calendar.h"

namespace zelk::desktop {
namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder; the process's
// directory and calendar come back when the test ends.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = fs::current_path();
    base_ = fs::temp_directory_path() / fmt::format("zelk-shell-{}-{}", ::getpid(), counter_++);
    fs::create_directories(base_);
    base_ = fs::canonical(base_);
  }
  void TearDown() override {
    fs::current_path(home_);
    holidays::set_calendar(holidays::Calendar::default_calendar());
    fs::remove_all(base_);
  }
  fs::path folder(const std::string& name, const std::string& holidays_toml = "") {
    const fs::path p = base_ / name;
    fs::create_directories(p);
    if (!holidays_toml.empty()) std::ofstream(p / "holidays.toml") << holidays_toml;
    return p;
  }
  static std::string rejection(const std::function<void()>& body) {
    try {
      body();
    } catch (const Rejection& r) {
      return r.text;
    }
    return "(no rejection)";
  }

  fs::path home_;
  fs::path base_;
  static inline int counter_ = 0;
};

constexpr const char* kIslandCalendar = R"(name = "Island"
[[holiday]]
name = "Founding Day"
date = "03-14"
)";

TEST_F(Folders, StartChoosesTheFirstFolderArgumentOrFallsBackWithANotice) {
  const fs::path a = folder("a"), b = folder("b");
  fs::current_path(b);
  std::ostringstream err;
  const std::string a_text = a.string(), b_text = b.string(), file = (a / "x.csv").string();
  std::ofstream(file) << "x\n1\n";

  const char* two[] = {"zelk", a_text.c_str(), b_text.c_str()};
  EXPECT_EQ(choose_root(3, two, err), a);
  EXPECT_EQ(err.str(), "");

  const char* not_folder[] = {"zelk", file.c_str()};
  EXPECT_EQ(choose_root(2, not_folder, err), b);
  EXPECT_EQ(err.str(), fmt::format("zelk: {} isn't a folder (from {}); opening the current directory instead\n",
                                   file, b.string()));

  const char* none[] = {"zelk"};
  err.str("");
  EXPECT_EQ(choose_root(1, none, err), b);
  EXPECT_EQ(err.str(), "");
}

TEST_F(Folders, StartInADeletedDirectoryOpensHome) {
  const fs::path gone = folder("gone"), home = folder("home");
  fs::current_path(gone);
  fs::remove(gone);
  const char* old_home = std::getenv("HOME");
  const std::string saved = old_home ? old_home : "";
  ::setenv("HOME", home.c_str(), 1);
  std::ostringstream err;
  const char* none[] = {"zelk"};
  const fs::path root = choose_root(1, none, err);
  if (old_home) ::setenv("HOME", saved.c_str(), 1);
  EXPECT_EQ(root, home);
}

TEST_F(Folders, AMalformedCalendarKeepsTheBuiltInOneWithOneHeadline) {
  const fs::path bad = folder("bad", "name = \n");
  std::ostringstream err;
  workspace::Workspace w = open_at_start(bad, err).workspace;
  EXPECT_EQ(fs::current_path(), bad);
  EXPECT_EQ(holidays::active()->name(), holidays::Calendar::default_calendar().name());
  const std::string text = err.str();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
  // Standard error names the file by its whole path.
  const std::string whole = "ValueError: " + (bad / "holidays.toml").string() + ": ";
  ASSERT_EQ(text.rfind(whole, 0), 0u) << text;
  const std::string problem = text.substr(whole.size(), text.size() - whole.size() - 1);
  // The page hears of it too, the file named by its path in the project,
  // and that the built-in calendar stands in.
  const std::string notice =
      "ValueError: holidays.toml: " + problem + " The built-in holiday calendar stands in until the file loads.";
  EXPECT_EQ(w.dispatch("workspace", Json())["calendar_error"], notice);

  const fs::path good = folder("good", kIslandCalendar);
  EXPECT_FALSE(open_at_start(good, err).workspace.dispatch("workspace", Json()).contains("calendar_error"));
  EXPECT_EQ(holidays::active()->name(), "Island");

  // Switching to the broken folder says so in its answer; away from it, not.
  AppState state(workspace::Workspace::open(good));
  err.str("");
  EXPECT_EQ(state.open_folder(bad.string())["calendar_error"], notice);
  EXPECT_FALSE(state.open_folder(good.string()).contains("calendar_error"));
}

// A calendar whose one holiday falls on 5 March 2025, named `name`.
std::string march_fifth(const std::string& name) {
  return fmt::format("name = \"Edited\"\n[[holiday]]\nname = \"{}\"\non = 2025-03-05\n", name);
}

TEST_F(Folders, TheCalendarInUseIsTheFileOnDiskAsEachCommandStarts) {
  const fs::path root = folder("p", "name = \n");
  std::ostringstream err;
  AppState state(open_at_start(root, err));
  const Json holiday = Json{{"source", "holiday_name(date(2025, 3, 5))"}};
  // [what the file holds (none: no file), the run's display, whether the
  // run and the check carry the notice]
  const std::vector<std::tuple<std::optional<std::string>, std::string, bool>> steps = {
      {"name = \n", "blank", true},
      {march_fifth("Fixed Day"), "Fixed Day", false},
      {march_fifth("Renamed Day"), "Renamed Day", false},
      {"[[holiday]]\nname = 1\n", "blank", true},
      {march_fifth("Mended Again"), "Mended Again", false},
      {std::nullopt, "blank", false},
      {"name = 3\n", "blank", true},
  };
  for (const auto& [file, display, noted] : steps) {
    const fs::path path = root / "holidays.toml";
    if (file) std::ofstream(path, std::ios::trunc) << *file;
    else fs::remove(path);
    const Json run = state.call("run", holiday);
    const std::string label = file.value_or("(no file)");
    EXPECT_EQ(run["display"].is_string() ? run["display"].get<std::string>() : "blank", display) << label;
    EXPECT_EQ(run.contains("calendar_error"), noted) << label << run.dump();
    EXPECT_EQ(state.call("check", holiday).contains("calendar_error"), noted) << label;
    EXPECT_EQ(state.call("workspace", Json()).contains("calendar_error"), noted) << label;
    if (noted) {
      const std::string notice = run["calendar_error"];
      EXPECT_EQ(notice.rfind("ValueError: holidays.toml: ", 0), 0u) << notice;
      EXPECT_NE(notice.find(". The built-in holiday calendar stands in until the file loads."), std::string::npos) << notice;
    }
  }
  // A grid action's run says it too.
  const Json table = state.call("run", Json{{"source", "table(column(\"n\", 1, 2))"}});
  const Json step = state.call("filter_step", Json{{"source", "table(column(\"n\", 1, 2))"},
                                                   {"table", table["table"]["id"]},
                                                   {"filters", Json::array({Json::array({"n", "gt", "1"})})}});
  EXPECT_TRUE(step["run"].contains("calendar_error")) << step.dump();
  // Only the start told standard error; reading the file again is quiet.
  const std::string text = err.str();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

// The calendar in use is kept under the file its read opened: a link
// retargeted between the look at the name and the read (the hook stands in
// for that race) and back again is read again, not taken for the file read
// before.
TEST_F(Folders, TheCalendarIsKeptUnderTheFileItsReadOpened) {
  const fs::path root = folder("p");
  std::ofstream(root / "one.toml") << march_fifth("One Day");
  std::ofstream(root / "two.toml") << march_fifth("Two Day");
  const fs::path link = root / "holidays.toml";
  const auto retarget = [&](const std::string& target) {
    fs::create_symlink(target, root / "next.toml");
    fs::rename(root / "next.toml", link);
  };
  retarget("one.toml");
  std::optional<AppState> state;
  {
    bool retargeted = false;
    const beneath::BeforeOpen race([&](std::string_view path) {
      if (path != link.string() || retargeted) return;
      retargeted = true;
      retarget("two.toml");
    });
    std::ostringstream err;
    state.emplace(open_at_start(root, err));
    ASSERT_TRUE(retargeted);
  }
  // Back before the next command looks: the file the name led to then is
  // not the file that was read.
  retarget("one.toml");
  EXPECT_EQ(state->call("run", Json{{"source", "holiday_name(date(2025, 3, 5))"}})["display"], "One Day");
}

TEST_F(Folders, AFailedCommandRejectsThatCommandOnly) {
  const fs::path a = folder("a");
  AppState state(workspace::Workspace::open(a));
  const Json info = state.call("workspace", Json());
  EXPECT_EQ(info.dump(), fmt::format(R"({{"root":{},"name":"a","version":"0.1.1"}})", Json(a.string()).dump()));
  EXPECT_EQ(rejection([&] { state.call("nope", Json::object()); }), "unknown command \"nope\"");

  EXPECT_EQ(rejection([&] { state.call("__throw", Json()); }),
            "the command failed: a command failed while holding the lock");
  EXPECT_EQ(rejection([&] { state.call("__out_of_memory", Json()); }), "out of memory: the command was stopped");
  // A file whose header is wider than a table may be: the sidebar's columns
  // of it are refused with the reader's error, and every command after runs
  // as usual. (The reader refuses it from the header alone, so the refusal
  // costs the same on a loaded machine as on a quiet one.)
  std::string wide;
  for (int c = 0; c < 20'000; ++c) wide += fmt::format("{}c{}", c ? "," : "", c);
  wide += '\n';
  for (int r = 0; r < 3300; ++r) wide += "1\n";
  std::ofstream(a / "wide.csv") << wide;
  EXPECT_EQ(rejection([&] { state.call("columns", Json{{"path", "wide.csv"}}); }),
            "wide.csv: the header has more than 16,384 columns");
  EXPECT_EQ(state.call("workspace", Json()), info);
  EXPECT_EQ(state.call("run", Json{{"source", "1 + 1"}})["display"], "2");
  EXPECT_EQ(state.open_folder(a.string()), info);
}

// Opening, saving and creating a script need no evaluation: they are
// answered while a run holds the workspace, not after it, in the folder
// open at the time.
TEST_F(Folders, FileCommandsAreAnsweredWhileARunHoldsTheWorkspace) {
  const fs::path a = folder("a"), b = folder("b");
  fs::current_path(a);
  AppState state(workspace::Workspace::open(a));
  std::ofstream(a / "s.zelk") << "1\n";
  // Runs for four seconds, ample for the file commands on a loaded machine;
  // each element the wait looks at costs some work, so a fast build stays
  // far below what a take looks at before it gives up.
  const std::string four_seconds =
      "let until = now() + 4s\n"
      "len(take(filter(range(0, ∞), reduce(range(0, 10000), 0, [acc] + [_]) > 0 and now() >= until), 1))";
  std::atomic<bool> ran{false};
  std::thread run([&] {
    EXPECT_EQ(state.call("run", Json{{"source", four_seconds}})["display"], "1");
    ran = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(state.call_file("read_file", Json{{"path", "s.zelk"}}), "1\n");
  EXPECT_TRUE(state.call_file("write_file", Json{{"path", "s.zelk"}, {"contents", "2\n"}, {"expected", "1\n"}}).is_null());
  EXPECT_EQ(state.call_file("create_file", Json{{"path", "t"}, {"contents", "3\n"}}), "t.zelk");
  EXPECT_FALSE(ran) << "a file command waited for the run";
  run.join();
  EXPECT_EQ(state.call_file("read_file", Json{{"path", "s.zelk"}}), "2\n");
  EXPECT_EQ(state.call_file("read_file", Json{{"path", "t.zelk"}}), "3\n");
  state.open_folder(b.string());
  EXPECT_EQ(state.call_file("create_file", Json{{"path", "t"}, {"contents", "in b"}}), "t.zelk");
  EXPECT_TRUE(fs::exists(b / "t.zelk"));
  EXPECT_EQ(rejection([&] { state.call_file("run", Json{{"source", "1"}}); }), "unknown command \"run\"");
}

TEST_F(Folders, OpenFolderSwitchesDirectoryCalendarAndWorkspace) {
  const fs::path a = folder("a"), b = folder("b", kIslandCalendar);
  fs::current_path(a);
  AppState state(workspace::Workspace::open(a));
  const Json run = state.call("run", Json{{"source", "array(1, 2, 3)"}});
  ASSERT_TRUE(run["table"].is_object()) << run.dump();
  const uint64_t id = run["table"]["id"].get<uint64_t>();

  const std::string missing = (base_ / "missing").string();
  EXPECT_EQ(rejection([&] { state.open_folder(missing); }), missing + ": No such file or directory");
  EXPECT_EQ(state.call("workspace", Json())["root"], a.string());
  EXPECT_EQ(fs::current_path(), a);

  const Json info = state.open_folder(b.string());
  EXPECT_EQ(info["root"], b.string());
  EXPECT_EQ(info["name"], "b");
  EXPECT_EQ(fs::current_path(), b);
  EXPECT_EQ(holidays::active()->name(), "Island");
  EXPECT_EQ(state.call("history", Json()).dump(), "[]");
  EXPECT_EQ(rejection([&] { state.call("rows", Json{{"table", id}, {"start", 0}, {"count", 10}}); }),
            fmt::format("Table {} is no longer available; run the script again.", id));

  // Back to a folder without a calendar: the built-in one again.
  state.open_folder(a.string());
  EXPECT_EQ(holidays::active()->name(), holidays::Calendar::default_calendar().name());
}

TEST_F(Folders, ARelativeFolderBecomesAnAbsoluteRoot) {
  folder("a");
  folder("a/a");
  fs::current_path(base_);
  AppState state(workspace::Workspace::open(base_));
  EXPECT_EQ(state.open_folder("a")["root"], (base_ / "a").string());
  EXPECT_EQ(fs::current_path(), base_ / "a");
  // Inside a, "a" names a/a: never a/a/a.
  EXPECT_EQ(state.open_folder("a")["root"], (base_ / "a" / "a").string());
}

// What the window gives a page loaded again while a command runs: the
// folder's last WorkspaceInfo, the last lists of that folder (a rejected
// listing keeps the one before) and whether a run is on its way, queued
// or running.
TEST(SeenAnswers, KnowTheFolderItsLastListsAndARunOnItsWay) {
  SeenAnswers seen;
  const Json a = {{"root", "/p/a"}, {"name", "a"}, {"version", "0.1.1"}};
  const Json files = Json::array({Json{{"path", "x.csv"}, {"kind", "csv"}}});
  const Json modules = Json::array({Json{{"name", "stats"}, {"bundled", true}, {"members", {"mean"}}}});
  EXPECT_EQ(seen.known(), (Json{{"workspace", nullptr}, {"files", nullptr}, {"modules", nullptr}, {"running", false}}));
  for (const auto& listed : std::vector<std::pair<std::string, Json>>{{"workspace", a}, {"files", files}, {"modules", modules}}) {
    seen.queued(listed.first);
    seen.watch(listed.first, [&] { return listed.second; });
  }
  seen.queued("modules");
  EXPECT_THROW(seen.watch("modules", []() -> Json { throw Rejection{"replaced by a newer request"}; }), Rejection);
  const Json known = {{"workspace", a}, {"files", files}, {"modules", modules}, {"running", false}};
  // [command, whether the page shows it running]
  for (const auto& [command, shown] : std::vector<std::pair<std::string, bool>>{
           {"run", true}, {"edit_column", true}, {"filter_step", true}, {"filter_view", true}, {"check", false},
           {"rows", false}, {"history", false}}) {
    Json expected = known;
    expected["running"] = shown;
    seen.queued(command);
    EXPECT_EQ(seen.known(), expected) << command;
    Json during;
    seen.watch(command, [&] {
      during = seen.known();
      return Json();
    });
    EXPECT_EQ(during, expected) << command;
    EXPECT_EQ(seen.known(), known) << command;
  }
  // Two runs queued: on their way until both end, the failed one too.
  seen.queued("run");
  seen.queued("run");
  EXPECT_THROW(seen.watch("run", []() -> Json { throw Rejection{"out of memory: the command was stopped"}; }), Rejection);
  EXPECT_EQ(seen.known()["running"], true);
  seen.watch("run", [] { return Json(); });
  EXPECT_EQ(seen.known(), known);
  // Another folder: the lists seen were the old one's.
  const Json b = {{"root", "/p/b"}, {"name", "b"}, {"version", "0.1.1"}};
  seen.queued("open_folder");
  seen.watch("open_folder", [&] { return b; });
  EXPECT_EQ(seen.known(), (Json{{"workspace", b}, {"files", nullptr}, {"modules", nullptr}, {"running", false}}));
}

}  // namespace
}  // namespace zelk::desktop
