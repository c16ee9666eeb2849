// CACHE through read_cells: hits share the stored Cells, changed files miss,
// eviction is by insertion order and by bytes, failures are never stored,
// a file is one key however its path is written, and a relative path is a
// different key in another current folder.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "files/readers/cells.h"
#include "files/readers/cells_rows.h"
#include "files/readers/file_watch.h"
#include "files/readers/limits.h"
#include "files/readers/temp_folder.h"

namespace zelk::tabular {
namespace {

using testing_support::TabularTest;
namespace fs = std::filesystem;

class CacheTest : public TabularTest {
 protected:
  static void set_mtime(const std::string& path, std::int64_t seconds, long nanos) {
    timespec times[2] = {{static_cast<time_t>(seconds), nanos}, {static_cast<time_t>(seconds), nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

TEST_F(CacheTest, AnUnchangedFileIsAHitARewrittenOneAMiss) {
  const std::string path = write("data.csv", "a\n1\n");
  const auto first = read_cells(path);
  const auto second = read_cells(path);
  EXPECT_EQ(first.get(), second.get());  // the stored Cells, not a fresh read
  EXPECT_EQ(*first, *second);

  write("data.csv", "a\n22\n");
  const auto third = read_cells(path);
  EXPECT_NE(third.get(), first.get());
  EXPECT_EQ(third->at(0, 0), "22");
  EXPECT_EQ(cache_size(), 1u);

  // Same size, only the modification time differs: still a new key.
  write("data.csv", "a\n33\n");
  set_mtime(path, 1'700'000'000, 5);
  EXPECT_EQ(read_cells(path)->at(0, 0), "33");
  EXPECT_EQ(cache_size(), 1u);
}

// Bytes of the same size under the old modification time, put back by a
// copy or an unpacked archive that keeps times: rewritten in place the file
// has a new change time, and one renamed over it is another inode.
TEST_F(CacheTest, ARewriteWithItsOldTimePutBackIsAMiss) {
  for (const bool in_place : {true, false}) {
    SCOPED_TRACE(in_place ? "in place" : "renamed over");
    cache_clear();
    const std::string path = write("data.csv", "v\n10\n20\n");
    set_mtime(path, 1'700'000'000, 0);
    EXPECT_EQ(read_cells(path)->at(1, 0), "20");
    if (in_place) {
      testing_support::until_change_time_passes(path, (root_ / "probe").string());
      write("data.csv", "v\n55\n66\n");
    } else {
      fs::rename(write("next.csv", "v\n55\n66\n"), path);
    }
    set_mtime(path, 1'700'000'000, 0);
    EXPECT_EQ(read_cells(path)->at(1, 0), "66");
    EXPECT_EQ(cache_size(), 1u);
  }
}

TEST_F(CacheTest, TheNinthFileEvictsTheFirstAndHitsDoNotRefresh) {
  std::vector<std::string> paths;
  std::vector<SharedCells> reads;
  for (int i = 0; i < 9; ++i) {
    paths.push_back(write("f" + std::to_string(i) + ".csv", "n\n" + std::to_string(i) + "\n"));
    if (i < 8) reads.push_back(read_cells(paths.back()));
  }
  EXPECT_EQ(read_cells(paths[0]).get(), reads[0].get());  // a hit on the oldest ...
  read_cells(paths[8]);                                    // ... does not save it
  EXPECT_EQ(cache_size(), 8u);
  EXPECT_NE(read_cells(paths[0]).get(), reads[0].get());  // read again: evicts f1
  for (int i = 2; i < 8; ++i) EXPECT_EQ(read_cells(paths[i]).get(), reads[i].get()) << i;
  EXPECT_NE(read_cells(paths[1]).get(), reads[1].get());
}

// A file is one file however its path is written: read under every
// spelling it is one entry, shared; so is a sheet asked by a name that
// differs only in its ASCII case, which picks the same sheet.
TEST_F(CacheTest, AFileIsOneEntryHoweverItsPathIsWritten) {
  const std::string path = write("data.csv", "a\n1\n");
  fs::create_symlink(path, root_ / "link.csv");
  fs::create_directories(root_ / "sub");
  const auto before = fs::current_path();
  fs::current_path(root_ / "sub");
  const std::string spellings[] = {path,
                                   (root_ / "." / "data.csv").string(),
                                   root_.string() + "//data.csv",
                                   (root_ / "sub" / ".." / "data.csv").string(),
                                   "../data.csv",
                                   "./../data.csv",
                                   (root_ / "link.csv").string()};
  const auto first = read_cells(path);
  for (const std::string& spelling : spellings) EXPECT_EQ(read_cells(spelling).get(), first.get()) << spelling;
  fs::current_path(before);
  EXPECT_EQ(cache_size(), 1u);

  const std::string book = (root_ / "people.xlsx").string();
  fs::copy_file(testing_support::fixture("people.xlsx"), book);
  const auto notes = read_cells(book, "Notes");
  for (const char* sheet : {"notes", "NOTES", "nOtEs"}) EXPECT_EQ(read_cells(book, sheet).get(), notes.get()) << sheet;
  EXPECT_NE(read_cells(book).get(), notes.get());  // the first sheet, another question
  EXPECT_EQ(cache_size(), 3u);
}

// Cells holding at least `bytes`: room for that many rows' ends, left
// untouched.
SharedCells cells_of(std::size_t bytes) {
  auto cells = std::make_shared<Cells>();
  cells->headers = {"a"};
  cells->reserve_rows(bytes / sizeof(std::size_t));
  return cells;
}

// What the cache holds is bounded by bytes: past kCacheBytes the oldest go,
// and cells holding more than that alone are not kept (an older read of
// the same file goes all the same).
TEST_F(CacheTest, TheCacheHoldsAtMostItsBytes) {
  std::vector<CacheKey> keys;
  for (int i = 0; i < 4; ++i) keys.push_back(*cache_key(write(fmt::format("f{}.csv", i), "a\n1\n"), std::nullopt));
  const std::size_t part = kCacheBytes / 5 * 2;
  for (int i = 0; i < 3; ++i) cache_insert(keys[i], cells_of(part));
  EXPECT_EQ(cache_find(keys[0]), nullptr);
  EXPECT_NE(cache_find(keys[1]), nullptr);
  EXPECT_NE(cache_find(keys[2]), nullptr);
  EXPECT_LE(cache_bytes(), kCacheBytes);
  EXPECT_GE(cache_bytes(), 2 * part);

  cache_insert(keys[3], cells_of(1000));
  cache_insert(keys[3], cells_of(kCacheBytes));
  EXPECT_EQ(cache_find(keys[3]), nullptr);
  EXPECT_EQ(cache_size(), 2u);
}

TEST_F(CacheTest, ARelativePathAfterAChangeOfFolderIsAnotherFile) {
  const std::string one = write("one/data.csv", "a\nfirst\n");
  const std::string two = write("two/data.csv", "a\nsecnd\n");
  set_mtime(one, 1'700'000'000, 0);
  set_mtime(two, 1'700'000'000, 0);
  const auto before = fs::current_path();
  fs::current_path(root_ / "one");
  EXPECT_EQ(read_cells("data.csv")->at(0, 0), "first");
  fs::current_path(root_ / "two");
  const auto second = read_cells("data.csv");
  fs::current_path(before);
  EXPECT_EQ(second->at(0, 0), "secnd");
}

TEST_F(CacheTest, ConcurrentReadersShareOneEntry) {
  const std::string path = write("data.csv", "a\n1\n");
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j) EXPECT_EQ(read_cells(path)->row_count(), 1u);
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cache_size(), 1u);
}

}  // namespace
}  // namespace zelk::tabular
