// Loading data files: the schema a load resolves (with its warnings), and
// the table load_file builds or the problems it lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/values/limits.h"
#include "files/functions/loading.h"
#include "files/readers/temp_folder.h"

namespace zelk::file_bridge {
namespace {

using tabular::testing_support::TabularTest;

class LoadingTest : public TabularTest {
 protected:
  void SetUp() override {
    TabularTest::SetUp();
    values::clear_warnings();
  }

  static std::string resolved(const std::string& path, std::optional<std::string> written) {
    try {
      return resolved_schema(path, std::nullopt, written);
    } catch (const FileError& error) {
      return error.text;
    }
  }

  static std::string loaded(const std::string& path, std::string_view schema) {
    try {
      const values::Table table = load_file(path, std::nullopt, schema);
      std::string out;
      for (const auto& [name, type] : table.schema) out += name + ":" + type.to_string() + " ";
      return out + std::to_string(table.row_count()) + " rows";
    } catch (const FileError& error) {
      return error.text;
    }
  }
};

TEST_F(LoadingTest, WrittenSchemas) {
  const std::string path = write("a.csv", "a,b,c\n1,2,3\n");
  // A complete schema is the text as written and no file is read for it.
  EXPECT_EQ(resolved("missing.csv", "x : INT"), "x : INT");
  EXPECT_EQ(resolved("missing.csv", ""), "Define at least one column, for example name:text, qty:tonnage.");
  EXPECT_EQ(resolved(path, ".."), "a:int, b:int, c:int");
  EXPECT_EQ(resolved(path, " B: text , .. "), "a:int, b:text, c:int");
  EXPECT_EQ(resolved(path, "x:int, .."), path + ": no column named \"x\" in the header (a, b, c)");
  EXPECT_EQ(resolved(path, "x, .."), "Schema item \"x\" must use name:type.");
  // ".." counts only as the last item.
  EXPECT_EQ(resolved(path, "..,a:int"), "Schema item \"..\" must use name:type.");
}

TEST_F(LoadingTest, ANumericBreakWarnsOnceAndADeclarationSilencesIt) {
  const std::string path = write("m.csv", "id,amount\n1,10.5\n2,3\n3,oops\n4,7\n");
  EXPECT_EQ(resolved(path, std::nullopt), "id:int, amount:text");
  EXPECT_EQ(resolved(path, std::nullopt), "id:int, amount:text");
  ASSERT_EQ(values::current_warnings().size(), 1u);
  EXPECT_EQ(values::current_warnings().texts()[0],
            path + ": column \"amount\" looked numeric, but row 4 is \"oops\", so it's text. Pass a schema to load() "
                   "to make that an error instead.");
  values::clear_warnings();
  EXPECT_EQ(resolved(path, "amount:decimal, .."), "id:int, amount:decimal");
  EXPECT_TRUE(values::current_warnings().empty());
  EXPECT_EQ(loaded(path, "id:int, amount:decimal"),
            path + ": 1 problem(s):\n  row 4, column \"amount\": \"oops\" is not a valid decimal number.");
}

// A workbook counts a 29 February 1900 (serial 60): among dates shown as
// dates or date-times shown as date-times it keeps the column text, and the
// warning says the day does not exist.
TEST_F(LoadingTest, TheWorkbookLeapDayOf1900IsTold) {
  const std::string path = std::string(ZELK_TEST_BUILD_DIR) + "/oracles/serials_1900.xlsx";
  EXPECT_EQ(resolved_schema(path, "LeapDay", std::nullopt), "day:text, when:text");
  const std::string tail =
      ", a day that does not exist (workbooks count a 29 February 1900), so it's text. Pass a schema to load() to "
      "make that an error instead.";
  EXPECT_EQ(values::current_warnings().texts(),
            (std::vector<std::string>{
                path + ": column \"day\" looked like dates, but row 3 is \"1900-02-29\"" + tail,
                path + ": column \"when\" looked like date-times, but row 3 is \"1900-02-29 00:00:00\"" + tail}));
}

// The display texts of each column of a load, by `schema` ("" infers).
std::vector<std::string> shown(const std::string& path, const std::string& sheet, const std::string& schema) {
  const values::Table table = load_file(path, sheet, schema.empty() ? resolved_schema(path, sheet, std::nullopt) : schema);
  std::vector<std::string> out;
  for (size_t k = 0; k < table.columns.size(); ++k) {
    std::string column = table.schema[k].first + ":" + table.schema[k].second.to_string();
    for (uint64_t r = 0; r < table.row_count(); ++r) column += " " + values::format_result(table.columns[k].value_at(r));
    out.push_back(std::move(column));
  }
  return out;
}

// Numbers other programs show with a point, a percent, dollars, elapsed
// time, tonnes or a currency's code read as the numbers they are; a schema
// naming percent, currency, tonnage or duration reads each in that unit (a
// currency in the one its format shows). A text typed with spaces at its
// ends is trimmed.
TEST_F(LoadingTest, AWorkbooksNumbersReadAsNumbersUnlessTheSchemaNamesAUnit) {
  const std::string path = std::string(ZELK_TEST_BUILD_DIR) + "/oracles/number_formats.xlsx";
  EXPECT_EQ(shown(path, "Formats", ""),
            (std::vector<std::string>{"qty:int 1 2 3", "rate:decimal 0.125 0.5 1.0", "price:decimal 3.5 -2.0 1,234.5",
                                      "books:decimal 10.0 0.25 -7.5", "span:decimal 0.0625 1.5 0.0",
                                      "mass:decimal 2.0 0.5 12.25", "euro:decimal 12.5 3.0 0.25", "yen:int 300 1 25",
                                      "name:text Alice Bob Cy"}));
  EXPECT_EQ(shown(path, "Formats",
                  "qty: decimal, rate: percent, price: currency, books: currency, span: duration, mass: tonnage, "
                  "euro: currency, yen: currency, name: text"),
            (std::vector<std::string>{"qty:decimal 1.0 2.0 3.0", "rate:percent 12.5% 50% 100%",
                                      "price:currency $3.50 -$2.00 $1,234.50", "books:currency $10.00 $0.25 -$7.50",
                                      "span:duration 1h 30min 1d 12h 0s", "mass:tonnage 2.000 t 0.500 t 12.250 t",
                                      "euro:currency EUR 12.50 EUR 3.00 EUR 0.25", "yen:currency JPY 300 JPY 1 JPY 25",
                                      "name:text Alice Bob Cy"}));
  EXPECT_TRUE(values::current_warnings().empty());
}

// A row whose texts are only white space is skipped, as an empty row is:
// it adds no row of blanks and makes no column optional.
TEST_F(LoadingTest, AWorkbookRowOfWhiteSpaceIsSkipped) {
  const std::string path = std::string(ZELK_TEST_BUILD_DIR) + "/oracles/number_formats.xlsx";
  EXPECT_EQ(shown(path, "Spaces", ""), (std::vector<std::string>{"s:text a b c"}));
  EXPECT_EQ(shown(path, "Spaces", "s: text"), (std::vector<std::string>{"s:text a b c"}));
}

std::string fixture(const std::string& name) {
  return std::string(ZELK_TEST_DATA_DIR) + "/files/readers/fixtures/" + name;
}

// Workbooks the office suite saved (fixtures/make_money_fixtures.py): each
// money format reads in its own currency, from the .xlsx by its format
// code and from the .ods by each cell's currency and style; and formulas
// filled down below three rows of data, giving empty texts there, add no
// rows, so the data's own types (none optional) load it.
TEST_F(LoadingTest, WorkbooksAnotherProgramSaved) {
  const std::string money_schema =
      "de: currency, euro2: currency, pound: currency, gb: currency, yen: currency, chf: currency, eur: currency";
  const std::vector<std::string> money = {
      "de:currency EUR 1.50 EUR 3.00 EUR 5.00",  "euro2:currency EUR 1.50 EUR 3.00 EUR 5.00",
      "pound:currency GBP 1.50 GBP 3.00 GBP 5.00", "gb:currency GBP 1.50 GBP 3.00 GBP 5.00",
      "yen:currency JPY 2 JPY 3 JPY 5",          "chf:currency CHF 1.50 CHF 3.00 CHF 5.00",
      "eur:currency EUR 1.50 EUR 3.00 EUR 5.00"};
  const std::vector<std::string> filled = {"item:text a b c", "qty:int 1 2 3", "double:int 2 4 6"};
  for (const char* name : {"money.xlsx", "money.ods"}) {
    SCOPED_TRACE(name);
    const std::string path = fixture(name);
    EXPECT_EQ(shown(path, "Money", money_schema), money);
    EXPECT_EQ(shown(path, "Filled", ""), filled);
    EXPECT_EQ(shown(path, "Filled", "item: text, qty: int, double: int"), filled);
  }
  EXPECT_TRUE(values::current_warnings().empty());
}

// A format whose "¥" no locale ties to one currency is named, cell by cell,
// rather than read in any; the euros beside it read as euros, and without
// a currency schema both are plain numbers.
TEST_F(LoadingTest, MoneyInACurrencyTheFormatCantTellIsNamed) {
  const std::string path = std::string(ZELK_TEST_BUILD_DIR) + "/oracles/number_formats.xlsx";
  const std::string unsure = "its format shows \"¥\", which stands for more than one currency (JPY, CNY); load the "
                             "column as decimal and multiply it by the currency you mean, e.g. by 1 JPY.";
  try {
    load_file(path, "Unsure", "yen: currency, euro: currency");
    ADD_FAILURE() << "loaded";
  } catch (const FileError& error) {
    EXPECT_EQ(error.text, path + ": 2 problem(s):\n  row 2, column \"yen\": " + unsure + "\n  row 3, column \"yen\": " +
                              unsure);
  }
  EXPECT_EQ(shown(path, "Unsure", "yen: decimal, euro: currency"),
            (std::vector<std::string>{"yen:decimal 300.0 1.0", "euro:currency EUR 1.50 EUR 2.00"}));
  EXPECT_EQ(shown(path, "Unsure", ""), (std::vector<std::string>{"yen:int 300 1", "euro:decimal 1.5 2.0"}));
}

TEST_F(LoadingTest, ColumnsMatchedToTheHeader) {
  const std::string path = write("h.csv", "Total Amount,AMOUNT,other\n1.5,2,x\n");
  EXPECT_EQ(loaded(path, "total_amount:decimal"), "total_amount:decimal 1 rows");
  EXPECT_EQ(loaded(path, "other:text, amount:int"), "other:text amount:int 1 rows");
  EXPECT_EQ(loaded(path, "x:int"), path + ": no column named \"x\" in the header (Total Amount, AMOUNT, other)");
}

TEST_F(LoadingTest, AReadErrorComesBeforeAMissingColumn) {
  const std::string path = write("u.csv", "a\n1\n\xff\n");
  EXPECT_EQ(loaded(path, "x:int"), path + ": record 3 (line 3) is not valid UTF-8");
}

TEST_F(LoadingTest, EveryProblemListedColumnByColumn) {
  const std::string path = write("p.csv", "a,b\nx,1\n2,y\nz,3\n");
  EXPECT_EQ(loaded(path, "a:int, b:int"),
            path +
                ": 3 problem(s):\n"
                "  row 2, column \"a\": \"x\" is not a valid integer.\n"
                "  row 4, column \"a\": \"z\" is not a valid integer.\n"
                "  row 3, column \"b\": \"y\" is not a valid integer.");
  // A cell of a type without a text cast is refused as its literal.
  const std::string spans = write("s.csv", "d\n1h\nnope\n");
  EXPECT_EQ(loaded(spans, "d:duration"),
            spans + ": 1 problem(s):\n  row 3, column \"d\": \"nope\" is not a valid duration (e.g. 1h 30min).");
}

// A load's and an open's list of problems name the first twenty, column by
// column and row by row, then say how many more there were: a file of a
// million bad cells gives a message of twenty lines.
TEST_F(LoadingTest, AListOfProblemsNamesTheFirstTwenty) {
  // Rows of column a, then rows of column b: `a_bad` and `b_bad` of them bad.
  const auto csv = [](int a_bad, int b_bad) {
    std::string text = "a,b\n";
    for (int row = 0; row < std::max(a_bad, b_bad); ++row)
      text += std::string(row < a_bad ? "x" : "1") + "," + (row < b_bad ? "y" : "2") + "\n";
    return text;
  };
  const auto cell_lines = [](int a_bad, int b_bad) {
    std::string lines;
    for (int row = 0; row < a_bad; ++row)
      lines += fmt::format("\n  row {}, column \"a\": \"x\" is not a valid integer.", row + 2);
    for (int row = 0; row < b_bad; ++row)
      lines += fmt::format("\n  row {}, column \"b\": \"y\" is not a valid integer.", row + 2);
    return lines;
  };
  const std::string at_limit = write("twenty.csv", csv(15, 5));
  EXPECT_EQ(loaded(at_limit, "a:int, b:int"), at_limit + ": 20 problem(s):" + cell_lines(15, 5));
  const std::string over = write("more.csv", csv(15, 7));
  EXPECT_EQ(loaded(over, "a:int, b:int"), over + ": 22 problem(s):" + cell_lines(15, 5) + "\n  … and 2 more");
  const std::string many = write("many.csv", csv(30'000, 0));
  EXPECT_EQ(loaded(many, "a:int, b:int"), many + ": 30000 problem(s):" + cell_lines(20, 0) + "\n  … and 29,980 more");

  // A workbench file of one int column whose cells are all "x".
  const auto workbench = [&](const std::string& name, int rows) {
    std::string text = R"({"version": 2, "state": {"schema": [{"name": "n", "type": "int"}], "rows": [)";
    for (int row = 0; row < rows; ++row) text += row == 0 ? R"(["x"])" : R"(,["x"])";
    return write(name, text + "]}}");
  };
  const auto opened = [](const std::string& path) {
    try {
      load_table(path);
      return std::string("loaded");
    } catch (const FileError& error) {
      return error.text;
    }
  };
  std::string twenty;
  for (int row = 0; row < 20; ++row)
    twenty += fmt::format("\n  - row {}, column 1: n: \"x\" is not a valid integer.", row + 1);
  const std::string twenty_rows = workbench("twenty.json", 20);
  EXPECT_EQ(opened(twenty_rows), twenty_rows + " has 20 problem(s):" + twenty);
  const std::string many_rows = workbench("many.json", 30'000);
  EXPECT_EQ(opened(many_rows), many_rows + " has 30000 problem(s):" + twenty + "\n  … and 29,980 more");
}

// A header or a cell of megabytes is quoted a few hundred bytes long, and
// so is a list of a header's names: a message is made on every check.
TEST_F(LoadingTest, MessagesQuoteAtMostALittleOfAHeader) {
  std::string nul_shown;
  for (size_t i = 0; i < values::kQuotedTextBytes; ++i) nul_shown += "\\0";
  const std::string nuls = write("nuls.csv", std::string(std::size_t{4} << 20, '\0') + "\n1\n");
  EXPECT_EQ(resolved(nuls, ".."), nuls + ": column 1 of the header, \"" + nul_shown +
                                      "\u2026\", has no letters or digits to make a column name of.");
  const std::string long_name(100'000, 'h');
  const std::string wide = write("wide.csv", long_name + ",b\n1,2\n");
  const std::string shown = long_name.substr(0, values::kQuotedTextBytes) + "\u2026";
  EXPECT_EQ(resolved(wide, "x:int, .."), wide + ": no column named \"x\" in the header (" + shown + ")");
  EXPECT_EQ(loaded(wide, "x:int"), wide + ": no column named \"x\" in the header (" + shown + ")");
  EXPECT_EQ(loaded(wide, "b:int, " + long_name + ":date"),
            wide + ": 1 problem(s):\n  row 2, column \"" + shown + "\": \"1\" is not a valid date.");
}

TEST_F(LoadingTest, BlankCellsOfOptionalColumns) {
  const std::string path = write("o.csv", "a,b\n1, \n,x\n");
  EXPECT_EQ(loaded(path, "a:int?, b:text"), "a:int? b:text 2 rows");
  EXPECT_EQ(loaded(path, "a:int"), path + ": 1 problem(s):\n  row 3, column \"a\": \"\" is not a valid integer.");
  const values::Table table = load_file(path, std::nullopt, "a:int?, b:text?");
  EXPECT_TRUE(table.columns[0][1].is(values::Kind::Blank));
  EXPECT_TRUE(table.columns[1][0].is(values::Kind::Blank));
  EXPECT_EQ(table.columns[1][1], values::Value::text("x"));
}

TEST_F(LoadingTest, NoRowsGiveAnEmptyTable) {
  const std::string path = write("e.csv", "a,b\n");
  EXPECT_EQ(resolved(path, std::nullopt), "a:text?, b:text?");
  EXPECT_EQ(loaded(path, "a:int, b:date"), "a:int b:date 0 rows");
}

}  // namespace
}  // namespace zelk::file_bridge
