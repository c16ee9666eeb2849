// What the page asks besides a run is bounded and asked once: a module's
// member listing (the sidebar's chevron, completion after an alias) and a
// data file's columns run under a check's budget, and their answer or
// failure is kept until a file they read changes; a check, completion or
// listing that a newer one of its command stopped answers kReplaced and
// keeps nothing.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/inotify.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/runtime/run_budget.h"
#include "files/functions/loading.h"
#include "files/readers/cache.h"
#include "files/readers/file_watch.h"
#include "workspace/workspace_fixture.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;
using tabular::testing_support::OpenWatch;

// A module whose constant makes more values than a check may: a check of
// a script importing it knows the constant by its expression's type, and
// so does its listing.
constexpr std::string_view kHeavyModule = "const a = len(sort(range(0, 3000000)))\nfn f() -> int = a\n";
constexpr std::string_view kTooCostly = "Module \"heavy\" is too costly to list before a run: the listing was stopped ";

class RequestBudget : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    tabular::cache_clear();
    file_bridge::forget_kept_loads();
  }
  std::string write(const std::string& name, std::string_view text) {
    std::ofstream(root_ / name, std::ios::binary) << text;
    return (root_ / name).string();
  }
  // An edit the identity of the file tells, however soon it comes.
  void rewrite(const std::string& name, std::string_view text) {
    tabular::testing_support::until_change_time_passes((root_ / name).string(), (root_ / "probe").string());
    write(name, text);
  }
  std::string members(const std::string& module) {
    try {
      std::string out;
      for (const std::string& name : ws_.members(module)) out += name + " ";
      return out;
    } catch (const Rejection& r) {
      return r.text;
    }
  }
  std::string completed(const std::string& source) {
    std::string out;
    for (const Completion& c : ws_.complete(source, source.size()).items) out += c.label + " ";
    return out;
  }
};

// A module's listing declares it as a check does: a constant the check
// can't work out in its budget (one that makes too many values, one that
// runs to the clock) is listed as the check knows it, by its expression's
// type, and so completion offers it, at once.
TEST_F(RequestBudget, AModuleIsListedAsTheCheckKnowsIt) {
  write("heavy.zelk", kHeavyModule);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(members("heavy"), "a f ");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(completed("import \"heavy\" as h\nh::"), "a f ");
  EXPECT_EQ(ws_.check("import \"heavy\" as h\nh::a + h::f()").type.value_or(""), "int");

  write("clock.zelk", "const late = sum(range(0, 100000))\nfn g() -> int = late\n");
  {
    // The listing's time is up while it works the constant out.
    eval::RunBudget time({UINT64_MAX, UINT64_MAX, std::chrono::milliseconds(1)});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(members("clock"), "g late ");
  }
}

// The listing of a module too costly to list says so at once, and so does
// every later one, the chevron's and completion's alike, without reading
// the module again; once the module is edited it is listed afresh.
TEST_F(RequestBudget, AModuleListingIsBoundedAndKeptUntilTheModuleChanges) {
  const InFolder here(root_);
  write("rows.csv", "n\n1\n2\n");
  const std::string heavy = write("heavy.zelk", "fn f() -> table{n: int} = load(\"rows.csv\")\n");
  {
    // Its load reads the file past the listing's time.
    eval::RunBudget time({UINT64_MAX, UINT64_MAX, std::chrono::milliseconds(1)});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(members("heavy").rfind(kTooCostly, 0), 0u) << members("heavy");
  }

  OpenWatch reads(heavy, IN_ACCESS);
  EXPECT_EQ(members("heavy").rfind(kTooCostly, 0), 0u);
  EXPECT_EQ(rejection([&] { ws_.columns("heavy.zelk"); }).rfind(kTooCostly, 0), 0u);
  EXPECT_EQ(completed("import \"heavy\" as h\nh::"), completed("import \"nothing\" as h\nh::"));
  EXPECT_EQ(reads.events(), 0);

  rewrite("heavy.zelk", "fn f() -> int = 1\nfn g() -> int = 2\n");
  EXPECT_EQ(members("heavy"), "f g ");
  EXPECT_GT(reads.events(), 0);
  EXPECT_EQ(completed("import \"heavy\" as h\nh::"), "f g ");
}

