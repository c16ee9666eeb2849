// The replace-file helper, one situation a test: what a plain write would
// leave behind, and nothing lost when the write fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "files/functions/file_helpers.h"

#include "files/replace_file/replace_file.h"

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

TEST_F(ReplaceFile, ANamedPipeIsWrittenInPlace) {
  const fs::path pipe = dir_ / "pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = read(pipe); });
  replace_file(pipe, bytes_of("through the pipe"));
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(ReplaceFile, HardLinksAllSeeTheNewBytes) {
  write(dir_ / "a", "old");
  fs::create_hard_link(dir_ / "a", dir_ / "b");
  replace_file(dir_ / "a", bytes_of("new"));
  EXPECT_EQ(read(dir_ / "a"), "new");
  EXPECT_EQ(read(dir_ / "b"), "new");
  EXPECT_EQ(fs::hard_link_count(dir_ / "a"), 2u);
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

}  // namespace
}  // namespace zelk::file_bridge
