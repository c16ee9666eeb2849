// The xls reader: the generated fixtures, single records built in memory,
// and damaged containers and records, which must fail with a WorkbookError.
#include <gtest/gtest.h>

#include "files/readers/sheet_cells.h"
#include "files/readers/xls_reader.h"
#include "files/readers/workbook_expectations.h"
#include "files/readers/xls_builder.h"

namespace zelk::tabular {
namespace {

using namespace testing;

// Checks the xls reader by flattening what it returns into lines such as "0,1 num 2" and comparing
// them with expected lists. Small helpers each give the bytes of one BIFF record; a test joins
// them into a sheet body, workbook_stream combines that with the workbook's global records, and
// compound_file wraps the stream in a container for open_xls_bytes. Order inside those strings
// matters: a CONTINUE or STRING record belongs to what stands before it, and a cell names its
// style by the position of an XF record. The failure tests patch or cut finished bytes, or build
// bad records, and compare the error's exact text.
std::string fixture(const std::string& name) { return std::string(ZELK_TEST_DATA_DIR) + "/files/readers/fixtures/" + name; }

// The files must give the same cells, so one expected list serves them; just the midnight value
// passed to data_sheet changes with the date system.
TEST(XlsReaderTest, FixturesReadTheDataSheet) {
  struct Case {
    const char* file;  // written by LibreOffice, or small enough for the mini stream
    bool date1904;
  };
  for (const Case& c : {Case{"cells.xls", false}, Case{"cells_1904.xls", true}, Case{"cells_small.xls", false}}) {
    SCOPED_TRACE(c.file);
    auto book = open_xls(fixture(c.file));
    EXPECT_EQ(book->sheet_names(), (std::vector<std::string>{"Data", "Texts"}));
    const SheetData data = book->read_sheet(0);
    EXPECT_EQ(data.date1904, c.date1904);
    EXPECT_EQ(describe(data), data_sheet(c.date1904 ? kMidnight1904 : kMidnight1900));
  }
}

// The long text has 7003 characters, 4000 of which need two bytes each, so it takes at least
// 11,000 bytes. A BIFF8 record holds at most 8224, so the text can't fit in one and must run on
// into a CONTINUE.
TEST(XlsReaderTest, SharedStringsRunOnAcrossContinueRecords) {
  const SheetData texts = open_xls(fixture("cells.xls"))->read_sheet(1);
  std::string long_text;
  for (int i = 0; i < 3000; ++i) long_text += "é";
  for (int i = 0; i < 2000; ++i) long_text += "日本";
  long_text += "end";
  // Column B mixes other kinds in between the strings. The last entry, "4,1 text ", is a cell with
  // an empty text, which is still reported, unlike a blank cell.
  std::vector<std::string> expected = {"0,0 text café",   "0,1 text abcd", "1,0 text " + long_text,
                                       "1,1 num 3",        "2,0 text string 0000", "2,1 bool true",
                                       "3,0 text string 0001", "3,1 error", "4,0 text string 0002",
                                       "4,1 text "};
  // String i sits in row i + 2: i = 3 gives "5,0 text string 0003" and the last, i = 1199, gives
  // "1201,0 text string 1199". One string lost or read twice at a record boundary would shift the
  // ones after it.
  for (int i = 3; i < 1200; ++i) expected.push_back(fmt::format("{},0 text string {:04d}", i + 2, i));
  EXPECT_EQ(describe(texts), expected);
}

// Reads a little-endian number from its highest byte down, so the bytes 78 56 34 12 give
// 0x12345678. The cast to an unsigned byte is needed because char may be signed, and a byte such
// as 0xFF would otherwise set all the higher bits.
std::uint32_t le_u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return v;
}

// The book is a temporary that is gone when this returns, while callers go on to read texts
// through the result. The SheetData therefore has to keep its texts alive by itself.
SheetData read_one_sheet(const std::vector<std::string>& globals, const std::string& body) {
  return open_xls_bytes(compound_file(workbook_stream(globals, {{"S", body}})))->read_sheet(0);
}

// An RK value packs a number into 32 bits: bit 1 marks an integer in the upper 30 bits, bit 0 a
// division by 100. So 0x0A is 10 >> 2 = 2, 0x16 is 5, 0xFFFFFFFE is -1, and 0x13 is 4 / 100. With
// both bits clear the value is the top half of a double, so 0x3FF00000 is 1.
std::string rk(std::uint16_t row, std::uint16_t col, std::uint32_t value) {
  std::string data = cell(row, col);
  put_u32(data, value);
  return record(0x027E, data);
}

// `xf` is an index into the workbook's XF records, counted from 0 in the order they are written,
// and not a number format. An index with no such record is allowed here, and one test uses it.
std::string number(std::uint16_t row, std::uint16_t col, std::uint16_t xf, double value) {
  std::string data = cell(row, col, xf);
  put_f64(data, value);
  return record(0x0203, data);
}

// An XF record (a cell's style) with the number format `format`.
std::string xf(std::uint16_t format) {
  // The format index is the second field, after two bytes of font index; the 16 zeros bring the
  // data to 20 bytes, the length of a BIFF8 XF.
  std::string data;
  put_u16(data, 0);
  put_u16(data, format);
  data.append(16, '\0');
  return record(0x00E0, data);
}

// A FORMULA record with its eight result bytes (the formula itself empty).
std::string formula(std::uint16_t row, std::uint16_t col, const std::string& result) {
  // The result comes straight after the cell's position and style. The six zeros are the flags and
  // a reserved field, and the final 0 is the length of the formula's own tokens.
  std::string data = cell(row, col) + result;
  data.append(6, '\0');
  put_u16(data, 0);
  return record(0x0006, data);
}

// A result that isn't a number is marked by 0xFFFF in its last two bytes, where a double keeps its
// sign and exponent; the type is then in byte 0 and the value in byte 2. Type 0 says the text
// follows in a STRING record, 1 is a boolean, 2 an error and 3 an empty text.
std::string special_result(std::uint8_t type, std::uint8_t value = 0) {
  std::string r{static_cast<char>(type), 0, static_cast<char>(value), 0, 0, 0};
  put_u16(r, 0xFFFF);
  return r;
}

// Cells of one shared string, and labels of one text, share its bytes: a
// small file whose every cell names a long string costs the string once.
TEST(XlsReaderTest, CellsRepeatingATextShareIt) {
  const std::string long_text(5000, 'x');
  std::string sst;
  // The table starts with two counts: how often its strings are used, then how many different ones
  // it holds.
  put_u32(sst, 80);
  put_u32(sst, 1);
  sst += narrow_string(long_text);
  std::string body;
  for (std::uint16_t col = 0; col < 40; ++col) {
    std::string shared = cell(0, col);
    put_u32(shared, 0);
    // The body alternates between row 0 and row 1, but the sheet comes back sorted by row. Cells 0
    // to 39 are then the shared strings and 40 to 79 the labels, which is why the loop below
    // compares with cell 0 or cell 40.
    body += record(0x00FD, shared) + record(0x0204, cell(1, col) + narrow_string("label"));
  }
  const SheetData sheet = read_one_sheet({record(0x00FC, sst)}, body);
  ASSERT_EQ(sheet.cells.size(), 80u);
  for (const SheetCell& c : sheet.cells) {
    EXPECT_EQ(c.kind, SheetCellKind::Text);
    EXPECT_EQ(c.text, sheet.cells[c.row == 0 ? 0 : 40].text);
  }
  EXPECT_EQ(sheet.texts->text(sheet.cells[0].text), long_text);
  // One copy of each text gives 5000 + 5 = 5005 bytes; a copy for each cell would give 40 * 5005 =
  // 200,200.
  EXPECT_EQ(sheet.texts->bytes(), long_text.size() + 5);
}

// A text continued from record to record is one text: a character whose
// two UTF-16 units the boundary splits (an emoji) stays one character, in
// the shared strings and in a formula's STRING; a half with no partner is
// U+FFFD.
TEST(XlsReaderTest, ACharacterSplitBetweenRecordsIsOneCharacter) {
  // The units of a text, the first `before` in the record, the rest in a
  // CONTINUE that starts with its flag byte (two-byte characters, or one
  // byte when `narrow_rest`).
  const auto split = [](std::string head, const std::u16string& units, std::size_t before, bool narrow_rest) {
    std::string first = head;
    // The count covers the whole text, not just the units in this record. That is how a reader
    // knows that more characters must follow in the CONTINUE.
    put_u16(first, static_cast<std::uint16_t>(units.size()));
    first.push_back(1);
    for (std::size_t i = 0; i < before; ++i) put_u16(first, units[i]);
    std::string rest(1, narrow_rest ? '\0' : '\1');
    for (std::size_t i = before; i < units.size(); ++i) {
      // A one-byte character keeps just the low byte of its unit, so `narrow_rest` suits only
      // units below 0x100, such as the "cd" used here.
      if (narrow_rest)
        rest.push_back(static_cast<char>(units[i]));
      else
        put_u16(rest, units[i]);
    }
    return std::make_pair(first, rest);
  };
  std::string counts;
  put_u32(counts, 1);
  put_u32(counts, 1);
  std::string shared = cell(0, 0);
  put_u32(shared, 0);
  struct Case {
    const char* name;
    std::u16string units;
    std::size_t before;
    bool narrow_rest;
    std::string text;
  };
  // The emoji is the pair D83D DE00, so "ab", the emoji and "cd" make six units. Cutting after 3
  // leaves D83D at the end of the first record and DE00 at the start of the next; cutting after 4
  // keeps the pair whole. Where `before` equals the length, the CONTINUE holds its flag byte and
  // no characters. In the last case the first D83D has no partner and becomes U+FFFD, while the
  // second joins the DE00 after the boundary.
  const Case cases[] = {
      {"an emoji split after its high half", u"ab\U0001F600cd", 3, false, "ab\U0001F600cd"},
      {"a pair whole on either side", u"ab\U0001F600cd", 4, false, "ab\U0001F600cd"},
      {"a high half before one-byte characters", u"ab\xD83D" u"cd", 3, true, "ab\uFFFDcd"},
      {"a high half that ends the text", u"ab\xD83D", 3, false, "ab\uFFFD"},
      {"two high halves, then a low one", u"\xD83D" u"\xD83D" u"\xDE00", 2, false, "\uFFFD\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [first, rest] = split(counts, c.units, c.before, c.narrow_rest);
    const SheetData sheet = read_one_sheet({record(0x00FC, first), record(0x003C, rest)}, record(0x00FD, shared));
    EXPECT_EQ(describe(sheet), std::vector<std::string>{"0,0 text " + c.text});
    // A formula's text result in a STRING record over a CONTINUE.
    const auto [string, more] = split("", c.units, c.before, c.narrow_rest);
    // A STRING record has no counts in front of its text, hence the empty head. It must come
    // directly after the formula whose result it carries.
    EXPECT_EQ(describe(read_one_sheet({}, formula(2, 0, special_result(0)) + record(0x0207, string) +
                                              record(0x003C, more))),
              std::vector<std::string>{"2,0 text " + c.text});
  }
}

TEST(XlsReaderTest, CellRecords) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> cells;
  };
  // A MULRK names its row and first column once and gives a style with each value, so the style
  // that cell() adds at the end is cut off.
  std::string mulrk = cell(1, 2).substr(0, 4);
  for (std::uint32_t v : {0x0000000Au /* 2, integer */, 0x00000013u /* 4 / 100 */}) {
    put_u16(mulrk, 0);
    put_u32(mulrk, v);
  }
  // The record ends with its last column. Two values from column 2 on end at column 3; the
  // MULBLANK below has three styles for columns 0 to 2.
  put_u16(mulrk, 3);
  std::string mulblank = cell(0, 0).substr(0, 4);
  for (int i = 0; i < 3; ++i) put_u16(mulblank, 0);
  put_u16(mulblank, 2);
  std::string rstring = cell(0, 0) + narrow_string("rich");
  put_u16(rstring, 1);  // one formatting run
  put_u32(rstring, 0);
  // A STRING record whose characters run on into a CONTINUE record, stored
  // there with one byte a character.
  std::string string_data;
  // The text is declared as 3 characters, of which this record holds one, in two bytes; the
  // CONTINUE supplies the other two in one byte each.
  put_u16(string_data, 3);
  string_data += std::string("\x01", 1) + std::string("\xE5\x65", 2);  // U+65E5
  // The literal is split because "\x00ab" would be read as one long hex escape. The explicit
  // length 3 keeps the leading zero byte, at which a plain C string would end.
  const std::string continued = record(0x0207, string_data) + record(0x003C, std::string("\x00" "ab", 3));
  const Case cases[] = {
      {"RK integers, hundredths and doubles",
       rk(0, 0, 0x0000000A) + rk(0, 1, 0xFFFFFFFE) + rk(0, 2, 0x00000013) + rk(0, 3, 0x3FF00000),
       {"0,0 num 2", "0,1 num -1", "0,2 num 0.040000000000000001", "0,3 num 1"}},
      {"MULRK gives one cell a column", record(0x00BD, mulrk), {"1,2 num 2", "1,3 num 0.040000000000000001"}},
      {"BLANK and MULBLANK hold no value", record(0x0201, cell(0, 0)) + record(0x00BE, mulblank), {}},
      {"LABEL with two-byte characters", record(0x0204, cell(0, 1) + wide_string(u"\u00e9t\u00e9 \U0001F600")),
       {"0,1 text été 😀"}},
      {"RSTRING keeps the text, not the runs", record(0x00D6, rstring), {"0,0 text rich"}},
      {"BOOLERR false and an error", record(0x0205, cell(0, 0) + std::string("\0\0", 2)) +
                                         record(0x0205, cell(0, 1) + std::string("\x07\x01", 2)),
       {"0,0 bool false", "0,1 error"}},
      {"FORMULA results", formula(0, 0, std::string(6, '\0') + "\xF0\x3F") + formula(0, 1, special_result(1, 1)) +
                              formula(0, 2, special_result(2, 7)) + formula(0, 3, special_result(3)),
       {"0,0 num 1", "0,1 bool true", "0,2 error", "0,3 text "}},
      {"a text result in a STRING record over CONTINUE", formula(2, 0, special_result(0)) + continued,
       {"2,0 text 日ab"}},
      {"a STRING record after another cell belongs to no formula",
       formula(2, 0, special_result(0)) + rk(2, 1, 0x0000000A) + continued, {"2,1 num 2"}},
      {"cells out of order are sorted, the last of a place kept",
       rk(3, 0, 0x0000000A) + rk(1, 5, 0x0000000A) + rk(1, 0, 0x0000000A) + rk(1, 0, 0x00000016),
       {"1,0 num 5", "1,5 num 2", "3,0 num 2"}},
      {"an embedded chart's own numbers are not the sheet's",
       bof(0x0020) + number(0, 0, 0, 9) + record(0x000A, "") + number(0, 1, 0, 8), {"0,1 num 8"}},
  };
  // For cells out of order, 1,0 is written first as 2 and then as 5, and the later 5 stands. In
  // the chart case the nested BOF and its EOF enclose the 9, which is dropped, and reading resumes
  // with the 8 after them.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(read_one_sheet({}, c.body)), c.cells);
  }
}

