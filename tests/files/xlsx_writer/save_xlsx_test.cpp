// Saving a workbook: what reaches the file and what a failing save leaves
// behind (the old workbook, no stray file, no scratch folder). Formats,
// colours and rules are read back by the openpyxl oracle (oracle/).
#include "files/xlsx_writer/save_xlsx.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "files/functions/file_helpers.h"
#include "files/readers/file_watch.h"
#include "files/replace_file/withheld_effects.h"
#include "tools/in_child.h"
#include <xlsxwriter.h>

namespace zelk::xlsx_writer {
namespace {

namespace fs = std::filesystem;
using values::Table;
using values::Type;
using values::Value;

using test_files::read;

using test_files::names_in;

Table texts(std::vector<Value> cells) {
  return Table::make({{"t", Type::flat("text")}}, std::vector<std::vector<Value>>{std::move(cells)});
}

// A folder for the target and another as TMPDIR, so scratch files left
// behind would show.
class SaveXlsx : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zelk-xlsx-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    fs::create_directory(dir_ / "out");
    fs::create_directory(dir_ / "tmp");
    const char* old = ::getenv("TMPDIR");
    if (old != nullptr) old_tmpdir_ = old;
    ::setenv("TMPDIR", (dir_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (old_tmpdir_) {
      ::setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
    fs::remove_all(dir_);
  }
  fs::path out() const { return dir_ / "out"; }
  fs::path scratch() const { return dir_ / "tmp"; }

  fs::path dir_;
  std::optional<std::string> old_tmpdir_;
};

TEST_F(SaveXlsx, WritesAZipWorkbookAndLeavesNoScratch) {
  const fs::path target = out() / "t.xlsx";
  ASSERT_EQ(save_xlsx(texts({Value::text("a"), Value()}), target), std::nullopt);
  EXPECT_EQ(read(target).substr(0, 2), "PK");
  EXPECT_EQ(names_in(out()), std::vector<std::string>{"t.xlsx"});
  EXPECT_TRUE(names_in(scratch()).empty());
}

TEST_F(SaveXlsx, ATextTooLongForACellKeepsTheOldWorkbook) {
  const fs::path target = out() / "t.xlsx";
  std::ofstream(target) << "old workbook";
  const auto error = save_xlsx(texts({Value::text(std::string(32'768, 'x'))}), target);
  // Named by its column and its row in the sheet.
  EXPECT_EQ(error, "column \"t\", row 2: " + std::string(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)));
  EXPECT_EQ(read(target), "old workbook");
  EXPECT_EQ(names_in(out()), std::vector<std::string>{"t.xlsx"});
  EXPECT_TRUE(names_in(scratch()).empty());
  // The longest text a cell takes is written.
  EXPECT_EQ(save_xlsx(texts({Value::text(std::string(32'767, 'x'))}), target), std::nullopt);
}

// A table of more rows than a sheet has below its header is refused before
// any row is written: the first cell past the sheet is named, though a cell
// of the first row could not be written either, and the old workbook stays.
TEST_F(SaveXlsx, ATableTallerThanASheetIsRefusedBeforeARowIsWritten) {
  const fs::path target = out() / "t.xlsx";
  std::ofstream(target) << "old workbook";
  std::vector<Value> cells(LXW_ROW_MAX, Value::text("a"));
  cells.front() = Value::text(std::string(32'768, 'x'));
  const Table tall = texts(std::move(cells));
  const std::string expected =
      "column \"t\", row 1048577: " + std::string(lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE));
  {
    const file_bridge::WithheldEffects withheld;
    EXPECT_EQ(save_xlsx(tall, target), expected);
  }
  EXPECT_EQ(save_xlsx(tall, target), expected);
  EXPECT_EQ(read(target), "old workbook");
  EXPECT_EQ(names_in(out()), std::vector<std::string>{"t.xlsx"});
  EXPECT_TRUE(names_in(scratch()).empty());
}

TEST_F(SaveXlsx, AFailingFinalWriteKeepsTheOldWorkbook) {
  const fs::path target = out() / "t.xlsx";
  std::ofstream(target) << "old workbook";
  auto fails = [](int fd, std::span<const uint8_t> bytes) {
    file_bridge::write_all(fd, bytes.first(bytes.size() / 2));
    throw std::system_error(ENOSPC, std::generic_category());
  };
  const auto error = save_xlsx(texts({Value::text("a")}), target, fails);
  EXPECT_EQ(error, std::error_code(ENOSPC, std::generic_category()).message());
  EXPECT_EQ(read(target), "old workbook");
  EXPECT_EQ(names_in(out()), std::vector<std::string>{"t.xlsx"});
  EXPECT_TRUE(names_in(scratch()).empty());
}

// A process killed while it saves (here: it ends at once as the finished
// workbook is copied over the target) leaves nothing of the workbook in the
// temporary folder; it ran no clean-up of its own.
TEST_F(SaveXlsx, AProcessKilledDuringTheSaveLeavesNoScratch) {
  const fs::path target = out() / "t.xlsx";
  std::ofstream(target) << "old workbook";
  std::vector<Value> cells(5000, Value::text("a cell of the workbook"));
  const std::string answer = test_tools::in_child([&] {
    const auto killed = [](int, std::span<const uint8_t>) { ::_exit(0); };
    save_xlsx(texts(cells), target, killed);
    return std::string("the save ended");
  });
  EXPECT_EQ(answer, "");
  EXPECT_EQ(read(target), "old workbook");
  EXPECT_TRUE(names_in(scratch()).empty()) << names_in(scratch()).front();
}

TEST_F(SaveXlsx, AMissingFolderIsTheFileSystemsText) {
  const auto error = save_xlsx(texts({}), out() / "no" / "t.xlsx");
  EXPECT_EQ(error, std::error_code(ENOENT, std::generic_category()).message());
  EXPECT_TRUE(names_in(scratch()).empty());
}

// A save whose effects are withheld makes no workbook: no scratch folder
// in the temporary folder and no file beside the target, traced as they
// are made (and unmade).
TEST_F(SaveXlsx, AWithheldSaveMakesNothing) {
  using tabular::testing_support::OpenWatch;
  const fs::path target = out() / "t.xlsx";
  const Table table = texts({Value::text("a"), Value()});
  const auto made = [&](bool withheld) {
    OpenWatch in_scratch(scratch().string(), IN_CREATE);
    OpenWatch in_out(out().string(), IN_CREATE | IN_MOVED_TO);
    std::optional<file_bridge::WithheldEffects> scope;
    if (withheld) scope.emplace();
    EXPECT_EQ(save_xlsx(table, target), std::nullopt);
    return std::make_pair(in_scratch.events(), in_out.events());
  };
  EXPECT_EQ(made(true), std::make_pair(0, 0));
  EXPECT_TRUE(names_in(out()).empty());
  // The same save, not withheld: its scratch folder and temporary file.
  const auto written = made(false);
  EXPECT_GT(written.first, 0);
  EXPECT_GT(written.second, 0);
}

// A withheld save refuses what the save refuses, of the table and of the
// target, with the same text, and warns as it does.
TEST_F(SaveXlsx, AWithheldSaveRefusesWhatTheSaveRefuses) {
  fs::create_directory(out() / "sub");
  const auto named = [](std::string name, std::vector<Value> cells) {
    return Table::make({{std::move(name), Type::flat("text")}}, std::vector<std::vector<Value>>{std::move(cells)});
  };
  std::string letters;
  for (int i = 0; i < 32'768; ++i) letters += "\u00e9";
  // 32,767 characters, each group of 11 spelled in 40.
  std::string spelled;
  for (int i = 0; i < 2'978; ++i) spelled += std::string("\0\uFFFE", 4) + "_x0041_\uFFFF\x02";
  spelled += std::string(9, 'y');
  const auto columns = [](size_t count) {
    std::vector<std::pair<std::string, Type>> schema;
    std::vector<std::vector<Value>> cells;
    for (size_t k = 0; k < count; ++k) {
      schema.emplace_back("c" + std::to_string(k), Type::flat("int"));
      cells.push_back({Value::integer(1)});
    }
    return Table::make(std::move(schema), std::move(cells));
  };
  const std::string long_text = lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED);
  const std::string long_cell = "column \"t\", row 2: " + long_text;
  const std::string out_of_range = lxw_strerror(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
  const Value far_day = Value::date(values::Date::from_ymd(10'000, 1, 1).value());
  const auto unusable = [](const fs::path& folder, int error) {
    return fmt::format("the temporary folder {} a workbook is made in can't be used ({})", folder.string(),
                       std::error_code(error, std::generic_category()).message());
  };
  std::ofstream(dir_ / "not-a-folder") << "a file";
  struct Case {
    const char* what;
    Table table;
    fs::path target;
    std::string expected;  // "" when it saves
    fs::path scratch = {};  // the temporary folder, when not the test's
  };
  const Case cases[] = {
      {"a text a cell can't hold", texts({Value::text(std::string(32'768, 'x'))}), out() / "t.xlsx", long_cell},
      {"the longest text a cell holds", texts({Value::text(std::string(32'767, 'x'))}), out() / "t.xlsx", ""},
      {"characters, not bytes", texts({Value::text(letters)}), out() / "t.xlsx", long_cell},
      // A cell counts a text's own characters, not the "_xHHHH_" a workbook
      // spells a control, NUL, noncharacter or underscore with.
      {"controls spelled", texts({Value::text(std::string(32'767, '\x01'))}), out() / "t.xlsx", ""},
      {"controls past the limit", texts({Value::text(std::string(32'768, '\x01'))}), out() / "t.xlsx", long_cell},
      {"NULs and spellings", texts({Value::text(spelled)}), out() / "t.xlsx", ""},
      {"a header of controls", named(std::string(32'767, '\x1f'), {}), out() / "t.xlsx", ""},
      {"a header a cell can't hold", named(std::string(32'768, 'h'), {}), out() / "t.xlsx", long_text},
      {"empty texts and blanks", texts({Value::text(""), Value()}), out() / "t.xlsx", ""},
      {"more columns than a sheet has", columns(16'385), out() / "t.xlsx", out_of_range},
      {"as many as it has", columns(16'384), out() / "t.xlsx", ""},
      {"a day no serial holds", Table::make({{"d", Type::flat("date")}}, std::vector<std::vector<Value>>{{far_day}}),
       out() / "t.xlsx", ""},
      {"a missing folder", texts({}), out() / "no" / "t.xlsx", std::error_code(ENOENT, std::generic_category()).message()},
      {"a folder", texts({}), out() / "sub", std::error_code(EISDIR, std::generic_category()).message()},
      {"a name too long", texts({}), out() / (std::string(300, 'n') + ".xlsx"),
       std::error_code(ENAMETOOLONG, std::generic_category()).message()},
      // The folder the workbook is made in, named, not the file saved.
      {"a temporary folder that is gone", texts({}), out() / "t.xlsx", unusable(dir_ / "gone", ENOENT), dir_ / "gone"},
      {"a temporary folder that is a file", texts({}), out() / "t.xlsx", unusable(dir_ / "not-a-folder", ENOTDIR),
       dir_ / "not-a-folder"},
      {"and before the table", texts({Value::text(std::string(32'768, 'x'))}), out() / "sub",
       unusable(dir_ / "gone", ENOENT), dir_ / "gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ::setenv("TMPDIR", (c.scratch.empty() ? scratch() : c.scratch).c_str(), 1);
    std::optional<std::string> withheld_error;
    std::vector<std::string> withheld_warnings;
    values::clear_warnings();
    {
      const file_bridge::WithheldEffects withheld;
      withheld_error = save_xlsx(c.table, c.target);
      withheld_warnings = values::take_warnings().texts();
    }
    EXPECT_EQ(names_in(out()), std::vector<std::string>{"sub"});
    EXPECT_TRUE(names_in(scratch()).empty());
    const std::optional<std::string> error = save_xlsx(c.table, c.target);
    EXPECT_EQ(withheld_error, error);
    EXPECT_EQ(withheld_warnings, values::take_warnings().texts());
    EXPECT_EQ(error.value_or(""), c.expected);
    fs::remove(out() / "t.xlsx");
  }
}

}  // namespace
}  // namespace zelk::xlsx_writer