// A listing is kept only while every file its check read is unchanged: a
// module it imports, a data file its functions load (a column turned to
// text makes the listing the failure, the file mended the listing again),
// and a file it found missing, once it is written. Completion follows it.
TEST_F(RequestBudget, AListingIsListedAgainWhenAFileItsCheckReadChanges) {
  const InFolder here(root_);
  const std::string nothing = completed("import \"nothing\" as m\nm::");
  const struct {
    const char* module;
    const char* text;
    const char* read;  // the file the listing reads, and what it holds: none at first when missing
    const char* listed_with;
    const char* failing_with;
    const char* mended;
    const char* listed;
  } cases[] = {
      {"top", "import \"base\" as b\nfn f() -> int = b::g()\n", "base.zelk", "fn g() -> int = 1\n",
       "fn other() -> int = 1\n", "fn g() -> int = 2\n", "f "},
      {"m", "fn f() -> table{a: int, b: int} = load(\"d.csv\")\nfn g() -> int = 1\n", "d.csv", "a,b\n1,2\n",
       "a,b\nx,2\n", "a,b\n3,4\n", "f g "},
      {"later", "import \"missing\" as m\nfn h() -> int = m::g()\n", "missing.zelk", nullptr, nullptr,
       "fn g() -> int = 2\n", "h "},
      {"n", "fn h() -> table{a: int} = load(\"later.csv\")\n", "later.csv", nullptr, nullptr, "a\n1\n", "h "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    const std::string after_namespace = fmt::format("import \"{}\" as m\nm::", c.module);
    write(std::string(c.module) + ".zelk", c.text);
    if (c.listed_with) {
      write(c.read, c.listed_with);
      EXPECT_EQ(members(c.module), c.listed);
      EXPECT_EQ(completed(after_namespace), c.listed);
      rewrite(c.read, c.failing_with);
    }
    EXPECT_NE(members(c.module), c.listed);
    EXPECT_EQ(completed(after_namespace), nothing);
    if (c.listed_with)
      rewrite(c.read, c.mended);
    else
      write(c.read, c.mended);
    EXPECT_EQ(members(c.module), c.listed);
    EXPECT_EQ(completed(after_namespace), c.listed);
  }
}

// A listing is kept under the files it read: a link retargeted between the
// look at its name and the listing's read of it (the hook stands in for
// that race) leaves nothing kept under the file the name led to before,
// so once it leads there again that file is listed: a data file's columns,
// a module's members.
TEST_F(RequestBudget, AListingIsKeptUnderTheFilesItRead) {
  const auto retarget = [&](const std::string& link, const std::string& target) {
    fs::create_symlink(target, root_ / (link + ".next"));
    fs::rename(root_ / (link + ".next"), root_ / link);
  };
  const auto columns = [&](const std::string& path) {
    std::string out;
    for (const ColumnInfo& c : ws_.columns(path)) out += c.name + ":" + c.type + " ";
    return out;
  };
  const struct {
    const char* link;  // leads to the first file, the second while the listing reads it
    const char* first;
    const char* first_text;
    const char* second;
    const char* second_text;
    std::function<std::string()> listing;
    const char* listed_first;
    const char* listed_second;
  } cases[] = {
      {"data.csv", "v1.csv", "a\n1\n", "v2.csv", "b\nx\n", [&] { return columns("data.csv"); }, "a:int ", "b:text "},
      {"m.zelk", "m1.zelk", "fn f() -> int = 1\n", "m2.zelk", "fn g() -> int = 2\n", [&] { return members("m"); }, "f ",
       "g "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    write(c.first, c.first_text);
    write(c.second, c.second_text);
    fs::create_symlink(c.first, root_ / c.link);
    {
      bool retargeted = false;
      const beneath::BeforeOpen race([&](std::string_view path) {
        if (!path.ends_with(std::string("/") + c.link) || retargeted) return;
        retargeted = true;
        retarget(c.link, c.second);
      });
      EXPECT_EQ(c.listing(), c.listed_second);
      EXPECT_TRUE(retargeted);
    }
    retarget(c.link, c.first);
    EXPECT_EQ(c.listing(), c.listed_first);
  }
}

// A data file's columns, or the failure reading them met, are read once
// while the file is unchanged; an edited file is read again.
TEST_F(RequestBudget, AFilesColumnsAreKeptUntilTheFileChanges) {
  const auto listed = [&](const std::string& path) {
    try {
      std::string out;
      for (const ColumnInfo& c : ws_.columns(path)) out += c.name + ":" + c.type + " ";
      return out;
    } catch (const Rejection& r) {
      return r.text;
    }
  };
  const std::string good = write("good.csv", "a,b\n1,x\n");
  const std::string bad = write("bad.csv", "a,b\n1,\xFF\n");
  EXPECT_EQ(listed("good.csv"), "a:int b:text ");
  const std::string failure = listed("bad.csv");
  EXPECT_EQ(failure, "bad.csv: record 2 (line 2) is not valid UTF-8");
  OpenWatch good_opens(good), bad_opens(bad);
  EXPECT_EQ(listed("good.csv"), "a:int b:text ");
  EXPECT_EQ(listed("bad.csv"), failure);
  EXPECT_EQ(good_opens.opens() + bad_opens.opens(), 0);

  rewrite("good.csv", "a,c\n1,2\n");
  rewrite("bad.csv", "a,b\n1,2\n");
  EXPECT_EQ(listed("good.csv"), "a:int c:int ");
  EXPECT_EQ(listed("bad.csv"), "a:int b:int ");
}

// A listing reads in a check's time: one past it says so, and is kept as
// any failure is until the file changes.
TEST_F(RequestBudget, AFilesColumnsAreReadInACheckTime) {
  write("rows.csv", "n\n1\n2\n");
  {
    eval::RunBudget time({UINT64_MAX, UINT64_MAX, std::chrono::milliseconds(1)});
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(rejection([&] { ws_.columns("rows.csv"); }),
              "The columns of \"rows.csv\" are too costly to read before a run: reading them was stopped after 1 ms.");
  }
  EXPECT_EQ(rejection([&] { ws_.columns("rows.csv"); }),
            "The columns of \"rows.csv\" are too costly to read before a run: reading them was stopped after 1 ms.");
  rewrite("rows.csv", "n\n1\n2\n3\n");
  EXPECT_EQ(ws_.columns("rows.csv").size(), 1u);
}

// A check, completion or listing stopped by a newer one of its command
// answers kReplaced, whatever it found, and keeps nothing: the same
// request unstopped finds it all. Other commands answer as they ran.
TEST_F(RequestBudget, ARequestANewerOneStoppedAnswersReplaced) {
  write("heavy.zelk", kHeavyModule);
  write("rows.csv", "n\n1\n");
  const std::pair<const char*, Json> replaced[] = {
      {"check", Json{{"source", "import \"heavy\" as h\nh::f()"}}},
      {"complete", Json{{"source", "import \"heavy\" as h\nh::"}, {"offset", 23}}},
      {"columns", Json{{"path", "heavy.zelk"}}},
      {"columns", Json{{"path", "rows.csv"}}},
      {"modules", Json::object()},
  };
  for (const auto& request : replaced) {
    SCOPED_TRACE(request.first);
    eval::StopSignal newer;
    newer.request();
    eval::StopSignal::Scope scope(newer);
    EXPECT_EQ(rejection([&] { ws_.dispatch(request.first, request.second); }), kReplaced);
  }
  {
    eval::StopSignal newer;
    newer.request();
    eval::StopSignal::Scope scope(newer);
    const Json run = ws_.dispatch("run", Json{{"source", "1 + 2"}});
    EXPECT_EQ(run["error"]["message"], "ValueError: The run was stopped.");
  }
  EXPECT_EQ(members("heavy"), "a f ");
  EXPECT_EQ(ws_.columns("rows.csv").size(), 1u);
  EXPECT_EQ(ws_.modules().front().members.empty(), false);
}

// Kept listings hold a few megabytes at most: a folder of files with many
// long column names, each listed, keeps the latest listings only, and a
// listing larger than the bound alone is not kept.
TEST(KeptListingsBound, TheOldestGoPastTheByteBound) {
  KeptListings<std::vector<std::string>> kept;
  const std::vector<std::string> quarter(1, std::string(kKeptListingBytes / 4, 'x'));
  for (int i = 0; i < 5; ++i) kept.keep(fmt::format("m{}", i), {quarter, {}});
  EXPECT_EQ(kept.find("m0"), nullptr);
  EXPECT_EQ(kept.find("m1"), nullptr);
  for (int i = 2; i < 5; ++i) EXPECT_NE(kept.find(fmt::format("m{}", i)), nullptr) << i;
  EXPECT_LE(kept.bytes(), kKeptListingBytes);

  kept.keep("whole", {std::vector<std::string>(1, std::string(kKeptListingBytes, 'x')), {}});
  EXPECT_EQ(kept.find("whole"), nullptr);
  EXPECT_LE(kept.bytes(), kKeptListingBytes);
  // A listing kept again under its name takes its old one's place.
  kept.keep("m4", {std::vector<std::string>{"f"}, {}});
  EXPECT_EQ(std::get<0>(kept.find("m4")->outcome), std::vector<std::string>{"f"});
}

// The standard modules list their members within a check's budget.
TEST_F(RequestBudget, EveryStandardModuleListsItsMembers) {
  for (const ModuleInfo& module : ws_.modules()) EXPECT_FALSE(module.members.empty()) << module.name;
}

}  // namespace
}  // namespace zelk::workspace
