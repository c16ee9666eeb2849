// A load whose schema is not written whole is read by its script's check and
// handed to the run: the run takes what the check read while the file is
// unchanged (size, modification and change time, inode), and reads afresh
// once anything changed, also bytes of the old size under the old
// modification time. Errors keep the plain load's text and position. What
// is kept is kept under the file its read opened, whatever the name led to
// before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "engine/beneath/beneath.h"
#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/runtime/run_budget.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"
#include "files/functions/limits.h"
#include "files/functions/loading.h"
#include "files/functions/trial_run.h"
#include "files/readers/file_watch.h"
#include "files/inference/limits.h"
#include "files/workbench/limits.h"
#include "files/readers/cells.h"
#include "files/readers/temp_folder.h"
#include "files/readers/zip_writer.h"

namespace zelk::file_bridge {
namespace {

namespace fs = std::filesystem;
using tabular::testing_support::OpenWatch;
using tabular::testing_support::TabularTest;

eval::Calculator session() {
  eval::FunctionTable table = eval::default_functions();
  register_functions(table);
  return eval::Calculator::with_functions(std::move(table));
}

std::string load_script(const std::string& path) { return fmt::format("load(\"{}\")", path); }

// A run's type and display.
std::string run_text(const eval::Evaluated& run) { return run.type.to_string() + "\n" + values::format_result(run.value); }

// What a fresh session's run gives, nothing kept.
std::string fresh_run(const std::string& script) {
  forget_kept_loads();
  return run_text(session().eval(script));
}

class KeptLoadsTest : public TabularTest {
 protected:
  void SetUp() override {
    TabularTest::SetUp();
    forget_kept_loads();
  }
  void TearDown() override {
    forget_kept_loads();
    TabularTest::TearDown();
  }
};

TEST_F(KeptLoadsTest, AFileEditedBetweenCheckAndRunIsReadAfresh) {
  struct Edit {
    const char* name;
    const char* before;
    const char* after;
    bool same_size;  // told apart by the modification time alone
    // The old modification time put back (a copy or an unpacked archive
    // keeping times): told apart by the change time alone.
    bool time_put_back = false;
  };
  const Edit edits[] = {
      {"longer.csv", "n\n1\n2\n", "n\nx\ny\nz\n", false},
      {"same_size.csv", "n\n1\n2\n", "n\nx\ny\n", true},
      {"to_blank.csv", "a,b\n1,2\n", "a,b\n1,\n", false},
      {"time_put_back.csv", "n\n1\n2\n", "n\nx\ny\n", true, true},
  };
  // The edit, with the time it asks for.
  const auto edited = [&](const Edit& edit, const std::string& path, fs::file_time_type before) {
    if (edit.time_put_back) tabular::testing_support::until_change_time_passes(path, (root_ / "probe").string());
    write(edit.name, edit.after);
    if (edit.time_put_back)
      fs::last_write_time(path, before);
    else if (edit.same_size)
      fs::last_write_time(path, before + std::chrono::seconds(2));
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const std::string path = write(edit.name, edit.before);
    const std::string script = load_script(path);
    eval::Calculator calculator = session();
    const std::string checked = calculator.check(script).to_string();
    edited(edit, path, fs::last_write_time(path));

    const eval::Evaluated run = calculator.eval(script);
    const std::string got = run.type.to_string() + "\n" + values::format_result(run.value);
    EXPECT_NE(run.type.to_string(), checked);
    // The check after the run sees the edited file too.
    EXPECT_EQ(calculator.check(script).to_string(), run.type.to_string());
    EXPECT_EQ(got, fresh_run(script));

    // An edit after the run's own check, just before its load runs.
    forget_kept_loads();
    write(edit.name, edit.before);
    const std::string before_schema = checked_inferred_schema(path, std::nullopt);
    edited(edit, path, fs::last_write_time(path));
    const std::unique_ptr<InferringLoad> load = inferring_load_to_run(path, std::nullopt);
    EXPECT_NE(load->schema(), before_schema);
    EXPECT_EQ(load->schema(), InferringLoad(path, std::nullopt).schema());
  }
}

TEST_F(KeptLoadsTest, TheRunTakesWhatTheCheckRead) {
  // The run gets the columns its check read instead of opening the file
  // again.
  const std::string path = write("kept.csv", "n\n1\n2\n");
  const std::string script = load_script(path);
  const std::string read_first = fresh_run(script);
  forget_kept_loads();
  eval::Calculator calculator = session();
  EXPECT_EQ(calculator.check(script).to_string(), "table{n: int}");
  OpenWatch watch(path);

  const eval::Evaluated run = calculator.eval(script);
  EXPECT_EQ(run.type.to_string() + "\n" + values::format_result(run.value), read_first);
  EXPECT_EQ(watch.opens(), 0);
}

// A partial schema, and schema_of, take the streaming pass an inferred load
// takes: a delimited file's cells are never held whole (the reader's cache
// stays empty), and a partial-schema load's run takes what its check read.
TEST_F(KeptLoadsTest, APartialSchemaStreamsAsAnInferredLoadDoes) {
  const std::string path = write("part.csv", "id,amount\n1,10.5\n2,3\n");
  const std::string partial = fmt::format("load(\"{}\", \"id: decimal, ..\")", path);
  const std::string partial_first = fresh_run(partial);
  for (const std::string& script : {partial, fmt::format("schema_of(\"{}\")", path)}) {
    SCOPED_TRACE(script);
    const std::string read_first = fresh_run(script);
    EXPECT_EQ(tabular::cache_size(), 0u);
    forget_kept_loads();
    eval::Calculator calculator = session();
    (void)calculator.check(script);
    EXPECT_EQ(run_text(calculator.eval(script)), read_first);
    EXPECT_EQ(tabular::cache_size(), 0u);
  }

  forget_kept_loads();
  eval::Calculator calculator = session();
  EXPECT_EQ(calculator.check(partial).to_string(), "table{id: decimal, amount: decimal}");
  OpenWatch watch(path);
  EXPECT_EQ(run_text(calculator.eval(partial)), partial_first);
  EXPECT_EQ(watch.opens(), 0);
}

// A file named another way is the same file: a run naming it so takes the
// load its check read, a check naming it so learns from the checks before
// it and reads nothing, a read a check set aside goes on for it, and what
// any of them tells (a warning, a failure) names the file as that script
// names it.
TEST_F(KeptLoadsTest, AFileIsOneFileHoweverItsPathIsWritten) {
  const std::string path = write("tiny.csv", "x,y\n2.5,a\n1e-30,b\n");
  fs::create_symlink(path, root_ / "link.csv");
  const std::string spellings[] = {(root_ / "." / "tiny.csv").string(), root_.string() + "//tiny.csv",
                                   (root_ / "link.csv").string()};
  // A declared decimal column that rounds a cell: told by the check and by
  // the run.
  const auto load_script = [](const std::string& name) { return fmt::format("load(\"{}\", \"x: decimal, ..\")", name); };
  const auto warned = [](const std::string& name) {
    return std::vector<std::string>{name + ": column \"x\" rounds row 3, \"1e-30\", to 0.0: a decimal keeps at most 28 "
                                           "places and about 28 significant digits. Load the column as text to keep "
                                           "every digit."};
  };
  const std::string read_first = fresh_run(load_script(path));
  for (const std::string& spelling : spellings) {
    SCOPED_TRACE(spelling);
    forget_kept_loads();
    tabular::cache_clear();
    eval::Calculator calculator = session();
    values::clear_warnings();
    (void)calculator.check(load_script(path));
    EXPECT_EQ(values::take_warnings().texts(), warned(path));
    OpenWatch watch(path);
    (void)calculator.check(load_script(spelling));
    EXPECT_EQ(values::take_warnings().texts(), warned(spelling));
    const eval::Evaluated run = calculator.eval(load_script(spelling));
    EXPECT_EQ(run_text(run), read_first);
    EXPECT_EQ(run.warnings.texts(), warned(spelling));
    EXPECT_EQ(watch.opens(), 0);
  }

  // A failure learned under one name is told under the other.
  const std::string bad = write("bad.csv", "a,b\n1,\xFF\n");
  const std::string bad_other = (root_ / "." / "bad.csv").string();
  const auto failure = [&](const std::string& name) {
    try {
      (void)session().check(load_script(name));
    } catch (const values::ExpressionError& e) {
      return e.message;
    }
    return std::string("checked");
  };
  EXPECT_EQ(failure(bad).rfind(bad + ": ", 0), 0u) << failure(bad);
  OpenWatch bad_watch(bad);
  EXPECT_EQ(failure(bad_other), values::message_text(bad_other) + failure(bad).substr(bad.size()));
  EXPECT_EQ(bad_watch.opens(), 0);
}

// A read a check set aside goes on for the next check however that one
// names the file: the file is opened once, and the warning the read makes
// names the file as the check that ends it does.
TEST_F(KeptLoadsTest, AReadSetAsideGoesOnUnderAnotherName) {
  std::string rows = "id,amount\n";
  for (int i = 0; i < 100000; ++i) rows += i == 50000 ? "50000,oops\n" : fmt::format("{},{}.5\n", i, i % 997);
  const std::string path = write("rows.csv", rows);
  const std::string other = (root_ / "." / "rows.csv").string();
  eval::Calculator calculator = session();
  OpenWatch watch(path);
  // Past its time in the file (a fast build may read it whole at once:
  // then what that check learned answers the next).
  try {
    eval::RunBudget time({UINT64_MAX, UINT64_MAX, std::chrono::milliseconds(20)});
    (void)calculator.check(load_script(path));
  } catch (const values::ExpressionError&) {
  }
  values::clear_warnings();
  EXPECT_EQ(calculator.check(load_script(other)).to_string(), "table{id: int, amount: text}");
  EXPECT_EQ(values::take_warnings().texts(),
            std::vector<std::string>{other + ": column \"amount\" looked numeric, but row 50002 is \"oops\", so it's text. "
                                             "Pass a schema to load() to make that an error instead."});
  EXPECT_EQ(watch.opens(), 1);
}

// One file loaded with two schemas: after the run each schema stays known,
// so the editor's next check of the unchanged file reads nothing.
TEST_F(KeptLoadsTest, TwoSchemasOfOneFileStayKnownAfterTheRun) {
  const std::string path = write("two.csv", "id,n\n1,2\n");
  const std::string script =
      fmt::format("let a = {}\nlet b = load(\"{}\", \"id: text, ..\")\nconcat_rows(select(a, \"n\"), select(b, \"n\"))",
                  load_script(path), path);
  const std::string expected = fresh_run(script);
  forget_kept_loads();
  eval::Calculator calculator = session();
  (void)calculator.check(script);
  EXPECT_EQ(run_text(calculator.eval(script)), expected);

  OpenWatch watch(path);
  EXPECT_EQ(session().check(script).to_string(), "table{n: int}");
  EXPECT_EQ(watch.opens(), 0);
}

TEST_F(KeptLoadsTest, AFileLoadedTwiceInOneScript) {
  const std::string path = write("twice.csv", "id,amount\n1,10.5\n2,oops\n");
  const std::string script = fmt::format("let a = {0}\nlet b = {0}\nconcat_rows(a, b)", load_script(path));
  eval::Calculator calculator = session();
  (void)calculator.check(script);
  const eval::Evaluated run = calculator.eval(script);
  EXPECT_EQ(values::format_result(run.value), values::format_result(session().eval(fmt::format(
                                                  "let a = {0}\nconcat_rows(a, a)", load_script(path))).value));
  // The column that broke its numeric reading is told once.
  EXPECT_EQ(run.warnings.size(), 1u);
}

// A declared decimal column that rounds a cell is told by the run that takes
// the load its check read, by a run after it (the schema alone kept), and
// by a check after that; a complete schema's runs read and tell it too (its
// check reads no file).
TEST_F(KeptLoadsTest, ARoundedDecimalIsToldOnEveryRun) {
  const std::string path = write("tiny.csv", "x,y\n2.5,a\n1e-30,b\n");
  const std::vector<std::string> told = {fmt::format(
      "{}: column \"x\" rounds row 3, \"1e-30\", to 0.0: a decimal keeps at most 28 places and about 28 "
      "significant digits. Load the column as text to keep every digit.",
      path)};
  const struct {
    const char* schema;
    bool check_reads;
  } loads[] = {{"x: decimal, y: text", false}, {"x: decimal, ..", true}, {"x: decimal?, y: text?, ..", true}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.schema);
    forget_kept_loads();
    const std::string script = fmt::format("load(\"{}\", \"{}\")", path, load.schema);
    eval::Calculator calculator = session();
    (void)calculator.check(script);
    EXPECT_EQ(calculator.eval(script).warnings.texts(), told);
    EXPECT_EQ(calculator.eval(script).warnings.texts(), told);
    values::clear_warnings();
    (void)calculator.check(script);
    EXPECT_EQ(values::take_warnings().texts(), load.check_reads ? told : std::vector<std::string>{});
  }
}

// A workbench document of one input column n and a formula column twice.
std::string formulas_document() {
  return R"({"version":2,"state":{"schema":[{"name":"n","type":"int","formula":""},)"
         R"({"name":"twice","type":"int","formula":"[n] * 2"}],"rows":[["1",""],["2",""]]}})";
}

// What a check learned of a file stays known until the file changes, for
// more files than the reader's cache and the kept loads hold: checked
// again, a script of ten workbooks (read whole), ten delimited files past
// the first part a check reads and a workbench file of formulas opens none
// of them, and a failing file is not read again either; an edited file
// alone is read again. A check learns what it read within its time, so
// the checks that follow pick up where one stopped.
TEST_F(KeptLoadsTest, WhatACheckLearnedOfAFileStaysKnownUntilItChanges) {
  std::vector<std::string> paths;
  std::string script;
  for (int i = 0; i < 10; ++i) {
    const fs::path book = root_ / fmt::format("book{}.xlsx", i);
    fs::copy_file(tabular::testing_support::fixture("people.xlsx"), book);
    const std::string big = write(fmt::format("big{}.csv", i), "a,b\n1,2\n");
    fs::resize_file(big, csv_inference::kInferenceBytes + 1);
    for (const std::string& path : {book.string(), big}) {
      script += fmt::format("let t{} = {}\n", paths.size(), load_script(path));
      paths.push_back(path);
    }
  }
  paths.push_back(write("formulas.json", formulas_document()));
  script += fmt::format("let w = open(\"{}\")\nselect(w, \"twice\")", paths.back());
  const std::string bad = write("bad.csv", "a,b\n1,\xFF\n");

  eval::Calculator calculator = session();
  const auto checked = [&] {
    for (int attempt = 0;; ++attempt) {
      try {
        return calculator.check(script).to_string();
      } catch (const values::ExpressionError& e) {
        if (attempt == 20) return e.message;
      }
    }
  };
  EXPECT_EQ(checked(), "table{twice: int}");
  EXPECT_ANY_THROW(calculator.check(load_script(bad)));
  std::vector<std::unique_ptr<OpenWatch>> watches;
  for (const std::string& path : paths) watches.push_back(std::make_unique<OpenWatch>(path));
  OpenWatch bad_watch(bad);
  EXPECT_EQ(calculator.check(script).to_string(), "table{twice: int}");
  EXPECT_ANY_THROW(calculator.check(load_script(bad)));
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(watches[i]->opens(), 0) << paths[i];
  EXPECT_EQ(bad_watch.opens(), 0);

  tabular::testing_support::until_change_time_passes(paths[6], (root_ / "probe").string());
  fs::copy_file(tabular::testing_support::fixture("people.xlsx"), paths[6], fs::copy_options::overwrite_existing);
  write("big3.csv", "a,c\n1,2\n");
  EXPECT_EQ(checked(), "table{twice: int}");
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(watches[i]->opens() > 0, i == 6 || i == 7) << paths[i];
}

// What checks learned holds a few megabytes at most: the answers of wide
// files, each under what one answer may hold, make the oldest go past it,
// and the next check of such a file reads it again.
TEST_F(KeptLoadsTest, LearnedAnswersAreBoundedByBytes) {
  // A header of 4,000 names of 240 bytes: a schema of about 1 MB.
  std::string header, row;
  for (int column = 0; column < 4000; ++column) {
    header += fmt::format("{}c{:04}{}", column ? "," : "", column, std::string(235, 'x'));
    row += column ? ",1" : "1";
  }
  const size_t files = kLearnedBytes / (kLearnedAnswerBytes - 64 * 1024) + 2;
  std::vector<std::string> paths;
  eval::Calculator calculator = session();
  for (size_t i = 0; i < files; ++i) {
    paths.push_back(write(fmt::format("wide{}.csv", i), header + "\n" + row + "\n"));
    (void)calculator.check(load_script(paths.back()));
  }
  OpenWatch oldest(paths.front()), newest(paths.back());
  (void)calculator.check(load_script(paths.back()));
  (void)calculator.check(load_script(paths.front()));
  EXPECT_EQ(newest.opens(), 0);
  EXPECT_GT(oldest.opens(), 0);
}

// A check's file reads, a workbench file's document and cells and its
// formulas run in the check's time: past it the load or open is named as
// too costly for a check, and nothing of it is kept, so the next check
// reads the file again.
TEST_F(KeptLoadsTest, ACheckPastItsTimeNamesTheFileItWasReading) {
  const std::string csv = write("rows.csv", "n\n1\n2\n");
  const std::string heavy = write(
      "heavy.json", R"json({"version":2,"state":{"schema":[{"name":"n","type":"int","formula":""},)json"
                    R"json({"name":"m","type":"int","formula":"[n] + len(range(0, 10000))"}],"rows":[["1",""]]}})json");
  std::string rows = R"json({"version":2,"state":{"schema":[{"name":"n","type":"int"}],"rows":[["0"])json";
  for (int n = 1; n < 1000; ++n) rows += fmt::format(R"json(,["{}"])json", n);
  const std::string many = write("rows.json", rows + "]}}");
  const struct {
    std::string path;
    std::string script;
    std::string what;
    std::string type;
  } cases[] = {
      {csv, load_script(csv), "Loading " + values::debug_quoted(csv), "table{n: int}"},
      {heavy, fmt::format("open(\"{}\")", heavy), "Opening " + values::debug_quoted(heavy), "table{n: int, m: int}"},
      {many, fmt::format("open(\"{}\")", many), "Opening " + values::debug_quoted(many), "table{n: int}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    {
      eval::RunBudget time({UINT64_MAX, UINT64_MAX, std::chrono::milliseconds(1)});
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      try {
        (void)session().check(c.script);
        ADD_FAILURE() << "checked";
      } catch (const values::ExpressionError& e) {
        EXPECT_EQ(e.message, c.what + " is too costly to evaluate before a run: the check was stopped after 1 ms. Run "
                                      "the script to evaluate it.");
      }
    }
    OpenWatch watch(c.path);
    EXPECT_EQ(session().check(c.script).to_string(), c.type);
    EXPECT_GT(watch.opens(), 0);
  }
}

// What a check opens of a workbench file is bounded by its size, looked at
// before it is read (a run opens it whole); and a file past what a table
// file may be is refused unread by a run too.
TEST_F(KeptLoadsTest, AWorkbenchFileIsJudgedByItsSizeBeforeItIsRead) {
  const auto outcome = [](const std::function<void()>& step) {
    try {
      step();
    } catch (const values::ExpressionError& e) {
      return e.message;
    }
    return std::string("opened");
  };
  const std::string largest = write("largest.json", " ");
  fs::resize_file(largest, kCheckedTableFileBytes);
  const std::string larger = write("larger.json", " ");
  fs::resize_file(larger, kCheckedTableFileBytes + 1);
  const std::string open_largest = fmt::format("open(\"{}\")", largest);
  const std::string open_larger = fmt::format("open(\"{}\")", larger);
  EXPECT_EQ(outcome([&] { session().check(open_largest); }).rfind(largest + ": Invalid table file: ", 0), 0u);
  OpenWatch reads(larger, IN_ACCESS);
  EXPECT_EQ(outcome([&] { session().check(open_larger); }),
            larger + " is 67,108,865 bytes, more than the 67,108,864 a check opens before a run; run the script to "
                     "open it.");
  EXPECT_EQ(reads.events(), 0);
  EXPECT_EQ(outcome([&] { session().eval(open_larger); }).rfind(larger + ": Invalid table file: ", 0), 0u);

  const std::string huge = write("huge.json", " ");
  fs::resize_file(huge, table_workbench::kMaxTableFileBytes + 1);
  OpenWatch huge_reads(huge, IN_ACCESS);
  EXPECT_EQ(outcome([&] { session().eval(fmt::format("open(\"{}\")", huge)); }),
            huge + ": the file is 1,073,741,825 bytes; a table file may have at most 1,073,741,824 bytes");
  EXPECT_EQ(huge_reads.events(), 0);
}

TEST_F(KeptLoadsTest, ABadFileFailsAsThePlainLoadDoes) {
  struct Bad {
    const char* name;
    const char* bytes;  // null: no such file
  };
  const Bad files[] = {
      {"not_utf8.csv", "a,b\n1,\xFF\n"},
      {"missing.csv", nullptr},
      {"not_utf8.tsv", "a\tb\n\xC3\n"},
      {"not_utf8.jsonl", "{\"a\": 1}\n\xFF\n"},
  };
  for (const Bad& file : files) {
    SCOPED_TRACE(file.name);
    const std::string path = file.bytes ? write(file.name, file.bytes) : (root_ / file.name).string();
    std::string expected;
    try {
      (void)resolved_schema(path, std::nullopt, std::nullopt);
      ADD_FAILURE() << "read";
    } catch (const FileError& error) {
      expected = error.text;
    }
    const std::string script = "let x = 1\nlet t = " + load_script(path);
    const uint64_t at = script.find("load(");
    eval::Calculator calculator = session();
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        (void)calculator.check(script);
        ADD_FAILURE() << "check";
      } catch (const values::ExpressionError& error) {
        EXPECT_EQ(error.message, expected);
        EXPECT_EQ(error.position, at);
      }
      try {
        (void)calculator.eval(script);
        ADD_FAILURE() << "run";
      } catch (const values::ExpressionError& error) {
        EXPECT_EQ(error.message, expected);
        EXPECT_EQ(error.position, at);
      }
    }
  }
}

