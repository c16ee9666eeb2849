// Runs a script case and tells how its output differs from what the case
// expects; the corpus reports the differences, zelk-eval --update writes the
// outputs back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "tools/case_table.h"
#include "tools/script_runner.h"

namespace zelk::scripts {

struct CaseOutput {
  ScriptOutput run;
  std::optional<std::string> check;  // only for a case that expects one
};

// `file` is the case's file. The case runs in a copy of its folder (see
// case_sandbox.h), which is also the module source; what the script printed
// comes before the run's own output.
CaseOutput run_case(const ScriptCase& c, const std::filesystem::path& file);

// Empty when the case printed what it expects; otherwise the case's name,
// script, and each differing section, expected and actual.
std::string case_differences(const ScriptCase& c, const CaseOutput& got);

}  // namespace zelk::scripts
