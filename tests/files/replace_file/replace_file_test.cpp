// The replace-file helper, one situation a test: what a plain write would
// leave behind, nothing lost when the write fails or cannot be made safely,
// and what a killed write left removed by the next one.
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "files/functions/file_helpers.h"

#include "engine/beneath/beneath.h"
#include "engine/runtime/run_budget.h"
#include "files/replace_file/replace_file.h"
#include "files/replace_file/withheld_effects.h"
#include "files/replace_file/abandoned_writes.h"
#include "tools/in_child.h"

// Every fsync of this test binary passes through here, and while a test
// records, the path of each synced descriptor is noted: a replaced file is
// only durable once its folder is synced after the rename.
namespace {
std::atomic<bool> recording_syncs{false};
std::mutex synced_lock;
std::vector<std::string> synced_paths;
}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
  if (recording_syncs) {
    char target[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
    const std::lock_guard hold(synced_lock);
    synced_paths.emplace_back(target, n > 0 ? static_cast<size_t>(n) : 0);
  }
  return real(fd);
}

namespace zelk::file_bridge {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

using test_files::read;

void write(const fs::path& path, std::string_view text) { std::ofstream(path, std::ios::binary) << text; }

mode_t mode_of(const fs::path& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

using test_files::names_in;

class ReplaceFile : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zelk-replace-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A new file under the given umask.
  mode_t new_file_mode(mode_t mask) {
    const mode_t previous = ::umask(mask);
    replace_file(dir_ / "new.bin", bytes_of("abc"));
    ::umask(previous);
    EXPECT_EQ(read(dir_ / "new.bin"), "abc");
    return mode_of(dir_ / "new.bin");
  }

  fs::path dir_;
};

TEST_F(ReplaceFile, NewFileUnderUmask022) { EXPECT_EQ(new_file_mode(022), 0644u); }
TEST_F(ReplaceFile, NewFileUnderUmask077) { EXPECT_EQ(new_file_mode(077), 0600u); }

TEST_F(ReplaceFile, ReplacedFileKeepsItsMode) {
  write(dir_ / "f", "old content");
  ASSERT_EQ(::chmod((dir_ / "f").c_str(), 0640), 0);
  replace_file(dir_ / "f", bytes_of("new"));
  EXPECT_EQ(read(dir_ / "f"), "new");
  EXPECT_EQ(mode_of(dir_ / "f"), 0640u);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"f"});
}

TEST_F(ReplaceFile, ThroughALinkTheTargetIsReplacedAndTheLinkKept) {
  fs::create_directory(dir_ / "real");
  write(dir_ / "real" / "target", "old");
  fs::create_symlink("real/target", dir_ / "link");
  replace_file(dir_ / "link", bytes_of("new"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(fs::read_symlink(dir_ / "link"), fs::path("real/target"));
  EXPECT_EQ(read(dir_ / "real" / "target"), "new");
  EXPECT_EQ(names_in(dir_ / "real"), std::vector<std::string>{"target"});
}

// A write that may only make a new file makes it while the name is free;
// anything at the name, found there first or put there while the bytes
// were written, stays as it is, and the write fails with EEXIST.
TEST_F(ReplaceFile, AWriteToAFreeNameNeverReplacesWhatComesThere) {
  const int folder = ::open(dir_.c_str(), O_PATH | O_DIRECTORY);
  const auto make = [&](const std::string& name, const std::function<void()>& meanwhile) {
    try {
      replace_file_with_at(folder, name, [&](FileSink& sink) {
        meanwhile();
        sink.text() += "new";
      }, write_all, AtName::Nothing);
    } catch (const std::system_error& e) {
      return e.code() == std::errc::file_exists ? std::string("exists") : std::string(e.what());
    }
    return std::string();
  };
  EXPECT_EQ(make("free", [] {}), "");
  EXPECT_EQ(read(dir_ / "free"), "new");
  write(dir_ / "there", "theirs");
  fs::create_symlink("there", dir_ / "link");
  EXPECT_EQ(make("there", [] {}), "exists");
  EXPECT_EQ(make("link", [] {}), "exists");
  EXPECT_EQ(make("late", [&] { write(dir_ / "late", "theirs"); }), "exists");
  EXPECT_EQ(read(dir_ / "there"), "theirs");
  EXPECT_EQ(read(dir_ / "late"), "theirs");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"free", "late", "link", "there"}));
  ::close(folder);
}

