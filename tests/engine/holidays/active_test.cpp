// The calendar in force (process-wide and per thread), loading calendar files
// and finding a project's own calendar.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/beneath/beneath.h"
#include "engine/error/error.h"
#include "engine/holidays/calendar.h"
#include "engine/holidays/limits.h"

namespace zelk::holidays {
namespace {

namespace fs = std::filesystem;
using values::ErrorCategory;
using values::ExpressionError;

// Both dates are valid, so dereferencing the optional from from_ymd is sound. The default calendar
// has Christmas as a holiday, while mid_june's calendar has just 15 June, so the two dates tell
// them apart.
const Date kMidJune = *Date::from_ymd(2024, 6, 15);
const Date kChristmas = *Date::from_ymd(2024, 12, 25);

// Builds a calendar whose one holiday is 15 June, by parsing TOML text. The name is pasted between
// quotes without escaping, so it must hold no quote or backslash.
Calendar mid_june(std::string name) {
  return Calendar::parse("name = \"" + name + "\"\n[[holiday]]\nname = \"Mid\"\ndate = \"06-15\"\n", "t.toml");
}

// Asks a fresh thread for the calendar it sees. The join comes before the return, so the captured
// reference stays valid and the name is fully written when it is read.
std::string name_in_thread() {
  std::string name;
  std::thread([&] { name = active()->name(); }).join();
  return name;
}

TEST(ActiveCalendarTest, SetCalendarReachesEveryThreadAndEarlierHoldersKeepTheirs) {
  // Expects the default calendar still to be in force, so a test that calls set_calendar has to
  // put the default back before it ends.
  const std::shared_ptr<const Calendar> before = active();
  EXPECT_EQ(before->name(), "Seychelles");
  EXPECT_TRUE(before->is_holiday(kChristmas));

  set_calendar(mid_june("Mine"));
  EXPECT_EQ(active()->name(), "Mine");
  EXPECT_EQ(name_in_thread(), "Mine");
  EXPECT_TRUE(active()->is_holiday(kMidJune));
  // A reference taken earlier still reads the calendar it was taken from.
  EXPECT_TRUE(before->is_holiday(kChristmas));

  // The process-wide calendar outlives this test, and the scoped test below expects "Seychelles".
  // The checks above are EXPECT rather than ASSERT, so a failure there doesn't skip this restore.
  set_calendar(Calendar::default_calendar());
  EXPECT_EQ(name_in_thread(), "Seychelles");
}

TEST(ActiveCalendarTest, ScopedCalendarIsSeenOnItsThreadOnly) {
  {
    const ScopedCalendar outer(std::make_shared<const Calendar>(mid_june("Outer")));
    EXPECT_EQ(active()->name(), "Outer");
    // A thread started while the scope is open doesn't inherit its calendar; it falls back to the
    // process-wide one.
    EXPECT_EQ(name_in_thread(), "Seychelles");
    {
      const ScopedCalendar inner(std::make_shared<const Calendar>(mid_june("Inner")));
      EXPECT_EQ(active()->name(), "Inner");
    }
    // Leaving the inner scope brings back the outer calendar, not the process-wide one, so scopes
    // must end in the reverse of the order they began.
    EXPECT_EQ(active()->name(), "Outer");
  }
  EXPECT_EQ(active()->name(), "Seychelles");
}

// Gives each test an empty folder. The process id in its name keeps test processes running at the
// same time apart, and SetUp clears whatever an earlier process with the same id left behind.
class CalendarFileTest : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("zelk-holidays-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const std::string& name, const std::string& bytes) {
    const fs::path path = root_ / name;
    // Binary mode keeps the bytes as given, invalid UTF-8 included. The temporary stream is closed
    // at the end of this statement, so the file is complete before its path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  // Returns the refusal's message, or "(loaded)" when the load succeeds, so an unexpected success
  // shows up as a mismatch. Any other exception type escapes and fails the test.
  std::string load_refusal(const fs::path& path, const std::optional<std::string>& label = std::nullopt) {
    try {
      if (label) Calendar::load(path, *label);
      else Calendar::load(path);
    } catch (const ExpressionError& e) {
      EXPECT_EQ(e.category, ErrorCategory::Value);
      return e.message;
    }
    return "(loaded)";
  }

  fs::path root_;
};

TEST_F(CalendarFileTest, LoadReadsTheFileLabelledWithItsPath) {
  const fs::path good = write("good.toml", "name = \"Good\"\n[[holiday]]\nname = \"Mid\"\ndate = \"06-15\"\n");
  const Calendar calendar = Calendar::load(good);
  EXPECT_EQ(calendar.name(), "Good");
  EXPECT_TRUE(calendar.is_holiday(kMidJune));

  const fs::path bad = write("bad.toml", "when = 1\n");
  EXPECT_EQ(load_refusal(bad), bad.string() + ": unknown setting \"when\".");
}

TEST_F(CalendarFileTest, ALabelNamesTheFileInEveryMessage) {
  const fs::path good = write("good.toml", "name = \"Good\"\n");
  EXPECT_EQ(Calendar::load(good, "holidays.toml").name(), "Good");
  const std::string label = "holidays.toml";
  // [file text, or none for a missing file; the refusal]
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"when = 1\n", "holidays.toml: unknown setting \"when\"."},
      {"[[holiday]]\nname = \"X\"\n", "holidays.toml: holiday 1 (\"X\"): needs one rule: \"date\", \"nth\", \"easter\" or \"on\"."},
      {"name = \"Gr\xfc\"\n", "Cannot read holidays.toml: the file is not valid UTF-8 text."},
      {std::nullopt, "Cannot read holidays.toml: No such file or directory."},
  };
  for (const auto& [text, refusal] : cases) {
    const fs::path path = root_ / "labelled.toml";
    // Removes the previous case's file; otherwise the case without text would find it instead of a
    // missing file.
    fs::remove(path);
    if (text) write("labelled.toml", *text);
    EXPECT_EQ(load_refusal(path, label), refusal) << refusal;
  }
}