// A trial run asks only whether a load fails: the load, partial schema or
// complete, stops at the first cell it can't read, in the check and in the
// run, and keeps nothing of what it met. The same load outside a trial is
// checked as before (a cell problem fails no check) and its run counts
// every problem.
TEST_F(KeptLoadsTest, ATrialLoadStopsAtItsFirstProblemAndKeepsNothing) {
  const std::string path = write("codes.csv", "id,code\n1,a\n2,b\n3,c\n");
  for (const char* schema : {"code:int, ..", "id:int, code:int"}) {
    SCOPED_TRACE(schema);
    const std::string script = fmt::format("let t = load(\"{}\", \"{}\")\nt", path, schema);
    const auto failure = [&](bool check) {
      try {
        if (check) {
          (void)session().check(script);
        } else {
          (void)session().eval(script);
        }
      } catch (const values::ExpressionError& error) {
        return error.message;
      }
      return std::string("no failure");
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
      const TrialRun trial;
      const std::string first = failure(false);
      EXPECT_TRUE(first.starts_with(path + ": row 2, column \"code\": ")) << first;
      EXPECT_TRUE(first.ends_with(" (the file was read no further)")) << first;
      // A partial schema reads the file in the check already.
      EXPECT_EQ(failure(true), std::string(schema).ends_with("..") ? first : "no failure");
    }
    EXPECT_EQ(failure(true), "no failure");
    EXPECT_TRUE(failure(false).starts_with(path + ": 3 problem(s):\n  row 2, column \"code\": ")) << failure(false);
  }
}

