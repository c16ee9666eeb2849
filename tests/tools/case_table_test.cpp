// Tables of script cases: reading them, refusing malformed ones with the
// file and line, writing expected outputs back, and reporting a case that
// prints something else.
#include "tools/case_table.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>

#include "tools/case_run.h"

namespace zelk::scripts {
namespace {

namespace fs = std::filesystem;

TEST(CaseTable, ReadsCasesWithTheirSections) {
  const std::string text =
      "\n"
      "=== first case\n"
      "let a = 1\n"
      "a + 1\r\n"
      "\n"
      "---\n"
      "2\n"
      "--- stderr\n"
      "warning: one\n"
      "\n"
      "\n"
      "=== second case \n"
      "--- dashes are script text\n"
      "---\n"
      "line one\n"
      "\n"
      "line three\n"
      "--- check\n"
      "ok\n"
      "=== empty output\n"
      "x\n"
      "---\n";
  std::vector<ScriptCase> cases = parse_case_table(text, "t.zelk");
  ASSERT_EQ(cases.size(), 3u);
  EXPECT_EQ(cases[0].name, "first case");
  EXPECT_EQ(cases[0].line, 2);
  // The blank line before "---" is dropped, but the carriage return inside the script stays.
  EXPECT_EQ(cases[0].script, "let a = 1\na + 1\r\n");
  EXPECT_EQ(cases[0].out, "2\n");
  EXPECT_EQ(cases[0].err, "warning: one\n");
  EXPECT_FALSE(cases[0].check);
  EXPECT_EQ(cases[1].name, "second case");
  EXPECT_EQ(cases[1].line, 12);
  // The spaces between its words keep this line from being a section marker.
  EXPECT_EQ(cases[1].script, "--- dashes are script text\n");
  EXPECT_EQ(cases[1].out, "line one\n\nline three\n");
  EXPECT_EQ(cases[1].err, "");
  EXPECT_EQ(cases[1].check, "ok\n");
  // Nothing follows this case's "---"; the empty section reads as one empty line.
  EXPECT_EQ(cases[2].out, "\n");
}

// A space after "===" isn't needed, but the marker must start its line: the indented "  === 2"
// leaves the text a plain script.
TEST(CaseTable, TellsTablesFromWholeFiles) {
  EXPECT_TRUE(is_case_table("=== a\n1\n---\n1\n"));
  EXPECT_TRUE(is_case_table("\n\n===a\n"));
  EXPECT_FALSE(is_case_table("1 == 1\n"));
  EXPECT_FALSE(is_case_table("let x = 1\n  === 2\n"));
}

TEST(CaseTable, RefusesMalformedTablesWithFileAndLine) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"=== a\n1\n=== b\n2\n---\n2\n", "t.zelk:1: case \"a\" has no \"---\" line before its expected output"},
      {"=== a\n---\n1\n=== b\n1\n\n", "t.zelk:4: case \"b\" has no \"---\" line before its expected output"},
      {"1\n=== a\n1\n---\n1\n", "t.zelk:1: text before the first \"===\" line"},
      {"=== \n1\n---\n1\n", "t.zelk:1: a case needs a name after \"===\""},
      {"=== a\n1\n---\n1\n=== a\n2\n---\n2\n", "t.zelk:5: a second case named \"a\""},
      {"=== a\n1\n--- stderr\n", "t.zelk:3: \"--- stderr\" before the \"---\" line of case \"a\""},
      {"=== a\n1\n---\n1\n---\n", "t.zelk:5: a second \"---\" in case \"a\""},
      {"=== a\n1\n---\n1\n--- check\nok\n--- check\n", "t.zelk:7: a second \"--- check\" in case \"a\""},
      {"=== a\n1\n---\n1\n--- stdout\n",
       "t.zelk:5: unknown section \"--- stdout\" (known: \"---\", \"--- stderr\", \"--- check\")"},
  };
  for (const Row& r : rows) {
    try {
      parse_case_table(r.text, "t.zelk");
      ADD_FAILURE() << "no error for:\n" << r.text;
    } catch (const CaseFileError& e) {
      EXPECT_EQ(std::string(e.what()), r.error) << r.text;
    }
  }
}

// The text is already in the writer's own form: one blank line between cases, none after the last.
// Case b has no script, and its output of one empty line must come back as such.
TEST(CaseTable, WritesWhatItReadsBack) {
  const std::string text =
      "=== a\nlet a = 1\na\n---\n1\n--- stderr\nwarning: w\n\n"
      "=== b\n---\n\n--- check\nok\n";
  EXPECT_EQ(write_case_table(parse_case_table(text, "t.zelk"), "t.zelk"), text);
}

