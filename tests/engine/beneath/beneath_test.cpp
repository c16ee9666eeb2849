// Resolving paths beneath a held folder, by the kernel where it can and by
// the walk: links that stay below the root work, links and ".." that lead
// out are refused, and a folder swapped for a link out while paths resolve
// never leads out.
#include "engine/beneath/beneath.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "tools/in_child.h"

namespace zelk::beneath {
namespace {

namespace fs = std::filesystem;

class Beneath : public testing::TestWithParam<Resolution> {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zelk-beneath-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    base_ = pattern;
    fs::create_directories(base_ / "root" / "real" / "deep");
    fs::create_directories(base_ / "out");
    write("root/real/a.txt", "inside");
    write("out/a.txt", "outside");
    std::error_code error;
    root_ = Root::open(base_ / "root", error, GetParam());
    ASSERT_FALSE(error) << error.message();
  }
  void TearDown() override { fs::remove_all(base_); }

  void write(const std::string& relative, const std::string& text) { std::ofstream(base_ / relative) << text; }

  // The file's text, or the error's message.
  std::string read(std::string_view relative) const {
    std::error_code error;
    const Fd fd = root_.open_regular(relative, error);
    if (error) return error.message();
    std::string text(64, '\0');
    const ssize_t n = ::read(fd.get(), text.data(), text.size());
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return text;
  }

