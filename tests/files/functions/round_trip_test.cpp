// What save writes, load (or open, for a workbench file) reads back: a
// table with a column of every type a file holds and a column of texts
// hard to hold comes back with the same types and cells from every format
// save writes, and a value a format can't hold is refused naming its
// column and row.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/parser/literals.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"

namespace zelk::file_bridge {
namespace {

namespace fs = std::filesystem;
using values::Value;

class SaveLoadRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / fmt::format("zelk-round-trip-{}-{}", ::getpid(),
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The value of `script` in a fresh session with the file functions.
  static Value run(const std::string& script) {
    eval::FunctionTable table = eval::default_functions();
    register_functions(table);
    auto session = eval::Calculator::with_functions(std::move(table));
    return session.eval(script).value;
  }

  // The warnings of a run of `script`.
  static std::vector<std::string> warnings(const std::string& script) {
    eval::FunctionTable table = eval::default_functions();
    register_functions(table);
    auto session = eval::Calculator::with_functions(std::move(table));
    return session.eval(script).warnings.take_texts();
  }

  // The error a script stops with, or "" when it runs.
  static std::string refusal(const std::string& script) {
    try {
      run(script);
    } catch (const values::ExpressionError& e) {
      return e.message;
    }
    return "";
  }

  std::string path(std::string_view name) const { return syntax::text_literal((folder_ / name).string()); }

  // The table `made` saved as `name` and read back by `reader` ("load" or
  // "open"), given `schema` when there is one, must equal it: its type's
  // text, then every cell.
  void comes_back(const std::string& made, std::string_view name, std::string_view reader,
                  std::string_view schema = {}) const {
    Value original, back;
    const std::string schema_arg = schema.empty() ? "" : ", " + syntax::text_literal(schema);
    try {
      original = run(made + "\nt");
      back = run(fmt::format("{}\nsave(t, {})\n{}({}{})", made, path(name), reader, path(name), schema_arg));
    } catch (const values::ExpressionError& e) {
      FAIL() << name << ": " << e.message;
    }
    ASSERT_TRUE(back.is(values::Kind::Table)) << name;
    const values::Table& a = original.as_table();
    const values::Table& b = back.as_table();
    EXPECT_EQ(values::Type::table_of(b.schema).to_string(), values::Type::table_of(a.schema).to_string()) << name;
    if (a.columns.size() != b.columns.size() || a.row_count() != b.row_count()) return;
    for (size_t k = 0; k < a.columns.size(); ++k)
      for (uint64_t r = 0; r < a.row_count(); ++r)
        EXPECT_EQ(b.columns[k].value_at(r), a.columns[k].value_at(r))
            << name << " column " << a.schema[k].first << " row " << r << ": "
            << values::debug_quoted(values::format_result(b.columns[k].value_at(r))) << " for "
            << values::debug_quoted(values::format_result(a.columns[k].value_at(r)));
  }

  fs::path folder_;
};

constexpr std::string_view kFormats[] = {"t.csv", "t.tsv", "t.jsonl", "t.ndjson", "t.xlsx"};

// One column of each type, at their hard values: ints at both 64-bit ends,
// 28-place decimals and whole ones, money in two codes beside dollars,
// durations of months and of hours, times with fractions of a second.
// The optional version adds a row of blanks, but for a text so that the row
// is one a workbook reader doesn't skip.
constexpr std::string_view kEveryType = R"(let t = table(
  column("i", 9223372036854775807, -9223372036854775807 - 1, 9007199254740993, 0{0}),
  column("d", 0.1234567890123456789012345678, 3.00, -2.5, 1234567890123456789.0{0}),
  column("w", 10.00, 20.00, 0.0, 7.0{0}),
  column("b", true, false, true, false{0}),
  column("day", 2024-02-29, 1900-03-01, 9999-12-31, 1970-01-01{0}),
  column("at", datetime(2024, 2, 29, 13, 5, 30), datetime(2024, 1, 1, 0, 0, 0) + 1ms, datetime(2000, 6, 1, 12, 0, 0) + 1ns, datetime(1999, 12, 31, 23, 59, 59){0}),
  column("tod", 13:05, 23:59:59, time(0, 0, 0) + 500ms, time(1, 2, 3) + 7ns{0}),
  column("span", 1mo, 3h, 1h 30min, 2d 1ns{0}),
  column("money", 12.50 EUR, 300 JPY, $4.25, $0.1234567890123456789{0}),
  column("mass", 2.5t, 0t, 1.25t, 0.123456789012345678t{0}),
  column("p", 5%, 7%, 12.345%, 100%{0}),
  column("s", "text", "a b", "1", "true"{1}))
)";

