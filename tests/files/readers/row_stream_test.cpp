// for_each_row hands over what read_cells gives: streamed from a delimited
// file the cache doesn't hold (and not cached), from the cache otherwise.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/readers/cache.h"
#include "files/readers/cells.h"
#include "files/readers/cells_rows.h"
#include "files/readers/temp_folder.h"

namespace zelk::tabular {
namespace {

using testing_support::rows_of;
using testing_support::Rows;
using testing_support::TabularTest;

// Copies each text into strings of its own, so the header and rows can still be compared once
// for_each_row has returned.
struct Collect final : RowSink {
  std::vector<std::string> header;
  Rows rows;
  std::size_t expected = 0;
  void headers(const std::vector<std::string>& names, std::size_t expected_rows) override {
    header = names;
    expected = expected_rows;
  }
  void row(std::span<const std::string_view> texts) override { rows.emplace_back(texts.begin(), texts.end()); }
};

using RowStreamTest = TabularTest;

TEST_F(RowStreamTest, StreamedAndCachedRowsEqualTheReadCells) {
  // The first file mixes record widths under a header of four fields: "1,2" is two short, and the
  // last record has five, its first being the quoted text x,"y with a comma and a doubled quote
  // inside.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"a.csv", "a, b ,,c\n1,2\n\"x,\"\"y\",2,3,4,5\n"},
           {"b.tsv", "a\tb\n1\t2\n"},
           {"c.jsonl", "{\"a\": 1}\n{\"b\": \"x\"}\n"},
           {"empty.csv", ""}}) {
    const std::string path = write(name, bytes);
    Collect streamed;
    // Has to run before read_cells: once the cache holds the file, the rows would come from there
    // and the streaming path would go untested.
    for_each_row(path, std::nullopt, streamed);
    const bool delimited = !name.ends_with(".jsonl");
    EXPECT_EQ(cache_size(), delimited ? 0u : 1u) << name;  // a streamed file is not cached
    const SharedCells cells = read_cells(path);
    EXPECT_EQ(streamed.header, cells->headers) << name;
    EXPECT_EQ(streamed.rows, rows_of(*cells)) << name;
    Collect cached;
    // The same call again, now served from the cache that read_cells filled; only here is the
    // expected row count compared.
    for_each_row(path, std::nullopt, cached);
    EXPECT_EQ(cached.header, cells->headers) << name;
    EXPECT_EQ(cached.rows, rows_of(*cells)) << name;
    EXPECT_EQ(cached.expected, cells->row_count()) << name;
    // Empties the cache so that the next file's count starts from zero.
    cache_clear();
  }
}

TEST_F(RowStreamTest, ASheetOfADelimitedFileIsRefused) {
  const std::string path = write("a.csv", "a\n1\n");
  Collect sink;
  try {
    for_each_row(path, "S", sink);
    // Reached only when the sheet name is accepted without an error.
    ADD_FAILURE() << "no error";
  } catch (const ReadError& error) {
    EXPECT_EQ(error.text, path + ": only a spreadsheet (.xlsx, .ods, …) has sheets");
  }
}

}  // namespace
}  // namespace zelk::tabular
