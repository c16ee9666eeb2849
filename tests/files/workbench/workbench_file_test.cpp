// The workbench file: the written layout against Python's json module, the
// strict reader's refusals, cell texts and the table-to-state conversion.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/functions/registry/registry.h"
#include "files/workbench/payload_reader.h"
#include "files/workbench/workbench_file.h"

namespace zelk::table_workbench {
namespace {

namespace fs = std::filesystem;
using values::Value;

// Decodes two hex digits per byte, so "7b0a" gives the bytes 0x7b and 0x0a. The bound i + 1 <
// hex.size() leaves a lone last digit unread and gives an empty result for empty input, with no
// unsigned subtraction that could wrap. std::stoi throws when a pair doesn't start with a number,
// which fails the test that called it.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// Gives each test a folder named after the test, so tests of this fixture don't overwrite each
// other's files. There is no TearDown: what a test wrote stays on disk until its next run clears
// it.
class WorkbenchFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(ZELK_TEST_BUILD_DIR) / "workbench_file_test" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The old folder goes first, or a file left by an earlier run could make a load succeed that
    // should fail. A folder that doesn't exist yet is no error for remove_all.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }

  std::string write(std::string_view name, std::string_view content) const {
    const std::string path = (folder_ / name).string();
    // Binary mode keeps "\r\n" and ill-formed bytes exactly as given. The stream is a temporary,
    // so it is flushed and closed at the end of this statement, before the caller gets the path
    // and reads the file.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  // The state or the error text.
  std::string load(std::string_view content) const {
    try {
      // Each call truncates and reuses t.json, so the cases of a loop can share a folder. Only
      // WorkbenchError becomes text; an exception of another type passes through and fails the
      // test.
      const TableEditorState state = load_state(write("t.json", content));
      return fmt::format("{} column(s), {} row(s)", state.schema.size(), state.rows.size());
    } catch (const WorkbenchError& error) {
      return error.text;
    }
  }

  fs::path folder_;
};

TEST_F(WorkbenchFile, WritesWhatPythonWritesAndReadsItBack) {
  std::ifstream cases(fs::path(ZELK_TEST_BUILD_DIR) / "oracles" / "workbench_documents.tsv");
  ASSERT_TRUE(cases) << "oracle table missing";
  std::string line;
  int count = 0;
  // Each line holds a payload as JSON, a tab, and the expected document in hex. The hex lets a
  // document with line breaks stay on one line of the table.
  while (std::getline(cases, line)) {
    const size_t tab = line.find('\t');
    const TablePayload payload = read_payload(line.substr(0, tab));
    const std::string expected = from_hex(line.substr(tab + 1));
    // The same document is checked three ways: as text in memory, as the bytes save_state puts on
    // disk, and by loading that file back into an equal state.
    EXPECT_EQ(state_document(payload.state), expected) << line.substr(0, tab);
    const std::string path = (folder_ / fmt::format("case{}.json", count++)).string();
    save_state(payload.state, path);
    std::ifstream written(path, std::ios::binary);
    EXPECT_EQ((std::stringstream() << written.rdbuf()).str(), expected);
    EXPECT_EQ(load_state(path), payload.state);
  }
  // Without this count an empty or shortened oracle table would pass, since the loop would compare
  // little or nothing.
  EXPECT_EQ(count, 6);
}

TEST_F(WorkbenchFile, ReaderRules) {
  const struct {
    const char* document;
    const char* outcome;
  } cases[] = {
      {R"({"version":2,"state":{}})", "0 column(s), 0 row(s)"},
      {R"({"state":{"rows":[["x"]],"other":[1,{"a":null}]},"version":2,"extra":true})", "0 column(s), 1 row(s)"},
      {R"({"version":2,"state":{"schema":[{"name":"a","type":"int"}]}})", "1 column(s), 0 row(s)"},
      {R"([2,[[["a","int"]],[]]])", "1 column(s), 0 row(s)"},
      {"{\"version\":2,\"state\":{}} \r\n\t", "0 column(s), 0 row(s)"},
      {R"({"version":1,"state":{}})", "Unsupported table file version 1."},
      {R"({"version":4294967295,"state":{}})", "Unsupported table file version 4294967295."},
      {"{}", "Invalid table file: missing field `version` at line 1 column 2"},
      {R"({"version":2})", "Invalid table file: missing field `state` at line 1 column 13"},
      {R"({"version":2,"state":{},"state":{}})", "Invalid table file: duplicate field `state` at line 1 column 32"},
      {R"({"version":2,"state":{"schema":[{"name":"a","type":"int","formula":null}]}})",
       "Invalid table file: invalid type: null, expected a string at line 1 column 71"},
      {R"({"version":2,"state":{"schema":[{"type":"int"}]}})",
       "Invalid table file: missing field `name` at line 1 column 46"},
      {R"({"version":"2","state":{}})",
       "Invalid table file: invalid type: string \"2\", expected u32 at line 1 column 14"},
      {R"({"version":-1,"state":{}})", "Invalid table file: invalid value: integer `-1`, expected u32 at line 1 column 13"},
      {R"({"version":2.0,"state":{}})",
       "Invalid table file: invalid type: floating point `2.0`, expected u32 at line 1 column 14"},
      {R"({"version":4294967296,"state":{}})",
       "Invalid table file: invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {R"([2])", "Invalid table file: invalid length 1, expected struct TablePayload with 2 elements at line 1 column 3"},
      {R"({"version":2,"state":{"schema":[["a"]]}})",
       "Invalid table file: invalid length 1, expected struct ColumnSpec with 3 elements at line 1 column 37"},
      {R"({"version":2,"state":{"schema":[["a","int","","x"]]}})",
       "Invalid table file: trailing characters at line 1 column 47"},
      {R"("x")", "Invalid table file: invalid type: string \"x\", expected struct TablePayload at line 1 column 3"},
      {R"({"version":2,"state":[1]})", "Invalid table file: invalid type: integer `1`, expected a sequence at line 1 column 23"},
      {R"({"version":2,"state":{"rows":[[1]]}})",
       "Invalid table file: invalid type: integer `1`, expected a string at line 1 column 32"},
      {"{\"version\":2,\"state\":{}} x", "Invalid table file: trailing characters at line 1 column 26"},
      {"\xEF\xBB\xBF{\"version\":2,\"state\":{}}", "Invalid table file: expected value at line 1 column 1"},
      {"{\"version\":2,\n\"state\":{\"rows\":[[\"a\",]]}}", "Invalid table file: trailing comma at line 2 column 23"},
      {"{\"version\":2,\"state\":{\"rows\":[[\"a\tb\"]]}}",
       "Invalid table file: control character (\\u0000-\\u001F) found while parsing a string at line 1 column 34"},
      {R"({"version":2,"state":{"rows":[["\ud800"]]}})",
       "Invalid table file: unexpected end of hex escape at line 1 column 38"},
      {"", "Invalid table file: EOF while parsing a value at line 1 column 0"},
      {"{\"version\":2,\"state\":{}", "Invalid table file: EOF while parsing an object at line 1 column 23"},
      {"{\"a\":\xff}", "the file is not UTF-8 text"},
  };
  for (const auto& c : cases) EXPECT_EQ(load(c.document), c.outcome) << c.document;
}

TEST_F(WorkbenchFile, DeepNestingIsRefusedNotRecursed) {
  // The text before the brackets is 28 bytes long, so column 156 falls on the 128th of the 100,000
  // brackets. They sit under "x", a key the state doesn't use, which shows that the limit also
  // holds for values that are skipped.
  const std::string deep = "{\"version\":2,\"state\":{},\"x\":" + std::string(100'000, '[') + "}";
  EXPECT_EQ(load(deep), "Invalid table file: recursion limit exceeded at line 1 column 156");
}

TEST_F(WorkbenchFile, EscapedTextsReadBack) {
  const TableEditorState state = load_state(write(
      "t.json", R"({"version":2,"state":{"rows":[["\u00e9\ud83d\ude00\/\b\f\n\r\t\"\\\u0001"]]}})"));
  EXPECT_EQ(state.rows.at(0).at(0), "é\U0001F600/\b\f\n\r\t\"\\\x01");
}

TEST_F(WorkbenchFile, FileSystemTextsAreGivenAsTheyAre) {
  // A missing file and a folder opened as a file both fail below the JSON reader, so their texts
  // carry no "Invalid table file:" prefix. Either text is accepted for either path.
  for (const std::string& path : {(folder_ / "missing.json").string(), folder_.string()}) {
    try {
      load_state(path);
      ADD_FAILURE() << path;
    } catch (const WorkbenchError& error) {
      EXPECT_TRUE(error.text == "No such file or directory" || error.text == "Is a directory") << error.text;
    }
  }
  try {
    // The parent folders don't exist, and save_state must report that instead of creating them.
    save_state({}, (folder_ / "no" / "such" / "t.json").string());
    ADD_FAILURE();
  } catch (const WorkbenchError& error) {
    EXPECT_EQ(error.text, "No such file or directory");
  }
}

// --- cell texts and tables -------------------------------------------------------

Value evaluated(std::string_view script) {
  // The builtin functions are passed in so that scripts can call fraction, array, table and blank.
  return eval::run_script_with(script, {}, eval::builtin_functions(), nullptr).value;
}

// Only the conversion's refusals turn into "error: " texts. A script that fails with another
// exception type ends the test, so a mistyped case can't pass for a refusal.
std::string cell(std::string_view script) {
  try {
    return cell_text_for_save(evaluated(script), kWorkbenchFileKind);
  } catch (const WorkbenchError& error) {
    return "error: " + error.text;
  }
}

// Numbers lose trailing zeros and the sign of zero, so 2.50 gives "2.5" and -0.0 gives "0". The
// long number is 2^96 - 1, the largest a 96-bit decimal holds, and must come out digit for digit.
// Texts and characters lose their quotes, while x"0aff" keeps its own.
TEST(CellTextForSave, ByKind) {
  const struct {
    const char* script;
    const char* text;
  } cases[] = {
      {"42", "42"},
      {"-7", "-7"},
      {"2.50", "2.5"},
      {"3.0", "3"},
      {"-0.0", "0"},
      {"79228162514264337593543950335.0", "79228162514264337593543950335"},
      {"true", "true"},
      {"\"a, \\\"b\\\"\"", "a, \"b\""},
      {"\"1011\"::BITSTRING", "1011"},
      {"-$3.50", "-$3.5"},
      {"$0", "$0"},
      {"10 EUR", "10 EUR"},
      {"-2.5 EUR", "-2.5 EUR"},
      {"2.000t", "2t"},
      {"12.5%", "12.5%"},
      {"-0.5%", "-0.5%"},
      {"2024-01-05", "2024-01-05"},
      {"2024-01-05 10:20:30", "2024-01-05 10:20:30"},
      {"1h 30min", "1h 30min"},
      {"x\"0aff\"", "x\"0aff\""},
      {"3+4i", "3+4i"},
      {"'x'", "x"},
      {"fraction(1, 3)", "error: can't write a fraction value to a workbench file"},
      {"array(1, 2)", "error: can't write an array{int} value to a workbench file"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell(c.script), c.text) << c.script;
  try {
    cell_text_for_save(Value::blank(), kWorkbenchFileKind);
    ADD_FAILURE();
  } catch (const WorkbenchError& error) {
    EXPECT_EQ(error.text, "can't write a blank value to a workbench file");
  }
  // The percent's amount is the fraction; its hundredfold must fit.
  const Value huge = Value::quantity(values::Quantity::make(*values::Decimal::parse("1000000000000000000000000000"), values::Unit::percent()));
  // 10^27 fits a decimal, but the percent text needs 10^29, which is above the limit of about 7.9
  // * 10^28.
  try {
    cell_text_for_save(huge, kWorkbenchFileKind);
    ADD_FAILURE();
  } catch (const WorkbenchError& error) {
    EXPECT_EQ(error.text, "The result is too large to represent.");
  }
}

// Flattens a state into one line: name:type[formula] and a space for each column, then "|" for
// each row with a space before each cell. Empty brackets mean that the column has no formula.
std::string state_text(std::string_view script) {
  try {
    const TableEditorState state = editor_state_from_table(evaluated(script).as_table());
    std::string out;
    for (const ColumnSpec& column : state.schema) out += column.name + ":" + column.type + "[" + column.formula + "] ";
    for (const auto& row : state.rows) {
      out += "|";
      for (const std::string& text : row) out += " " + text;
    }
    return out;
  } catch (const WorkbenchError& error) {
    return "error: " + error.text;
  }
}

TEST(EditorStateFromTable, ColumnsThenCells) {
  // The table stores columns and the state stores rows, so 2.50, 3.0 and 1, 2 come out as the rows
  // "2.5 1" and "3 2". The name "Price" arrives in lower case.
  EXPECT_EQ(state_text("table(column(\"Price\", 2.50, 3.0), column(\"n\", 1, 2))"),
            "price:decimal[] n:int[] | 2.5 1| 3 2");
  // Neither column can be stored, and the first one is named. Its blank cell isn't what is
  // reported: the refusal is about the type int?.
  EXPECT_EQ(state_text("table(column(\"a\", 1, blank()), column(\"b\", fraction(1, 2), fraction(1, 3)))"),
            "error: column \"a\" has type int?, which a workbench file can't store");
  // A column that can be stored doesn't hide a later one that can't.
  EXPECT_EQ(state_text("table(column(\"a\", 1, 2), column(\"price\", fraction(1, 2), fraction(1, 3)))"),
            "error: column \"price\" has type fraction, which a workbench file can't store");
  // A typed table may hold a blank in a column not declared optional.
  const values::Table holed = values::Table::make({{"c", values::Type::flat("int")}},
                                                  std::vector<std::vector<Value>>{{Value::integer(1), Value::blank()}});
  // The declared type int passes, so the refusal comes from the cell itself, with the column's
  // name put before the cell's message.
  try {
    editor_state_from_table(holed);
    ADD_FAILURE();
  } catch (const WorkbenchError& error) {
    EXPECT_EQ(error.text, "column \"c\": can't write a blank value to a workbench file");
  }
  // A table without columns is no error and gives the default state, with neither columns nor
  // rows.
  EXPECT_EQ(editor_state_from_table(values::Table::make({}, std::vector<std::vector<Value>>{})), TableEditorState{});
}

}  // namespace
}  // namespace zelk::table_workbench