// A check whose time runs out while it reads a file sets the read aside
// with what it read so far, and the next check goes on with it: a file
// slower to read than any one check's time is known after a few checks,
// opened once, with the columns an unbounded check gives. A run takes such
// a read to its end, a file changed meanwhile is read afresh, and a read
// set aside is let go of, with all it holds, when the kept loads are
// forgotten or its thread ends.
TEST_F(KeptLoadsTest, ACheckOutOfTimeLeavesItsReadToTheNextCheck) {
  using std::chrono::milliseconds;
  std::string rows = "id,amount,note\n";
  for (int i = 0; i < 5000; ++i) rows += fmt::format("{},{}.{:02},n{}\n", i, i % 997, i % 100, i % 13);
  const std::string csv = write("rows.csv", rows);
  const std::string book = (root_ / "rows.xlsx").string();
  (void)session().eval(fmt::format("save(load(\"{}\"), \"{}\")", csv, book));
  // What each file is changed to, in its own format.
  const std::string changed_csv = write("changed.csv", "when,what\n2024-01-02,x\n");
  const std::string changed_book = (root_ / "changed.xlsx").string();
  (void)session().eval(fmt::format("save(load(\"{}\"), \"{}\")", changed_csv, changed_book));
  const std::string run_book = (root_ / "run.xlsx").string();
  fs::copy_file(book, run_book);

  // A check of the file read whole at once, nothing kept before or after,
  // and how long it took.
  const auto unbounded = [&](const std::string& script, milliseconds* took = nullptr) {
    forget_kept_loads();
    tabular::cache_clear();
    const auto start = std::chrono::steady_clock::now();
    std::string type = session().check(script).to_string();
    if (took) *took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - start);
    forget_kept_loads();
    tabular::cache_clear();
    return type;
  };
  // Checks of a small part of that time each until one knows the file's
  // columns; `stopped` counts those that ran out of time on the way.
  const auto known_after_checks = [](eval::Calculator& calculator, const std::string& script, milliseconds limit,
                                     int& stopped) {
    for (stopped = 0; stopped < 200; ++stopped) {
      eval::RunBudget time({UINT64_MAX, UINT64_MAX, limit});
      try {
        return calculator.check(script).to_string();
      } catch (const values::ExpressionError& e) {
        EXPECT_NE(e.message.find("too costly to evaluate before a run"), std::string::npos) << e.message;
      }
    }
    return std::string("never known");
  };
  // A check that runs out of time in the file, when the file is slower to
  // read than a few of those checks (a fast build reads a small one at once).
  milliseconds limit{};
  bool slow = false;
  const auto stopped_once = [&](eval::Calculator& calculator, const std::string& script) {
    eval::RunBudget time({UINT64_MAX, UINT64_MAX, limit});
    try {
      (void)calculator.check(script);
      EXPECT_FALSE(slow) << "read within one check";
    } catch (const values::ExpressionError&) {
    }
  };

  for (const auto& [path, changed] : {std::pair{csv, changed_csv}, std::pair{book, changed_book}}) {
    SCOPED_TRACE(path);
    const std::string script = load_script(path);
    milliseconds took{};
    const std::string whole = unbounded(script, &took);
    // A sixteenth of the time, so a check still runs out of it when the
    // machine runs the checks many times faster than it ran the timed read.
    limit = std::clamp(took / 16, milliseconds(2), milliseconds(200));
    slow = took >= 4 * limit;
    eval::Calculator calculator = session();
    {
      OpenWatch watch(path);
      int stopped = 0;
      EXPECT_EQ(known_after_checks(calculator, script, limit, stopped), whole);
      if (slow) {
        EXPECT_GT(stopped, 0) << "read within one check";
      }
      EXPECT_EQ(watch.opens(), 1);
    }

    // Set aside, then changed on disk: the next checks read the new file.
    const std::string again = "let again = 1\n" + script;
    const std::string after_change = unbounded("let again = 1\n" + load_script(changed));
    EXPECT_NE(after_change, whole);
    stopped_once(calculator, again);
    fs::copy_file(changed, path, fs::copy_options::overwrite_existing);
    int stopped = 0;
    EXPECT_EQ(known_after_checks(calculator, again, limit, stopped), after_change);
  }

  // A run takes a read a check set aside to its end, without opening the
  // file again; the run of one read whole gives the same.
  const std::string script = load_script(run_book);
  const std::string whole_run = fresh_run(script);
  forget_kept_loads();
  tabular::cache_clear();
  eval::Calculator calculator = session();
  stopped_once(calculator, script);
  {
    OpenWatch watch(run_book);
    EXPECT_EQ(run_text(calculator.eval(script)), whole_run);
    EXPECT_EQ(watch.opens(), 0);
  }

  // Let go of half-way: by forgetting the kept loads, and by the end of the
  // thread that set it aside.
  forget_kept_loads();
  tabular::cache_clear();
  const auto set_aside = [&] {
    eval::Calculator checking = session();
    stopped_once(checking, script);
  };
  set_aside();
  forget_kept_loads();
  std::thread(set_aside).join();
  EXPECT_EQ(session().check(script).to_string(), unbounded(script));
}
// A table's header and first row, as the reader cache has it.
std::string cells_of(const std::string& path) {
  const tabular::SharedCells cells = tabular::read_cells(path);
  return cells->headers.at(0) + "=" + std::string(cells->at(0, 0));
}

