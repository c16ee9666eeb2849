// The house's layers, held: every quoted #include under src/ must run to the
// including file's own folder or to a folder its row in src/layers.txt lets
// it include (directly or through the rows below). An include that runs
// upward or sideways fails here, naming the file and line.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(ZELK_SOURCE_DIR) / "src";

struct Layers {
  std::map<std::string, std::vector<std::string>> rows;  // folder -> folders it names
  std::vector<std::string> problems;                      // of the table itself
};

std::string trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

Layers read_layers(const fs::path& path) {
  Layers layers;
  std::ifstream in(path);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line.substr(0, line.find('#')));
    if (line.empty()) continue;
    const auto colon = line.find(':');
    if (colon == std::string::npos) {
      layers.problems.push_back("layers.txt:" + std::to_string(number) + ": no ':' after the folder");
      continue;
    }
    const std::string folder = trim(line.substr(0, colon));
    std::istringstream below(line.substr(colon + 1));
    std::vector<std::string> names;
    for (std::string name; below >> name;) names.push_back(name);
    if (!layers.rows.emplace(folder, names).second)
      layers.problems.push_back("layers.txt:" + std::to_string(number) + ": " + folder + " has two rows");
  }
  for (const auto& [folder, names] : layers.rows)
    for (const auto& name : names)
      if (!layers.rows.count(name)) layers.problems.push_back(folder + " names " + name + ", which has no row");
  return layers;
}

// The row a folder (relative to src/) belongs to: the deepest row naming it
// or a folder above it.
std::optional<std::string> row_of(const Layers& layers, const std::string& folder) {
  for (std::string f = folder;; f = f.substr(0, f.rfind('/'))) {
    if (layers.rows.count(f)) return f;
    if (f.find('/') == std::string::npos) return std::nullopt;
  }
}

// Every row a row reaches through the table, itself excluded unless a cycle
// brings it back.
std::set<std::string> reachable(const Layers& layers, const std::string& row) {
  std::set<std::string> seen;
  std::vector<std::string> work = layers.rows.at(row);
  while (!work.empty()) {
    const std::string next = work.back();
    work.pop_back();
    if (!seen.insert(next).second) continue;
    for (const auto& name : layers.rows.at(next)) work.push_back(name);
  }
  return seen;
}

// The file an include names: beside the including file first, then from
// src/; none for a header outside src/ (tests, libraries).
std::optional<fs::path> resolve(const fs::path& file, const std::string& spelled) {
  for (const fs::path& base : {file.parent_path(), kSource}) {
    const fs::path candidate = (base / spelled).lexically_normal();
    if (fs::exists(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string folder_of(const fs::path& file) { return file.parent_path().lexically_relative(kSource).generic_string(); }

TEST(Layering, TableIsWellFormedAndAcyclic) {
  const Layers layers = read_layers(kSource / "layers.txt");
  ASSERT_FALSE(layers.rows.empty()) << "src/layers.txt is missing or empty";
  for (const auto& problem : layers.problems) ADD_FAILURE() << problem;
  if (!layers.problems.empty()) return;
  for (const auto& [row, names] : layers.rows)
    EXPECT_FALSE(reachable(layers, row).count(row)) << row << " reaches itself through the table";
}

TEST(Layering, IncludesRunOnlyDown) {
  const Layers layers = read_layers(kSource / "layers.txt");
  ASSERT_TRUE(layers.problems.empty());
  std::map<std::string, std::set<std::string>> allowed;
  for (const auto& [row, names] : layers.rows) allowed[row] = reachable(layers, row);

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(kSource)) {
    const auto ext = entry.path().extension();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);

  size_t checked = 0;
  for (const auto& file : files) {
    const std::string shown = "src/" + file.lexically_relative(kSource).generic_string();
    const auto own = row_of(layers, folder_of(file));
    if (!own) {
      ADD_FAILURE() << shown << ": its folder " << folder_of(file) << " has no row in src/layers.txt";
      continue;
    }
    std::ifstream in(file);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      const auto start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line.compare(start, 1, "#") != 0) continue;
      const auto directive = line.find("include", start);
      const auto open = line.find('"', start);
      if (directive == std::string::npos || open == std::string::npos || open < directive) continue;
      const auto close = line.find('"', open + 1);
      if (close == std::string::npos) continue;
      const std::string spelled = line.substr(open + 1, close - open - 1);
      const auto target = resolve(file, spelled);
      if (!target) continue;
      ++checked;
      const auto theirs = row_of(layers, folder_of(*target));
      if (!theirs || *theirs == *own || allowed[*own].count(*theirs)) continue;
      ADD_FAILURE() << shown << ":" << number << ": includes \"" << spelled << "\", but " << *own
                    << " may not include " << *theirs << " (src/layers.txt)";
    }
  }
  EXPECT_GT(checked, 500u);
}

}  // namespace
