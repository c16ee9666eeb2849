// The loads that checks keep for their runs hold at most kKeptLoadBytes
// together: past it the oldest go, and a load that holds more alone is not
// kept, so its run reads the file again. Loads of a hundred megabytes are
// too slow under the sanitizers, so this runs in the Release build only
// (label release-only).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"
#include "files/functions/limits.h"
#include "files/functions/loading.h"
#include "files/readers/file_watch.h"

namespace zelk::file_bridge {
namespace {

namespace fs = std::filesystem;

eval::Calculator session() {
  eval::FunctionTable table = eval::default_functions();
  register_functions(table);
  return eval::Calculator::with_functions(std::move(table));
}

TEST(KeptLoadBytes, TheLoadsKeptForRunsAreBoundedByBytes) {
  const fs::path folder = fs::temp_directory_path() / fmt::format("zelk-kept-load-bytes-{}", ::getpid());
  fs::create_directories(folder);
  // A file whose one cell is a text of `bytes`, loaded by a script.
  const auto file = [&](const std::string& name, size_t bytes) {
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary) << "t\n" << std::string(bytes, name[0]) << "\n";
    return fmt::format("load(\"{}\")", path.string());
  };
  const size_t part = kKeptLoadBytes / 5 * 2;
  const std::vector<std::string> scripts = {file("a.csv", part), file("b.csv", part), file("c.csv", part),
                                            file("d.csv", kKeptLoadBytes)};
  forget_kept_loads();
  eval::Calculator calculator = session();
  for (const std::string& script : scripts) EXPECT_EQ(calculator.check(script).to_string(), "table{t: text}");
  // The newest two of a, b and c wait for their runs; d alone holds more
  // than all may.
  const std::string names = "abcd";
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    tabular::testing_support::OpenWatch watch((folder / fmt::format("{}.csv", names[i])).string());
    (void)calculator.eval(scripts[i]);
    EXPECT_EQ(watch.opens() > 0, i == 0 || i == 3);
  }
  forget_kept_loads();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace zelk::file_bridge