TEST(CaseTable, RefusesOutputThatWouldReadBackOtherwise) {
  ScriptCase c{.name = "a", .line = 3, .script = "1\n", .out = "1\n", .err = "", .check = std::nullopt};
  // The first three hold markers, "1\n\n" would lose its blank line, "1" would gain a line break
  // and "" would come back as "\n".
  for (const char* out : {"=== not a case\n", "---\n", "--- check\n", "1\n\n", "1", ""}) {
    c.out = out;
    EXPECT_THROW(write_case_table({c}, "t.zelk"), CaseFileError) << out;
  }
  c.out = "1\n";
  // A lone empty line would read back as no warnings.
  c.err = "\n";
  EXPECT_THROW(write_case_table({c}, "t.zelk"), CaseFileError);
}

class CaseFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at once apart; a folder left by an earlier
    // process with the same id is cleared first.
    root_ = fs::temp_directory_path() / ("zelk-cases-" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of this statement, so the file is complete when its
    // path is returned.
    std::ofstream(root_ / name, std::ios::binary) << text;
    return root_ / name;
  }

  fs::path root_;
};

TEST_F(CaseFileTest, AWholeFileCaseReadsItsExpectedFilesBesideIt) {
  const fs::path script = write("w.zelk", "1 = 1\n");
  // Refused while w.out is missing.
  EXPECT_THROW(load_case_file(script), CaseFileError);
  write("w.out", "TRUE\n");
  write("w.err", "warning: w\n");
  CaseFile loaded = load_case_file(script);
  ASSERT_FALSE(loaded.table);
  ASSERT_EQ(loaded.cases.size(), 1u);
  EXPECT_EQ(loaded.cases[0].script, "1 = 1\n");
  EXPECT_EQ(loaded.cases[0].out, "TRUE\n");
  EXPECT_EQ(loaded.cases[0].err, "warning: w\n");
  EXPECT_FALSE(loaded.cases[0].check);

  // Saving without warnings must remove w.err, or the next load would expect them again. The
  // script must stay untouched.
  loaded.cases[0].err.clear();
  loaded.cases[0].out = "FALSE\n";
  save_case_file(script, loaded);
  EXPECT_FALSE(fs::exists(root_ / "w.err"));
  EXPECT_EQ(read_text_file(root_ / "w.out"), "FALSE\n");
  EXPECT_EQ(read_text_file(script), "1 = 1\n");
}

// The second case expects 7 for 2 * 3 on purpose; the third has no section for the warning that `1
// = 1` gives.
TEST_F(CaseFileTest, OnlyTheCaseThatPrintsSomethingElseIsReported) {
  const fs::path table = write("t.zelk",
                               "=== adds\n1 + 1\n---\n2\n\n"
                               "=== multiplies\n2 * 3\n---\n7\n\n"
                               "=== warns\n1 = 1\n---\nTRUE\n--- check\nok\n");
  CaseFile loaded = load_case_file(table);
  ASSERT_TRUE(loaded.table);
  ASSERT_EQ(loaded.cases.size(), 3u);
  EXPECT_EQ(case_differences(loaded.cases[0], run_case(loaded.cases[0], table)), "");
  EXPECT_EQ(case_differences(loaded.cases[1], run_case(loaded.cases[1], table)),
            "case \"multiplies\" printed something else\n"
            "script:\n    2 * 3\n"
            "expected output:\n    7\n"
            "actual output:\n    6\n");
  const std::string warns = case_differences(loaded.cases[2], run_case(loaded.cases[2], table));
  EXPECT_NE(warns.find("case \"warns\""), std::string::npos) << warns;
  EXPECT_NE(warns.find("actual warnings:\n    warning: Comparing with '=' is deprecated"), std::string::npos) << warns;
  // "check output:" contains "output:" too, so this one search shows that neither section is
  // reported.
  EXPECT_EQ(warns.find("output:"), std::string::npos) << warns;
}

TEST_F(CaseFileTest, ACaseBesideTheTemporaryFolderDoesNotCopyItsCopy) {
  // The temporary folder inside the case's folder: the sandbox's copy lands
  // in the tree it copies.
  const fs::path temporary = root_ / "tmp";
  // Copying the case's folder descends into tmp, where it meets the sandbox's own copy and must
  // skip it.
  fs::create_directories(temporary / "nested");
  write("tmp/nested/kept.csv", "a\n1\n");
  const fs::path table = write("t.zelk", "=== adds\n1 + 0\n---\n1\n");
  struct TemporaryFolder {
    explicit TemporaryFolder(const fs::path& folder) {
      // Copied into a string, since setenv may invalidate the pointer getenv gave. An unset
      // variable leaves `previous` empty, and the destructor then unsets it again.
      if (const char* saved = std::getenv("TMPDIR")) previous = saved;
      ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolder() { previous ? ::setenv("TMPDIR", previous->c_str(), 1) : ::unsetenv("TMPDIR"); }
    std::optional<std::string> previous;
  } in_case_folder(temporary);
  CaseFile loaded = load_case_file(table);
  EXPECT_EQ(case_differences(loaded.cases[0], run_case(loaded.cases[0], table)), "");
  // The copy was removed again, and nothing but the fixture was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(temporary), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace zelk::scripts
