// The file functions' registration and the terminal-colour decision; their
// check-time rules and bodies are script cases under tests/scripts/files.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/beneath/beneath.h"
#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/limits.h"
#include "engine/session/calculator.h"
#include "files/functions/console.h"
#include "files/functions/file_functions.h"
#include "engine/values/value_fixtures.h"

namespace zelk::file_bridge {
namespace {

using zelk::values::testing::arguments;

namespace fs = std::filesystem;

// Tests how the file functions enter a function table, how a few of them treat their arguments,
// and when terminal output is coloured. The function tests register into a table, then either look
// entries up and call their bodies directly or ask a Calculator to check a script without running
// it. The colour tests first put the pure decision through a grid of inputs, then start this same
// binary as a child with a chosen environment and output, and read the child's answer back from a
// temporary file. Nothing is shared between tests except these names and small helpers, so they
// need no order.
constexpr const char* kNames[] = {"open",       "save",        "load",  "load_sheet", "sheets", "schema_of",
                                  "read_bytes", "write_bytes", "print", "input",      "args"};

TEST(FileFunctions, RegisterReplacesSameNamedEntriesOnce) {
  eval::FunctionTable table = eval::default_functions();
  // A print already in the table gives the registration something to replace.
  auto stand_in = eval::share(eval::FunctionSpec::new_eager(
      "print", 0, 0, eval::fixed_category("int"), [](std::vector<values::Value>) { return values::Value::integer(1); }));
  table.insert("print", stand_in);
  size_t new_names = 0;
  for (const char* name : kNames) new_names += table.contains(name) ? 0 : 1;
  const size_t before = table.size();

  register_functions(table);
  // The second call must leave the size as the first did, so registering again replaces entries
  // instead of adding them.
  register_functions(table);
  EXPECT_EQ(table.size(), before + new_names);
  EXPECT_NE(table.get("print"), stand_in);
  for (const char* name : kNames) {
    const eval::FunctionSpec* entry = table.find(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->name, name);
    EXPECT_TRUE(entry->is_builtin()) << name;
  }
}

TEST(FileFunctions, ArgumentCounts) {
  struct Row {
    const char* name;
    size_t min, max;
  };
  const Row rows[] = {{"open", 1, 1},   {"save", 2, 2},       {"load", 1, 2},        {"load_sheet", 2, 3},
                      {"sheets", 1, 1}, {"schema_of", 1, 1},  {"read_bytes", 1, 1},  {"write_bytes", 2, 2},
                      {"print", 1, 1},  {"input", 0, 1},      {"args", 0, 0}};
  eval::FunctionTable table;
  register_functions(table);
  // The table started empty, so an equal size means that no function was registered beyond the
  // eleven rows.
  EXPECT_EQ(table.size(), std::size(rows));
  for (const Row& row : rows) {
    const eval::FunctionSpec* entry = table.find(row.name);
    ASSERT_NE(entry, nullptr) << row.name;
    EXPECT_EQ(entry->min_args, row.min) << row.name;
    EXPECT_EQ(entry->max_args, row.max) << row.name;
  }
}

// A table-typed variable, which scripts cannot build on their own yet.
eval::Calculator session_with_table() {
  eval::FunctionTable table = eval::default_functions();
  register_functions(table);
  auto session = eval::Calculator::with_functions(std::move(table));
  session.set("t", values::Value::table(values::Table::make({{"n", values::Type::flat("int")}},
                                                            {{values::Value::integer(1)}})));
  // The path is held in a variable on purpose: its value is known, yet it is no literal in the
  // script.
  session.set("p", values::Value::text("out.csv"));
  return session;
}

// Gives the checked type or the error's headline as one string, so accepted and refused scripts
// are compared the same way. Any other exception escapes and fails the test.
std::string check_headline(const eval::Calculator& session, std::string_view script) {
  try {
    return session.check(script).to_string();
  } catch (const zelk::values::ExpressionError& e) {
    return e.headline();
  }
}

TEST(FileFunctions, TableArguments) {
  const eval::Calculator session = session_with_table();
  EXPECT_EQ(check_headline(session, "schema_of(t)"),
            "table{column: text, type: text, confidence: text, reason: text}");
  // The same function takes a table or a path: t is accepted above, while the text variable p is
  // judged as a path and refused for not being a literal.
  EXPECT_EQ(check_headline(session, "schema_of(p)"),
            "TypeError: schema_of()'s file path (argument 1) must be a literal string");
  EXPECT_EQ(check_headline(session, "save(t, \"out.csv\")"), "text");
  EXPECT_EQ(check_headline(session, "save(t, p)"),
            "TypeError: save()'s file path (argument 2) must be a literal string");
  EXPECT_EQ(check_headline(session, "print(t)"), "table{n: int}");
}

// The bodies' guards, which a checked script never reaches: the checks ask
// for literal paths.
TEST(FileFunctions, BodiesRefuseAPathThatIsNoText) {
  eval::FunctionTable table;
  register_functions(table);
  try {
    // Calling the body straight from the table skips the script check, which is the only way to
    // hand it an integer as the path.
    table.find("open")->implementation.eager_body()(arguments({values::Value::integer(1)}));
    ADD_FAILURE();
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message, "open() expects a file path");
    EXPECT_FALSE(e.category.has_value());
  }
}

// read_bytes looks at the file's size before it reads it: a file of more
// bytes than a blob may hold is refused having read none of it (a 100 GB
// sparse file held the command for minutes, growing past 2 GB), and what
// it reads it reads in pieces, a stop asked of the run ending the read
// after the first.
TEST(FileFunctions, ReadBytesLooksAtTheSizeFirst) {
  eval::FunctionTable table;
  register_functions(table);
  const fs::path folder = fs::temp_directory_path() / ("zelk-read-bytes-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  // What read_bytes of `path` gave or threw, and the bytes it read.
  const auto read_bytes = [&](const fs::path& path, std::string& outcome) {
    // The counter runs on across calls, so the result is the difference between its values before
    // and after this one.
    const uint64_t before = beneath::bytes_read_here();
    try {
      const values::Value blob =
          table.find("read_bytes")->implementation.eager_body()(arguments({values::Value::text(path.string())}));
      outcome = values::hex_text(blob.as_blob().bytes);
    } catch (const values::ExpressionError& e) {
      outcome = e.message;
      // Only the function's own refusals must carry the Value category; the message of a stopped
      // run starts differently and passes by this check.
      if (e.message.starts_with("read_bytes")) {
        EXPECT_EQ(e.category, values::ErrorCategory::Value);
      }
    }
    return beneath::bytes_read_here() - before;
  };
  const auto sparse = [&](const std::string& name, uint64_t size) {
    const fs::path path = folder / name;
    // The temporary stream closes at the end of this statement, so the three bytes are in the file
    // before it is resized. A larger size then extends it with zeros, and a reused name starts
    // over from "abc".
    std::ofstream(path, std::ios::binary) << "abc";
    fs::resize_file(path, size);
    return path;
  };
  std::string outcome;
  EXPECT_EQ(read_bytes(sparse("small.bin", 3), outcome), 3u);
  EXPECT_EQ(outcome, "616263");
  // The expected messages below spell the limit out as 1,073,741,824, which is 2^30; changing the
  // constant stops the build here until they are changed too.
  static_assert(stdlib::kMaxBlobBytes == uint64_t{1} << 30);
  // One byte past the limit tests the boundary, and 100 * 2^30 gives the 107,374,182,400 shown.
  const std::pair<uint64_t, std::string> over[] = {{stdlib::kMaxBlobBytes + 1, "1,073,741,825"},
                                                   {uint64_t{100} << 30, "107,374,182,400"}};
  for (const auto& [size, shown] : over) {
    const fs::path path = sparse("over.bin", size);
    EXPECT_EQ(read_bytes(path, outcome), 0u) << shown;
    EXPECT_EQ(outcome, "read_bytes: " + path.string() + ": the file is " + shown +
                           " bytes; a blob may hold at most 1,073,741,824 bytes");
  }
  {
    eval::StopSignal signal;
    // The stop is asked before the read starts. At 512 MiB the file is within the limit, so the
    // size check lets it through and exactly one piece of 1,048,576 bytes is read before the stop
    // ends it.
    signal.request();
    const eval::StopSignal::Scope scope(signal);
    EXPECT_EQ(read_bytes(sparse("half.bin", uint64_t{512} << 20), outcome), uint64_t{1} << 20);
    EXPECT_EQ(outcome, "The run was stopped.");
  }
  fs::remove_all(folder);
}

TEST(ColourDecision, EnvironmentThenTerminal) {
  struct Row {
    const char *force, *no_color, *clicolor;
    bool terminal, on;
  };
  // A null stands for an unset variable. A forcing value wins over no_color, and even an empty one
  // forces colour, but "0" counts as unset: off without a terminal, on with one. An empty no_color
  // still turns colour off, and clicolor "1" does not turn it on without a terminal.
  const Row rows[] = {
      {"1", "1", nullptr, false, true},   {"0", nullptr, nullptr, false, false},
      {"", nullptr, nullptr, false, true}, {nullptr, nullptr, "1", false, false},
      {nullptr, nullptr, nullptr, false, false}, {nullptr, "1", nullptr, true, false},
      {nullptr, "", nullptr, true, false}, {nullptr, nullptr, "0", true, false},
      {nullptr, nullptr, "1", true, true}, {nullptr, nullptr, nullptr, true, true},
      {"0", nullptr, nullptr, true, true},
  };
  // Nulls are shown as "-" because a null C string must not be streamed.
  for (const Row& r : rows)
    EXPECT_EQ(decide_colour(r.force, r.no_color, r.clicolor, r.terminal), r.on)
        << (r.force ? r.force : "-") << " " << (r.no_color ? r.no_color : "-") << " "
        << (r.clicolor ? r.clicolor : "-") << " " << r.terminal;
}

// The decision a fresh process makes: this test binary run again for the
// probe below, with the given variables and standard output a pipe or a
// pseudo-terminal.
constexpr const char* kProbeFile = "ZELK_COLOUR_PROBE_FILE";

TEST(ColourDecision, Probe) {
  const char* file = std::getenv(kProbeFile);
  if (!file) GTEST_SKIP() << "runs only as the probe of ColourDecision.OnePerProcess";
  // The answer goes to a file because standard output is the thing being judged and also carries
  // the test runner's own text.
  std::ofstream(file) << (colour_enabled() ? "on" : "off");
}

std::string decided_in_child(const std::vector<std::pair<const char*, const char*>>& variables, bool terminal) {
  const fs::path result = fs::temp_directory_path() / ("zelk-colour-" + std::to_string(::getpid()));
  // A leftover file would otherwise pass for this child's answer if the child wrote none.
  fs::remove(result);
  // Runs only in the forked process and never returns: either execl replaces the program or _exit
  // ends it, without running the exit handlers copied from the parent.
  auto child = [&] {
    // Inherited settings would sway the decision, so the row's variables must be the only ones
    // set.
    for (const char* name : {"CLICOLOR_FORCE", "NO_COLOR", "CLICOLOR"}) ::unsetenv(name);
    // The probe runs alone, whichever shard of the suite asked for it.
    for (const char* name : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX"}) ::unsetenv(name);
    for (auto [name, value] : variables) ::setenv(name, value, 1);
    ::setenv(kProbeFile, result.c_str(), 1);
    ::execl("/proc/self/exe", "zelk_tests", "--gtest_filter=ColourDecision.Probe", static_cast<char*>(nullptr));
    ::_exit(127);
  };
  pid_t pid;
  int master = -1;
  if (terminal) {
    pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) child();
    // Drain what the probe prints so it never blocks on a full terminal.
    char buffer[4096];
    // The read gives zero or an error once the child's side is closed, and both end the loop.
    while (::read(master, buffer, sizeof buffer) > 0) {
    }
    ::close(master);
  } else {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::close(fds[0]);
      child();
    }
    ::close(fds[1]);
    char buffer[4096];
    // End of file comes only when every write end is closed, so the parent has to close its own
    // copy before this loop or it would wait forever.
    while (::read(fds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(fds[0]);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::ifstream in(result);
  // Stays empty when the child left no file, which matches neither "on" nor "off" and so fails the
  // row.
  std::string decided;
  in >> decided;
  fs::remove(result);
  return decided;
}

TEST(ColourDecision, OnePerProcess) {
  struct Row {
    std::vector<std::pair<const char*, const char*>> variables;
    bool terminal;
    const char* decided;
  };
  // Each row costs a process, so these cover only the main branches: forcing over a pipe, its "0"
  // form, and a terminal with and without a variable that turns colour off.
  const Row rows[] = {
      {{{"CLICOLOR_FORCE", "1"}, {"NO_COLOR", "1"}}, false, "on"},
      {{{"CLICOLOR_FORCE", "0"}}, false, "off"},
      {{{"CLICOLOR", "1"}}, false, "off"},
      {{}, false, "off"},
      {{{"NO_COLOR", "1"}}, true, "off"},
      {{{"CLICOLOR", "0"}}, true, "off"},
      {{}, true, "on"},
  };
  for (const Row& row : rows) EXPECT_EQ(decided_in_child(row.variables, row.terminal), row.decided) << row.terminal;
}

}  // namespace
}  // namespace zelk::file_bridge