  fs::path base_;
  Root root_;
};

INSTANTIATE_TEST_SUITE_P(Resolutions, Beneath, testing::Values(Resolution::Best, Resolution::Walk),
                         [](const auto& info) { return info.param == Resolution::Best ? "Best" : "Walk"; });

TEST_P(Beneath, LinksCountAsWhereTheyLead) {
  const fs::path root = base_ / "root";
  fs::create_directory_symlink("real", root / "near");
  fs::create_directory_symlink(root / "real", root / "absolute");
  fs::create_symlink("../a.txt", root / "real" / "deep" / "up");
  fs::create_symlink("near/deep/up", root / "chain");
  fs::create_directory_symlink(base_ / "out", root / "away");
  fs::create_directory_symlink("../out", root / "climb");
  fs::create_symlink("../../../out/a.txt", root / "real" / "deep" / "over");
  fs::create_symlink(base_ / "root" / ".." / "out" / "a.txt", root / "dotted");
  fs::create_symlink("loop", root / "loop");
  fs::create_symlink("away/x/y", root / "chain-out");
  const std::string leaves = make_error_code(Refusal::LeavesRoot).message();
  struct Case {
    const char* path;
    std::string text;
  };
  const Case cases[] = {
      {"real/a.txt", "inside"},           {"near/a.txt", "inside"},
      {"absolute/a.txt", "inside"},       {"real/deep/up", "inside"},
      {"chain", "inside"},                {"real/deep/../a.txt", "inside"},
      {"./real//a.txt", "inside"},        {"away/a.txt", leaves},
      {"climb/a.txt", leaves},            {"real/deep/over", leaves},
      {"dotted", leaves},                 {"../out/a.txt", leaves},
      {"real/../../out/a.txt", leaves},   {"/etc/hostname", leaves},
      {"chain-out", leaves},              {"near/../away/a.txt", leaves},
      {"loop", "Too many levels of symbolic links"},
      {"missing", "No such file or directory"},
      {"real", "Is a directory"},         {"real/a.txt/x", "Not a directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.path), c.text) << c.path;

  // A root opened through a link to it: an absolute link naming its real
  // path is still inside.
  fs::create_directory_symlink(root, base_ / "alias");
  std::error_code error;
  root_ = Root::open(base_ / "alias", error, GetParam());
  ASSERT_FALSE(error);
  EXPECT_EQ(read("absolute/a.txt"), "inside");
  EXPECT_EQ(read("away/a.txt"), leaves);
}

// Pipes, sockets and devices are refused through a handle that neither
// reads nor writes them, so a pipe with no writer never blocks.
TEST_P(Beneath, OnlyRegularFilesAreOpenedForReading) {
  ASSERT_EQ(::mkfifo((base_ / "root" / "pipe").c_str(), 0600), 0);
  const std::string answer = test_tools::in_child([&] {
    std::error_code by_path, device;
    open_regular(base_ / "root" / "pipe", by_path);
    open_regular("/dev/null", device);
    return read("pipe") + "|" + by_path.message() + "|" + device.message();
  });
  EXPECT_EQ(answer, "Not a regular file|Not a regular file|Not a regular file");
}

// A file renamed over the name between the look at it and the open is
// another file than the one looked at: refused as changed while it was
// opened (it is a regular file all the same), below a root, by its plain
// path and through a confinement.
TEST_P(Beneath, AFileReplacedWhileItIsOpenedIsSaidToHaveChanged) {
  const fs::path name = base_ / "root" / "real" / "a.txt";
  const auto replace = [&](std::string_view) {
    write("root/real/next.txt", "next");
    fs::rename(base_ / "root" / "real" / "next.txt", name);
  };
  const BeforeOpen race([](std::string_view) {}, replace);
  std::error_code by_path, confined;
  EXPECT_EQ(read("real/a.txt"), "Changed while it was opened");
  open_regular(name, by_path);
  EXPECT_EQ(by_path.message(), "Changed while it was opened");
  {
    const Confined within(root_, base_ / "root");
    open_regular(name, confined);
  }
  EXPECT_EQ(confined.message(), "Changed while it was opened");
}

// While a confinement lives, opening a file by its plain path resolves it
// beneath the root: a path below the root's own path opens only while it
// stays below, and any other path is refused. Afterwards paths open as
// before.
TEST_P(Beneath, ConfinedPlainOpensStayBelowTheRoot) {
  const fs::path root = base_ / "root";
  fs::create_directory_symlink("real", root / "near");
  fs::create_directory_symlink(base_ / "out", root / "away");
  const auto text = [](const fs::path& path) {
    std::error_code error;
    const Fd fd = open_regular(path, error);
    if (error) return error.message();
    std::string out(64, '\0');
    const ssize_t n = ::read(fd.get(), out.data(), out.size());
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  };
  const std::string leaves = make_error_code(Refusal::LeavesRoot).message();
  {
    const Confined confined(root_, root.string() + "/");
    EXPECT_EQ(text(root / "real" / "a.txt"), "inside");
    EXPECT_EQ(text(root / "near" / "a.txt"), "inside");
    EXPECT_EQ(text(root / "away" / "a.txt"), leaves);
    EXPECT_EQ(text(root / ".." / "out" / "a.txt"), leaves);
    EXPECT_EQ(text(base_ / "out" / "a.txt"), leaves);
    EXPECT_EQ(text(base_ / "rootless" / "a.txt"), leaves);
    EXPECT_THROW(Confined(root_, root), std::logic_error);
  }
  EXPECT_EQ(text(root / "away" / "a.txt"), "outside");
}

// locate gives the folder and name of the last component, creating the
// folders on the way when asked and noting each; a link out is refused
// before anything is made.
TEST_P(Beneath, LocateCreatesFoldersOnlyBelowTheRoot) {
  const fs::path root = base_ / "root";
  fs::create_directory_symlink(base_ / "out", root / "away");
  fs::create_symlink("real/a.txt", root / "link");
  std::error_code error;
  std::vector<Place> made;
  Place place = root_.locate("real/new/newer/file", false, error, &made);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(place.name, "file");
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].name, "new");
  EXPECT_EQ(made[1].name, "newer");
  EXPECT_TRUE(fs::is_directory(root / "real" / "new" / "newer"));

  made.clear();
  root_.locate("away/new/file", false, error, &made);
  EXPECT_EQ(error, make_error_code(Refusal::LeavesRoot));
  EXPECT_TRUE(made.empty());
  EXPECT_FALSE(fs::exists(base_ / "out" / "new"));

  place = root_.locate("link", true, error);
  ASSERT_FALSE(error);
  EXPECT_EQ(place.name, "a.txt");
  place = root_.locate("link", false, error);
  EXPECT_EQ(place.name, "link");
}

// A trace notes every name it looks up, in order: the path's own names,
// and after each link the names of its target, marked as behind it; ".."
// notes nothing. Where the way stops, the name it stopped at is the last.
TEST_P(Beneath, ATraceNotesEveryNameOnTheWay) {
  const fs::path root = base_ / "root";
  fs::create_directory_symlink("real", root / "near");
  fs::create_symlink("../a.txt", root / "real" / "deep" / "up");
  fs::create_symlink("near/deep/up", root / "chain");
  fs::create_directory_symlink(root / "real", root / "absolute");
  fs::create_directory_symlink(base_ / "out", root / "away");
  struct Case {
    const char* path;
    const char* steps;  // path:kind, "@" the link a name is behind, ">" a link's target ("/…" when absolute)
    const char* name;   // the path's own last name, "" when not reached
    std::string error;
  };
  const std::string leaves = make_error_code(Refusal::LeavesRoot).message();
  const Case cases[] = {
      {"real/a.txt", "real:folder real/a.txt:file", "real/a.txt", ""},
      {"real/none", "real:folder real/none:missing", "real/none", ""},
      {"near/a.txt", "near:link>real real:folder@0 real/a.txt:file", "real/a.txt", ""},
      {"chain",
       "chain:link>near/deep/up near:link>real@0 real:folder@1 real/deep:folder@0 real/deep/up:link>../a.txt@0 "
       "real/a.txt:file@4",
       "chain", ""},
      {"absolute/a.txt", "absolute:link>/… real:folder@0 real/a.txt:file", "real/a.txt", ""},
      {"missing/x", "missing:missing", "", "No such file or directory"},
      {"real/a.txt/x", "real:folder real/a.txt:file", "", "Not a directory"},
      {"away/a.txt", "away:link>/…", "", leaves},
  };
  const char* kinds[] = {"missing", "folder", "file", "link"};
  for (const Case& c : cases) {
    Root::Trail trail;
    std::error_code error;
    root_.trace(c.path, trail, error);
    std::string steps;
    for (const Step& step : trail.steps) {
      steps += (steps.empty() ? "" : " ") + step.path + ":" + kinds[step.kind];
      if (step.kind == Step::Link) steps += ">" + (step.link.starts_with('/') ? std::string("/…") : step.link);
      if (step.behind != kNoStep) steps += "@" + std::to_string(step.behind);
    }
    EXPECT_EQ(steps, c.steps) << c.path;
    EXPECT_EQ(trail.name == kNoStep ? "" : trail.steps[trail.name].path, c.name) << c.path;
    EXPECT_EQ(error ? error.message() : "", c.error) << c.path;
  }
  // Where the way ends: the file behind every link, its folder held.
  Root::Trail trail;
  std::error_code error;
  const Place end = root_.trace("chain", trail, error);
  EXPECT_EQ(end.name, "a.txt");
  struct stat ended {};
  struct stat file {};
  ASSERT_EQ(::fstatat(end.folder.get(), end.name.c_str(), &ended, AT_SYMLINK_NOFOLLOW), 0);
  ASSERT_EQ(::stat((root / "real" / "a.txt").c_str(), &file), 0);
  EXPECT_EQ(ended.st_ino, file.st_ino);
}

// A folder swapped back and forth with a link out of the root while a path
// through it is opened, read and created in: never outside.
TEST_P(Beneath, AFolderSwappedForALinkOutIsNeverFollowedOut) {
  constexpr int kRounds = 5000;
  const fs::path root = base_ / "root";
  fs::create_directory_symlink(base_ / "out", root / "swap");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, (root / "real").c_str(), AT_FDCWD, (root / "swap").c_str(), RENAME_EXCHANGE);
  });
  int outside = 0;
  for (int i = 0; i < kRounds; ++i) {
    if (read("real/a.txt") == "outside") ++outside;
    std::error_code error;
    root_.open("real/made.txt", O_WRONLY | O_CREAT, error, 0600);
  }
  stop = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
  EXPECT_FALSE(fs::exists(base_ / "out" / "made.txt"));
}

}  // namespace
}  // namespace zelk::beneath
