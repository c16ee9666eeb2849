// Workbook cells at the byte level: small packages written here show one rule
// each (cell kinds, used range, header row, generated names) and what broken
// or hostile packages give: an error naming the file, never a crash or a
// runaway allocation.
#include <chrono>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "engine/evaluator/limits.h"
#include "files/readers/cells.h"
#include "files/readers/number_format.h"
#include "files/readers/shown_currency.h"
#include "files/readers/readers.h"
#include "files/readers/cells_rows.h"
#include "files/readers/temp_folder.h"
#include "files/readers/zip_writer.h"

namespace zelk::tabular {
namespace {

using namespace testing_support;
using testing_support::rows_of;
using testing_support::Rows;
using Names = std::vector<std::string>;

class WorkbookCellsTest : public TabularTest {
 protected:
  std::string zip(const std::string& name, const Parts& parts) {
    const std::string path = (root_ / name).string();
    EXPECT_TRUE(write_zip(path, parts));
    return path;
  }
  static std::string error_of(const std::string& path) {
    try {
      read_cells(path);
    } catch (const ReadError& error) {
      return error.text;
    }
    return "no error";
  }
};

TEST_F(WorkbookCellsTest, XlsxCellKinds) {
  const std::string styles =
      "<numFmts><numFmt numFmtId=\"170\" formatCode=\"[$-409]h:mm AM/PM\"/></numFmts>"
      "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"170\"/><xf numFmtId=\"46\"/></cellXfs>";
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>k</t></r><r><t>ind</t></r><rPh><t>x</t></rPh></is></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>value</t></is></c></row>"
      "<row><c t=\"str\"><v>formula text</v></c><c><f>1+1</f><v>2</v></c></row>"  // rows and cells without r
      "<row r=\"4\"><c r=\"A4\"><f>A1</f></c><c r=\"B4\" t=\"b\"><v>0</v></c></row>"  // no cached value: nothing
      "<row r=\"5\"><c r=\"A5\" s=\"1\"><v>1.75</v></c><c r=\"B5\" s=\"2\"><v>0.5</v></c></row>"
      "<row r=\"6\"><c r=\"A6\" s=\"3\"><v>1.5</v></c><c r=\"B6\" t=\"e\"><v>#N/A</v></c></row>"
      "<row r=\"7\"><c r=\"A7\"><v>1E+16</v></c><c r=\"B7\"><v>-0.000001</v></c></row>"
      "<row r=\"8\"><c r=\"A8\" t=\"d\"><v>2024-03-01T10:00:00</v></c><c r=\"B8\" s=\"99\"><v>3</v></c></row>";
  const auto cells = read_cells(zip("kinds.xlsx", xlsx_parts(rows, styles)));
  EXPECT_EQ(cells->headers, (Names{"kind", "value"}));
  EXPECT_EQ(rows_of(*cells), (Rows{{"formula text", "2"},
                               {"", "false"},
                               {"1900-01-01 18:00:00", "12:00:00"},
                               {"1.5", ""},
                               {"10000000000000000", "-0.000001"},
                               {"2024-03-01T10:00:00", "3"}}));
}

// A number format is judged once however many cell formats name it: a
// styles part of 100,000 cell formats naming one code of 60,000 bytes is
// read within a check's time (judged per cell format, it took minutes).
TEST_F(WorkbookCellsTest, ANumberFormatIsJudgedOnce) {
  std::string styles = "<numFmts><numFmt numFmtId=\"170\" formatCode=\"yyyy-mm-dd" + std::string(60'000, '0') +
                       "\"/></numFmts><cellXfs>";
  for (int i = 0; i < 100'000; ++i) styles += "<xf numFmtId=\"170\"/>";
  styles += "</cellXfs>";
  const std::string path = zip("formats.xlsx", xlsx_parts("<row><c t=\"inlineStr\"><is><t>day</t></is></c></row>"
                                                          "<row><c s=\"99999\"><v>2</v></c></row>",
                                                          styles));
  const auto started = std::chrono::steady_clock::now();
  const auto cells = read_cells(path);
  EXPECT_LT(std::chrono::steady_clock::now() - started, eval::kCheckTime);
  EXPECT_EQ(rows_of(*cells), (Rows{{"1900-01-02"}}));
}

TEST_F(WorkbookCellsTest, UsedRangeHeaderRowAndGeneratedNames) {
  // B2:F6: an empty-text row before the header, a blank header over values,
  // a column with only an empty text, a row of white space between data
  // rows, which is skipped like an empty one.
  const std::string rows =
      "<row r=\"2\"><c r=\"C2\" t=\"inlineStr\"><is><t>  </t></is></c></row>"
      "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>a</t></is></c><c r=\"F3\" t=\"inlineStr\"><is><t>f</t></is></c></row>"
      "<row r=\"4\"><c r=\"B4\"><v>1</v></c><c r=\"C4\"><v>2</v></c><c r=\"D4\" t=\"str\"><v></v></c></row>"
      "<row r=\"5\"><c r=\"D5\" t=\"str\"><v> </v></c></row>"
      "<row r=\"6\"><c r=\"E6\"><v>3</v></c><c r=\"B6\"><v>4</v></c></row>";  // out of order within the row
  const auto cells = read_cells(zip("range.xlsx", xlsx_parts(rows)));
  EXPECT_EQ(cells->headers, (Names{"a", "column_2", "column_4", "f"}));
  EXPECT_EQ(rows_of(*cells), (Rows{{"1", "2", "", ""}, {"4", "", "3", ""}}));
}

TEST_F(WorkbookCellsTest, AGeneratedNameSkipsOneTheHeaderHas) {
  const std::string rows =
      "<row r=\"1\"><c r=\"B1\" t=\"inlineStr\"><is><t>Column 1</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>";
  const auto cells = read_cells(zip("taken.xlsx", xlsx_parts(rows)));
  EXPECT_EQ(cells->headers, (Names{"column_2", "Column 1"}));
  EXPECT_EQ(rows_of(*cells), (Rows{{"1", "2"}}));
}

TEST_F(WorkbookCellsTest, EmptySheetsAndWorkbooks) {
  const std::string empty = zip("empty.xlsx", xlsx_parts(""));
  EXPECT_EQ(error_of(empty), empty + ": sheet \"Data\" is empty");
  const std::string blank = zip("blank.xlsx", xlsx_parts("<row r=\"1\"><c r=\"A1\" t=\"e\"><v>#REF!</v></c></row>"));
  EXPECT_EQ(error_of(blank), blank + ": sheet \"Data\" is empty");
  const std::string no_sheets = zip("none.ods", {{"content.xml",
                                                  "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\">"
                                                  "<office:body><office:spreadsheet/></office:body></office:document-content>"}});
  EXPECT_EQ(error_of(no_sheets), no_sheets + ": the workbook has no sheets");
}

TEST_F(WorkbookCellsTest, FarApartCellsStaySparse) {
  const std::string rows =
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c></row>"
      "<row r=\"1048576\"><c r=\"XFD1048576\"><v>9</v></c></row>";
  const auto cells = read_cells(zip("corners.xlsx", xlsx_parts(rows)));
  EXPECT_EQ(cells->headers, (Names{"first", "column_16384"}));
  EXPECT_EQ(rows_of(*cells), (Rows{{"", "9"}}));
}

TEST_F(WorkbookCellsTest, OdsRepeatsAndTexts) {
  const std::string rows =
      "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell table:number-columns-repeated=\"16384\"/></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>a<text:s text:c=\"3\"/>b</text:p>"
      "<text:p>c<text:tab/>d</text:p><office:annotation><text:p>note</text:p></office:annotation></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"percentage\" office:value=\"0.5\"/>"
      "</table:table-row>";
  const auto tall = read_cells(zip("tall.ods", ods_parts(rows)));
  EXPECT_EQ(tall->headers, (Names{"a   b\nc\td", "0.5", "0.5"}));
  EXPECT_TRUE(tall->row_count() == 0);

  const std::string repeated =
      "<table:table-row><table:table-cell office:value-type=\"string\" office:string-value=\"n\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"3\"><table:table-cell office:value-type=\"boolean\" "
      "office:boolean-value=\"false\"/><table:covered-table-cell/><table:table-cell office:value-type=\"date\" "
      "office:date-value=\"2024-03-01\"/></table:table-row>";
  const auto copies = read_cells(zip("copies.ods", ods_parts(repeated)));
  EXPECT_EQ(copies->headers, (Names{"n", "column_3"}));
  EXPECT_EQ(rows_of(*copies), (Rows(3, {"false", "2024-03-01"})));
}

TEST_F(WorkbookCellsTest, BrokenAndHostilePackagesGiveErrors) {
  std::ifstream in(fixture("people.xlsx"), std::ios::binary);
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string many_rows =
      "<table:table-row table:number-rows-repeated=\"1099511627776\"><table:table-cell office:value-type=\"float\" "
      "office:value=\"1\"/></table:table-row>";
  const std::string wide_cell =
      "<table:table-row><table:table-cell table:number-columns-repeated=\"4294967296\" office:value-type=\"float\" "
      "office:value=\"1\"/></table:table-row>";
  struct Case {
    const char* name;
    std::string path;
    std::string error;  // after "{path}: "
  };
  const Case cases[] = {
      {"truncated", write("cut.xlsx", whole.substr(0, whole.size() / 2)), "Not a zip archive"},
      {"no workbook part", zip("bare.xlsx", {{"a.txt", "x"}}), "the part xl/workbook.xml is missing"},
      {"no content part", zip("bare.ods", {{"a.txt", "x"}}), "the part content.xml is missing"},
      {"malformed XML", zip("bad.xlsx", xlsx_parts("<row>")),
       "xl/worksheets/s.xml: mismatched tag at line 1"},
      {"document type", zip("dtd.xlsx", {{"xl/workbook.xml", "<!DOCTYPE w [<!ENTITY a \"aaaa\">]><workbook/>"}}),
       "xl/workbook.xml: a document type declaration is not allowed"},
      {"cell beyond the last column", zip("col.xlsx", xlsx_parts("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")),
       "xl/worksheets/s.xml: bad cell reference \"XFE1\""},
      {"row beyond the last row", zip("row.xlsx", xlsx_parts("<row r=\"1048577\"/>")),
       "xl/worksheets/s.xml: bad row number \"1048577\""},
      {"shared string out of range", zip("sst.xlsx", xlsx_parts("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>")),
       "xl/worksheets/s.xml: cell A1: bad shared string index \"0\""},
      {"bad number", zip("num.xlsx", xlsx_parts("<row r=\"1\"><c r=\"B1\"><v>1e999</v></c></row>")),
       "xl/worksheets/s.xml: cell B1: bad number \"1e999\""},
      {"rows repeated past the last row", zip("rows.ods", ods_parts(many_rows)), "content.xml: a row lies beyond row 1048576"},
      {"a cell repeated past the last column", zip("cols.ods", ods_parts(wide_cell)),
       "content.xml: a cell lies beyond column 16384"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(c.path), c.path + ": " + c.error);
  }

  // A damaged byte inside the compressed worksheet: inflating or the CRC check fails.
  std::string damaged = whole;
  const auto sheet = damaged.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(sheet, std::string::npos);
  damaged[sheet + 60] = static_cast<char>(damaged[sheet + 60] ^ 0x55);
  const std::string path = write("damaged.xlsx", damaged);
  EXPECT_EQ(error_of(path).rfind(path + ": xl/worksheets/sheet1.xml: ", 0), 0u) << error_of(path);
  EXPECT_EQ(cache_size(), 0u);
}

TEST(NumberFormat, BuiltInIdsWithoutACode) {
  for (std::uint32_t id = 0; id < 200; ++id) {
    SheetCellKind kind = SheetCellKind::Number;
    if (id >= 14 && id <= 17) kind = SheetCellKind::Date;
    if ((id >= 18 && id <= 21) || id == 45 || id == 47) kind = SheetCellKind::Time;
    if (id == 22) kind = SheetCellKind::DateTime;
    EXPECT_EQ(number_kind(id, "").kind, kind) << id;
  }
}

TEST(NumberFormat, DatesTimesAndDurations) {
  struct Case {
    std::uint32_t id;
    const char* code;
    SheetCellKind kind;
  };
  constexpr auto number = SheetCellKind::Number, date = SheetCellKind::Date, time = SheetCellKind::Time,
                 both = SheetCellKind::DateTime;
  const Case cases[] = {
      {164, "General", number},
      {164, "yyyy-mm-dd", date},
      {164, "DD/MM/YYYY", date},
      {164, "D MMM", date},
      {164, "mmm yy", date},
      {164, "mm", date},  // m alone is a month
      {164, "hh:mm:ss", time},
      {164, "h:mm AM/PM", time},
      {164, "mm:ss.0", time},  // m before s is a minute
      {164, "0 am/pm", time},  // AM/PM alone is a time
      {164, "0 a/p", time},    // and so is A/P
      {164, "yyyy-mm-dd hh:mm:ss", both},
      {164, "m/d/yyyy h:mm", both},
      {164, "[$-409]mmmm d, yyyy", date},  // a locale in brackets, a date outside
      {164, "[$-409]h:mm AM/PM", time},
      {164, "[Red]dd", date},
      {164, "[h]:mm:ss", number},  // elapsed time reads as a number
      {164, "[mm]:ss", number},
      {164, "[SS].00", number},
      {164, "[Red]0.00", number},
      {164, "0.00 \"days\"", number},  // letters in quotes are shown, not dates
      {164, "0 \"unclosed", number},
      {164, "\\d0", number},  // an escaped letter too
      {164, "0_d", number},     // the width of a d, left blank
      {164, "0*h", number},     // h repeated to fill the cell
      {164, "#,##0.00_);[Red](#,##0.00)", number},
      {164, "_-* #,##0_-;-* #,##0_-", number},
      {164, "#,##0 \"USD\"", number},
      {164, "[$EUR] #,##0", number},
      {164, "0.0E+00", number},
      {164, "@", number},
      // A workbook's own code for an id wins over the built-in meaning of the id.
      {14, "0.00", number},
      {21, "[h]:mm:ss", number},
      {14, "dd.mm.yyyy", date},
      {14, "hh:mm", time},
  };
  for (const auto& c : cases) EXPECT_EQ(number_kind(c.id, c.code).kind, c.kind) << c.id << " " << c.code;
}

// The currency a number's format shows is kept with the number, which a
// load naming currency reads as an amount of it: by a bracketed code, a
// symbol that names one currency, or a shared symbol and the locale that
// picks one; text naming none shows none, and a format that shows a
// currency it can't tell for sure is told apart from both.
TEST(NumberFormat, TheCurrencyAFormatShows) {
  constexpr const char* kNone = "";
  constexpr const char* kUnsure = "?";
  const std::pair<const char*, const char*> cases[] = {
      // As another program's users pick them.
      {"#,##0.00 [$€-407]", "EUR"},
      {"[$€-2] #,##0.00", "EUR"},
      {"\"£\"#,##0.00", "GBP"},
      {"[$£-809]#,##0.00", "GBP"},
      {"[$¥-411]#,##0", "JPY"},
      {"[$CHF] #,##0.00", "CHF"},
      {"[$EUR] #,##0.00", "EUR"},
      // As the office suite writes them back, and in other sections.
      {"#,##0.00\\ [$€-407]", "EUR"},
      {"[$€-409]\\ #,##0.00", "EUR"},
      {"\\£#,##0.00", "GBP"},
      {"[$CHF]\\ #,##0.00", "CHF"},
      {"#,##0.00;[RED]-#,##0.00\\ [$€-407]", "EUR"},
      // Codes and symbols as text, the dollar by itself or by its locale.
      {"\"EUR \"#,##0.00", "EUR"},
      {"#,##0 \"JPY\"", "JPY"},
      {"#,##0 \"USD\"", "USD"},
      {"$#,##0.00", "USD"},
      {"_(\"$\"* #,##0.00_);_(\"$\"* (#,##0.00)", "USD"},
      {"[$$-409]#,##0.00", "USD"},
      {"[$$-C09]#,##0.00", "AUD"},
      {"[$$-1009]#,##0.00", "CAD"},
      {"[$¥-804]#,##0.00", "CNY"},
      {"#,##0.00 [$kr.-406]", "DKK"},
      {"[$-41D]#,##0.00 \"kr\"", "SEK"},
      {"\"R$ \"#,##0.00", "BRL"},
      {"#,##0.00\\ \"zł\"", "PLN"},
      // Showing no currency.
      {"General", kNone},
      {"0 \"XYZ\"", kNone},
      {"0.##%", kNone},
      {"#,##0.000 \"t\"", kNone},
      {"0.00 \"days\"", kNone},
      {"[$-409]#,##0.00", kNone},
      // Showing one it can't tell for sure: a shared symbol without a
      // locale of its currencies, a symbol the language knows no currency
      // of, and two currencies.
      {"\"¥\"#,##0", kUnsure},
      {"[$¥-407]#,##0", kUnsure},
      {"#,##0.00 \"kr\"", kUnsure},
      {"[$DM-407]#,##0.00", kUnsure},
      {"\"EUR \"#,##0.00;\"USD \"-#,##0.00", kUnsure},
  };
  for (const auto& [format, currency] : cases) {
    const std::uint16_t code = number_kind(164, format).code;
    const std::string shown = code == 0 ? kNone : is_unsure_currency(code) ? kUnsure : unpack_code(code);
    EXPECT_EQ(shown, currency) << format;
  }
  EXPECT_EQ(unsure_currency_problem(number_kind(164, "#,##0 [$kr]").code),
            "its format shows \"kr\", which stands for more than one currency (DKK, NOK, SEK, ISK); load the column "
            "as decimal and multiply it by the currency you mean, e.g. by 1 DKK.");
  EXPECT_EQ(unsure_currency_problem(number_kind(164, "[$DM-407]0").code),
            "its format shows a currency the language has no code for; load the column as decimal and multiply it "
            "by the currency you mean, e.g. by 1 EUR.");
}

TEST(CellText, NumbersAndSerials) {
  struct Case {
    SheetCellKind kind;
    double number;
    bool date1904;
    std::string text;
  };
  const Case cases[] = {
      {SheetCellKind::Number, 42.0, false, "42"},
      {SheetCellKind::Number, -0.0, false, "0"},
      {SheetCellKind::Number, 1.5e-7, false, "0.00000015"},
      {SheetCellKind::Number, 999999999999999.0, false, "999999999999999"},
      {SheetCellKind::Number, 1e15, false, "1000000000000000"},
      {SheetCellKind::Number, 1.2345678901234567e20, false, "123456789012345670000"},
      {SheetCellKind::Number, 0.1 + 0.2, false, "0.30000000000000004"},
      {SheetCellKind::Number, -1234.5, false, "-1234.5"},
      {SheetCellKind::Number, 1e300, false, "1" + std::string(300, '0')},
      {SheetCellKind::Number, -5e-324, false, "-0." + std::string(323, '0') + "5"},
      {SheetCellKind::Date, 45352.0, false, "2024-03-01"},
      {SheetCellKind::Date, 43890.0, true, "2024-03-01"},
      {SheetCellKind::Date, 45352.39601273148, false, "2024-03-01 09:30:15.5"},  // what the format hides is kept
      {SheetCellKind::Date, 45352.0 + 0.5 / 86400, false, "2024-03-01 00:00:00.5"},  // to the millisecond
      {SheetCellKind::Date, 2958465.0, false, "9999-12-31"},
      {SheetCellKind::Date, 2958466.0, false, "2958466"},
      {SheetCellKind::Date, -1.5, false, "-1.5"},
      // The 1900 system counts 1900-02-29: serials below 61 are a day later
      // than days from 1899-12-30.
      {SheetCellKind::Date, 0.0, false, "1899-12-31"},
      {SheetCellKind::Date, 1.0, false, "1900-01-01"},
      {SheetCellKind::Date, 59.0, false, "1900-02-28"},
      {SheetCellKind::Date, 59.75, false, "1900-02-28 18:00:00"},
      {SheetCellKind::Date, 60.0, false, "1900-02-29"},  // the day no calendar has: no date reads it
      {SheetCellKind::DateTime, 60.5, false, "1900-02-29 12:00:00"},
      {SheetCellKind::Date, 61.0, false, "1900-03-01"},
      {SheetCellKind::Date, 0.0, true, "1904-01-01"},
      {SheetCellKind::Date, 59.0, true, "1904-02-29"},
      {SheetCellKind::Date, 60.0, true, "1904-03-01"},
      // A time-only format shows a bare time of day as the time; a date-time
      // format shows midnight too.
      {SheetCellKind::Time, 0.0, false, "00:00:00"},
      {SheetCellKind::Time, 0.39601273148, true, "09:30:15.5"},
      {SheetCellKind::Time, 0.99999999, false, "23:59:59.999"},
      {SheetCellKind::Time, 0.999999999, false, "1900-01-01 00:00:00"},  // rounds to a whole day
      {SheetCellKind::Time, 1.25, false, "1900-01-01 06:00:00"},  // a day the format hides
      {SheetCellKind::Date, 0.25, false, "1899-12-31 06:00:00"},
      {SheetCellKind::DateTime, 0.25, true, "1904-01-01 06:00:00"},
      {SheetCellKind::DateTime, 45352.0, false, "2024-03-01 00:00:00"},
      {SheetCellKind::DateTime, 45352.39601273148, false, "2024-03-01 09:30:15.5"},
  };
  TextStore texts;
  for (const auto& c : cases) {
    SheetCell cell;
    cell.kind = c.kind;
    cell.number = c.number;
    EXPECT_EQ(cell_text(cell, texts, c.date1904), c.text) << c.number;
  }
  SheetCell text;
  text.text = texts.add(" \t padded \n");
  EXPECT_EQ(cell_text(text, texts, false), "padded");
  text.kind = SheetCellKind::IsoText;
  EXPECT_EQ(cell_text(text, texts, false), " \t padded \n");
  SheetCell whole;
  whole.kind = SheetCellKind::Integer;
  whole.integer = INT64_MIN;
  EXPECT_EQ(cell_text(whole, texts, false), "-9223372036854775808");
}

}  // namespace
}  // namespace zelk::tabular
