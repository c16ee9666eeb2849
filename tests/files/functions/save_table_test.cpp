// Saving tables: the format by extension, the delimited and JSON-lines
// layouts byte for byte, and what a failing save leaves behind. The
// language-level cases (save's guards and messages) are script cases under
// tests/scripts/files; the workbooks' content is checked by the openpyxl
// oracle.
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "files/functions/file_helpers.h"

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"
#include "engine/formatting/format.h"
#include "engine/values/cells_builder.h"
#include "files/functions/file_functions.h"
#include "files/replace_file/limits.h"
#include "files/functions/saving.h"
#include "files/workbench/workbench_file.h"
#include "tools/in_child.h"

namespace zelk::file_bridge {
namespace {

namespace fs = std::filesystem;
using values::Table;
using values::Type;
using values::Value;

Value T(std::string_view t) { return Value::text(t); }
Value D(std::string_view d) { return Value::decimal(*values::Decimal::parse(d)); }
Value I(int64_t i) { return Value::integer(i); }

Table table(std::vector<std::pair<std::string, std::vector<Value>>> columns) {
  std::vector<values::SchemaEntry> schema;
  std::vector<std::vector<Value>> cells;
  for (auto& [name, values] : columns) {
    schema.emplace_back(name, Type::flat("text"));
    cells.push_back(std::move(values));
  }
  return Table::make(std::move(schema), std::move(cells));
}

// A text column "c" of `cells` in the compact form a load makes.
Table compact_texts(const std::vector<Value>& cells) {
  values::CellsBuilder builder(cells.size());
  for (const Value& cell : cells) builder.push(cell);
  return Table::make({{"c", Type::flat("text")}}, std::vector<values::ColumnStore>{builder.finish()});
}

using test_files::read;

using test_files::names_in;

TEST(SaveTable, FormatByExtension) {
  struct Case {
    const char* path;
    const char* extension;
    SaveFormat format;
  };
  const Case cases[] = {
      {"out.CSV", "csv", SaveFormat::Csv},           {"a/b.Tsv", "tsv", SaveFormat::Tsv},
      {"x.XLSX", "xlsx", SaveFormat::Xlsx},          {"x.JsonL", "jsonl", SaveFormat::JsonLines},
      {"x.ndjson", "ndjson", SaveFormat::JsonLines}, {"x.json", "json", SaveFormat::Workbench},
      {"x", "", SaveFormat::Workbench},              {".csv", "", SaveFormat::Workbench},
      {"dir.csv/x", "", SaveFormat::Workbench},      {"x.", "", SaveFormat::Workbench},
      {"x.tar.CSV", "csv", SaveFormat::Csv},         {"x.\xff\x63sv", "", SaveFormat::Workbench},
      {"out.XLS", "xls", SaveFormat::Refused},       {"a.ods", "ods", SaveFormat::Refused},
      {"a.Xlsm", "xlsm", SaveFormat::Refused},       {"a.xlsb", "xlsb", SaveFormat::Refused},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(save_extension(c.path), c.extension) << c.path;
    EXPECT_EQ(save_format(save_extension(c.path)), c.format) << c.path;
  }
}

TEST(SaveTable, DelimitedLayout) {
  struct Case {
    const char* name;
    Table table;
    char delimiter;
    std::string bytes;
  };
  const Case cases[] = {
      {"quotes only where needed", table({{"n", {T("a,b"), T("say \"hi\""), T("x\ny"), T("x\ry"), T("a\tb")}}}), ',',
       "n\n\"a,b\"\n\"say \"\"hi\"\"\"\n\"x\ny\"\n\"x\ry\"\na\tb\n"},
      {"a comma alone needs no quotes in TSV", table({{"n", {T("a,b"), T("a\tb")}}, {"m", {I(1), Value()}}}), '\t',
       "n\tm\na,b\t1\n\"a\tb\"\t\n"},
      {"an empty record is two quotes", table({{"n", {T("a"), Value(), T("b"), T("")}}}), ',', "n\na\n\"\"\nb\n\"\"\n"},
      {"blank fields", table({{"a", {Value()}}, {"b", {Value()}}}), ',', "a,b\n,\n"},
      {"no rows: the header", table({{"a", {}}, {"b,c", {}}}), ',', "a,\"b,c\"\n"},
      {"no columns", Table::make({}, std::vector<std::vector<Value>>{}), ',', "\"\"\n"},
      // A whole decimal keeps a point, so that it loads back as a decimal.
      {"cell texts", table({{"d", {D("2.50"), D("-0.0"), D("3.00"), Value::boolean(true)}}}), ',',
       "d\n2.5\n0.0\n3.0\ntrue\n"},
      // Only quotes keep a field's spaces at its ends.
      {"spaces at the ends are quoted", table({{"s", {T(" a"), T("b\t"), T("c d")}}}), ',',
       "s\n\" a\"\n\"b\t\"\nc d\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(delimited_text(c.table, c.delimiter), c.bytes) << c.name;
}

// Decimals wider than a loaded column keeps compact, and at the far end of
// the scale: a whole one keeps its point only while an int could hold it.
TEST(SaveTable, DecimalCellTextsAtTheEdges) {
  struct Case {
    const char* decimal;
    const char* field;
  };
  const Case cases[] = {
      {"9223372036854775808", "9223372036854775808"},
      {"-9223372036854775808", "-9223372036854775808.0"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "18446744073709551616"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},
      {"100000000000000000000.0000000", "100000000000000000000"},
      {"10000000000000000000.000000000", "10000000000000000000"},
      {"-12345678901234567890.12345678", "-12345678901234567890.12345678"},
      {"1.0000000000000000000000000000", "1.0"},
      {"-0.0000000000000000000000000010", "-0.000000000000000000000000001"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(delimited_text(table({{"d", {D(c.decimal)}}}), ','), fmt::format("d\n{}\n", c.field)) << c.decimal;
}

// A loaded table's columns are written from their compact form (words,
// scales, text codes), any other table's from its cells: the same bytes
// either way, whatever the delimiter.
TEST(SaveTable, CompactColumnsWriteWhatTheirCellsWould) {
  const auto date = [](int32_t y, uint32_t m, uint32_t d) { return Value::date(*values::Date::from_ymd(y, m, d)); };
  const auto text_of = [](size_t size, char c) { return Value::text(std::string(size, c)); };
  struct Case {
    const char* name;
    std::vector<Value> cells;
    std::string fields;  // each row's field and its line feed, for a comma
  };
  const Case cases[] = {
      {"ints", {I(0), I(-1), I(1234567), I(INT64_MIN), Value(), I(INT64_MAX)},
       "0\n-1\n1234567\n-9223372036854775808\n\"\"\n9223372036854775807\n"},
      {"decimals of one scale", {D("2.50"), D("3.00"), D("0.09"), D("-0.01"), Value(), D("0.00"), D("-1.10")},
       "2.5\n3.0\n0.09\n-0.01\n\"\"\n0.0\n-1.1\n"},
      {"decimals of many scales",
       {D("-0.001"), D("-3"), D("100"), D("12345678.90"), D("1000000.000"), D("0.0000000000000000000000000001"),
        D("922337203685477580.7"), D("-9223372036854775807"), D("9223372036854775807")},
       "-0.001\n-3.0\n100.0\n12345678.9\n1000000.0\n0.0000000000000000000000000001\n922337203685477580.7\n"
       "-9223372036854775807.0\n9223372036854775807.0\n"},
      // 2020-01-01 and 2025-08-10 lie 2,048 days apart.
      {"dates", {date(2024, 2, 29), date(2020, 1, 1), date(2025, 8, 10), date(2020, 1, 1), Value(), date(1970, 1, 1),
                 date(0, 1, 1), date(-1, 12, 31), date(10000, 1, 1), Value::date(values::Date::min()),
                 Value::date(values::Date::max())},
       "2024-02-29\n2020-01-01\n2025-08-10\n2020-01-01\n\"\"\n1970-01-01\n0000-01-01\n-0001-12-31\n+10000-01-01\n"
       "-262144-01-01\n+262143-12-31\n"},
      {"texts",
       {T("plain"), T("a,b"), T("a\tb"), T("say \"hi\""), T(" lead"), T("trail\t"), Value(), T("x\ny"), T("\xc3\xa9 \xc3\xbc"),
        text_of(16, 'p'), text_of(17, 'q'), T(std::string(40, '"')), T("plain")},
       "plain\n\"a,b\"\na\tb\n\"say \"\"hi\"\"\"\n\" lead\"\n\"trail\t\"\n\"\"\n\"x\ny\"\n\xc3\xa9 \xc3\xbc\n" +
           std::string(16, 'p') + "\n" + std::string(17, 'q') + "\n\"" + std::string(80, '"') + "\"\nplain\n"},
  };
  for (const Case& c : cases) {
    // Each row twice: a text column keeps codes only for texts it repeats.
    std::vector<Value> cells = c.cells;
    cells.insert(cells.end(), c.cells.begin(), c.cells.end());
    const Table compact = compact_texts(cells);
    ASSERT_NE(compact.columns[0].typed(), nullptr) << c.name;
    const Table plain = table({{"c", cells}});
    EXPECT_EQ(delimited_text(compact, ','), "c\n" + c.fields + c.fields) << c.name;
    EXPECT_EQ(delimited_text(plain, ','), "c\n" + c.fields + c.fields) << c.name;
    EXPECT_EQ(delimited_text(compact, '\t'), delimited_text(plain, '\t')) << c.name;
  }
}

// The first row of each column whose text a load trims, which a save warns
// of: white space (as the readers trim it) at either end, not a text that
// is quoted for another reason or has other spaces. Delimited text tells it
// from what it wrote, a workbook save by a pass over the table: both agree,
// for compact and plain columns.
TEST(SaveTable, TheFirstTextALoadTrims) {
  struct Case {
    const char* name;
    std::vector<Value> cells;
    std::optional<uint64_t> first;
  };
  const Case cases[] = {
      {"none", {T("a"), T("b c"), Value()}, std::nullopt},
      {"quoted, not trimmed", {T("a,b"), T("say \"hi\""), T("x\ny"), T("")}, std::nullopt},
      {"a no-break space is kept", {T("\u00a0x\u00a0")}, std::nullopt},
      {"a leading space", {T("a"), T(" b")}, 1},
      {"after a blank, a trailing tab", {T("a"), Value(), T("x\t"), T(" y")}, 2},
      {"white space alone", {T(" "), T("a")}, 0},
      {"a vertical tab", {T("a\v")}, 0},
  };
  for (const Case& c : cases) {
    std::vector<Value> cells = c.cells;
    cells.insert(cells.end(), c.cells.begin(), c.cells.end());
    const Table compact = compact_texts(cells);
    const Table plain = table({{"c", cells}});
    for (const Table* t : {&compact, &plain}) {
      FileSink sink;
      std::vector<std::optional<uint64_t>> written;
      write_delimited(*t, ',', sink, &written);
      EXPECT_EQ(written, std::vector<std::optional<uint64_t>>{c.first}) << c.name;
      EXPECT_EQ(first_trimmed_rows(*t), std::vector<std::optional<uint64_t>>{c.first}) << c.name;
    }
  }
}

// A record longer than a write buffer, of a text that doubles its quotes,
// and a refusal after compact columns, named by its column and row.
TEST(SaveTable, LongRecordsAndRefusalsAmongCompactColumns) {
  const std::string quotes(kWriteBufferBytes, '"');
  const std::string field = "\"" + std::string(2 * kWriteBufferBytes, '"') + "\"";
  EXPECT_EQ(delimited_text(table({{"a", {T("x"), T(quotes), T("y")}}, {"b", {I(1), I(2), T(quotes)}}}), ','),
            "a,b\nx,1\n" + field + ",2\ny," + field + "\n");

  values::CellsBuilder ids(4);
  for (int64_t i = 1; i <= 4; ++i) ids.push(I(i));
  const Table mixed = Table::make({{"id", Type::flat("int")}, {"f", Type::flat("fraction")}},
                                  std::vector<values::ColumnStore>{
                                      ids.finish(), std::vector<Value>{I(1), I(2), Value(), Value::fraction(values::Fraction::make(1, 3))}});
  ASSERT_NE(mixed.columns[0].typed(), nullptr);
  try {
    delimited_text(mixed, ',');
    ADD_FAILURE() << "a fraction was written";
  } catch (const table_workbench::WorkbenchError& error) {
    EXPECT_EQ(error.text, "column \"f\", row 5: can't write a fraction value to a CSV file");
  }
}

TEST(SaveTable, JsonLinesLayout) {
  struct Case {
    const char* name;
    Table table;
    std::string bytes;
  };
  const Case cases[] = {
      {"one row", table({{"n", {I(7)}}, {"s", {T("x")}}}), "{\"n\":7,\"s\":\"x\"}\n"},
      {"decimals", table({{"d", {D("2.50"), D("3.00"), D("0.1"), D("-12345678901234567890"), D("1e-7")}}}),
       "{\"d\":2.5}\n{\"d\":3.0}\n{\"d\":0.1}\n{\"d\":-12345678901234567890}\n{\"d\":0.0000001}\n"},
      {"a decimal a double can't hold keeps its digits", table({{"d", {D("0.1234567890123456789")}}}),
       "{\"d\":0.1234567890123456789}\n"},
      // Doubles hold 2^63, 2^64 and 2^66 exactly, but their shortest texts
      // name neighbours; a shortest text that names the decimal stays.
      {"a decimal whose double's shortest text is another number keeps its digits",
       table({{"d", {D("9223372036854775808"), D("-18446744073709551616"), D("73786976294838206464"),
                     D("100000000000000000000"), D("0.1234567890123456")}}}),
       "{\"d\":9223372036854775808}\n{\"d\":-18446744073709551616}\n{\"d\":73786976294838206464}\n"
       "{\"d\":1e+20}\n{\"d\":0.1234567890123456}\n"},
      {"blank, booleans, other kinds as strings",
       table({{"b", {Value(), Value::boolean(false)}},
              {"c", {Value::date(*values::Date::from_ymd(2024, 1, 5)), T("")}},
              {"p", {Value::color(values::Color{31, 119, 180, 255}), Value::color(values::Color{0, 0, 0, 255})}}}),
       "{\"b\":null,\"c\":\"2024-01-05\",\"p\":\"#1F77B4\"}\n{\"b\":false,\"c\":\"\",\"p\":\"#000000\"}\n"},
      {"escapes", table({{"k\"\\", {T("a\"b\\c\n\t\x01\x7f é")}}}),
       "{\"k\\\"\\\\\":\"a\\\"b\\\\c\\n\\t\\u0001\x7f é\"}\n"},
      {"no rows", table({{"a", {}}}), ""},
      {"no columns", Table::make({}, std::vector<std::vector<Value>>{}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(json_lines_text(c.table), c.bytes) << c.name;
}

class SaveFiles : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zelk-save-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

TEST_F(SaveFiles, AFractionKeepsTheOldFileInEveryTextFormat) {
  const Table fractions = table({{"f", {I(1), Value::fraction(values::Fraction::make(1, 3))}}});
  for (const char* name : {"old.csv", "old.tsv", "old.jsonl", "old.zt", "old.json"}) {
    std::ofstream(dir_ / name) << "old bytes";
    const auto error = save_table(fractions, dir_ / name);
    ASSERT_TRUE(error.has_value()) << name;
    EXPECT_NE(error->find("can't write a fraction value"), std::string::npos) << *error;
    EXPECT_EQ(read(dir_ / name), "old bytes") << name;
  }
  EXPECT_EQ(names_in(dir_).size(), 5u);
}

TEST_F(SaveFiles, AFailingFinalWriteKeepsTheOldFile) {
  auto fails = [](int fd, std::span<const uint8_t> bytes) {
    write_all(fd, bytes.first(bytes.size() / 2));
    throw std::system_error(ENOSPC, std::generic_category());
  };
  const std::vector<std::string> names = {"old.csv", "old.jsonl", "old.tsv", "old.xlsx", "old.zt"};
  for (const std::string& name : names) {
    std::ofstream(dir_ / name) << "old bytes";
    const auto error = save_table(table({{"a", {T("new content")}}}), dir_ / name, fails);
    EXPECT_EQ(error, std::error_code(ENOSPC, std::generic_category()).message()) << name;
    EXPECT_EQ(read(dir_ / name), "old bytes") << name;
  }
  EXPECT_EQ(names_in(dir_), names);
}

// The text formats and the workbench file reach the disk a buffer at a
// time, not as one text the size of the file; a cell without a cell text
// far down the table, after many buffers went out, still keeps the old file.
TEST_F(SaveFiles, SavesStreamAndAFailureFarDownKeepsTheOldFile) {
  constexpr int kRows = 20'000;
  std::vector<Value> n, s;
  for (int i = 0; i < kRows; ++i) {
    n.push_back(I(i));
    s.push_back(T("a text of some length"));
  }
  const Table big = Table::make({{"n", Type::flat("int")}, {"s", Type::flat("text")}}, std::vector{n, s});
  n.back() = Value::fraction(values::Fraction::make(1, 3));
  const Table failing = Table::make({{"n", Type::flat("int")}, {"s", Type::flat("text")}}, std::vector{n, s});
  const std::vector<std::string> names = {"big.csv", "big.jsonl", "big.tsv", "big.zt"};
  for (const std::string& name : names) {
    size_t largest = 0, total = 0;
    auto counting = [&](int fd, std::span<const uint8_t> bytes) {
      largest = std::max(largest, bytes.size());
      total += bytes.size();
      write_all(fd, bytes);
    };
    ASSERT_EQ(save_table(big, dir_ / name, counting), std::nullopt) << name;
    EXPECT_EQ(total, fs::file_size(dir_ / name)) << name;
    EXPECT_GT(total, 4 * kWriteBufferBytes) << name;
    EXPECT_LT(largest, kWriteBufferBytes + 1024) << name;

    const std::string saved = read(dir_ / name);
    total = 0;
    const auto error = save_table(failing, dir_ / name, counting);
    ASSERT_TRUE(error.has_value()) << name;
    EXPECT_NE(error->find("can't write a fraction value"), std::string::npos) << *error;
    EXPECT_GT(total, 4 * kWriteBufferBytes) << name;
    EXPECT_TRUE(read(dir_ / name) == saved) << name;
  }
  EXPECT_EQ(names_in(dir_), names);
}

// Whatever the format, a save onto a pipe is refused at once instead of
// waiting for a reader, and a save onto a file the user made read-only is
// refused and keeps it.
TEST_F(SaveFiles, APipeOrAReadOnlyFileIsRefusedInEveryFormat) {
  const Table t = table({{"a", {T("x")}}});
  for (const char* extension : {"csv", "tsv", "jsonl", "xlsx", "json"}) {
    const fs::path pipe = dir_ / fmt::format("pipe.{}", extension);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_EQ(test_tools::in_child([&] { return save_table(t, pipe).value_or("saved"); }),
              "it is not a regular file, so nothing was written to it")
        << extension;
    const fs::path fixed = dir_ / fmt::format("fixed.{}", extension);
    std::ofstream(fixed) << "old bytes";
    fs::permissions(fixed, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(save_table(t, fixed), "it is read-only, so it was left as it was") << extension;
    EXPECT_TRUE(read(fixed) == "old bytes") << extension;
  }
}

TEST_F(SaveFiles, ARefusedExtensionTouchesNothing) {
  EXPECT_EQ(save_table(table({{"a", {T("x")}}}), dir_ / "out.XLS"), "zelk writes .xlsx workbooks, not .xls.");
  EXPECT_TRUE(names_in(dir_).empty());
}

// The body's own guards, which the check keeps scripts from reaching.
TEST(SaveBody, Guards) {
  const FunctionSpec spec = save_spec();
  const eval::EagerFn& body = spec.implementation.eager_body();
  auto headline = [&](std::vector<Value> args) {
    try {
      return values::format_result(body(args));
    } catch (const values::ExpressionError& e) {
      return e.headline();
    }
  };
  const Value t = Value::table(table({{"a", {T("x")}}}));
  EXPECT_EQ(headline({I(1), T("out.csv")}), "ValueError: save() expects a table as its first argument");
  EXPECT_EQ(headline({t, I(1)}), "ValueError: save() expects a file path as its second argument");
  EXPECT_EQ(headline({t}), "ValueError: save() expects a file path as its second argument");
}

// Each round trip is two runs: load and open read their file when the
// script is checked, before the saving run would have written it.
class RoundTrip : public SaveFiles {
 protected:
  eval::Calculator session() {
    eval::FunctionTable functions = eval::default_functions();
    register_functions(functions);
    return eval::Calculator::with_functions(std::move(functions));
  }
  std::string run(std::string_view script) {
    auto s = session();
    try {
      return values::format_result(s.eval(script).value);
    } catch (const values::ExpressionError& e) {
      return e.headline();
    }
  }
  std::string at(const char* name) const { return (dir_ / name).string(); }
};

TEST_F(RoundTrip, OneColumnCsvKeepsItsEmptyRecord) {
  const std::string path = at("n.csv");
  EXPECT_EQ(run(R"(save(table(column("n", "a", blank(), "b")), ")" + path + "\")"), path);
  EXPECT_EQ(read(path), "n\na\n\"\"\nb\n");
  EXPECT_EQ(run("rowcount(load(\"" + path + "\"))"), "3");
  EXPECT_EQ(run("load(\"" + path + "\")"), run(R"(table(column("n", "a", blank(), "b")))"));
}

TEST_F(RoundTrip, JsonLinesKeepExactDecimals) {
  const std::string path = at("d.jsonl");
  EXPECT_EQ(run(R"(save(table(column("d", 0.1234567890123456789, 2.50)), ")" + path + "\")"), path);
  EXPECT_EQ(run("load(\"" + path + "\", \"d:decimal\")"), run("table(column(\"d\", 0.1234567890123456789, 2.5))"));
}

// A loaded table's compact columns are written cell by cell, with the
// very bytes the editor state of the same table gives.
TEST_F(RoundTrip, ALoadedTableSavesAsItsEditorState) {
  std::ofstream(dir_ / "in.csv") << "id,city,amount,day,note\n1,Oslo,2.50,2024-03-05,a\n2,Rome,-0.125,2024-01-01,x\n";
  const Table loaded = session().eval("load(\"" + at("in.csv") + "\")").value.as_table();
  ASSERT_EQ(save_table(loaded, dir_ / "out.zt"), std::nullopt);
  EXPECT_EQ(read(dir_ / "out.zt"), table_workbench::state_document(table_workbench::editor_state_from_table(loaded)));
  ASSERT_EQ(save_table(loaded, dir_ / "out.csv"), std::nullopt);
  EXPECT_EQ(read(dir_ / "out.csv"), "id,city,amount,day,note\n1,Oslo,2.5,2024-03-05,a\n2,Rome,-0.125,2024-01-01,x\n");
}

// A loaded table written in its own canonical text saves as the very bytes
// it was loaded from, over many write buffers: ints at both ends and
// negative, decimals of several scales, dates before and after 1970 whose
// days share a place among the days written lately, and a coded column of
// texts that need quotes, first asked for out of their order; each column
// with blanks. Saved as TSV, it loads back equal.
TEST_F(RoundTrip, ALoadedTableSavesAsTheBytesItWasLoadedFrom) {
  // (A text with spaces at its ends is not among them: a load trims them,
  // as it trims every field of a file without types.)
  const std::string texts[] = {"plain",    "a,b",          "say \"hi\"", "\"",       "in side",
                               "comma,",   "two\nlines",   "tab\there", "semi;colon", "\xc3\xa9t\xc3\xa9",
                               "x",        "sixteen bytes!!", "seventeen bytes!!", std::string(40, 'w'),
                               "q\"" + std::string(30, 'z') + "\"q"};
  const size_t distinct = std::size(texts);
  const auto field = [](std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos && static_cast<unsigned char>(text.front()) > ' ' &&
        static_cast<unsigned char>(text.back()) > ' ')
      return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
  };
  const auto date_text = [](int64_t days) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::days{days}}};
    return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                       static_cast<unsigned>(ymd.day()));
  };
  const char* fractions[] = {"0", "5", "25", "125", "01", "0625"};
  std::string csv = "id,amount,day,note\n";
  const int64_t rows = 6'000;
  for (int64_t i = 0; i < rows; ++i) {
    const std::string id = i == 0 ? "-9223372036854775808" : i == 1 ? "9223372036854775807" : std::to_string(i * 7919 - 50'000'000);
    const std::string amount =
        i % 89 == 3 ? "" : fmt::format("{}{}.{}", i % 2 ? "-" : "", (i * 131) % 100'000, fractions[i % std::size(fractions)]);
    // Days 2,048 apart share a place among those written lately.
    const std::string day = i % 97 == 5 ? "" : date_text(-6'000 + (i * 2'048) % (2'048 * 9) + i % 3);
    const std::string note = i % 83 == 7 ? "" : field(texts[(i * 7 + i / distinct) % distinct]);
    csv += fmt::format("{},{},{},{}\n", i % 101 == 50 ? "" : id, amount, day, note);
  }
  std::ofstream(dir_ / "in.csv", std::ios::binary) << csv;
  const Table loaded = session().eval("load(\"" + at("in.csv") + "\")").value.as_table();
  ASSERT_EQ(loaded.row_count(), static_cast<uint64_t>(rows));
  for (const values::ColumnStore& column : loaded.columns) ASSERT_NE(column.typed(), nullptr);
  const std::string saved = delimited_text(loaded, ',');
  const auto [differs, _] = std::mismatch(saved.begin(), saved.end(), csv.begin(), csv.end());
  const size_t line_start = saved.rfind('\n', static_cast<size_t>(differs - saved.begin())) + 1;
  EXPECT_TRUE(saved == csv) << "first differs in: " << saved.substr(line_start, 80);

  ASSERT_EQ(save_table(loaded, dir_ / "out.tsv"), std::nullopt);
  const Table back = session().eval("load(\"" + at("out.tsv") + "\")").value.as_table();
  EXPECT_EQ(Type::table_of(back.schema).to_string(), Type::table_of(loaded.schema).to_string());
  EXPECT_TRUE(Value::table(back) == Value::table(loaded));
}

// Dates before 1900-03-01, times of day (midnight too) and date-times at
// midnight come back from a saved workbook as they went in, with their types.
TEST_F(RoundTrip, WorkbookCalendarColumnsLoadAsTheyWereSaved) {
  const std::string tables[] = {
      R"(table(column("day", 1900-01-01, 1900-02-28, 1900-03-01, 2024-03-01)))",
      R"(table(column("at", time(0, 0), time(9, 30, 15), time(23, 59, 59))))",
      R"(table(column("when", datetime(2024, 3, 1, 9, 30, 15), datetime(2024, 3, 2, 0, 0), datetime(1900, 1, 1, 12, 0))))",
      R"(table(column("when", datetime(2024, 3, 1, 0, 0), datetime(2024, 3, 2, 0, 0))))",
  };
  int n = 0;
  for (const std::string& t : tables) {
    SCOPED_TRACE(t);
    const std::string path = at(("t" + std::to_string(n++) + ".xlsx").c_str());
    EXPECT_EQ(run("save(" + t + ", \"" + path + "\")"), path);
    const std::string load = "load(\"" + path + "\")";
    EXPECT_TRUE(session().eval(load).value == session().eval(t).value)
        << run(load) << "\n" << run("schema_of(\"" + path + "\")");
  }
}

TEST_F(RoundTrip, TheWorkbenchFileReopensEqual) {
  const std::string t = R"(table(column("n", 1, -2), column("d", 2.50, 0.125), column("s", "a\"b", "x,y"),
                           column("day", 2024-03-05, 2024-01-01), column("w", 2t, 0.5t)))";
  for (const char* name : {"t.json", "t"}) {
    const std::string path = at(name);
    EXPECT_EQ(run("save(" + t + ", \"" + path + "\")"), path);
    EXPECT_TRUE(session().eval("open(\"" + path + "\")").value == session().eval(t).value) << run("open(\"" + path + "\")");
  }
}

}  // namespace
}  // namespace zelk::file_bridge
