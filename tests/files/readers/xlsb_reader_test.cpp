// The xlsb reader: the generated fixtures, records built in memory, and
// damaged archives and records, which must fail with a WorkbookError.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "engine/evaluator/limits.h"
#include "files/readers/limits.h"
#include "files/readers/sheet_cells.h"
#include "files/readers/workbook_expectations.h"
#include "files/readers/xlsb_builder.h"
#include "files/readers/xlsb_reader.h"

namespace zelk::tabular {
namespace {

using namespace testing;

// Checks the xlsb reader against fixtures and against small workbooks built in memory. The helpers
// give the bytes of single BIFF12 records; a test joins them into a sheet part, workbook_parts
// adds the workbook part, its relationships and any strings or styles, and zip_of packs the parts
// for open_xlsb_bytes. A sheet's records depend on their order: a row header sets the row for the
// cells after it, and a short cell takes its column from the cell before. Results are compared as
// lines of text, and failures by the exact message of the WorkbookError.
std::string fixture(const std::string& name) { return std::string(ZELK_TEST_DATA_DIR) + "/files/readers/fixtures/" + name; }

TEST(XlsbReaderTest, FixturesReadTheDataSheet) {
  struct Case {
    const char* file;  // texts as shared strings, or in the cells
    bool date1904;
  };
  for (const Case& c : {Case{"cells.xlsb", false}, Case{"cells_1904.xlsb", true}}) {
    SCOPED_TRACE(c.file);
    auto book = open_xlsb(fixture(c.file));
    EXPECT_EQ(book->sheet_names(), (std::vector<std::string>{"Data", "Texts"}));
    const SheetData data = book->read_sheet(0);
    EXPECT_EQ(data.date1904, c.date1904);
    EXPECT_EQ(describe(data), data_sheet(c.date1904 ? kMidnight1904 : kMidnight1900));
    // The spaces around "padded" are part of the text and must survive, in both ways of storing
    // it.
    EXPECT_EQ(describe(book->read_sheet(1)),
              (std::vector<std::string>{"0,0 text café", "1,0 text 日本語", "2,0 text  padded "}));
  }
}

// A full cell record: column, then style (24 bits) and flags, then the value.
std::string full(std::uint32_t type, std::uint32_t col, std::uint32_t style, const std::string& value) {
  // The style and its flags share one 32-bit number, so a plain style index leaves the flags at
  // zero.
  std::string data;
  put_u32(data, col);
  put_u32(data, style);
  return brt(type, data + value);
}

// A short cell record: no column, the previous cell's plus one.
std::string short_cell(std::uint32_t type, std::uint32_t style, const std::string& value) {
  // Needs a row header or another cell before it in the sheet. The first short cell after a row
  // header is in column 0.
  std::string data;
  put_u32(data, style);
  return brt(type, data + value);
}

// The 13 zeros stand in for the rest of the row's header, so a row is defined here by its number
// alone.
std::string row(std::uint32_t r) {
  std::string data;
  put_u32(data, r);
  data.append(13, '\0');
  return brt(0, data);
}

std::string u32(std::uint32_t v) {
  std::string out;
  put_u32(out, v);
  return out;
}

std::string f64(double v) {
  std::string out;
  put_f64(out, v);
  return out;
}

// What follows the value in a formula cell: two bytes of flags and a formula of length 0.
std::string formula_tail() { return std::string(2, '\0') + u32(0); }

// The count is written twice, as the number of uses and as the number of different strings. Each
// item starts with a zero flag byte, meaning that no formatting runs follow its text. Cells name a
// string by its place in `texts`, from 0.
std::string shared_strings(const std::vector<std::u16string>& texts) {
  std::string out = brt(159, u32(texts.size()) + u32(texts.size()));
  for (const auto& t : texts) out += brt(19, std::string(1, '\0') + wide(t));
  return out;
}

// Number formats 164 (a date code) and 165 (an elapsed code); cell styles
// 0 to 5 use formats 0, 164, 165, 14, 21 and 22, or those given. The named
// style before them refers to a date format but belongs to no cell.
std::string styles(const std::vector<std::uint16_t>& cell_formats = {0, 164, 165, 14, 21, 22}) {
  // 0xA4 is 164 and 0xA5 is 165, as two little-endian bytes. The explicit length 2 keeps the zero
  // byte, which would end a plain C string.
  const std::string fmt164 = std::string("\xA4\x00", 2) + wide(u"d/m/yy");
  const std::string fmt165 = std::string("\xA5\x00", 2) + wide(u"[h]:mm");
  // The format index is the second 16-bit field, after the parent style; the record's data is 16
  // bytes in all.
  auto xf = [](std::uint16_t format) {
    std::string data;
    put_u16(data, 0xFFFF);
    put_u16(data, format);
    data.append(12, '\0');
    return brt(47, data);
  };
  std::string cell_styles;
  for (std::uint16_t format : cell_formats) cell_styles += xf(format);
  // Records 626 and 627 enclose the named styles, 617 and 618 the cell styles, and both groups use
  // record 47. A reader that counted the named one too would make it style 0 and shift the rest,
  // so a plain number in style 0 would turn into a date.
  return brt(44, fmt164) + brt(44, fmt165) + brt(626, u32(1)) + xf(14) + brt(627, "") +
         brt(617, u32(static_cast<std::uint32_t>(cell_formats.size()))) + cell_styles + brt(618, "");
}

// A number format is judged once however many cell styles name it: a
// styles part of 100,000 cell styles naming one code of 60,000 characters
// is read within a check's time (judged per cell style, it took minutes).
TEST(XlsbReaderTest, ANumberFormatIsJudgedOnce) {
  // The styles part is built by hand here because styles() can't define format 170, whose two
  // bytes are the \xAA\x00 below.
  std::string xf;
  put_u16(xf, 0xFFFF);
  put_u16(xf, 170);
  xf.append(12, '\0');
  const std::string cell_style = brt(47, xf);
  std::string cell_styles;
  for (int i = 0; i < 100'000; ++i) cell_styles += cell_style;
  // Judging this code for each style would mean going through 100,000 * 60,010 characters, about 6
  // billion. The date part comes first and the zeros just make it long.
  const std::u16string code = u"yyyy-mm-dd" + std::u16string(60'000, u'0');
  const std::string styles = brt(44, std::string("\xAA\x00", 2) + wide(code)) + brt(617, u32(100'000)) +
                             cell_styles + brt(618, "");
  // The measured time includes building and zipping the parts, since both happen inside the
  // expression below.
  const auto started = std::chrono::steady_clock::now();
  // The cell uses the last style, 99,999, so the date in the result also shows that the whole
  // style table was kept.
  const SheetData data =
      open_xlsb_bytes(zip_of(workbook_parts(row(0) + full(5, 0, 99'999, f64(2)), "", styles)))->read_sheet(0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, eval::kCheckTime);
  EXPECT_EQ(describe(data), std::vector<std::string>{"0,0 date 2"});
}

// Cells of one shared string, and inline texts that repeat, share its
// bytes: a small file whose every cell names a long string costs it once.
TEST(XlsbReaderTest, CellsRepeatingATextShareIt) {
  const std::u16string long_text(100'000, u'x');
  std::string sheet = row(0);
  // Each round adds a shared string and then an inline text, so even columns hold the first kind
  // and odd columns the second. The checks below rely on this when they compare with cell col % 2.
  for (int i = 0; i < 50; ++i) sheet += short_cell(18, 0, u32(0)) + short_cell(17, 0, wide(u"inline"));
  const SheetData data = open_xlsb_bytes(zip_of(workbook_parts(sheet, shared_strings({long_text}))))->read_sheet(0);
  ASSERT_EQ(data.cells.size(), 100u);
  for (const SheetCell& c : data.cells) EXPECT_EQ(c.text, data.cells[c.col % 2].text);
  EXPECT_EQ(data.texts->text(data.cells[0].text).size(), long_text.size());
  // One copy of each text is 100,000 + 6 bytes; a copy for each cell would come to 50 * 100,006 =
  // 5,000,300.
  EXPECT_EQ(data.texts->bytes(), long_text.size() + 6);
}

// A text of one cell holds at most kMaxCellTextBytes, as in xlsx and ods,
// whether the cell holds it or names it among the shared strings.
TEST(XlsbReaderTest, ACellsTextStopsAtItsLimit) {
  // `error` is null where the text must be read, and otherwise a message with {} in place of the
  // limit.
  struct Case {
    const char* name;
    std::string sheet;
    std::string strings;
    const char* error;
  };
  // The limit counts bytes of UTF-8, and an x takes one, so here the number of characters equals
  // the number of bytes. `over` is just one byte longer.
  const std::u16string at_limit(kMaxCellTextBytes, u'x');
  const std::u16string over = at_limit + u'y';
  const std::string shared_cell = row(0) + short_cell(18, 0, u32(0));
  const Case cases[] = {
      {"a cell's text at the limit", row(0) + short_cell(17, 0, wide(at_limit)), "", nullptr},
      {"a shared string at the limit", shared_cell, shared_strings({at_limit}), nullptr},
      {"a cell's text past the limit", row(0) + short_cell(17, 0, wide(over)), "", "a cell's text is longer than {} bytes"},
      {"a shared string past the limit", shared_cell, shared_strings({over}), "a shared string is longer than {} bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      const SheetData data = open_xlsb_bytes(zip_of(workbook_parts(c.sheet, c.strings)))->read_sheet(0);
      // Reached only when nothing was thrown, so a case that expects an error fails here.
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(data.texts->text(data.cells.at(0).text).size(), kMaxCellTextBytes);
    } catch (const WorkbookError& e) {
      // An assertion that stops the test, because the next line would otherwise use a null format
      // string.
      ASSERT_NE(c.error, nullptr) << e.text;
      EXPECT_EQ(e.text, fmt::format(fmt::runtime(c.error), kMaxCellTextBytes));
    }
  }
}

TEST(XlsbReaderTest, CellRecords) {
  struct Case {
    const char* name;
    std::string sheet;
    std::vector<std::string> cells;
  };
  // In the case of short cells the blank in column 4 and the short blank in column 6 give no cell
  // but still move the column on, so the values land in 5 and 7 to 11. Among the styled cells,
  // style 1 turns even an RK number into a date, the elapsed format of style 2 stays a number, and
  // style 9, which doesn't exist, leaves one too. The unknown record has type 1000 and length 300,
  // each of which takes two bytes (E8 07 and AC 02), so skipping it needs both read in full.
  const Case cases[] = {
      {"full cells of each kind",
       row(0) + full(2, 0, 0, u32(0x00000013)) + full(3, 1, 0, "\x07") + full(4, 2, 0, std::string(1, '\1')) +
           full(5, 3, 0, f64(2.5)) + full(6, 4, 0, wide(u"t\u00e9")) + full(7, 5, 0, u32(1)),
       {"0,0 num 0.040000000000000001", "0,1 error", "0,2 bool true", "0,3 num 2.5", "0,4 text té", "0,5 text b"}},
      {"short cells follow the previous column, blanks included",
       row(3) + full(1, 4, 0, "") + short_cell(13, 0, u32(0x0000000A)) + short_cell(12, 0, "") +
           short_cell(16, 0, f64(-1)) + short_cell(17, 0, wide(u"x")) + short_cell(18, 0, u32(0)) +
           short_cell(15, 0, std::string(1, '\0')) + short_cell(14, 0, "\x2A"),
       {"3,5 num 2", "3,7 num -1", "3,8 text x", "3,9 text a", "3,10 bool false", "3,11 error"}},
      {"a row header starts short cells at column A",
       row(0) + full(5, 7, 0, f64(1)) + row(1) + short_cell(16, 0, f64(2)), {"0,7 num 1", "1,0 num 2"}},
      {"formula results",
       row(0) + full(8, 0, 0, wide(u"ab") + formula_tail()) + full(9, 1, 0, f64(3) + formula_tail()) +
           full(10, 2, 0, std::string(1, '\1') + formula_tail()) + full(11, 3, 0, "\x07" + formula_tail()),
       {"0,0 text ab", "0,1 num 3", "0,2 bool true", "0,3 error"}},
      {"styles decide which numbers are dates",
       row(0) + full(5, 0, 0, f64(1)) + full(5, 1, 1, f64(1)) + full(5, 2, 2, f64(1)) + full(5, 3, 3, f64(1)) +
           full(2, 4, 1, u32(0x3FF00000)) + full(5, 5, 9, f64(1)) + full(5, 6, 4, f64(1)) + full(5, 7, 5, f64(1)),
       {"0,0 num 1", "0,1 date 1", "0,2 num 1", "0,3 date 1", "0,4 date 1", "0,5 num 1", "0,6 time 1",
        "0,7 datetime 1"}},
      {"rows out of order are sorted", row(5) + full(5, 0, 0, f64(1)) + row(2) + full(5, 0, 0, f64(2)),
       {"2,0 num 2", "5,0 num 1"}},
      {"unknown records are skipped", brt(145, "") + row(0) + brt(1000, std::string(300, 'x')) + full(5, 0, 0, f64(1)),
       {"0,0 num 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets the same strings, "a" and "b", and the same six cell styles, so index 1 is
    // "b" wherever a cell names it.
    auto book = open_xlsb_bytes(zip_of(workbook_parts(c.sheet, shared_strings({u"a", u"b"}), styles())));
    EXPECT_EQ(book->sheet_names(), std::vector<std::string>{"S"});
    EXPECT_EQ(describe(book->read_sheet(0)), c.cells);
  }
}

TEST(XlsbReaderTest, SerialsReadByTheWorkbookConvention) {
  std::vector<std::uint16_t> formats;
  std::vector<std::string> expected;
  std::string sheet;
  // Case i has its own row and its own cell style i, so one list gives both the style indexes and
  // the order of the expected texts.
  for (std::uint32_t i = 0; i < std::size(kSerialCases); ++i) {
    formats.push_back(kSerialCases[i].format);
    sheet += row(i) + full(5, 0, i, f64(kSerialCases[i].serial));
    expected.push_back(kSerialCases[i].text);
  }
  EXPECT_EQ(texts_of(open_xlsb_bytes(zip_of(workbook_parts(sheet, "", styles(formats))))->read_sheet(0)), expected);
}

TEST(XlsbReaderTest, PartNamesIgnoreCaseAndResolveAgainstTheirFolder) {
  auto parts = workbook_parts(row(0) + full(5, 0, 0, f64(1)));
  // The 21 is the length of "worksheets/sheet1.bin". From the folder xl the new target resolves to
  // xl/worksheets/Sheet1.BIN, which differs from the part's real name in case alone. parts[1] is
  // the relationships part, by its position in workbook_parts.
  parts[1].second = std::string(kWorkbookRels).replace(std::string(kWorkbookRels).find("worksheets/sheet1.bin"), 21,
                                                      "./WorkSheets/../worksheets/Sheet1.BIN");
  EXPECT_EQ(describe(open_xlsb_bytes(zip_of(parts))->read_sheet(0)), std::vector<std::string>{"0,0 num 1"});
}

// The same sheet is read under both settings, so the difference can come only from the first bit
// of the workbook's properties.
TEST(XlsbReaderTest, TheWorkbookPropertiesSetTheDateSystem) {
  const std::string sheet = row(0) + full(5, 0, 1, f64(1));
  EXPECT_TRUE(open_xlsb_bytes(zip_of(workbook_parts(sheet, "", styles(), true)))->read_sheet(0).date1904);
  EXPECT_FALSE(open_xlsb_bytes(zip_of(workbook_parts(sheet, "", styles(), false)))->read_sheet(0).date1904);
}

TEST(XlsbReaderTest, DamagedFilesFailWithAWorkbookError) {
  std::ifstream in(fixture("cells.xlsb"), std::ios::binary);
  // Half of a real file is used for one case: a zip keeps its directory at the end, so cutting the
  // file there loses it.
  const std::string real{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Works on its own copy of the parts. An unknown name removes nothing, so it has to match the
  // name in workbook_parts exactly.
  auto without = [](std::vector<std::pair<std::string, std::string>> parts, const std::string& name) {
    std::erase_if(parts, [&](const auto& p) { return p.first == name; });
    return parts;
  };
  const std::string cell = row(0) + full(5, 0, 0, f64(1));
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  };
  // A number in a record header goes on while a byte's high bit is set, so a lone \x85 promises a
  // byte that isn't there. A length may take four bytes: FF FF FF FF still asks for a fifth, while
  // FF FF FF 7F is well formed but says 268,435,455 bytes. Rows end at 1048575 and columns at
  // 16383, so the last cases go one step beyond, one of them through a short cell placed after
  // column 16383.
  const Case cases[] = {
      {"not a zip", std::string(100, 'x'), "Not a zip archive"},
      {"a zip cut short", real.substr(0, real.size() / 2), "Not a zip archive"},
      {"no workbook part", zip_of(without(workbook_parts(cell), "xl/workbook.bin")),
       "not an xlsb workbook (no workbook.bin)"},
      {"no sheet part", zip_of(without(workbook_parts(cell), "xl/worksheets/sheet1.bin")),
       "the part of sheet S is missing"},
      {"an xlsx workbook",
       zip_of({{"_rels/.rels",
                "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
                "2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
               {"xl/workbook.xml", "<workbook/>"}}),
       "not an xlsb workbook (its workbook part is xl/workbook.xml)"},
      {"damaged relationships", zip_of({{"xl/workbook.bin", ""}, {"xl/_rels/workbook.bin.rels", "<a><b"}}),
       "the relationships of xl/workbook.bin are damaged"},
      {"a record cut short", zip_of(workbook_parts(cell.substr(0, cell.size() - 3))), "an xlsb record is truncated"},
      {"a header cut short", zip_of(workbook_parts(cell + "\x85")), "an xlsb record is truncated"},
      {"a length of five bytes", zip_of(workbook_parts(cell + std::string("\x05\xFF\xFF\xFF\xFF\x01", 6))),
       "an xlsb record header is damaged"},
      {"a length past the limit", zip_of(workbook_parts(cell + std::string("\x05\xFF\xFF\xFF\x7F", 5))),
       "an xlsb record is too large"},
      {"a value cut short", zip_of(workbook_parts(row(0) + full(5, 0, 0, "\1\2"))), "an xlsb record is truncated"},
      {"a text longer than its record", zip_of(workbook_parts(row(0) + full(6, 0, 0, u32(0x7FFFFFFF) + "ab"))),
       "an xlsb record is truncated"},
      {"a string index past the table", zip_of(workbook_parts(row(0) + full(7, 0, 0, u32(2)), shared_strings({u"a"}))),
       "an xlsb cell refers to a shared string that doesn't exist"},
      {"a row past the sheet", zip_of(workbook_parts(row(1048576))), "an xlsb cell lies outside the sheet"},
      {"a column past the sheet", zip_of(workbook_parts(row(0) + full(5, 16384, 0, f64(1)))),
       "an xlsb cell lies outside the sheet"},
      {"short cells running past the last column",
       zip_of(workbook_parts(row(0) + full(5, 16383, 0, f64(1)) + short_cell(16, 0, f64(1)))),
       "an xlsb cell lies outside the sheet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      auto book = open_xlsb_bytes(c.bytes);
      // The sheets are read as well, since damage inside a sheet part may show only then.
      for (std::size_t i = 0; i < book->sheet_names().size(); ++i) book->read_sheet(i);
      ADD_FAILURE() << "no error";
    } catch (const WorkbookError& e) {
      // The exact text is compared, so a case that fails for some other reason than the one it is
      // meant to show doesn't pass.
      EXPECT_EQ(e.text, c.message);
    }
  }
}

// The message is libzip's and shorter than the system's "No such file or directory", because the
// archive is opened by the library itself.
TEST(XlsbReaderTest, AMissingFileGivesTheArchiveLibrarysText) {
  try {
    open_xlsb(fixture("no such file.xlsb"));
    FAIL() << "no error";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.text, "No such file");
  }
}

}  // namespace
}  // namespace zelk::tabular
