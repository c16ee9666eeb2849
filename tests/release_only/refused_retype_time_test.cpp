// A retype the file's cells refuse costs about what the run of the cast
// step costs, however many cells refuse it: the trial of the schema edit,
// whose failure is never told, stops at the first cell it can't read
// instead of reading a million rows to count a million problems. A
// million rows are too slow for the sanitizers, so this runs in the
// Release build only (label release-only).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "workspace/lib/workspace.h"

namespace zelk::workspace {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

TEST(RefusedRetypeTime, ARefusedRetypeCostsAboutTheCastStepsRun) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-refused-retype-{}", ::getpid());
  fs::create_directories(folder);
  {
    std::ofstream out(folder / "names.csv", std::ios::binary);
    out << "id,name\n";
    for (int i = 0; i < 1'000'000; ++i) out << i << ",name " << i % 500 << '\n';
  }
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  Workspace ws = Workspace::open(folder);
  const std::string script = "let t = load(\"names.csv\")\nt";
  ASSERT_TRUE(ws.run(script).ok);

  const auto started = Clock::now();
  std::string refusal;
  try {
    ws.edit_column(script, "name", std::nullopt, std::string("int"));
  } catch (const Rejection& r) {
    refusal = r.text;
  }
  const auto edit = Clock::now() - started;
  EXPECT_TRUE(refusal.starts_with("Can't make \"name\" int: ")) << refusal;

  // The run of the cast step alone, after the same runs.
  const auto cast_started = Clock::now();
  EXPECT_FALSE(ws.run(script + "\n  |> set_column(\"name\", [name]::INT)").ok);
  const auto cast = Clock::now() - cast_started;
  EXPECT_LT(edit, 2 * cast + std::chrono::milliseconds(200))
      << std::chrono::duration_cast<std::chrono::milliseconds>(edit).count() << " ms against "
      << std::chrono::duration_cast<std::chrono::milliseconds>(cast).count() << " ms";

  fs::current_path(previous);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zelk::workspace