const std::string kEveryTypeFilled = fmt::format(kEveryType, "", "");
const std::string kEveryTypeOptional = fmt::format(kEveryType, ", blank()", ", \"row\"");

// The schema naming every column's type ({0} "?" when optional).
constexpr std::string_view kEveryTypeSchema =
    "i: int{0}, d: decimal{0}, w: decimal{0}, b: boolean{0}, day: date{0}, at: datetime{0}, tod: time{0}, "
    "span: duration{0}, money: currency{0}, mass: tonnage{0}, p: percent{0}, s: text";

// What a file without types can't carry, which its load then names: a
// duration is a text to the readers of every file, and a workbook holds
// whole decimals, amounts, percents and durations as plain numbers.
constexpr std::string_view kUntypedSchema[] = {"span: duration{0}, ..", "span: duration{0}, ..",
                                              "span: duration{0}, ..", "span: duration{0}, ..",
                                              "w: decimal{0}, span: duration{0}, money: currency{0}, "
                                              "mass: tonnage{0}, p: percent{0}, .."};

// Texts a file finds hard to hold: controls, a NUL, the two noncharacters
// XML refuses, the workbook's own escape spelling, also just before a
// character a workbook spells so (which makes one of it), commas and
// quotes, and the longest text a workbook cell holds.
const std::string kHardTexts = R"(let t = table(column("s",
  "\u{1}\u{8}\u{b}\u{1f}\u{7f}", "a\u{0}b", "x\u{d}\ny\u{d}z", "\u{fffe}\u{ffff}", "_x0041_ _x005F_ _X0041_ _x12",
  "_x0041\u{1}", "_x0041\u{d}z", "_x0041\u{0}", "_x0041\u{fffe}", "_x0041\u{ffff}", "a_x00e9\u{1f}b", "_x0041__x0042_",
  "a,b", "say \"hi\"", "é ü \u{1F600}", replace(pad_left("x", 32767), " ", "y")))
)";

// Every type comes back through the schema that names it, from every
// format, and whole from the workbench file; what the untyped files carry
// comes back by itself, the rest named by the schema.
TEST_F(SaveLoadRoundTrip, EveryTypeComesBackFromEveryFormat) {
  const std::string schema = fmt::format(fmt::runtime(kEveryTypeSchema), "");
  for (size_t f = 0; f < std::size(kFormats); ++f) {
    comes_back(kEveryTypeFilled, kFormats[f], "load", schema);
    comes_back(kEveryTypeFilled, kFormats[f], "load", fmt::format(fmt::runtime(kUntypedSchema[f]), ""));
  }
  comes_back(kEveryTypeFilled, "t.json", "open");
}

// Blanks come back blank, their columns optional; a workbench file, whose
// columns can't be optional, refuses the table naming the column.
TEST_F(SaveLoadRoundTrip, BlanksComeBackFromEveryFormat) {
  const std::string schema = fmt::format(fmt::runtime(kEveryTypeSchema), "?");
  for (size_t f = 0; f < std::size(kFormats); ++f) {
    comes_back(kEveryTypeOptional, kFormats[f], "load", schema);
    comes_back(kEveryTypeOptional, kFormats[f], "load", fmt::format(fmt::runtime(kUntypedSchema[f]), "?"));
  }
  const std::string said = refusal(fmt::format("{}\nsave(t, {})", kEveryTypeOptional, path("t.json")));
  EXPECT_TRUE(said.find("column \"i\" has type int?") != std::string::npos) << said;
}

TEST_F(SaveLoadRoundTrip, HardTextsComeBackFromEveryFormat) {
  for (std::string_view name : kFormats) comes_back(kHardTexts, name, "load");
  comes_back(kHardTexts, "t.json", "open");
}