// The run's table of a load its check kept.
std::string run_table_of(const std::string& path) {
  return values::format_result(values::Value::table(inferring_load_to_run(path, std::nullopt)->table()));
}

// What is kept of a read is kept under the file the read opened. A link
// retargeted between the look at its name (which finds what is kept) and
// the read's own open keeps nothing of the second file under the first
// file's key: a hook before the open stands in for that race. Afterwards
// each file, asked by its own name, is read as it is, through every store
// that keeps: the reader cache, the load a check keeps for its run, and the
// answers learned of files (a load's columns, open's table).
TEST_F(KeptLoadsTest, WhatIsKeptIsTheFileTheReadOpened) {
  // Points the link at `target` in one step, as a writer racing the read would.
  const auto retarget = [](const fs::path& link, const std::string& target) {
    const fs::path next = link.string() + ".next";
    fs::create_symlink(target, next);
    fs::rename(next, link);
  };
  const struct Kind {
    std::string extension;
    std::function<void(const std::string& name, const std::string& column, const std::string& cell)> write;
  } kinds[] = {
      {"csv", [&](const std::string& name, const std::string& column,
                  const std::string& cell) { write(name, column + "\n" + cell + "\n"); }},
      {"xlsx",
       [&](const std::string& name, const std::string& column, const std::string& cell) {
         ASSERT_TRUE(tabular::testing_support::write_zip(
             (root_ / name).string(),
             tabular::testing_support::xlsx_parts("<row><c t=\"inlineStr\"><is><t>" + column +
                                                  "</t></is></c></row><row><c t=\"inlineStr\"><is><t>" + cell +
                                                  "</t></is></c></row>")));
       }},
      {"json",
       [&](const std::string& name, const std::string& column, const std::string& cell) {
         const bool number = cell.find_first_not_of("0123456789") == std::string::npos;
         write(name, fmt::format(R"({{"version":2,"state":{{"schema":[{{"name":"{}","type":"{}"}}],"rows":[["{}"]]}}}})",
                                 column, number ? "int" : "text", cell));
       }},
  };
  // Each store: what the read through the link keeps, then what asking a
  // file by its own name answers from it.
  const struct Store {
    const char* name;
    std::function<std::string(const std::string& path)> keep;
    std::function<std::string(const std::string& path)> ask;
    bool workbench = false;  // open's table, of a workbench file
  } stores[] = {
      {"the reader cache", cells_of, cells_of},
      {"the columns learned",
       [](const std::string& path) { return checked_inferred_schema(path, std::nullopt); },
       [](const std::string& path) { return checked_inferred_schema(path, std::nullopt); }},
      {"the load kept for the run",
       [](const std::string& path) { return checked_inferred_schema(path, std::nullopt); }, run_table_of},
      {"open's table learned",
       [](const std::string& path) { return checked_table_type(path).to_string(); },
       [](const std::string& path) { return checked_table_type(path).to_string(); }, true},
  };
  for (const Kind& kind : kinds) {
    for (const Store& store : stores) {
      if (store.workbench != (kind.extension == "json")) continue;
      SCOPED_TRACE(fmt::format("{} of a {} file", store.name, kind.extension));
      tabular::cache_clear();
      forget_kept_loads();
      const std::string v1 = (root_ / ("v1." + kind.extension)).string();
      const std::string v2 = (root_ / ("v2." + kind.extension)).string();
      const fs::path link = root_ / ("data." + kind.extension);
      kind.write("v1." + kind.extension, "a", "1");
      kind.write("v2." + kind.extension, "b", "x");
      fs::remove(link);
      fs::create_symlink(v1, link);
      const std::string first = store.ask(v1);
      const std::string second = store.ask(v2);
      ASSERT_NE(first, second);
      tabular::cache_clear();
      forget_kept_loads();
      {
        // The name is looked at, and leads to v1; the read opens v2.
        bool retargeted = false;
        const beneath::BeforeOpen race([&](std::string_view path) {
          if (path != link.string() || retargeted) return;
          retargeted = true;
          retarget(link, v2);
        });
        (void)store.keep(link.string());
        ASSERT_TRUE(retargeted);
      }
      EXPECT_EQ(store.ask(v1), first);
      EXPECT_EQ(store.ask(v2), second);
      retarget(link, v1);
      EXPECT_EQ(store.ask(link.string()), first);
    }
  }
}