// Past 109 FAT sectors (a file over about 7 MiB) the header's list of FAT
// sectors runs on in DIFAT sectors.
TEST(XlsReaderTest, LargeFilesListFatSectorsInDifatSectors) {
  // A FAT sector of 512 bytes has 128 entries and so covers 64 KiB; the header's 109 cover
  // 7,143,424 bytes. A body of 7.5 million goes past that, and one DIFAT sector with its 127
  // entries is enough for the rest.
  const std::string padding = record(0x0200, std::string(8000, '\0'));  // DIMENSIONS, skipped
  std::string body;
  while (body.size() < 7'500'000) body += padding;
  // This cell comes after the padding, so reading it shows that the stream was followed to its
  // end.
  body += rk(70, 1, 0x0000000A);
  std::string bytes = compound_file(workbook_stream({}, {{"S", body}}));
  ASSERT_EQ(le_u32_at(bytes, 0x48), 1u);  // one DIFAT sector
  EXPECT_EQ(describe(open_xls_bytes(bytes)->read_sheet(0)), std::vector<std::string>{"70,1 num 2"});

  // A DIFAT chain that points back at itself, with more FAT sectors declared
  // than it lists.
  const std::uint32_t difat = le_u32_at(bytes, 0x44);
  // 2000 is more than the 109 + 127 FAT sectors that the header and one DIFAT sector can list, so
  // the chain has to be followed again. It is also small enough to fit the file's size, so the
  // error is the loop and not a table larger than the file.
  set_u32(bytes, 0x2C, 2000);
  // Sector n starts at (n + 1) * 512, as the header fills the first 512 bytes. The last four bytes
  // of a DIFAT sector name the next one.
  set_u32(bytes, (difat + 1) * 512 + 508, difat);
  try {
    open_xls_bytes(bytes);
    FAIL() << "no error";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.text, "the compound file's DIFAT chain loops");
  }
}