// The text of the ReplaceError the call throws; empty when it succeeds or
// fails otherwise.
std::string refusal(const std::function<void()>& call) {
  try {
    call();
  } catch (const ReplaceError& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not a ReplaceError: ") + e.what();
  }
  return "";
}

// Runs `call` in a child process as an unprivileged user (the test runs as
// root, which any folder lets in) and gives back the text it returns.
std::string as_other_user(const std::function<std::string()>& call) {
  int channel[2];
  if (::pipe(channel) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string answer;
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
      answer = "can't become another user";
    else
      answer = call();
    write_all(channel[1], bytes_of(answer));
    ::_exit(0);
  }
  ::close(channel[1]);
  std::string answer;
  char buffer[256];
  for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<size_t>(n));
  ::close(channel[0]);
  ::waitpid(child, nullptr, 0);
  return answer;
}

TEST_F(ReplaceFile, AFileWithOtherHardLinksIsRefusedAndKept) {
  write(dir_ / "a", "old");
  fs::create_hard_link(dir_ / "a", dir_ / "b");
  EXPECT_EQ(refusal([&] { replace_file(dir_ / "a", bytes_of("new")); }),
            "it has other hard links, which a replacement would cut off, so it was left as it was");
  EXPECT_EQ(read(dir_ / "a"), "old");
  EXPECT_EQ(read(dir_ / "b"), "old");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "b"}));
}

// Given a way to make sure the file still holds what its writer saw, a file
// with other hard links is written in place, so every name of it sees the
// new bytes, longer or shorter. A file no longer as seen, and a write that
// fails (past the old end, or over the old bytes), leave the old bytes in
// every name; the copy kept of them meanwhile is gone either way.
TEST_F(ReplaceFile, AFileWithOtherHardLinksIsWrittenInPlaceWhenItIsAsSeen) {
  const auto fail_half_way = [](int fd, std::span<const uint8_t> bytes) {
    write_all(fd, bytes.first(bytes.size() / 2));
    throw std::system_error(ENOSPC, std::generic_category());
  };
  struct Case {
    const char* what;
    std::string written;
    bool as_seen;
    FileWriter writer;
    std::string failure;  // "" when it writes
  };
  const std::vector<Case> cases = {
      {"longer", "a new text, longer than the old one", true, write_all, ""},
      {"shorter", "new", true, write_all, ""},
      {"no longer as seen", "new", false, write_all, "not as seen"},
      {"longer, failing past the old end", "a new text, longer than the old one", true, fail_half_way,
       "No space left on device"},
      {"as long, failing over the old bytes", "the new one", true, fail_half_way, "No space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(dir_ / "a", "the old one");
    fs::create_hard_link(dir_ / "a", dir_ / "b");
    struct stat before {};
    ASSERT_EQ(::stat((dir_ / "a").c_str(), &before), 0);
    std::string seen;
    const InPlace in_place{[&](int fd, const struct stat&) {
      char buffer[64];
      const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
      seen.assign(buffer, n > 0 ? static_cast<size_t>(n) : 0);
      return c.as_seen;
    }};
    const beneath::Fd folder(::open(dir_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string failure;
    try {
      const FileIdentity made = replace_file_at(folder.get(), "a", bytes_of(c.written), c.writer, AtName::File, &in_place);
      EXPECT_EQ(made, (FileIdentity{before.st_dev, before.st_ino}));
    } catch (const NotAsSeen&) {
      failure = "not as seen";
    } catch (const std::system_error& e) {
      failure = e.code().message();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(seen, "the old one");
    const std::string now = c.failure.empty() ? c.written : "the old one";
    EXPECT_EQ(read(dir_ / "a"), now);
    EXPECT_EQ(read(dir_ / "b"), now);
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"a", "b"}));
  }
}

// A named pipe is not written: opening it would wait for a reader that may
// never come, and a rename would put a file in its place. Refused at once.
TEST_F(ReplaceFile, ANamedPipeIsRefusedWithoutWaiting) {
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(test_tools::in_child([&] { return refusal([&] { replace_file(pipe, bytes_of("through the pipe")); }); }),
            "it is not a regular file, so nothing was written to it");
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"pipe"});
}