// A text with white space at its ends comes back whole from the workbench
// file and, through a schema naming it text, from JSON lines; delimited text
// and a workbook trim a field and a text cell as they do for every other
// program's file, and a text of white space alone comes back empty, or
// blank where the column is optional (as inference makes it). A workbook
// skips a row of such texts alone, as it does a row of empty ones; the save
// warns of both, naming the first row.
TEST_F(SaveLoadRoundTrip, TextsKeepTheirEndsWhereTheFormatKeepsThem) {
  const std::string made =
      R"(let t = table(column("n", 1, 2, 3, 4, 5), column("s", "  spaced  ", "\u{9}tabbed\u{9}", " ", "\u{d}\nx\u{d}", "\u{9}")))";
  comes_back(made, "t.json", "open");
  comes_back(made, "t.jsonl", "load", "n: int, s: text");
  for (std::string_view name : {"t.csv", "t.tsv", "t.xlsx"}) {
    SCOPED_TRACE(name);
    const auto texts = [&](std::string_view schema) {
      return run(fmt::format("{}\nsave(t, {})\npull(load({}{}), \"s\")", made, path(name), path(name), schema));
    };
    EXPECT_EQ(texts(", \"n: int, s: text\""), run(R"(column("s", "spaced", "tabbed", "", "x", ""))"));
    EXPECT_EQ(texts(""), run(R"(column("s", "spaced", "tabbed", blank(), "x", blank()))"));
  }
  const std::string alone = R"(let t = table(column("s", "a", " ", "b", "\u{9}", "c")))";
  for (std::string_view name : {"t.csv", "t.tsv", "t.xlsx"}) {
    SCOPED_TRACE(name);
    const std::string file = (folder_ / name).string();
    std::vector<std::string> warned = {
        file + ": column \"s\" holds texts that begin or end with white space, the first in row 3, which a load "
               "trims. Save to .json to keep them whole."};
    if (name == "t.xlsx")
      warned.insert(warned.begin(), file + ": row 3 holds only blanks and texts that are empty once trimmed, and a "
                                           "load of a workbook skips such rows, so it won't come back (nor any later "
                                           "one like it). Save to .json to keep every row.");
    EXPECT_EQ(warnings(fmt::format("{}\nsave(t, {})", alone, path(name))), warned);
    EXPECT_EQ(run(fmt::format("{}\nsave(t, {})\npull(load({}, \"s: text\"), \"s\")", alone, path(name), path(name))),
              run(name == "t.xlsx" ? R"(column("s", "a", "b", "c"))" : R"(column("s", "a", "", "b", "", "c"))"));
  }
}

// A workbook save warns of a row a load will skip, a row of blanks or empty
// texts; one whose cells hold anything else, or a save to delimited text
// or JSON lines, whose loads keep such rows, warns of nothing.
TEST_F(SaveLoadRoundTrip, AWorkbookSaveTellsOfTheRowsALoadSkips) {
  const std::string made =
      R"(let t = table(column("n", 1, blank(), 3, blank()), column("s", "a", "", "c", blank())))";
  const std::string file = (folder_ / "t.xlsx").string();
  EXPECT_EQ(warnings(fmt::format("{}\nsave(t, {})", made, path("t.xlsx"))),
            std::vector<std::string>{file + ": row 3 holds only blanks and texts that are empty once trimmed, and a "
                                            "load of a workbook skips such rows, so it won't come back (nor any later "
                                            "one like it). Save to .json to keep every row."});
  EXPECT_EQ(run(fmt::format("{}\nsave(t, {})\nrowcount(load({}))", made, path("t.xlsx"), path("t.xlsx"))),
            Value::integer(2));
  for (std::string_view name : {"t.csv", "t.tsv", "t.jsonl"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(warnings(fmt::format("{}\nsave(t, {})", made, path(name))), std::vector<std::string>{});
    EXPECT_EQ(run(fmt::format("{}\nsave(t, {})\nrowcount(load({}))", made, path(name), path(name))),
              Value::integer(4));
  }
  const std::string full = R"(let t = table(column("n", 1, blank()), column("s", "a", "0")))";
  EXPECT_EQ(warnings(fmt::format("{}\nsave(t, {})", full, path("t.xlsx"))), std::vector<std::string>{});
}

// Every duration a save writes comes back by a schema naming duration:
// its display text from delimited text and JSON lines, whatever its size
// (parts past what a decimal holds, months at the 64-bit ends), and from a
// workbook its days where they give it back to the millisecond, else its
// text (past 2^53 milliseconds, or a millisecond 16 digits of days lose).
TEST_F(SaveLoadRoundTrip, EveryDurationComesBackByItsSchema) {
  const std::string made = R"(let big = 9223372036854775807ns * 1000000000000000000
let t = table(column("d", 1ns, -1ns, 0s, 1mo, -1mo, 1mo - 2d, 1y 2mo 3d 4h 5min 6s 7ms 8us 9ns, 90min, 1w, -3y,
  -1d - 2h, 2d 1ns, 106481482d, 100000000d + 1ms, 104249991d + 1ms, big, -big, big * 18 + 1mo,
  9223372036854775807mo, -9223372036854775807mo - 1mo)))";
  for (std::string_view name : kFormats) {
    comes_back(made, name, "load", "d: duration");
    comes_back(made, name, "load", "d: duration, ..");
  }
  comes_back(made, "t.json", "open");
}

