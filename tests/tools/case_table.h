// Script cases: a tests/scripts file is either a table of cases or one
// whole-file case.
//
// A table holds cases one after another:
//
//   === an empty text is empty        the case's name
//   is_empty("")                      the script, any number of lines
//   ---                               then the expected standard output
//   TRUE
//   --- stderr                        optional: the expected warnings
//   --- check                         optional: the expected check output
//
// A case ends at the next "===" line or at the end of the file; blank lines
// at the end of a section are not part of it. A file without "===" lines is
// one whole-file case whose expected output sits beside it in NAME.out (and
// NAME.err, NAME.check.out), for scripts that need module files or an
// input (NAME.in) beside them.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelk::scripts {

struct ScriptCase {
  std::string name;   // empty for a whole-file case
  int line = 0;       // of the case's "===" line; 1 for a whole-file case
  std::string script;
  std::string out;                   // expected standard output of a run
  std::string err;                   // expected warnings; empty when none
  std::optional<std::string> check;  // expected check output, when tested
};

struct CaseFile {
  bool table = false;
  std::vector<ScriptCase> cases;
};

// A malformed table or a missing expected file; what() is "FILE:LINE: ...".
class CaseFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool is_case_table(std::string_view text);

// `label` names the file in errors.
std::vector<ScriptCase> parse_case_table(std::string_view text, const std::string& label);

// The table text of the cases, as parse_case_table reads it back. Throws
// CaseFileError when an output cannot be written as a section (a line that
// reads as a case or section marker, or blank lines at its end).
std::string write_case_table(const std::vector<ScriptCase>& cases, const std::string& label);

// Reads a table, or a whole-file case with its expected files.
CaseFile load_case_file(const std::filesystem::path& file);

// Writes the expected sections or files of `cases` back to `file`.
void save_case_file(const std::filesystem::path& file, const CaseFile& cases);

std::string read_text_file(const std::filesystem::path& file);

}  // namespace zelk::scripts