// A file the user made read-only is refused as a write to it would be,
// though a rename would need only the folder's permission.
TEST_F(ReplaceFile, AReadOnlyFileIsRefusedAndKept) {
  write(dir_ / "f", "old");
  ASSERT_EQ(::chmod((dir_ / "f").c_str(), 0444), 0);
  EXPECT_EQ(refusal([&] { replace_file(dir_ / "f", bytes_of("new")); }), "it is read-only, so it was left as it was");
  EXPECT_EQ(read(dir_ / "f"), "old");
  EXPECT_EQ(mode_of(dir_ / "f"), 0444u);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"f"});
}

// A folder that refuses a new file, and a file whose owner the writer
// can't give away: the old file stays whole instead of being written over.
TEST_F(ReplaceFile, WhatARenameCannotReplaceIsRefusedAndKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  write(dir_ / "f", "old");
  ASSERT_EQ(::chmod((dir_ / "f").c_str(), 0666), 0);
  EXPECT_EQ(as_other_user([&] { return refusal([&] { replace_file(dir_ / "f", bytes_of("new")); }); }),
            "no temporary file could be made beside it (Permission denied), so it was left as it was");
  EXPECT_EQ(read(dir_ / "f"), "old");
  // With no old file there is nothing to keep: the plain refusal.
  EXPECT_EQ(as_other_user([&] { return refusal([&] { replace_file(dir_ / "g", bytes_of("new")); }); }),
            "not a ReplaceError: Permission denied");

  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  EXPECT_EQ(as_other_user([&] { return refusal([&] { replace_file(dir_ / "f", bytes_of("new")); }); }),
            "its owner and group can't be given to a replacement (Operation not permitted), so it was left as it was");
  EXPECT_EQ(read(dir_ / "f"), "old");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"f"});
}

// A name so long that the temporary file's name could not hold it whole.
TEST_F(ReplaceFile, ALongNameStillGoesThroughATemporaryFile) {
  const std::string name(255, 'n');
  write(dir_ / name, "old content");
  auto half_then_fail = [](int fd, std::span<const uint8_t> bytes) {
    write_all(fd, bytes.first(bytes.size() / 2));
    throw std::system_error(ENOSPC, std::generic_category());
  };
  EXPECT_THROW(replace_file(dir_ / name, bytes_of("new content that fails"), half_then_fail), std::system_error);
  EXPECT_EQ(read(dir_ / name), "old content");
  replace_file(dir_ / name, bytes_of("new"));
  EXPECT_EQ(read(dir_ / name), "new");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{name});
}

TEST_F(ReplaceFile, TheFolderIsSyncedAfterTheRename) {
  write(dir_ / "f", "old");
  {
    const std::lock_guard hold(synced_lock);
    synced_paths.clear();
  }
  recording_syncs = true;
  replace_file(dir_ / "f", bytes_of("new"));
  recording_syncs = false;
  const std::lock_guard hold(synced_lock);
  ASSERT_EQ(synced_paths.size(), 2u);
  EXPECT_TRUE(synced_paths[0].starts_with((dir_ / ".f.").string())) << synced_paths[0];
  EXPECT_EQ(synced_paths[1], dir_.string());
}