TEST_F(CalendarFileTest, UnreadableFilesAreRefused) {
  const fs::path missing = root_ / "missing.toml";
  EXPECT_EQ(load_refusal(missing), "Cannot read " + missing.string() + ": No such file or directory.");
  fs::create_directories(root_ / "folder.toml");
  EXPECT_EQ(load_refusal(root_ / "folder.toml"),
            "Cannot read " + (root_ / "folder.toml").string() + ": Is a directory.");
  const fs::path latin1 = write("latin1.toml", "name = \"Gr\xfc\xdf\"\n");
  EXPECT_EQ(load_refusal(latin1), "Cannot read " + latin1.string() + ": the file is not valid UTF-8 text.");
}

// A calendar file is looked at by its size before it is read: one of the
// most bytes a calendar may have is read, one byte more is refused having
// read none of it, however large (a 2.5 GB file took a minute at start).
TEST_F(CalendarFileTest, AFileLargerThanACalendarIsRefusedUnread) {
  std::string largest = "name = \"Big\"\n";
  while (largest.size() < kMaxCalendarBytes) largest += "# " + std::string(61, '-') + "\n";
  // The loop overshoots the bound: 13 bytes plus 16,384 lines of 64 bytes make 1,048,589. The cut
  // falls inside a comment line, so the text stays valid TOML, and the final newline brings it to
  // exactly 1,048,576 bytes.
  largest.resize(kMaxCalendarBytes - 1);
  largest += '\n';
  const fs::path at_bound = write("largest.toml", largest);
  EXPECT_EQ(Calendar::load(at_bound).name(), "Big");
  // The expected messages spell the bound out as text, so changing the constant stops the build
  // here until they are changed too.
  static_assert(kMaxCalendarBytes == 1'048'576);
  for (const uint64_t size : {uint64_t{kMaxCalendarBytes} + 1, uint64_t{2'684'354'560}}) {
    const fs::path over = write("over.toml", "name = \"Big\"\n");
    // Grows a small file to the wanted size without writing its contents. The second size is also
    // above what a signed 32-bit integer can hold.
    fs::resize_file(over, size);
    const uint64_t before = beneath::bytes_read_here();
    EXPECT_EQ(load_refusal(over, "holidays.toml"),
              fmt::format("Cannot read holidays.toml: the file is {} bytes; a holiday calendar may have at most "
                          "1,048,576 bytes.",
                          size == kMaxCalendarBytes + 1 ? "1,048,577" : "2,684,354,560"));
    // Compares the counter's change, not its value, because the earlier load of the largest file
    // has already counted bytes.
    EXPECT_EQ(beneath::bytes_read_here() - before, 0u);
  }
}

TEST_F(CalendarFileTest, ProjectCalendarPathIsARegularFileOnly) {
  EXPECT_EQ(project_calendar_path(root_), std::nullopt);
  fs::create_directories(root_ / "holidays.toml");
  EXPECT_EQ(project_calendar_path(root_), std::nullopt);
  // The folder has to go first, since a file can't be created under a name that a directory holds.
  fs::remove(root_ / "holidays.toml");
  // An empty file is enough: the search looks at what kind of entry it is, not at what it
  // contains.
  write("holidays.toml", "");
  EXPECT_EQ(project_calendar_path(root_), root_ / "holidays.toml");
  EXPECT_EQ(project_calendar_path(root_ / "no-such-folder"), std::nullopt);
}

}  // namespace
}  // namespace zelk::holidays
