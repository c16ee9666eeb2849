// The script corpus: every case of every tests/scripts/**/*.zelk file runs
// in-process in a fresh session, exactly as zelk-eval would run it, and must
// print its expected output, warnings and (when given) check output. A file
// is a table of cases or one whole-file case (see case_table.h); a table
// that cannot be read fails as its own entry, naming the file and line.
//
// Test names are the file's path below the corpus with its case name, e.g.
// Scripts/ScriptCorpus.Case/calls_is_empty__of_blank_text; a whole-file case
// is named by its path alone.
//
// A folder named `lib` holds the project modules that the cases beside it
// import (a case's module root is its own folder); its files are not cases.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tools/case_run.h"
#include "tools/case_table.h"

namespace {

namespace fs = std::filesystem;
using zelk::scripts::ScriptCase;

struct CorpusEntry {
  fs::path file;
  std::string test_name;
  ScriptCase c;
  std::string load_error;  // set when the file could not be read as cases
};

// How gtest names an entry in its messages.
void PrintTo(const CorpusEntry& e, std::ostream* os) { *os << e.test_name; }

const fs::path& corpus() {
  static const fs::path root = ZELK_SCRIPTS_DIR;
  return root;
}

// Letters and digits kept, every other run of characters one "_".
std::string identifier(std::string_view text) {
  std::string id;
  for (char ch : text) {
    if (std::isalnum(static_cast<unsigned char>(ch)))
      id += ch;
    else if (!id.empty() && id.back() != '_')
      id += '_';
  }
  while (!id.empty() && id.back() == '_') id.pop_back();
  return id;
}

// The folder name of modules imported by the cases beside it.
constexpr std::string_view kModuleFolder = "lib";

std::vector<CorpusEntry> discover() {
  std::vector<fs::path> files;
  if (fs::exists(corpus())) {
    for (auto it = fs::recursive_directory_iterator(corpus()); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && it->path().filename() == kModuleFolder)
        it.disable_recursion_pending();
      else if (it->is_regular_file() && it->path().extension() == ".zelk")
        files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());

  std::vector<CorpusEntry> entries;
  std::map<std::string, int> taken;
  for (const fs::path& file : files) {
    fs::path relative = fs::relative(file, corpus());
    relative.replace_extension();
    const std::string prefix = identifier(relative.generic_string());
    auto add = [&](std::string name, ScriptCase c, std::string load_error) {
      // Names that differ only in punctuation still get an entry each.
      if (int seen = taken[name]++; seen > 0) name.append("_").append(std::to_string(seen + 1));
      entries.push_back({file, std::move(name), std::move(c), std::move(load_error)});
    };
    try {
      zelk::scripts::CaseFile loaded = zelk::scripts::load_case_file(file);
      for (ScriptCase& c : loaded.cases) {
        std::string name = loaded.table ? prefix + "__" + identifier(c.name) : prefix;
        add(std::move(name), std::move(c), "");
      }
    } catch (const std::exception& e) {
      add(prefix + "__unreadable", {}, e.what());
    }
  }
  return entries;
}

class ScriptCorpus : public testing::TestWithParam<CorpusEntry> {};

TEST_P(ScriptCorpus, Case) {
  const CorpusEntry& e = GetParam();
  ASSERT_TRUE(e.load_error.empty()) << e.load_error;
  const std::string differences = zelk::scripts::case_differences(e.c, zelk::scripts::run_case(e.c, e.file));
  if (!differences.empty()) ADD_FAILURE_AT(e.file.string().c_str(), e.c.line) << differences;
}

std::string test_name(const testing::TestParamInfo<CorpusEntry>& info) { return info.param.test_name; }

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCorpus, testing::ValuesIn(discover()), test_name);

}  // namespace
