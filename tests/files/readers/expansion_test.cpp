// What a small file may expand to. Cells that repeat a text share it, so a
// file whose every cell names one long text costs that text once; and each
// way a file can claim far more than its bytes hold (repeats, space runs,
// padded rows, keys times lines, a wide sparse sheet, a part that inflates
// a thousandfold) stops at its named limit with an error naming the file.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "files/readers/cells.h"
#include "files/readers/cells_rows.h"
#include "files/readers/limits.h"
#include "files/readers/readers.h"
#include "files/readers/temp_folder.h"
#include "files/readers/zip_writer.h"

namespace zelk::tabular {
namespace {

using namespace testing_support;

class ExpansionTest : public TabularTest {
 protected:
  std::string zip(const std::string& name, const Parts& parts) {
    const std::string path = (root_ / name).string();
    EXPECT_TRUE(write_zip(path, parts));
    return path;
  }
};

std::string read_error(const std::string& path) {
  try {
    read_cells(path);
  } catch (const ReadError& error) {
    return error.text;
  }
  return "no error";
}

std::string stream_error(const std::string& path) {
  struct Ignore final : RowSink {
    void headers(const std::vector<std::string>&, std::size_t) override {}
    void row(std::span<const std::string_view>) override {}
  } sink;
  try {
    for_each_row(path, std::nullopt, sink);
  } catch (const ReadError& error) {
    return error.text;
  }
  return "no error";
}

TEST_F(ExpansionTest, CellsRepeatingATextShareIt) {
  const std::string shared(200'000, 's');
  const std::string inline_text(20'000, 'i');
  std::string rows = "<row><c t=\"inlineStr\"><is><t>a</t></is></c><c t=\"inlineStr\"><is><t>b</t></is></c></row>";
  for (int r = 0; r < 100; ++r)
    rows += "<row><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>" + inline_text + "</t></is></c></row>";
  const auto xlsx = read_cells(zip("shared.xlsx", xlsx_with_strings(rows, "<si><t>" + shared + "</t></si>")));
  ASSERT_EQ(xlsx->row_count(), 100u);
  EXPECT_EQ(xlsx->at(99, 0), shared);
  EXPECT_EQ(xlsx->at(99, 1), inline_text);
  EXPECT_LT(xlsx->texts.bytes(), shared.size() + inline_text.size() + 100);

  // An ods cell repeated across columns and rows: every copy is the one text.
  const std::string text(50'000, 'o');
  const std::string repeated =
      "<table:table-row><table:table-cell table:number-columns-repeated=\"100\" office:value-type=\"string\">"
      "<text:p>" + text + "</text:p></table:table-cell></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"100\"><table:table-cell table:number-columns-repeated=\"100\" "
      "office:value-type=\"string\"><text:p> " + text + " </text:p></table:table-cell></table:table-row>";
  const auto ods = read_cells(zip("repeated.ods", ods_parts(repeated)));
  ASSERT_EQ(ods->row_count(), 100u);
  ASSERT_EQ(ods->headers.size(), 100u);
  EXPECT_EQ(ods->at(99, 99), text);  // trimmed, still the same bytes
  EXPECT_LT(ods->texts.bytes(), 2 * text.size() + 100);
}

TEST_F(ExpansionTest, EachReaderStopsAtItsLimit) {
  const std::string repeats =
      "<table:table-row table:number-rows-repeated=\"200\"><table:table-cell table:number-columns-repeated=\"16384\" "
      "office:value-type=\"float\" office:value=\"1\"/></table:table-row>";
  std::string space_runs;
  for (int i = 0; i < 65; ++i) space_runs += "<text:s text:c=\"65536\"/>";
  const std::string long_cell = "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
                                space_runs + "</text:p></table:table-cell></table:table-row>";
  const std::string long_inline =
      "<row><c t=\"inlineStr\"><is><t>" + std::string(kMaxCellTextBytes + 1, 'x') + "</t></is></c></row>";
  std::string wide_sheet = "<row r=\"1\">";
  for (int c = 0; c < 16384; ++c) wide_sheet += "<c t=\"inlineStr\"><is><t>h</t></is></c>";
  wide_sheet += "</row>";
  for (int r = 2; r <= 2001; ++r) wide_sheet += fmt::format("<row r=\"{}\"><c r=\"A{}\"><v>1</v></c></row>", r, r);
  std::string distinct_keys;
  for (int i = 0; i < 6000; ++i) distinct_keys += fmt::format("{{\"k{}\": {}}}\n", i, i);
  std::string wide_header;
  for (int c = 0; c < 10'000; ++c) wide_header += fmt::format("{}c{}", c ? "," : "", c);
  wide_header += '\n';
  for (int r = 0; r < 3300; ++r) wide_header += "1\n";

  struct Case {
    const char* name;
    std::string path;
    std::string error;  // after "{path}: "
  };
  const Case cases[] = {
      {"ods repeats", zip("repeats.ods", ods_parts(repeats)),
       fmt::format("content.xml: the sheet's repeated rows and cells stand for more than {} cells", kMaxRepeatedCells)},
      {"ods space runs", zip("spaces.ods", ods_parts(long_cell)),
       fmt::format("content.xml: a cell's text is longer than {} bytes", kMaxCellTextBytes)},
      {"an xlsx cell's text", zip("long.xlsx", xlsx_parts(long_inline)),
       fmt::format("xl/worksheets/s.xml: a cell's text is longer than {} bytes", kMaxCellTextBytes)},
      {"a wide sparse sheet", zip("wide.xlsx", xlsx_parts(wide_sheet)),
       "the sheet's table of 2000 rows and 16384 columns is too large to read"},
      {"json lines of distinct keys", write("keys.jsonl", distinct_keys),
       fmt::format("6000 lines with 6000 distinct keys leave more than {} cells empty", kMaxPaddedCells)},
      {"short records under a wide header", write("wide.csv", wide_header),
       fmt::format("records shorter than the header's 10000 fields leave out more than {} cells", kMaxPaddedCells)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_error(c.path), c.path + ": " + c.error);
  }
  // A load streams a delimited file instead: the same bound.
  EXPECT_EQ(stream_error(cases[5].path), cases[5].path + ": " + cases[5].error);
}

// A part whose stated size is past the bound is refused before anything is
// inflated.
TEST_F(ExpansionTest, APartThatSaysItInflatesTooFarIsRefused) {
  const std::string path = zip("big.xlsx", xlsx_parts("<row><c><v>1</v></c></row>"));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The central directory entry of the worksheet: its uncompressed size
  // (offset 24) claims 4 GiB less 16 bytes.
  const std::string name = "xl/worksheets/s.xml";
  std::size_t entry = bytes.find(std::string("PK\x01\x02", 4));
  while (entry != std::string::npos && bytes.compare(entry + 46, name.size(), name) != 0)
    entry = bytes.find(std::string("PK\x01\x02", 4), entry + 4);
  ASSERT_NE(entry, std::string::npos);
  for (int i = 0; i < 4; ++i) bytes[entry + 24 + i] = i == 0 ? '\xF0' : '\xFF';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(read_error(path),
            fmt::format("{}: xl/worksheets/s.xml: the part inflates to more than {} bytes", path, kMaxInflatedPartBytes));
}

// The JSON reader quotes the bytes it read last; one that is no UTF-8
// becomes U+FFFD, so the message stays valid text.
TEST_F(ExpansionTest, AJsonLinesErrorStaysValidText) {
  const std::string path = write("bad.jsonl", "{\"a\": 1}\n{\"b\": \xFF}\n");
  const std::string error = read_error(path);
  EXPECT_TRUE(is_utf8(error)) << error;
  EXPECT_NE(error.find(path + ": line 2: "), std::string::npos) << error;
  EXPECT_NE(error.find("\xEF\xBF\xBD"), std::string::npos) << error;
}

}  // namespace
}  // namespace zelk::tabular
