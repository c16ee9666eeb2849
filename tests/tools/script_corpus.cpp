// The script corpus: every tests/scripts/**/NAME.zelk runs through zelk-eval
// and its standard output must equal NAME.out (a failing script's expected
// output is its error headline). Beside a script, NAME.err holds its expected
// standard error (warnings) when it has any; NAME.check.out, when present,
// is the expected output of the check-only mode.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <tuple>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ScriptCase {
  std::string relative;  // below the corpus folder, without ".zelk"
  std::string mode;      // "run" or "check"
};

// How ctest and failure messages name a case.
void PrintTo(const ScriptCase& c, std::ostream* os) { *os << c.relative << " (" << c.mode << ")"; }

const fs::path& corpus() {
  static const fs::path root = ZELK_SCRIPTS_DIR;
  return root;
}

std::vector<ScriptCase> discover() {
  std::vector<ScriptCase> cases;
  if (!fs::exists(corpus())) return cases;
  for (const auto& entry : fs::recursive_directory_iterator(corpus())) {
    if (!entry.is_regular_file() || entry.path().extension() != ".zelk") continue;
    fs::path relative = fs::relative(entry.path(), corpus());
    relative.replace_extension();
    cases.push_back({relative.generic_string(), "run"});
    if (fs::exists(corpus() / (relative.string() + ".check.out"))) cases.push_back({relative.generic_string(), "check"});
  }
  std::sort(cases.begin(), cases.end(),
            [](const ScriptCase& a, const ScriptCase& b) { return std::tie(a.relative, a.mode) < std::tie(b.relative, b.mode); });
  return cases;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;  // exit code, or -1 when killed by a signal
};

// Runs zelk-eval with its output sent to two temporary files.
Outcome run_zelk_eval(const std::string& mode, const fs::path& script) {
  fs::path dir = fs::temp_directory_path();
  std::string stem = "zelk-eval-" + std::to_string(getpid());
  fs::path out_path = dir / (stem + ".out"), err_path = dir / (stem + ".err");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string program = ZELK_EVAL_PATH, flag = "--" + mode, file = script.string();
  char* argv[] = {program.data(), flag.data(), file.data(), nullptr};
  pid_t pid = 0;
  Outcome outcome;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  posix_spawn_file_actions_destroy(&actions);
  outcome.out = read_file(out_path);
  outcome.err = read_file(err_path);
  fs::remove(out_path);
  fs::remove(err_path);
  return outcome;
}

class ScriptCorpus : public testing::TestWithParam<ScriptCase> {};

TEST_P(ScriptCorpus, PrintsExpectedOutput) {
  const ScriptCase& c = GetParam();
  const fs::path base = corpus() / c.relative;
  const fs::path expected_out = base.string() + (c.mode == "run" ? ".out" : ".check.out");
  ASSERT_TRUE(fs::exists(expected_out)) << "missing " << expected_out;

  Outcome got = run_zelk_eval(c.mode, base.string() + ".zelk");
  ASSERT_TRUE(got.status == 0 || got.status == 1) << "zelk-eval ended abnormally (" << got.status << ")\n"
                                                  << got.err;
  EXPECT_EQ(got.out, read_file(expected_out));
  const fs::path expected_err = base.string() + ".err";
  const std::string want_err = c.mode == "run" && fs::exists(expected_err) ? read_file(expected_err) : "";
  EXPECT_EQ(got.err, want_err);
}

std::string case_name(const testing::TestParamInfo<ScriptCase>& info) {
  std::string name = info.param.relative + "_" + info.param.mode;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCorpus, testing::ValuesIn(discover()), case_name);

}  // namespace
