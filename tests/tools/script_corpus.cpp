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
//
// Run as shards (GoogleTest's GTEST_TOTAL_SHARDS and GTEST_SHARD_INDEX, as
// ctest runs it), the corpus deals its cases out itself, by what each costs:
// half the corpus's time goes to a dozen of its cases, which GoogleTest's
// own dealing, by count, left two to a shard, so one shard took nearly
// twice the mean. The costs of the cases that take more than a tenth of
// a second are measured once and kept beside the cases (kCostsFile), with
// the mean of all the others, which are many and alike; a case not listed,
// such as a new one, counts as that mean. The variables are then hidden
// from GoogleTest, which runs every case of this shard.
//
// With ZELK_SCRIPT_COSTS=FILE set, a run of the corpus writes that table of
// what its cases cost in this build to FILE.
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tools/case_run.h"
#include "tools/case_table.h"
#include "tools/thread_time.h"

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

// The table of costs beside the cases: a line "NAME<TAB>MILLISECONDS" for
// each costly case, "*<TAB>MILLISECONDS" for every other one, "#" lines
// notes. The milliseconds are the processor time a case took.
constexpr std::string_view kCostsFile = "case_costs.tsv";
constexpr std::string_view kOtherCases = "*";
// A case that takes longer is listed with its own cost.
constexpr double kListedMilliseconds = 100;

struct Costs {
  std::map<std::string, double, std::less<>> listed;
  double other = 1;
};

Costs kept_costs() {
  Costs costs;
  std::ifstream in(corpus() / kCostsFile);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t tab = line.find('\t');
    if (line.empty() || line[0] == '#' || tab == std::string::npos) continue;
    const double ms = std::strtod(line.c_str() + tab + 1, nullptr);
    if (line.compare(0, tab, kOtherCases) == 0)
      costs.other = ms;
    else
      costs.listed[line.substr(0, tab)] = ms;
  }
  return costs;
}

// The shards' variables as numbers, when both are set and sound (GoogleTest
// itself reports any others).
bool shard_variables(int& shards, int& index) {
  const char* total = std::getenv("GTEST_TOTAL_SHARDS");
  const char* at = std::getenv("GTEST_SHARD_INDEX");
  if (!total || !at) return false;
  shards = std::atoi(total);
  index = std::atoi(at);
  return shards > 0 && index >= 0 && index < shards;
}

// The entries of shard `index` of `shards`, in their order: the costliest
// case first goes to the shard with the least cost so far (the lowest
// numbered of equals), and so on down to the cheapest.
std::vector<CorpusEntry> shard_of(std::vector<CorpusEntry> entries, int shards, int index) {
  const Costs costs = kept_costs();
  std::vector<double> cost(entries.size(), costs.other);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (auto found = costs.listed.find(entries[i].test_name); found != costs.listed.end()) cost[i] = found->second;
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return cost[a] > cost[b]; });
  std::vector<double> load(shards, 0);
  std::vector<bool> mine(entries.size(), false);
  for (std::size_t i : order) {
    const auto least = std::min_element(load.begin(), load.end()) - load.begin();
    load[least] += cost[i];
    mine[i] = least == index;
  }
  std::vector<CorpusEntry> kept;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (mine[i]) kept.push_back(std::move(entries[i]));
  return kept;
}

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
  int shards = 0;
  int index = 0;
  if (shard_variables(shards, index)) {
    entries = shard_of(std::move(entries), shards, index);
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
  return entries;
}

// Each case's cost as it ran, for ZELK_SCRIPT_COSTS.
std::vector<std::pair<std::string, double>>& measured_costs() {
  static std::vector<std::pair<std::string, double>> costs;
  return costs;
}

class CostWriter : public testing::Environment {
 public:
  void TearDown() override {
    const char* file = std::getenv("ZELK_SCRIPT_COSTS");
    if (!file) return;
    std::vector<std::pair<std::string, double>> costs = measured_costs();
    std::sort(costs.begin(), costs.end());
    double others = 0;
    std::size_t other_count = 0;
    for (const auto& [name, ms] : costs) {
      if (ms > kListedMilliseconds) continue;
      others += ms;
      ++other_count;
    }
    std::ofstream out(file);
    out << "# The processor time script cases take, in milliseconds, in the sanitized build:\n"
           "# each case that takes more than " << kListedMilliseconds << ", and the mean of the others (\"" << kOtherCases
        << "\").\n"
           "# The corpus deals its cases out to its shards by these costs. Written by a run\n"
           "# of the whole corpus with ZELK_SCRIPT_COSTS=FILE set.\n";
    out << kOtherCases << '\t' << std::lround(other_count ? others / other_count : 1) << '\n';
    for (const auto& [name, ms] : costs)
      if (ms > kListedMilliseconds) out << name << '\t' << ms << '\n';
  }
};

[[maybe_unused]] testing::Environment* const cost_writer = testing::AddGlobalTestEnvironment(new CostWriter);

class ScriptCorpus : public testing::TestWithParam<CorpusEntry> {};

TEST_P(ScriptCorpus, Case) {
  const CorpusEntry& e = GetParam();
  ASSERT_TRUE(e.load_error.empty()) << e.load_error;
  const auto before = zelk::test_tools::thread_time(CLOCK_PROCESS_CPUTIME_ID);
  const zelk::scripts::CaseOutput got = zelk::scripts::run_case(e.c, e.file);
  const auto took = zelk::test_tools::thread_time(CLOCK_PROCESS_CPUTIME_ID) - before;
  measured_costs().emplace_back(e.test_name, std::max<double>(1, std::chrono::round<std::chrono::milliseconds>(took).count()));
  const std::string differences = zelk::scripts::case_differences(e.c, got);
  if (!differences.empty()) ADD_FAILURE_AT(e.file.string().c_str(), e.c.line) << differences;
}

std::string test_name(const testing::TestParamInfo<CorpusEntry>& info) { return info.param.test_name; }

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptCorpus, testing::ValuesIn(discover()), test_name);

}  // namespace
