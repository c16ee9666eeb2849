// Saving a workbook: what reaches the file and what a failing save leaves
// behind (the old workbook, no stray file, no scratch folder). Formats,
// colours and rules are read back by the openpyxl oracle (oracle/).
#include "files/xlsx_writer/save_xlsx.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

#include "files/functions/file_helpers.h"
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
  EXPECT_EQ(error, std::string(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)));
  EXPECT_EQ(read(target), "old workbook");
  EXPECT_EQ(names_in(out()), std::vector<std::string>{"t.xlsx"});
  EXPECT_TRUE(names_in(scratch()).empty());
  // The longest text a cell takes is written.
  EXPECT_EQ(save_xlsx(texts({Value::text(std::string(32'767, 'x'))}), target), std::nullopt);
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

}  // namespace
}  // namespace zelk::xlsx_writer