// The sheet's substream is opened with type 0x0020, a chart. Its name is still listed, so sheet
// indexes keep matching the names, but the number in it is not a cell.
TEST(XlsReaderTest, AChartSheetHasNoCells) {
  const std::string bytes = compound_file(workbook_stream({}, {{"Chart", number(0, 0, 0, 9)}}, 0x0020));
  auto book = open_xls_bytes(bytes);
  EXPECT_EQ(book->sheet_names(), std::vector<std::string>{"Chart"});
  EXPECT_TRUE(book->read_sheet(0).cells.empty());
}

TEST(XlsReaderTest, FormatsDecideWhichNumbersAreDates) {
  auto format = [](std::uint16_t id, const std::string& code) {
    std::string data;
    put_u16(data, id);
    return record(0x041E, data + narrow_string(code));
  };
  std::string date_mode;
  put_u16(date_mode, 1);
  // The XF records fix the style indexes: 0 is format 0, 1 is 14, 2 is 46, 3 to 5 are 164 to 166,
  // 6 is 22, 7 is 21 and 8 is 167. Inserting one in the middle would shift the cells below.
  const std::vector<std::string> globals = {
      record(0x0022, date_mode), format(164, "dd/mm/yyyy"), format(165, "[h]:mm"), format(166, "0.00\"d\""),
      format(167, "h:mm AM/PM"), xf(0), xf(14), xf(46), xf(164), xf(165), xf(166), xf(22), xf(21), xf(167)};
  // Each cell holds 1, so only its style can change the outcome. Styles 2 and 4 are elapsed times
  // and stay numbers, the "d" in style 5 is quoted text and no day, and style 99 doesn't exist,
  // which leaves a plain number.
  const std::string body =
      number(0, 0, 0, 1) + number(0, 1, 1, 1) + number(0, 2, 2, 1) + number(0, 3, 3, 1) + number(0, 4, 4, 1) +
      number(0, 5, 5, 1) + number(0, 6, 6, 1) + number(0, 7, 99, 1) + number(0, 8, 7, 1) + number(0, 9, 8, 1);
  const SheetData sheet = read_one_sheet(globals, body);
  EXPECT_TRUE(sheet.date1904);
  EXPECT_EQ(describe(sheet),
            (std::vector<std::string>{"0,0 num 1", "0,1 date 1", "0,2 num 1", "0,3 date 1", "0,4 num 1", "0,5 num 1",
                                      "0,6 datetime 1", "0,7 num 1", "0,8 time 1", "0,9 time 1"}));
}