// A killed write leaves its temporary file; the next write of that file
// removes it, failing or not, but not one another process holds, nor
// another file's, nor a file of the user's named as a temporary file is
// named. The replaced file carries no mark of a temporary file.
TEST_F(ReplaceFile, TemporaryFilesOfKilledWritesAreRemoved) {
  write(dir_ / "f", "old");
  const std::string held = test_files::killed_write(dir_ / "f");
  ASSERT_FALSE(held.empty());
  const test_files::OtherProcess holder(dir_ / held, test_files::Hold::Flock);
  ASSERT_TRUE(holder.holding());
  const std::string left = test_files::killed_write(dir_ / "f");
  ASSERT_FALSE(left.empty());
  ASSERT_NE(left, held);
  write(dir_ / ".f.0123456789abcdef.tmp", "the user's, named as a temporary file is");
  write(dir_ / ".g.0123456789abcdef.tmp", "another file's");
  write(dir_ / ".f.not-a-temporary.tmp", "a file of the user's");
  std::vector<std::string> kept = {held, ".f.0123456789abcdef.tmp", ".f.not-a-temporary.tmp",
                                   ".g.0123456789abcdef.tmp", "f"};
  std::sort(kept.begin(), kept.end());
  // A write that fails removes the abandoned one as well, and only it.
  EXPECT_ANY_THROW(replace_file_with(dir_ / "f", [](FileSink&) { throw std::runtime_error("no bytes"); }));
  EXPECT_EQ(names_in(dir_), kept);
  EXPECT_EQ(read(dir_ / "f"), "old");
  test_files::killed_write(dir_ / "f");
  replace_file(dir_ / "f", bytes_of("new"));
  EXPECT_EQ(read(dir_ / "f"), "new");
  EXPECT_EQ(names_in(dir_), kept);
  EXPECT_LT(::getxattr((dir_ / "f").c_str(), "user.zelk.temporary", nullptr, 0), 0);
}

// A sweep of a folder removes the temporary files that killed writes of
// any target left and that no other process holds (open, locked, or only
// mapped into its memory); nothing else, however it is named.
TEST_F(ReplaceFile, ASweepRemovesAbandonedTemporaryFilesOfAnyTargetAndNothingElse) {
  using test_files::Hold;
  struct Abandoned {
    const char* target;              // the killed write's
    std::optional<Hold> held;        // how another process holds what it left
    bool linked;                     // what it left has a second name
    bool removed;
  };
  const std::vector<Abandoned> abandoned = {
      {"out.csv", std::nullopt, false, true},
      {".env", std::nullopt, false, true},
      {"log.txt", Hold::Open, false, false},
      {"flocked.csv", Hold::Flock, false, false},
      {"fcntl.csv", Hold::Fcntl, false, false},
      {"mapped.csv", Hold::Mapped, false, false},
      {"linked.csv", std::nullopt, true, false},
  };
  const std::vector<std::string> named_alike = {
      ".notes.txt.0123456789abcdef.tmp",  // the user's, named as a temporary file is
      ".f.0123456789ABCDEF.tmp",          // upper-case digits
      ".f.0123456789abcde.tmp",           // fifteen digits
      "..0123456789abcdef.tmp",           // no target name
      "f.0123456789abcdef.tmp",           // no leading dot
      ".f.0123456789abcdef.tmp.bak",      // something after
      ".f-0123456789abcdef.tmp",          // no dot before the digits
      "f",
  };
  std::vector<std::string> kept = named_alike;
  std::vector<std::unique_ptr<test_files::OtherProcess>> holders;
  for (const Abandoned& a : abandoned) {
    const std::string left = test_files::killed_write(dir_ / a.target);
    ASSERT_FALSE(left.empty()) << a.target;
    if (a.held) {
      holders.push_back(std::make_unique<test_files::OtherProcess>(dir_ / left, *a.held));
      ASSERT_TRUE(holders.back()->holding()) << a.target;
    }
    if (a.linked) {
      fs::create_hard_link(dir_ / left, dir_ / "second-name");
      kept.push_back("second-name");
    }
    if (!a.removed) kept.push_back(left);
  }
  for (const std::string& name : named_alike) write(dir_ / name, "kept");
  fs::create_directory(dir_ / ".dir.0123456789abcdef.tmp");
  fs::create_symlink("f", dir_ / ".link.0123456789abcdef.tmp");
  kept.push_back(".dir.0123456789abcdef.tmp");
  kept.push_back(".link.0123456789abcdef.tmp");
  const int folder = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY);
  remove_abandoned_temporaries(folder);
  ::close(folder);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(names_in(dir_), kept);
}

