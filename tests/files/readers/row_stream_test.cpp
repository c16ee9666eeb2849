// for_each_row hands over what read_cells gives: streamed from a delimited
// file the cache doesn't hold (and not cached), from the cache otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/readers/cache.h"
#include "files/readers/cells.h"
#include "files/readers/temp_folder.h"

namespace zelk::tabular {
namespace {

using testing_support::TabularTest;

struct Collect final : RowSink {
  Cells cells;
  std::size_t expected = 0;
  void headers(const std::vector<std::string>& names, std::size_t expected_rows) override {
    cells.headers = names;
    expected = expected_rows;
  }
  void row(std::span<const std::string_view> texts) override { cells.rows.emplace_back(texts.begin(), texts.end()); }
};

using RowStreamTest = TabularTest;

TEST_F(RowStreamTest, StreamedAndCachedRowsEqualTheReadCells) {
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"a.csv", "a, b ,,c\n1,2\n\"x,\"\"y\",2,3,4,5\n"},
           {"b.tsv", "a\tb\n1\t2\n"},
           {"c.jsonl", "{\"a\": 1}\n{\"b\": \"x\"}\n"},
           {"empty.csv", ""}}) {
    const std::string path = write(name, bytes);
    Collect streamed;
    for_each_row(path, std::nullopt, streamed);
    const bool delimited = !name.ends_with(".jsonl");
    EXPECT_EQ(cache_size(), delimited ? 0u : 1u) << name;  // a streamed file is not cached
    const SharedCells cells = read_cells(path);
    EXPECT_EQ(streamed.cells, *cells) << name;
    Collect cached;
    for_each_row(path, std::nullopt, cached);
    EXPECT_EQ(cached.cells, *cells) << name;
    EXPECT_EQ(cached.expected, cells->rows.size()) << name;
    cache_clear();
  }
}

TEST_F(RowStreamTest, ASheetOfADelimitedFileIsRefused) {
  const std::string path = write("a.csv", "a\n1\n");
  Collect sink;
  try {
    for_each_row(path, "S", sink);
    ADD_FAILURE() << "no error";
  } catch (const ReadError& error) {
    EXPECT_EQ(error.text, path + ": only a spreadsheet (.xlsx, .ods, …) has sheets");
  }
}

}  // namespace
}  // namespace zelk::tabular