TEST(XlsReaderTest, SerialsReadByTheWorkbookConvention) {
  std::vector<std::string> globals, expected;
  std::string body;
  // Case i gets its own XF record, at index i, and its own row i, so the texts come back in the
  // order of kSerialCases.
  for (std::uint16_t i = 0; i < std::size(kSerialCases); ++i) {
    globals.push_back(xf(kSerialCases[i].format));
    body += number(i, 0, i, kSerialCases[i].serial);
    expected.push_back(kSerialCases[i].text);
  }
  EXPECT_EQ(texts_of(read_one_sheet(globals, body)), expected);
}

TEST(XlsReaderTest, DamagedFilesFailWithAWorkbookError) {
  const std::string good_body = rk(0, 0, 0x0000000A) + rk(1, 0, 0x0000000A);
  // A stream under 4096 bytes is kept in the mini stream, in sectors of 64 bytes with an
  // allocation table of their own. The two sizes of file therefore reach different chains.
  const std::string small = compound_file(workbook_stream({}, {{"S", good_body}}));
  // Large enough for ordinary sectors: sectors 2 to 9 hold the stream.
  const std::string large = compound_file(workbook_stream({}, {{"S", good_body + std::string(4200, '\0')}}));
  // Takes the bytes by value, so each case damages a fresh copy of `small` or `large`.
  auto patched = [](std::string bytes, std::size_t at, std::uint32_t value) {
    set_u32(bytes, at, value);
    return bytes;
  };
  auto sst = [](std::uint32_t count, const std::string& strings) {
    std::string data;
    put_u32(data, count);
    put_u32(data, count);
    return record(0x00FC, data + strings);
  };
  std::string label_sst = cell(0, 0);
  // Index 5, while the table in the case that uses this holds one string.
  put_u32(label_sst, 5);
  std::string too_wide = cell(0, 0).substr(0, 4);
  for (int i = 0; i < 2; ++i) {
    put_u16(too_wide, 0);
    put_u32(too_wide, 2);
  }
  too_wide.replace(2, 2, std::string("\xFF\x3F", 2));  // first column 16383, a second cell beyond it

  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // FAT entry 5 set to 3 makes the chain run 3, 4, 5, 3. Directory entries are 128 bytes with the
  // stream size at offset 120, so + 128 + 120 is the size in the second entry. The mini-stream
  // case also raises that size to 1000, or 16 mini sectors, so the chain must be followed round. A
  // cut at 2048 leaves the header and three whole sectors; one at 2100 leaves 52 bytes of a
  // fourth.
  const Case cases[] = {
      {"not a compound file", std::string(600, 'x'), "not an xls workbook (no compound-file header)"},
      {"a header cut short", small.substr(0, 300), "not an xls workbook (no compound-file header)"},
      {"a FAT chain that loops", patched(large, kFatOffset + 4 * 5, 3), "a compound-file sector chain loops"},
      {"a FAT chain past the file", patched(large, kFatOffset + 4 * 3, 5000),
       "a compound-file sector lies past the end of the file"},
      {"a FAT sector past the file", patched(large, 0x4C, 4000),
       "a compound-file sector lies past the end of the file"},
      {"more FAT sectors than the file holds", patched(large, 0x2C, 0x7FFFFFFF),
       "the compound file's allocation table is larger than the file"},
      {"a directory past the file", patched(large, 0x30, 77), "a compound-file sector lies past the end of the file"},
      {"a stream larger than its chain", patched(large, kDirectoryOffset + 128 + 120, 9000),
       "a compound-file stream is shorter than its size"},
      {"a mini-stream chain that loops", patched(patched(small, 1536 + 4, 0), kDirectoryOffset + 128 + 120, 1000),
       "a compound-file sector chain loops"},
      {"the file cut at a sector of the stream", large.substr(0, 2048),
       "a compound-file sector lies past the end of the file"},
      {"the file cut inside a sector of the stream", large.substr(0, 2100), "the compound file is truncated"},
      {"no workbook stream", compound_file(workbook_stream({}, {}), u"Other"), "the compound file holds no workbook"},
      {"an older workbook", compound_file(bof(0x0005, 0x0500) + record(0x000A, "")),
       "the xls workbook is older than BIFF8 and can't be read"},
      {"an encrypted workbook", compound_file(workbook_stream({record(0x002F, std::string(6, '\0'))}, {})),
       "the xls workbook is password-protected"},
      {"a record longer than the stream", compound_file(bof(0x0005) + std::string("\xFC\x00\xFF\x00", 4)),
       "an xls record is truncated"},
      {"more shared strings than data",
       compound_file(workbook_stream({sst(3, narrow_string("a") + std::string("\x05\x00\x00" "ab", 5))}, {})),
       "an xls record is truncated"},
      {"a string index past the table",
       compound_file(workbook_stream({sst(1, narrow_string("a"))}, {{"S", record(0x00FD, label_sst)}})),
       "an xls cell refers to a shared string that doesn't exist"},
      {"a cell beyond the last column",
       compound_file(workbook_stream({}, {{"S", record(0x00BD, too_wide + std::string("\x00\x40", 2))}})),
       "an xls cell lies outside the sheet"},
      {"a cell record cut short", compound_file(workbook_stream({}, {{"S", record(0x0203, cell(0, 0))}})),
       "an xls record is truncated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto book = open_xls_bytes(c.bytes);
      // Some damage shows on opening and some only when a sheet is read, so both are inside the
      // try. For the cases without sheets this loop does nothing and the error must come from
      // opening.
      for (std::size_t i = 0; i < book->sheet_names().size(); ++i) book->read_sheet(i);
      // ADD_FAILURE records the failure and lets the remaining cases run, where FAIL would leave
      // the test.
      ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.text, c.message);
    }
  }
}

// An empty name makes fixture() give the folder itself, which exists but can't be read as a file.
// Both messages are the system's own wording for the error.
TEST(XlsReaderTest, AFileThatCantBeReadGivesTheSystemsText) {
  const std::pair<std::string, std::string> cases[] = {
      {fixture("no such file.xls"), "No such file or directory"},
      {fixture(""), "Is a directory"},
  };
  for (const auto& [path, message] : cases) {
    try {
      open_xls(path);
      ADD_FAILURE() << path << ": no error";
    } catch (const WorkbookError& e) {
      EXPECT_EQ(e.text, message);
    }
  }
}

}  // namespace
}  // namespace zelk::tabular