// A write asked to stop (the window closed while a script saved) stops at
// its next buffer, leaves the target as it was and removes its temporary
// file; asked only once its bytes are written, it still replaces nothing.
TEST_F(ReplaceFile, AWriteAskedToStopRemovesItsTemporaryFileAndKeepsTheTarget) {
  const std::string record(1000, 'x');
  for (const int stop_after : {10, 1000}) {
    write(dir_ / "f", "old content");
    eval::StopSignal signal;
    const eval::StopSignal::Scope scope(signal);
    EXPECT_ANY_THROW(replace_file_with(dir_ / "f", [&](FileSink& sink) {
      for (int i = 0; i < 1000; ++i) {
        if (i == stop_after - 1) signal.request();
        sink.text() += record;
        sink.boundary();
      }
    })) << stop_after;
    EXPECT_EQ(read(dir_ / "f"), "old content") << stop_after;
    EXPECT_EQ(names_in(dir_), std::vector<std::string>{"f"}) << stop_after;
  }
}

// A process that ends without waiting for its writes removes what they
// made so far, a temporary file or a scratch folder, and a write begun
// after that leaves nothing either; the targets keep their contents.
TEST_F(ReplaceFile, AProcessEndingEarlyRemovesWhatItsWritesMade) {
  write(dir_ / "f", "old content");
  const std::string answer = test_tools::in_child([&] {
    std::string seen;
    const fs::path scratch = dir_ / "scratch";
    fs::create_directories(scratch / "inner");
    write(scratch / "inner" / "part", "x");
    const InProgress scratch_in_progress(AT_FDCWD, scratch.string(), true);
    try {
      replace_file_with(dir_ / "f", [&](FileSink& sink) {
        sink.text() += "new content";
        sink.boundary();
        abandon_writes_in_progress();
        for (const std::string& name : names_in(dir_)) seen += name + " ";
      });
      seen += "| replaced";
    } catch (const std::exception&) {
      seen += "| failed";
    }
    try {
      replace_file(dir_ / "g", bytes_of("later"));
      seen += " | later written";
    } catch (const std::exception&) {
      seen += " | later failed";
    }
    return seen;
  });
  EXPECT_EQ(answer, "f | failed | later failed");
  EXPECT_EQ(read(dir_ / "f"), "old content");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"f"});
}

// Streamed bytes reach the file a buffer at a time, never all at once.
TEST_F(ReplaceFile, AStreamedFileIsWrittenABufferAtATime) {
  size_t largest = 0, total = 0;
  auto counting = [&](int fd, std::span<const uint8_t> bytes) {
    largest = std::max(largest, bytes.size());
    total += bytes.size();
    write_all(fd, bytes);
  };
  const std::string record(1000, 'x');
  replace_file_with(
      dir_ / "f",
      [&](FileSink& sink) {
        for (int i = 0; i < 1000; ++i) {
          sink.text() += record;
          sink.boundary();
        }
      },
      counting);
  EXPECT_EQ(total, 1'000'000u);
  EXPECT_EQ(fs::file_size(dir_ / "f"), 1'000'000u);
  EXPECT_LT(largest, kWriteBufferBytes + record.size());
}

TEST_F(ReplaceFile, AFailingWriteLeavesTheOldBytesAndNoStrayFile) {
  write(dir_ / "f", "old content");
  auto half_then_fail = [](int fd, std::span<const uint8_t> bytes) {
    write_all(fd, bytes.first(bytes.size() / 2));
    throw std::system_error(ENOSPC, std::generic_category());
  };
  try {
    replace_file(dir_ / "f", bytes_of("new content that fails"), half_then_fail);
    FAIL() << "the failure was not passed on";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOSPC);
  }
  EXPECT_EQ(read(dir_ / "f"), "old content");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"f"});
}

TEST_F(ReplaceFile, AMissingFolderIsTheFileSystemsError) {
  try {
    replace_file(dir_ / "no" / "f", bytes_of("x"));
    FAIL();
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code().value(), ENOENT);
  }
}

