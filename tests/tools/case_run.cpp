/*
 * A script case is run inside a sandbox, and the texts it yields are then compared with the
 * expected ones. run_case gathers output, warnings and, where the case expects it, check output;
 * case_differences turns the sections that differ into a report.
 */
#include "tools/case_run.h"

#include "tools/case_sandbox.h"

namespace zelk::scripts {

namespace {

// Puts four spaces before each line and ends the text with a line break: "a\nb" becomes "    a\n
// b\n", and an empty text stays empty.
std::string indented(std::string_view text) {
  std::string out;
  bool line_start = true;
  for (char ch : text) {
    if (line_start) out += "    ";
    out += ch;
    line_start = ch == '\n';
  }
  if (!out.empty() && out.back() != '\n') out += "\n";
  return out;
}

void compare(std::string& report, std::string_view what, const std::string& expected, const std::string& actual) {
  if (expected == actual) return;
  report += "expected " + std::string(what) + ":\n" + indented(expected);
  report += "actual " + std::string(what) + ":\n" + indented(actual);
}

}  // namespace

CaseOutput run_case(const ScriptCase& c, const std::filesystem::path& file) {
  CaseOutput got;
  CaseSandbox sandbox(file, c.name.empty());
  got.run = run_script(ScriptMode::Run, c.script, sandbox.folder());
  // Read before the check run, so anything that run prints stays out of the compared output.
  got.run.out.insert(0, sandbox.captured());
  if (c.check) got.check = run_script(ScriptMode::Check, c.script, sandbox.folder()).out;
  return got;
}

std::string case_differences(const ScriptCase& c, const CaseOutput& got) {
  std::string report;
  compare(report, "output", c.out, got.run.out);
  compare(report, "warnings", c.err, got.run.err);
  if (c.check) compare(report, "check output", *c.check, got.check.value_or(""));
  if (report.empty()) return report;
  const std::string name = c.name.empty() ? "the whole file" : "case \"" + c.name + "\"";
  return name + " printed something else\nscript:\n" + indented(c.script) + report;
}

}  // namespace zelk::scripts
