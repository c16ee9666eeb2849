// The delimited and JSON-lines readers, through read_cells.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <fmt/format.h>

#include "engine/values/limits.h"
#include "files/readers/cells.h"
#include "files/readers/file_bytes.h"
#include "files/readers/limits.h"
#include "files/readers/cells_rows.h"
#include "files/readers/temp_folder.h"

namespace zelk::tabular {
namespace {

using testing_support::TabularTest;
using testing_support::rows_of;
using testing_support::Rows;
using Names = std::vector<std::string>;

// Writes literal texts to files and compares what read_cells makes of them, first for comma and
// tab files, then for JSON lines. The file's name picks the format, so each case chooses its
// extension with care. Good input is compared as headers plus padded rows, and bad input by the
// text of the ReadError. The limits are tested in pairs, one file exactly at the bound and one
// just past it, with read_first_cells standing in where only the first part of a file is read.
class DelimitedTest : public TabularTest {};

// One file and what reading it must give. Rows hold one text for each header: missing fields are
// "" and fields beyond the header are dropped.
struct DelimitedCase {
  const char* name;
  const char* file;  // its extension picks comma or tab
  std::string text;
  Names headers;
  Rows rows;
};

TEST_F(DelimitedTest, ReadsHeadersAndRows) {
  // In the second case the first blank header can't be column_1, since "Column 1" has the same
  // snake_case form, nor column_2, which comes later in the header. It becomes column_3, and the
  // blank in third place then moves on to column_4.
  const DelimitedCase cases[] = {
      {"trimmed headers, a blank one named by its position", "a.csv", "a, b ,,c\n1,2\n1,2,3,4,5\n",
       {"a", "b", "column_3", "c"}, {{"1", "2", "", ""}, {"1", "2", "3", "4"}}},
      {"a generated name skips those the header has, in any spelling", "a2.csv", ",Column 1,,column_2\n",
       {"column_3", "Column 1", "column_4", "column_2"}, {}},
      {"empty lines are no records", "b.csv", "a,b\n1,2\n\n", {"a", "b"}, {{"1", "2"}}},
      {"a quoted empty field is a record", "c.csv", "n\na\n\"\"\nb\n", {"n"}, {{"a"}, {""}, {"b"}}},
      {"CR, LF and CRLF end records", "d.csv", "x\r1\n2\r\n\r\n3", {"x"}, {{"1"}, {"2"}, {"3"}}},
      {"quotes: doubled quote, delimiter and line end inside, trimmed after unquoting", "e.csv",
       "a,b\n\" q \"\"x\"\" \",\"1,\n2\"\n", {"a", "b"}, {{"q \"x\"", "1,\n2"}}},
      {"spaces outside quotes and inside are trimmed", "e2.csv", "a,b\n  x  ,\"\ty \"  \n", {"a", "b"},
       {{"x", "y"}}},
      {"text after a closing quote is kept", "f.csv", "a\n\"ab\"cd\n", {"a"}, {{"abcd"}}},
      {"an unterminated quote runs to the end", "g.csv", "a\n\"x,y\nz", {"a"}, {{"x,y\nz"}}},
      {"a leading byte-order mark is skipped", "h.csv", "\xEF\xBB\xBFid\n7\n", {"id"}, {{"7"}}},
      {"tab separated", "i.tsv", "a\tb, c\n1\t2 , 3\n", {"a", "b, c"}, {{"1", "2 , 3"}}},
      {"TSV by upper-case extension", "j.TSV", "a\tb\n1\t2\n", {"a", "b"}, {{"1", "2"}}},
      {"a dot file has no extension: comma", "k/.tsv", "a\tb,c\n", {"a\tb", "c"}, {}},
      {"no extension: comma", "data", "a,b\n", {"a", "b"}, {}},
      {"an empty file", "l.csv", "", {}, {}},
      {"only empty lines", "m.csv", "\n\r\n", {}, {}},
      {"multi-byte text", "n.csv", "név,€\nÁrvíztűrő,5 €\n", {"név", "€"}, {{"Árvíztűrő", "5 €"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto cells = read_cells(write(c.file, c.text));
    EXPECT_EQ(cells->headers, c.headers);
    EXPECT_EQ(rows_of(*cells), c.rows);
  }
}

// Fields are found eight bytes at a time: every length around a word's
// width, each kind of record end, and a text ending mid-word read alike.
TEST_F(DelimitedTest, FieldsOfEveryLengthAroundAWord) {
  const std::pair<const char*, const char*> ends[] = {{"lf.csv", "\n"}, {"crlf.csv", "\r\n"}, {"cr.csv", "\r"}};
  for (const auto& [file, end] : ends) {
    SCOPED_TRACE(file);
    std::string text = "h,i";
    Rows rows;
    // Lengths 0 to 18 fall on both sides of 8 and 16, the ends of the first and second word.
    for (std::size_t length = 0; length <= 18; ++length) {
      // Each length has its own letter, so a field taken from a neighbouring record can't pass for
      // the right one.
      const std::string field(length, static_cast<char>('a' + length));
      // The line end comes before each record, so the last one ends with the text and no line end.
      // At length 0 the comma still makes the line a record of two empty fields.
      text += end + field + "," + field + "\t";  // the tab is trimmed
      rows.push_back({field, field});
    }
    const auto cells = read_cells(write(file, text));
    EXPECT_EQ(cells->headers, (Names{"h", "i"}));
    EXPECT_EQ(rows_of(*cells), rows);
  }
}

TEST_F(DelimitedTest, RefusesTextThatIsNotUtf8AndCachesNothing) {
  // The byte E9 opens a multi-byte sequence in UTF-8, and the line end after it can't continue
  // one. The header counts as record 1, so the bad text is in record 3.
  const std::string path = write("latin.csv", "name\nok\ncaf\xE9\n");
  try {
    read_cells(path);
    FAIL() << "expected an error";
  } catch (const ReadError& error) {
    EXPECT_EQ(error.text, path + ": record 3 (line 3) is not valid UTF-8");
  }
  EXPECT_EQ(cache_size(), 0u);
}

TEST_F(DelimitedTest, AMissingFileIsReportedEachTimeAndNeverCached) {
  const std::string path = (root_ / "missing.csv").string();
  // The second attempt must fail with the same text, which shows that the first left nothing
  // behind to answer it.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      read_cells(path);
      FAIL() << "expected an error";
    } catch (const ReadError& error) {
      EXPECT_EQ(error.text, path + ": No such file or directory");
    }
  }
  EXPECT_EQ(cache_size(), 0u);
}

TEST_F(DelimitedTest, ASheetOfADelimitedFileIsRefusedBeforeTheFileIsOpened) {
  // The folder does not exist, so opening the file first would give a different message. A name
  // with no extension is refused like the others.
  for (const char* path : {"nowhere/data.csv", "nowhere/data.jsonl", "nowhere/data"}) {
    try {
      read_cells(path, "Sheet1");
      FAIL() << "expected an error";
    } catch (const ReadError& error) {
      EXPECT_EQ(error.text, std::string(path) + ": only a spreadsheet (.xlsx, .ods, …) has sheets");
    }
  }
}

// The bytes this process has read so far, all files together.
uint64_t bytes_read() {
  // rchar counts the bytes this process got from read calls, even when they came from the page
  // cache. Pages of a mapped file are not in it.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// The text of the ReadError reading the file throws, or "read".
std::string refusal(const std::string& path, std::size_t most = SIZE_MAX) {
  try {
    // SIZE_MAX marks a read of the whole file through read_cells; any other value is the number of
    // bytes read_first_cells may take.
    if (most == SIZE_MAX)
      read_cells(path);
    else
      read_first_cells(path, std::nullopt, most);
  } catch (const ReadError& error) {
    return error.text;
  }
  return "read";
}

// A header is bounded as a sheet's is: at most kMaxSheetColumns columns, in
// a whole file or in the first part a check reads (a first part of commas
// alone would make millions), and at most kMaxHeaderBytes bytes, judged
// before the rest of the file is read; the message quotes only its start.
TEST_F(DelimitedTest, AHeaderIsBoundedAsASheetsIs) {
  for (const char delimiter : {',', '\t'}) {
    const std::string extension = delimiter == ',' ? ".csv" : ".tsv";
    // The first name stands outside the loop, as a header of n columns has n - 1 delimiters.
    std::string header = "c0";
    for (std::size_t i = 1; i < kMaxSheetColumns; ++i) header += delimiter + fmt::format("c{}", i);
    const std::string widest = write("widest" + extension, header + "\n1\n");
    EXPECT_EQ(read_cells(widest)->headers.size(), kMaxSheetColumns);
    // One more delimiter and name make 16,385 columns, one past the bound.
    const std::string wider = write("wider" + extension, header + delimiter + "x\n1\n");
    EXPECT_EQ(refusal(wider), wider + ": the header has more than 16,384 columns");
  }
  std::string lines;
  while (lines.size() < 40'000) lines += "1\n";
  // 20,000 commas make 20,001 blank columns in a header of about 20,000 bytes. It fits whole in
  // the first 32,768 bytes, while the lines after it carry the file past that size, so the check
  // really works on a part.
  const std::string commas = write("commas.csv", std::string(20'000, ',') + "\n" + lines);
  EXPECT_EQ(refusal(commas, 32'768), commas + ": the header has more than 16,384 columns");

  // One letter and spaces fill the header to exactly kMaxHeaderBytes. The bound is on the bytes as
  // written, before trimming leaves just "a", and the line end is not counted.
  const std::string longest = write("longest.csv", "a" + std::string(kMaxHeaderBytes - 1, ' ') + "\n1\n");
  EXPECT_EQ(read_cells(longest)->headers, Names{"a"});
  // The quoted start keeps the spaces that trimming would remove: the letter and kQuotedTextBytes
  // - 1 spaces, then the ellipsis.
  const std::string quoted = "\"a" + std::string(values::kQuotedTextBytes - 1, ' ') + "…\"";
  const std::string longer = write("longer.csv", "a" + std::string(kMaxHeaderBytes, ' ') + "\n1\n");
  EXPECT_EQ(refusal(longer), longer + ": the header is longer than 16,777,216 bytes; it begins " + quoted);
  // Followed by a gigabyte that takes no room on the disk: refused having
  // read little more than the header.
  std::filesystem::resize_file(longer, uint64_t{1} << 30);
  // The counter covers the whole process, so it is read right before and right after the one
  // refusal.
  const uint64_t before = bytes_read();
  EXPECT_EQ(refusal(longer), longer + ": the header is longer than 16,777,216 bytes; it begins " + quoted);
  EXPECT_LT(bytes_read() - before, 2 * kHeadBytes);
}

TEST(Tabular, IsSpreadsheetLooksAtTheLowerCasedExtension) {
  for (const char* yes : {"a.xlsx", "a.XLSM", "dir.x/a.Xlsb", "a.xls", "b.ods"}) EXPECT_TRUE(is_spreadsheet(yes)) << yes;
  // Only the last extension of the last path part counts: .bak hides .xlsx, a folder's extension
  // is ignored, and a dot file has none.
  for (const char* no : {"a.csv", "xlsx", ".xlsx", "a.xlsx.bak", "dir.xlsx/a"})
    EXPECT_FALSE(is_spreadsheet(no)) << no;
}

class JsonLinesTest : public TabularTest {
 protected:
  // Gives the ReadError's text, or "no error" when the file reads well, so a missing refusal shows
  // up as a plain mismatch.
  std::string error_of(const std::string& path) {
    try {
      read_cells(path);
    } catch (const ReadError& error) {
      return error.text;
    }
    return "no error";
  }
};

TEST_F(JsonLinesTest, HeadersInOrderOfFirstAppearance) {
  // The header is the union of the keys of all lines. A key that a line lacks and a null both read
  // as "", and the array is written again without its space.
  const auto cells = read_cells(write("a.jsonl", "{\"a\":1,\"b\":null}\n{\"c\":[1, 2],\"a\":\"x\"}\n"));
  EXPECT_EQ(cells->headers, (Names{"a", "b", "c"}));
  EXPECT_EQ(rows_of(*cells), (Rows{{"1", "", ""}, {"x", "", "[1,2]"}}));
}

TEST_F(JsonLinesTest, AnEmptyKeyIsNamedByItsPosition) {
  // The empty key is second, but column_2 is a real key on the next line, so it becomes column_3.
  // The name therefore can't be settled from the first line alone.
  const auto cells = read_cells(write("a.jsonl", "{\"a\":1,\"\":2}\n{\"column_2\":3}\n"));
  EXPECT_EQ(cells->headers, (Names{"a", "column_3", "column_2"}));
  EXPECT_EQ(rows_of(*cells), (Rows{{"1", "2", ""}, {"", "", "3"}}));
}

TEST_F(JsonLinesTest, CellTexts) {
  struct Case {
    const char* json;
    const char* text;
  };
  // A string standing alone is unquoted and keeps its outer spaces, unlike a delimited field;
  // inside an array or object it stays quoted and escaped. 18446744073709551615 is the largest
  // unsigned 64-bit integer, and the number above it keeps its digits too. 123456789.123456789 has
  // more digits than a double can carry, yet none is lost, while 1.50 and 1e2 come back as 1.5 and
  // 100.0.
  const Case cases[] = {
      {"\"  text \\\" \"", "  text \" "},
      {"-42", "-42"},
      {"18446744073709551615", "18446744073709551615"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"1.50", "1.5"},
      {"0.1", "0.1"},
      {"1e2", "100.0"},
      {"123456789.123456789", "123456789.123456789"},
      {"18446744073709551616", "18446744073709551616"},
      {"true", "true"},
      {"false", "false"},
      {"null", ""},
      {"{ \"k\" : [ 1.50, {\"z\": null}, \"s\\n\" ], \"e\": {} }", "{\"k\":[1.5,{\"z\":null},\"s\\n\"],\"e\":{}}"},
      {"[[],[1,[2]],{}]", "[[],[1,[2]],{}]"},
      // Past a double's range: the written digits, as any number a double
      // can't hold, also inside arrays and objects and after strings.
      {"1E400", "1E400"},
      {"-1e999", "-1e999"},
      {"[\"1E400\", 1E400, {\"k\": \"x\", \"n\": 2e308}, \"a\\\"b\"]", "[\"1E400\",1E400,{\"k\":\"x\",\"n\":2e308},\"a\\\"b\"]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto cells = read_cells(write("v.ndjson", std::string("{\"v\":") + c.json + "}\n"));
    ASSERT_EQ(cells->row_count(), 1u);
    EXPECT_EQ(cells->at(0, 0), c.text);
  }
  // 400 nines are far past a double's range of about 1.8e308, here without an exponent.
  const std::string digits(400, '9');
  EXPECT_EQ(read_cells(write("w.ndjson", "{\"v\":" + digits + "}\n"))->at(0, 0), digits);
}

TEST_F(JsonLinesTest, LinesAreNumberedCountingBlankOnes) {
  const std::string array = write("arr.jsonl", "{\"a\":1}\r\n\r\n[1]\n");
  EXPECT_EQ(error_of(array), array + ": line 3: each line must be a JSON object");
  // A line of spaces is counted as well, and the bad last line has no line end.
  const std::string scalar = write("num.jsonl", "{\"a\":1}\n   \n7");
  EXPECT_EQ(error_of(scalar), scalar + ": line 3: each line must be a JSON object");
  const std::string broken = write("broken.jsonl", "\n{\"a\":1,}\n");
  // Column 8 is the closing brace after the stray comma, counted from 1 within its own line. Only
  // the start of the message is compared, as the parser's own words follow.
  EXPECT_EQ(error_of(broken).rfind(broken + ": line 2: parse error at column 8:", 0), 0u) << error_of(broken);
  // A number past a double's range is read on: an error after it keeps its
  // column, as after any number of its length.
  const std::string large = write("large.jsonl", "{\"a\":1E400,}\n");
  // Five characters stand where the 1 stood above, so the brace moves from column 8 to column 12.
  EXPECT_EQ(error_of(large).rfind(large + ": line 1: parse error at column 12:", 0), 0u) << error_of(large);
  const std::string latin = write("latin.jsonl", "{\"a\":\"caf\xE9\"}\n");
  EXPECT_EQ(error_of(latin).rfind(latin + ": line 1: ", 0), 0u) << error_of(latin);
  EXPECT_EQ(cache_size(), 0u);
}

// The keys of a JSON-lines file are its header, bounded as a sheet's is:
// at most kMaxSheetColumns of them, of at most kMaxHeaderBytes together.
TEST_F(JsonLinesTest, TheKeysAreBoundedAsASheetsHeaderIs) {
  std::string object = "{";
  for (std::size_t i = 0; i < kMaxSheetColumns; ++i) object += fmt::format("{}\"k{}\":1", i ? "," : "", i);
  object += "}\n";
  // The second line repeats the same keys and adds no columns, so the bound is on distinct keys.
  const std::string widest = write("widest.jsonl", object + object);
  EXPECT_EQ(read_cells(widest)->headers.size(), kMaxSheetColumns);
  const std::string wider = write("wider.jsonl", object + "{\"one more\":1}\n");
  EXPECT_EQ(error_of(wider), wider + ": the header has more than 16,384 columns");

  // With the one-byte key "x" the names add up to exactly kMaxHeaderBytes, and with "xy" to one
  // byte more. Quotes, colons and values are not counted.
  const std::string key(kMaxHeaderBytes - 1, 'k');
  const std::string longest = write("longest.jsonl", "{\"" + key + "\":1}\n{\"x\":2}\n");
  EXPECT_EQ(read_cells(longest)->headers.size(), 2u);
  const std::string longer = write("longer.jsonl", "{\"" + key + "\":1}\n{\"xy\":2}\n");
  EXPECT_EQ(error_of(longer), longer + ": the header is longer than 16,777,216 bytes; it begins \"" +
                                  std::string(values::kQuotedTextBytes, 'k') + "…\"");
}

TEST_F(JsonLinesTest, RepeatedKeysAndTrailingLines) {
  // A key repeated within one object makes one column, and its last value wins. An empty object is
  // still a row, all blank, and the last line needs no line end.
  const auto cells = read_cells(write("r.jsonl", "{\"a\":1,\"a\":2}\n{}\n{\"b\":true}"));
  EXPECT_EQ(cells->headers, (Names{"a", "b"}));
  EXPECT_EQ(rows_of(*cells), (Rows{{"2", ""}, {"", ""}, {"", "true"}}));
  EXPECT_TRUE(read_cells(write("e.jsonl", ""))->headers.empty());
}

}  // namespace
}  // namespace zelk::tabular
