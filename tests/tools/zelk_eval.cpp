// zelk-eval: runs one script in a fresh session and prints what a user would
// see, for the script tests.
//
//   zelk-eval FILE                run: the result's display text on standard
//                                 output, each warning as "warning: {text}"
//                                 on standard error
//   zelk-eval --check FILE        check only: "ok"
//   zelk-eval --case NAME FILE    runs (or with --check, checks) the case
//                                 NAME of a table of cases
//   zelk-eval --list FILE         the case names of a table, one a line
//   zelk-eval --update FILE...    rewrites the expected output of every case
//                                 of each file (its sections, or NAME.out,
//                                 NAME.err and NAME.check.out) from what the
//                                 cases print now, for review with git diff
//
// On an engine error it prints the error's headline ("TypeError: ...") on
// standard output, the warnings the run raised before it failed still going
// to standard error, and exits with 1; a bad command line, an unreadable file or
// a malformed table exits with 2.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lexer/source_text.h"
#include "engine/values/cell_buffer.h"
#include "tools/case_run.h"
#include "tools/case_table.h"
#include "tools/script_runner.h"

namespace {

namespace fs = std::filesystem;
using zelk::scripts::CaseFile;
using zelk::scripts::CaseFileError;
using zelk::scripts::ScriptCase;
using zelk::scripts::ScriptMode;
using zelk::scripts::ScriptOutput;

int usage() {
  std::cerr << "usage: zelk-eval [--check] [--case NAME] FILE\n"
               "       zelk-eval --list FILE\n"
               "       zelk-eval --update FILE...\n";
  return 2;
}

int fail(const std::string& message) {
  std::cerr << "zelk-eval: " << message << "\n";
  return 2;
}

int print(const ScriptOutput& output) {
  std::cerr << output.err;
  std::cout << output.out;
  return output.status;
}

fs::path module_folder(const fs::path& file) { return file.parent_path(); }

// A single-case file runs as it is, so that a file without case markers
// behaves as it always has.
int run_file(ScriptMode mode, const fs::path& file) {
  std::string text;
  try {
    text = zelk::scripts::read_text_file(file);
  } catch (const CaseFileError&) {
    return fail("cannot read " + file.string());
  }
  if (zelk::scripts::is_case_table(text))
    return fail(file.string() + " is a table of cases: name one with --case NAME (--list shows them)");
  return print(zelk::scripts::run_script(mode, zelk::syntax::script_of_file(text), module_folder(file)));
}

int run_case(ScriptMode mode, const std::string& name, const fs::path& file) {
  CaseFile cases = zelk::scripts::load_case_file(file);
  if (!cases.table) return fail(file.string() + " is a single script, not a table of cases");
  for (const ScriptCase& c : cases.cases)
    if (c.name == name) return print(zelk::scripts::run_script(mode, c.script, module_folder(file)));
  return fail("no case named \"" + name + "\" in " + file.string());
}

int list_cases(const fs::path& file) {
  CaseFile cases = zelk::scripts::load_case_file(file);
  if (cases.table)
    for (const ScriptCase& c : cases.cases) std::cout << c.name << "\n";
  return 0;
}

int update(const std::vector<fs::path>& files) {
  for (const fs::path& file : files) {
    CaseFile cases = zelk::scripts::load_case_file(file);
    int changed = 0;
    for (ScriptCase& c : cases.cases) {
      zelk::scripts::CaseOutput got = zelk::scripts::run_case(c, file);
      if (zelk::scripts::case_differences(c, got).empty()) continue;
      ++changed;
      c.out = std::move(got.run.out);
      c.err = std::move(got.run.err);
      c.check = std::move(got.check);
    }
    if (changed > 0) zelk::scripts::save_case_file(file, cases);
    std::cerr << file.string() << ": " << changed << " of " << cases.cases.size() << " cases updated\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the window does: a table operation's freed columns stay in the heap
  // for the next one, instead of each operation paying a page fault for
  // every page of its output.
  zelk::values::keep_freed_memory();
  ScriptMode mode = ScriptMode::Run;
  bool list = false, updating = false;
  const char* case_name = nullptr;
  std::vector<fs::path> files;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--check")
      mode = ScriptMode::Check;
    else if (arg == "--run")
      mode = ScriptMode::Run;
    else if (arg == "--list")
      list = true;
    else if (arg == "--update")
      updating = true;
    else if (arg == "--case" && i + 1 < argc && !case_name)
      case_name = argv[++i];
    else if (!arg.starts_with("--"))
      files.emplace_back(argv[i]);
    else
      return usage();
  }
  if (files.empty() || (list + updating + (case_name != nullptr)) > 1) return usage();
  try {
    if (updating) return update(files);
    if (files.size() != 1) return usage();
    if (list) return list_cases(files[0]);
    if (case_name) return run_case(mode, case_name, files[0]);
    return run_file(mode, files[0]);
  } catch (const CaseFileError& e) {
    return fail(e.what());
  }
}
