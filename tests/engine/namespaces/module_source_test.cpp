// Project modules read from folders.
#include "engine/namespaces/module_source.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/namespaces/limits.h"
#include "files/readers/file_watch.h"
#include "tools/in_child.h"

namespace zelk::eval {
namespace {

namespace fs = std::filesystem;

class DirModulesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zelk-modules-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "a" / "lib");
    fs::create_directories(root_ / "b");
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& relative, const std::string& text) {
    fs::create_directories((root_ / relative).parent_path());
    std::ofstream(root_ / relative, std::ios::binary) << text;
  }

  fs::path root_;
};

TEST_F(DirModulesTest, ReadsNamesBelowTheRoot) {
  write("a/lib/tax.zelk", "let const rate = 1");
  write("a/tax-rules.zelk", "rules");
  write("a/größe.zelk", "umlaut");
  DirModules modules(root_ / "a");
  struct Row {
    const char* name;
    const char* text;
  };
  for (const Row& r : {Row{"lib/tax", "let const rate = 1"}, Row{"tax-rules", "rules"}, Row{"größe", "umlaut"}}) {
    ModuleLoad load = modules.load(r.name);
    EXPECT_EQ(load.status(), ModuleLoad::Status::Found) << r.name;
    EXPECT_EQ(load.text(), r.text);
  }
  EXPECT_EQ(modules.load("missing").status(), ModuleLoad::Status::Missing);
  EXPECT_EQ(modules.load("lib/tax/deeper").status(), ModuleLoad::Status::Missing);
}

// A module file is judged by its size before it is read: one of the most
// a module may have is read, one byte more is too long, and a sparse
// gigabyte is refused without a byte of it read.
TEST_F(DirModulesTest, AModuleLongerThanAllowedIsRefusedUnread) {
  const std::string fn = "fn f() -> int = 1\n";
  write("a/fits.zelk", fn + std::string(kMaxModuleBytes - fn.size(), ' '));
  write("a/over.zelk", fn + std::string(kMaxModuleBytes + 1 - fn.size(), ' '));
  write("a/huge.zelk", fn);
  fs::resize_file(root_ / "a/huge.zelk", uint64_t{1} << 30);
  DirModules modules(root_ / "a");
  EXPECT_EQ(modules.load("fits").status(), ModuleLoad::Status::Found);
  EXPECT_EQ(modules.load("fits").text().size(), kMaxModuleBytes);
  EXPECT_EQ(modules.load("over").status(), ModuleLoad::Status::TooLong);
  tabular::testing_support::OpenWatch reads((root_ / "a/huge.zelk").string(), IN_ACCESS);
  EXPECT_EQ(modules.load("huge").status(), ModuleLoad::Status::TooLong);
  EXPECT_EQ(reads.events(), 0);
}

TEST_F(DirModulesTest, RefusesNamesThatCouldLeaveTheRoot) {
  DirModules modules(root_ / "a");
  ModuleLoad ext = modules.load("tax.zelk");
  EXPECT_EQ(ext.status(), ModuleLoad::Status::Failed);
  EXPECT_EQ(ext.text(), "write the module name without its extension: import \"tax\"");
  for (const char* name : {"tax.ZELK", "../tax", "", "/tax", "lib/", "lib//tax", "a b", "lib\\tax", "."}) {
    ModuleLoad load = modules.load(name);
    EXPECT_EQ(load.status(), ModuleLoad::Status::Failed) << name;
    EXPECT_EQ(load.text(), fmt::format("\"{}\" isn't a valid module name — use letters, digits, '_' or '-', with "
                                       "'/' between folders (\"lib/tax\")",
                                       std::string(name) == "lib\\tax" ? "lib\\\\tax" : name));
  }
}

// A module file, or a folder of modules, that links out of the root is
// refused, saying so (the name itself is a module's); links that stay
// inside are read.
TEST_F(DirModulesTest, LinksOutOfTheRootAreRefused) {
  write("b/secret.zelk", "fn det() -> int = 42");
  fs::create_symlink(root_ / "b" / "secret.zelk", root_ / "a" / "secret.zelk");
  fs::create_directory_symlink(root_ / "b", root_ / "a" / "away");
  fs::create_symlink("../b/gone.zelk", root_ / "a" / "dangling.zelk");
  write("a/lib/inner.zelk", "inner");
  fs::create_symlink("lib/inner.zelk", root_ / "a" / "near.zelk");
  DirModules modules(root_ / "a");
  for (const char* name : {"secret", "away/secret", "dangling", "away/missing"}) {
    ModuleLoad load = modules.load(name);
    EXPECT_EQ(load.status(), ModuleLoad::Status::Failed) << name;
    EXPECT_EQ(load.text(),
              fmt::format("couldn't read {}.zelk: a link on its way leads outside the project folder", name));
  }
  EXPECT_EQ(modules.load("near").text(), "inner");
}

TEST_F(DirModulesTest, UnreadableModulesAndSeveralRoots) {
  fs::create_directories(root_ / "a" / "folder.zelk");
  write("b/folder.zelk", "later");
  write("b/only.zelk", "from b");
  write("a/bad.zelk", std::string("\xff\xfe", 2));
  DirModules modules(std::vector<fs::path>{root_ / "a", root_ / "b"});
  EXPECT_EQ(modules.load("only").text(), "from b");
  // A read error in an earlier root ends the search.
  ModuleLoad folder = modules.load("folder");
  EXPECT_EQ(folder.status(), ModuleLoad::Status::Failed);
  // Named by the module's path below the root, never where the root lies.
  EXPECT_EQ(folder.text().rfind("couldn't read folder.zelk: ", 0), 0u) << folder.text();
  ModuleLoad bad = modules.load("bad");
  EXPECT_EQ(bad.status(), ModuleLoad::Status::Failed);
  EXPECT_EQ(bad.text(), "couldn't read bad.zelk: stream did not contain valid UTF-8");
}

// A module file that is a pipe is refused at once, not waited on.
TEST_F(DirModulesTest, APipeIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo((root_ / "a" / "pipe.zelk").c_str(), 0600), 0);
  EXPECT_EQ(test_tools::in_child([&] { return DirModules(root_ / "a").load("pipe").text(); }),
            "couldn't read pipe.zelk: Not a regular file");
}

// A folder swapped back and forth with a link out of the root while the
// module below it loads: every load read the module inside, or none.
TEST_F(DirModulesTest, AFolderSwappedForALinkOutIsNeverFollowedOut) {
  constexpr int kRounds = 3000;
  write("a/sub/m.zelk", "inside");
  write("b/m.zelk", "outside");
  fs::create_directory_symlink(root_ / "b", root_ / "a" / "swap");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop)
      ::renameat2(AT_FDCWD, (root_ / "a" / "sub").c_str(), AT_FDCWD, (root_ / "a" / "swap").c_str(), RENAME_EXCHANGE);
  });
  DirModules modules(root_ / "a");
  int outside = 0;
  for (int i = 0; i < kRounds; ++i)
    if (modules.load("sub/m").text() == "outside") ++outside;
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace zelk::eval
