// A read made for a check or a listing is bounded by its budget: every
// reader asks it as it goes, so a read past the budget's time, or one a
// stop was asked of, ends with the budget's error instead of running on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "files/inference/inference.h"
#include "files/readers/cells.h"
#include "files/readers/temp_folder.h"

namespace zelk::tabular {
namespace {

using namespace std::chrono_literals;
using testing_support::fixture;
using testing_support::TabularTest;

class ReadBudgetTest : public TabularTest {};

// What reading the file gives under the budget living on the thread: the
// budget's error, or "read".
std::string outcome(const std::function<void()>& read) {
  try {
    read();
  } catch (const values::ExpressionError& e) {
    return e.message;
  }
  return "read";
}

TEST_F(ReadBudgetTest, EveryReaderStopsWithItsBudget) {
  const std::vector<std::string> paths = {
      write("rows.csv", "a,b\n1,2\n3,4\n"), write("rows.tsv", "a\tb\n1\t2\n"), write("rows.jsonl", "{\"a\":1}\n{\"a\":2}\n"),
      fixture("people.xlsx"), fixture("people.xls"), fixture("people.xlsb"), fixture("people.ods"),
  };
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(outcome([&] { read_cells(path); }), "read");
    cache_clear();
    eval::RunBudget budget({UINT64_MAX, UINT64_MAX, 1ms});
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(outcome([&] { read_cells(path); }), "The run was stopped after 1 ms.");
    EXPECT_EQ(outcome([&] { csv_inference::infer_file_start(path, std::nullopt, {}); }),
              "The run was stopped after 1 ms.");
    EXPECT_EQ(cache_size(), 0u);
  }
  // Cells read before the budget was crossed are inferred no further.
  const std::string path = write("cached.csv", "a\n1\n");
  read_cells(path);
  eval::RunBudget budget({UINT64_MAX, UINT64_MAX, 1ms});
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(outcome([&] { csv_inference::infer_csv(path, {}); }), "The run was stopped after 1 ms.");
}

}  // namespace
}  // namespace zelk::tabular
