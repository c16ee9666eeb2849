// zelk-eval: runs one script file in a fresh session and prints what a user
// would see, for the script tests.
//
//   zelk-eval FILE           run: the result's display text on standard
//                            output, each warning as "warning: {text}" on
//                            standard error
//   zelk-eval --check FILE   check only: "ok"
//
// On an engine error it prints the error's headline ("TypeError: ...") on
// standard output and exits with 1; a bad command line or an unreadable file
// exits with 2.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/namespaces/module_source.h"
#include "engine/session/calculator.h"

namespace {

enum class Mode { Run, Check };

int usage() {
  std::cerr << "usage: zelk-eval [--check] FILE\n";
  return 2;
}

int run(Mode mode, const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::cerr << "zelk-eval: cannot read " << file.string() << "\n";
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();

  std::filesystem::path folder = file.parent_path();
  if (folder.empty()) folder = ".";
  auto calculator = zelk::eval::Calculator::with_functions(zelk::eval::default_functions())
                        .with_modules(std::make_shared<zelk::eval::DirModules>(folder));
  try {
    if (mode == Mode::Check) {
      calculator.check(text);
      std::cout << "ok\n";
    } else {
      zelk::eval::Evaluated result = calculator.eval(text);
      for (const std::string& w : result.warnings) std::cerr << "warning: " << w << "\n";
      std::cout << zelk::values::format_result(result.value) << "\n";
    }
  } catch (const zelk::values::ExpressionError& e) {
    std::cout << e.headline() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Mode mode = Mode::Run;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--check")
      mode = Mode::Check;
    else if (arg == "--run")
      mode = Mode::Run;
    else if (!file && !arg.starts_with("--"))
      file = argv[i];
    else
      return usage();
  }
  if (!file) return usage();
  return run(mode, file);
}