// A write withheld looks at the target as a write would and makes its
// bytes, so it is refused alike, but creates, renames and removes nothing;
// the files it would write and those read are told apart by where they
// land, whatever path names them.
TEST_F(ReplaceFile, AWithheldWriteWritesNothingAndIsNoted) {
  write(dir_ / "f", "old");
  write(dir_ / "ro", "kept");
  ASSERT_EQ(::chmod((dir_ / "ro").c_str(), 0444), 0);
  fs::create_symlink("f", dir_ / "link");
  WithheldEffects withheld;
  replace_file(dir_ / "new", bytes_of("abc"));
  replace_file(dir_ / "link", bytes_of("new"));
  EXPECT_EQ(refusal([&] { replace_file(dir_ / "ro", bytes_of("new")); }), "it is read-only, so it was left as it was");
  EXPECT_THROW(replace_file_with(dir_ / "g", [](FileSink&) { throw std::runtime_error("no cell text"); }),
               std::runtime_error);
  EXPECT_EQ(read(dir_ / "f"), "old");
  EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"f", "link", "ro"}));
  // The file written through the link, read by another path to it; the
  // read-only file, refused, counts as unwritten.
  withheld.note_read(dir_ / "ro");
  EXPECT_EQ(withheld.read_back(), std::nullopt);
  withheld.note_read(dir_ / "." / "f");
  EXPECT_EQ(withheld.read_back(), (dir_ / "." / "f").string());
  {
    // An inner scope notes only what is done while it lives, and writes
    // nothing either.
    WithheldEffects inner;
    inner.note_read(dir_ / "new");
    EXPECT_EQ(inner.read_back(), std::nullopt);
    replace_file(dir_ / "new", bytes_of("abc"));
    EXPECT_EQ(inner.read_back(), (dir_ / "new").string());
  }
  EXPECT_FALSE(fs::exists(dir_ / "new"));
}

// What a write comes to: "written", or its refusal or failure.
std::string outcome(const std::function<void()>& call) {
  try {
    call();
  } catch (const ReplaceError& e) {
    return std::string("refused: ") + e.what();
  } catch (const std::system_error& e) {
    return std::string("failed: ") + e.what();
  }
  return "written";
}

