/*
 * Builds a new calculator for each call, checks or evaluates the script with it, and turns either
 * the result or a thrown engine error into output text, warning lines and an exit status.
 */
#include "tools/script_runner.h"

#include <memory>
#include <string>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/namespaces/module_source.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"

namespace zelk::scripts {

namespace {

// The run's warnings, a line each, and a line counting those its list left
// out.
std::string warning_lines(const values::Warnings& warnings) {
  std::string lines;
  for (const std::string& w : warnings.texts()) lines += "warning: " + w + "\n";
  // With 1 left out this ends "…and 1 more warning.", with 3 "…and 3 more warnings."; with 0 no
  // line is added.
  if (const size_t rest = warnings.left_out())
    lines += fmt::format("warning: …and {} more warning{}.\n", rest, rest == 1 ? "" : "s");
  return lines;
}

}  // namespace

ScriptOutput run_script(ScriptMode mode, std::string_view text, const std::filesystem::path& module_folder) {
  // A bare file name such as "a.zelk" has an empty parent path, which here means the current
  // folder.
  std::filesystem::path folder = module_folder.empty() ? std::filesystem::path(".") : module_folder;
  eval::FunctionTable functions = eval::default_functions();
  // Must come before the table is moved into the calculator below.
  file_bridge::register_functions(functions);
  auto calculator = eval::Calculator::with_functions(std::move(functions))
                        .with_modules(std::make_shared<eval::DirModules>(folder));
  ScriptOutput output;
  try {
    if (mode == ScriptMode::Check) {
      calculator.check(text);
      output.out = "ok\n";
    } else {
      eval::Evaluated result = calculator.eval(text);
      output.err += warning_lines(result.warnings);
      output.out = values::format_result(result.value) + "\n";
    }
  } catch (const values::ExpressionError& e) {
    // No result exists after a throw, so the warnings raised until then come from the error
    // itself.
    output.err += warning_lines(e.warnings);
    output.out = e.headline() + "\n";
    output.status = 1;
  }
  return output;
}

}  // namespace zelk::scripts