// A value whose text no load reads back is refused, naming the column and
// the row the file would hold it on; a workbench file keeps the types it
// can name.
TEST_F(SaveLoadRoundTrip, WhatAFormatCantHoldIsRefused) {
  struct Case {
    const char* type;
    const char* value;
    bool workbench_keeps;
  };
  const Case cases[] = {{"fraction", "fraction(1, 3)", false}};
  const std::pair<std::string_view, std::string_view> files[] = {
      {"t.csv", "a CSV file"}, {"t.tsv", "a TSV file"}, {"t.jsonl", "a JSON-lines file"}, {"t.xlsx", "a workbook"}};
  for (const Case& c : cases) {
    const std::string made = fmt::format("let t = table(column(\"n\", 1, 2), column(\"v\", {0}, {0}))", c.value);
    for (const auto& [name, kind] : files) {
      const std::string said = refusal(fmt::format("{}\nsave(t, {})", made, path(name)));
      EXPECT_TRUE(said.find(fmt::format(": column \"v\", row 2: can't write a {} value to {}", c.type, kind)) !=
                  std::string::npos)
          << c.type << " " << name << ": " << said;
      EXPECT_FALSE(fs::exists(folder_ / name)) << c.type << " " << name;
    }
    if (c.workbench_keeps) {
      comes_back(made, "t.json", "open");
    } else {
      EXPECT_NE(refusal(fmt::format("{}\nsave(t, {})", made, path("t.json"))), "") << c.type;
    }
  }
}

// Characters, container numbers, complex numbers, bit strings and blobs
// are written as their texts, which a load whose schema names their type
// reads back as the same values; a colour comes back as its text, which
// casts back to the colour.
TEST_F(SaveLoadRoundTrip, TypesATextHoldsComeBackByTheSchema) {
  struct Case {
    const char* type;
    const char* values;
  };
  const Case cases[] = {{"char", "'a', '\\u{e9}'"},
                        {"container", "\"CSQU3054383\"::CONTAINER, \"MSKU0000006\"::CONTAINER"},
                        {"bitstring", "b\"0101\", b\"1\""},
                        {"complex", "2.5 + 0i, 1 - 3i"},
                        {"blob", "x\"00ff\", x\"\""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::string made = fmt::format("let t = table(column(\"n\", 1, 2), column(\"v\", {}))", c.values);
    for (std::string_view name : kFormats) comes_back(made, name, "load", fmt::format("n:int, v:{}", c.type));
  }
  const std::string colours = "\"#ff0000\"::COLOR, \"#00000080\"::COLOR";
  for (std::string_view name : kFormats) {
    SCOPED_TRACE(name);
    EXPECT_EQ(refusal(fmt::format("save(table(column(\"v\", {})), {})", colours, path(name))), "");
    EXPECT_EQ(run(fmt::format("map(pull(load({}), \"v\"), [_]::COLOR)", path(name))),
              run(fmt::format("array({})", colours)));
  }
}

// A workbook cell holds a text of as many characters of its own as it
// holds, however long its spelling of controls, NULs, noncharacters and
// underscores; a longer one is refused naming its cell.
TEST_F(SaveLoadRoundTrip, AWorkbookCellCountsATextsOwnCharacters) {
  comes_back(R"(let t = table(column("s", replace(pad_left("", 32767), " ", "\u{1}"), replace(pad_left("yyyyyyyyy", 2987), " ", "\u{0}\u{fffe}_x0041_\u{ffff}\u{2}"), "")))",
             "t.xlsx", "load", "s: text");
  const std::string said =
      refusal(fmt::format("let t = table(column(\"s\", \"a\", pad_left(\"x\", 32768)))\nsave(t, {})", path("t.xlsx")));
  EXPECT_TRUE(said.find(": column \"s\", row 3: ") != std::string::npos) << said;
  EXPECT_NE(refusal(fmt::format("save(table(column(\"s\", replace(pad_left(\"\", 32768), \" \", \"\\u{{1}}\"))), {})",
                                path("t.xlsx"))),
            "");
}

}  // namespace
}  // namespace zelk::file_bridge
