#include "tools/script_runner.h"

#include <memory>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"
#include "engine/namespaces/module_source.h"
#include "engine/session/calculator.h"
#include "files/functions/file_functions.h"

namespace zelk::scripts {

ScriptOutput run_script(ScriptMode mode, std::string_view text, const std::filesystem::path& module_folder) {
  std::filesystem::path folder = module_folder.empty() ? std::filesystem::path(".") : module_folder;
  eval::FunctionTable functions = eval::default_functions();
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
      for (const std::string& w : result.warnings) output.err += "warning: " + w + "\n";
      output.out = values::format_result(result.value) + "\n";
    }
  } catch (const values::ExpressionError& e) {
    for (const std::string& w : e.warnings) output.err += "warning: " + w + "\n";
    output.out = e.headline() + "\n";
    output.status = 1;
  }
  return output;
}

}  // namespace zelk::scripts