// A run of loads that warn once a column, four files of 16,384 columns:
// every warning is told, kept or counted, and each is looked up among the
// run's earlier ones by its hash, about one comparison each however many
// came before (the check reads the files and the run is told again).
TEST_F(KeptLoadsTest, ARunOfManyDistinctWarningsComparesEachAboutOnce) {
  constexpr size_t kFiles = 4;
  constexpr size_t kColumns = 16'384;
  std::string script;
  for (size_t f = 0; f < kFiles; ++f) {
    std::string header, ones, breaks;
    for (size_t c = 0; c < kColumns; ++c) {
      header += fmt::format("{}c{}", c ? "," : "", c);
      ones += c ? ",1" : "1";
      breaks += c ? ",x" : "x";
    }
    const std::string path = write(fmt::format("wide{}.csv", f), header + "\n" + ones + "\n" + breaks + "\n");
    script += fmt::format("let t{} = {}\n", f, load_script(path));
  }
  eval::Calculator calculator = session();
  const uint64_t before = values::Warnings::comparisons();
  const eval::Evaluated run = calculator.eval(script);
  EXPECT_LE(values::Warnings::comparisons() - before, 2 * kFiles * kColumns);
  EXPECT_EQ(run.warnings.size(), kFiles * kColumns);
  ASSERT_GT(run.warnings.texts().size(), 100u);
  EXPECT_EQ(run.warnings.texts()[1].rfind((root_ / "wide0.csv").string() + ": column \"c1\" looked numeric", 0), 0u)
      << run.warnings.texts()[1];
}

}  // namespace
}  // namespace zelk::file_bridge
