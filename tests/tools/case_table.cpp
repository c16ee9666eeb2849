/*
 * Text is turned into script cases and back. Reading splits it into lines, and marker lines move
 * the parser from section to section; the next case or the end of the text closes a case and joins
 * its lines into strings. Writing first refuses expected sections that hold markers or end in an
 * empty line. Loading and saving choose between this table form and a script with expected files
 * beside it, and problems are thrown as CaseFileError.
 */
#include "tools/case_table.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "engine/lexer/source_text.h"

namespace zelk::scripts {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCaseMarker = "===";
constexpr std::string_view kOutputMarker = "---";
constexpr std::string_view kStderrMarker = "--- stderr";
constexpr std::string_view kCheckMarker = "--- check";

// The views point into `text`, which must outlive them. A final line break opens no extra line:
// "a\n" gives one line, "a\n\n" gives "a" and an empty one.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) end = text.size();
    // A carriage return stays in its line: scripts may test it.
    lines.push_back(text.substr(0, end));
    // For a last line without a line break, end + 1 is one past the text, and removing more than
    // its size is undefined.
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// Counting the carriage return as space lets "---\r" match its marker in a file with CRLF line
// ends.
bool is_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_blank(std::string_view line) { return trim(line).empty(); }

// "--- word": a section marker, known or not. Other lines starting with
// dashes are script or output text.
bool is_section_marker(std::string_view line) {
  line = trim(line);
  if (line == kOutputMarker) return true;
  if (!line.starts_with("--- ") || line.size() == 4) return false;
  // Lowercase letters alone make a word, so "--- stdout" is a marker (refused later as unknown),
  // while "--- two words" stays text because of its space.
  for (char ch : line.substr(4))
    if (ch < 'a' || ch > 'z') return false;
  return true;
}

// The lines of a section as text: each line ends with a line break, blank
// lines at its end dropped.
std::string join_section(const std::vector<std::string_view>& lines) {
  size_t count = lines.size();
  while (count > 0 && is_blank(lines[count - 1])) --count;
  std::string text;
  for (size_t i = 0; i < count; ++i) (text += lines[i]) += '\n';
  return text;
}

enum class Section { Script, Out, Err, Check };

struct OpenCase {
  ScriptCase c;
  Section section = Section::Script;
  // Views into the parsed text; close_case copies them into the case's strings, so a finished case
  // doesn't depend on that text.
  std::vector<std::string_view> script, out, err, check;
  // Tell a section that is present but empty from one that is absent.
  bool has_out = false, has_err = false, has_check = false;
};

CaseFileError error_at(const std::string& label, int line, const std::string& what) {
  return CaseFileError(label + ":" + std::to_string(line) + ": " + what);
}

// Moves the case out of `open`, which must be emplaced anew before it takes further lines.
ScriptCase close_case(OpenCase& open, const std::string& label) {
  if (!open.has_out)
    throw error_at(label, open.c.line, "case \"" + open.c.name + "\" has no \"---\" line before its expected output");
  open.c.script = join_section(open.script);
  // A run always prints one line at least, so an empty section is an empty line.
  open.c.out = join_section(open.out);
  if (open.c.out.empty()) open.c.out.push_back('\n');
  open.c.err = join_section(open.err);
  if (open.has_check) {
    open.c.check = join_section(open.check);
    if (open.c.check->empty()) open.c.check->push_back('\n');
  }
  return std::move(open.c);
}

// Whether `text` reads back as the same section. An empty output section
// reads as one empty line, an empty warnings section as no warnings.
bool writable_section(std::string_view text, bool output) {
  // As output, "" would come back as "\n"; as warnings, "\n" would come back as "".
  if (text.empty()) return !output;
  if (output && text == "\n") return true;
  if (!text.ends_with('\n') || text.ends_with("\n\n") || text == "\n") return false;
  for (std::string_view line : split_lines(text))
    if (line.starts_with(kCaseMarker) || is_section_marker(line)) return false;
  return true;
}

void write_text_file(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw CaseFileError(file.string() + ": cannot write");
}

// Swaps the extension for a suffix that may hold two dots: w.zelk with ".check.out" gives
// w.check.out.
fs::path beside(const fs::path& script, std::string_view suffix) {
  fs::path stem = script;
  stem.replace_extension();
  return stem.string() + std::string(suffix);
}

}  // namespace

std::string read_text_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw CaseFileError(file.string() + ": cannot read");
  std::stringstream buffer;
  // For an empty file this sets failbit on `buffer`, which does no harm: str() still gives an
  // empty text.
  buffer << in.rdbuf();
  return buffer.str();
}

bool is_case_table(std::string_view text) {
  for (std::string_view line : split_lines(text))
    if (line.starts_with(kCaseMarker)) return true;
  return false;
}

