// A workbench file of the most bytes a table file may have is read, and one
// byte more is refused by its size (tests/files/functions). Reading a
// gigabyte is too slow under the sanitizers, so this runs in the Release
// build only (label release-only).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "files/workbench/limits.h"
#include "files/workbench/workbench_file.h"

namespace zelk::table_workbench {
namespace {

TEST(TableFileLimit, AFileOfTheMostBytesIsRead) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zelk-largest-table-" + std::to_string(::getpid()) + ".json");
  std::ofstream(path) << " ";
  std::filesystem::resize_file(path, kMaxTableFileBytes);
  std::string outcome = "read";
  try {
    (void)load_state(path.string());
  } catch (const WorkbenchError& e) {
    outcome = e.text;
  }
  std::filesystem::remove(path);
  EXPECT_EQ(outcome.rfind("Invalid table file: ", 0), 0u) << outcome;
}

}  // namespace
}  // namespace zelk::table_workbench