// A withheld write meets every refusal the write would meet before it
// writes a byte, those its temporary file and rename would meet included,
// and still makes nothing; the write itself now meets them before it makes
// its temporary file. Each case gives the withheld outcome, then the real.
TEST_F(ReplaceFile, AWithheldWriteIsRefusedWhereTheWriteIs) {
  fs::create_directory(dir_ / "sub");
  write(dir_ / "ro", "kept");
  ASSERT_EQ(::chmod((dir_ / "ro").c_str(), 0444), 0);
  const auto both = [&](const fs::path& target) {
    const std::vector<std::string> before = names_in(dir_);
    std::string withheld_outcome;
    {
      WithheldEffects withheld;
      withheld_outcome = outcome([&] { replace_file(target, bytes_of("new")); });
    }
    EXPECT_EQ(names_in(dir_), before) << target;
    EXPECT_TRUE(names_in(dir_ / "sub").empty()) << target;
    return withheld_outcome + " | " + outcome([&] { replace_file(target, bytes_of("new")); });
  };
  const std::string too_long = "failed: " + std::error_code(ENAMETOOLONG, std::generic_category()).message();
  const std::string no_entry = "failed: " + std::error_code(ENOENT, std::generic_category()).message();
  struct Case {
    fs::path target;
    std::string expected;
  };
  const Case cases[] = {
      {dir_ / (std::string(300, 'n') + ".csv"), too_long + " | " + too_long},
      {dir_ / "sub/", no_entry + " | " + no_entry},
      {dir_ / "missing" / "", no_entry + " | " + no_entry},
      {dir_ / "sub", "failed: Is a directory | failed: Is a directory"},
      {dir_ / "ro", "refused: it is read-only, so it was left as it was | refused: it is read-only, so it was left as it was"},
      {dir_ / std::string(255, 'n'), "written | written"},
  };
  for (const Case& c : cases) EXPECT_EQ(both(c.target), c.expected) << c.target;

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  // A folder that refuses the temporary file, and an owner no replacement
  // could take, seen by a user without the right to either.
  ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
  fs::create_directory(dir_ / "closed");
  ASSERT_EQ(::chmod((dir_ / "closed").c_str(), 0755), 0);
  write(dir_ / "closed" / "f", "old");
  ASSERT_EQ(::chmod((dir_ / "closed" / "f").c_str(), 0666), 0);
  fs::create_directory(dir_ / "open");
  ASSERT_EQ(::chmod((dir_ / "open").c_str(), 0777), 0);
  write(dir_ / "open" / "f", "old");
  ASSERT_EQ(::chmod((dir_ / "open" / "f").c_str(), 0666), 0);
  const std::string no_temporary =
      "refused: no temporary file could be made beside it (Permission denied), so it was left as it was";
  const std::string owner =
      "refused: its owner and group can't be given to a replacement (Operation not permitted), so it was left as it "
      "was";
  const Case others[] = {
      {dir_ / "closed" / "f", no_temporary + " | " + no_temporary},
      {dir_ / "closed" / "g", "failed: Permission denied | failed: Permission denied"},
      {dir_ / "open" / "f", owner + " | " + owner},
      {dir_ / "open" / "g", "written | written"},
  };
  for (const Case& c : others) {
    const std::vector<std::string> before = names_in(c.target.parent_path());
    const std::string withheld_outcome = as_other_user([&] {
      WithheldEffects withheld;
      return outcome([&] { replace_file(c.target, bytes_of("new")); });
    });
    EXPECT_EQ(names_in(c.target.parent_path()), before) << c.target;
    EXPECT_EQ(withheld_outcome + " | " + as_other_user([&] { return outcome([&] { replace_file(c.target, bytes_of("new")); }); }),
              c.expected)
        << c.target;
  }
  EXPECT_EQ(read(dir_ / "closed" / "f"), "old");
  EXPECT_EQ(read(dir_ / "open" / "f"), "old");

  // Files and folders marked as chattr marks them, which faccessat doesn't
  // tell (it answers EPERM, not EACCES, for an immutable file, and nothing
  // for an append-only one): an immutable file takes no change, an
  // append-only one no change but additions, an append-only folder gives
  // up no name (a temporary file in it could be made but never renamed,
  // nor removed after) and an immutable folder takes no new file.
  write(dir_ / "immutable", "kept");
  write(dir_ / "append-only", "kept");
  fs::create_directory(dir_ / "log");
  write(dir_ / "log" / "f", "kept");
  fs::create_directory(dir_ / "frozen");
  write(dir_ / "frozen" / "f", "kept");
  const test_files::InodeFlag immutable(dir_ / "immutable", FS_IMMUTABLE_FL);
  const test_files::InodeFlag append_only(dir_ / "append-only", FS_APPEND_FL);
  const test_files::InodeFlag log(dir_ / "log", FS_APPEND_FL);
  const test_files::InodeFlag frozen(dir_ / "frozen", FS_IMMUTABLE_FL);
  if (!immutable.set() || !append_only.set() || !log.set() || !frozen.set())
    GTEST_SKIP() << "this file system, or this user, sets no inode flags";
  const std::string not_permitted = std::error_code(EPERM, std::generic_category()).message();
  const auto twice = [](const std::string& outcome) { return outcome + " | " + outcome; };
  const Case marked[] = {
      {dir_ / "immutable", twice("refused: it is marked immutable, so it was left as it was")},
      {dir_ / "append-only", twice("refused: it is marked append-only, so it can't be replaced and was left as it was")},
      {dir_ / "log" / "f", twice("refused: its folder is marked append-only, where no temporary file can be renamed "
                                 "over it, so it was left as it was")},
      {dir_ / "log" / "g", twice("failed: " + not_permitted)},
      {dir_ / "frozen" / "f",
       twice("refused: no temporary file could be made beside it (" + not_permitted + "), so it was left as it was")},
      {dir_ / "frozen" / "g", twice("failed: " + not_permitted)},
  };
  for (const Case& c : marked) {
    const std::vector<std::string> before = names_in(c.target.parent_path());
    EXPECT_EQ(both(c.target), c.expected) << c.target;
    EXPECT_EQ(names_in(c.target.parent_path()), before) << c.target;
  }
  EXPECT_EQ(read(dir_ / "immutable"), "kept");
  EXPECT_EQ(read(dir_ / "append-only"), "kept");
  EXPECT_EQ(read(dir_ / "log" / "f"), "kept");
}

}  // namespace
}  // namespace zelk::file_bridge