std::vector<ScriptCase> parse_case_table(std::string_view text, const std::string& label) {
  std::vector<ScriptCase> cases;
  std::optional<OpenCase> open;
  std::set<std::string, std::less<>> names;
  int number = 0;
  for (std::string_view line : split_lines(text)) {
    ++number;
    // This marker must start the line, unlike section markers, which may be indented.
    if (line.starts_with(kCaseMarker)) {
      // The earlier case is closed before the new name is checked, so its missing "---" is
      // reported first.
      if (open) cases.push_back(close_case(*open, label));
      std::string_view name = trim(line.substr(kCaseMarker.size()));
      if (name.empty()) throw error_at(label, number, "a case needs a name after \"===\"");
      if (!names.emplace(name).second) throw error_at(label, number, "a second case named \"" + std::string(name) + "\"");
      open.emplace();
      open->c.name = name;
      open->c.line = number;
      continue;
    }
    if (!open) {
      if (!is_blank(line)) throw error_at(label, number, "text before the first \"===\" line");
      continue;
    }
    if (is_section_marker(line)) {
      std::string_view marker = trim(line);
      // The output section comes first; warnings and check output may follow in either order, once
      // each.
      if (marker == kOutputMarker && !open->has_out) {
        open->has_out = true;
        open->section = Section::Out;
      } else if (marker == kStderrMarker && open->has_out && !open->has_err) {
        open->has_err = true;
        open->section = Section::Err;
      } else if (marker == kCheckMarker && open->has_out && !open->has_check) {
        open->has_check = true;
        // By here the marker is unknown, too early or repeated; testing in this order gives each
        // its own message.
        open->section = Section::Check;
      } else if (marker != kOutputMarker && marker != kStderrMarker && marker != kCheckMarker) {
        throw error_at(label, number, "unknown section \"" + std::string(marker) + "\" (known: \"---\", \"--- stderr\", \"--- check\")");
      } else if (!open->has_out) {
        throw error_at(label, number, "\"" + std::string(marker) + "\" before the \"---\" line of case \"" + open->c.name + "\"");
      } else {
        throw error_at(label, number, "a second \"" + std::string(marker) + "\" in case \"" + open->c.name + "\"");
      }
      continue;
    }
    switch (open->section) {
      case Section::Script: open->script.push_back(line); break;
      case Section::Out: open->out.push_back(line); break;
      case Section::Err: open->err.push_back(line); break;
      case Section::Check: open->check.push_back(line); break;
    }
  }
  if (open) cases.push_back(close_case(*open, label));
  return cases;
}

std::string write_case_table(const std::vector<ScriptCase>& cases, const std::string& label) {
  std::string text;
  for (const ScriptCase& c : cases) {
    auto require = [&](std::string_view section, std::string_view what, bool output) {
      if (!writable_section(section, output))
        throw error_at(label, c.line, "the " + std::string(what) + " of case \"" + c.name +
                                          "\" cannot be written as a section (a marker line or blank lines at its end)");
    };
    require(c.out, "output", true);
    require(c.err, "warnings", false);
    if (c.check) require(*c.check, "check output", true);
    // This blank line falls into the previous case's last section, where join_section drops it on
    // reading.
    if (!text.empty()) text += '\n';
    // The pieces are joined without separators: a parsed script is empty or ends with a line
    // break, and `require` has checked that the output ends with one.
    text += "=== " + c.name + "\n" + c.script + "---\n" + c.out;
    if (!c.err.empty()) text += "--- stderr\n" + c.err;
    if (c.check) text += "--- check\n" + *c.check;
  }
  return text;
}

CaseFile load_case_file(const fs::path& file) {
  const std::string text = read_text_file(file);
  CaseFile loaded;
  if (is_case_table(text)) {
    loaded.table = true;
    loaded.cases = parse_case_table(text, file.string());
    return loaded;
  }
  ScriptCase whole;
  whole.line = 1;
  whole.script = std::string(syntax::script_of_file(text));
  const fs::path out = beside(file, ".out"), err = beside(file, ".err"), check = beside(file, ".check.out");
  if (!fs::exists(out)) throw CaseFileError(file.string() + ":1: no expected output " + out.filename().string() + " beside it");
  // Whole files are taken as they are: blank lines at their end count, unlike in a table section.
  whole.out = read_text_file(out);
  if (fs::exists(err)) whole.err = read_text_file(err);
  if (fs::exists(check)) whole.check = read_text_file(check);
  loaded.cases.push_back(std::move(whole));
  return loaded;
}

void save_case_file(const fs::path& file, const CaseFile& cases) {
  if (cases.table) {
    // The table text is built before the file is opened for truncation, so a refused section
    // leaves the old file as it was.
    write_text_file(file, write_case_table(cases.cases, file.string()));
    return;
  }
  const ScriptCase& whole = cases.cases.at(0);
  write_text_file(beside(file, ".out"), whole.out);
  const fs::path err = beside(file, ".err");
  // No warnings means no .err file; fs::remove doesn't fail when there was none.
  if (!whole.err.empty())
    write_text_file(err, whole.err);
  else
    fs::remove(err);
  if (whole.check) write_text_file(beside(file, ".check.out"), *whole.check);
}

}  // namespace zelk::scripts
