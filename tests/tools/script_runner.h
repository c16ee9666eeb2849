// Runs one script text the way zelk-eval does: a fresh session with the
// built-in function table and the file functions, a folder as its module
// source, and the text a user would see. Shared by zelk-eval and the in-process script corpus so
// both print exactly the same.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zelk::scripts {

// "run" evaluates the text; "check" makes the check pass only.
enum class ScriptMode { Run, Check };

struct ScriptOutput {
  std::string out;  // standard output: the display text or the error headline
  std::string err;  // standard error: one "warning: {text}" line per warning
  int status = 0;   // exit code: 0, or 1 after an engine error
};

// Other exceptions than engine errors pass through: they are faults of the
// engine, not outputs of the script.
ScriptOutput run_script(ScriptMode mode, std::string_view text, const std::filesystem::path& module_folder);

}  // namespace zelk::scripts
