// Times the peer-run operations in Zelk, in-process. Each operation is a
// script, SCRIPTS/NAME.zelk, made ready (parsed, declared, checked) outside
// the clock; its last expression is then evaluated once to warm up and three
// times on the clock, and the best time printed as `name ms rows` (for a
// value other than a table or an array, its display text in place of rows).
// An operation whose script cannot be made ready or fails prints
// `name n/a reason` instead, so a function not built yet leaves the rest of
// the run alone.
//
// The session holds `sales` (loaded by SCRIPTS/load_schema.zelk when `load`
// works, else read straight from the file), `products`, `pivot_input`, and
// each SCRIPTS/inputs/NAME.zelk's value under NAME. The load scripts run with
// the reader's cache emptied before each run, three times without warm-up.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "csv_tables.h"
#include "engine/error/error.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/run_pass.h"
#include "file_bridge/file_functions.h"
#include "tabular/cache.h"
#include "timed_script.h"

namespace {

namespace fs = std::filesystem;
using zelk::peers::TimedScript;
using zelk::values::Value;

constexpr int kRuns = 3;

// The operations in the order they print; the loads come first and apart.
constexpr const char* kOperations[] = {
    "select", "rename",  "sort_price", "filter",      "add_column", "summarize",    "group_by",
    "sort",   "groupby", "lookup",     "inner_join",  "left_join",  "distinct",     "running_sum",
    "window", "pivot",   "unpivot",    "sum_squares", "fib",        "decimal_loop", "map_reduce",
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

double status_mb(const char* field) {
  std::ifstream in("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(prefix)) return std::stod(line.substr(prefix.size())) / 1024;
  return 0;
}

void print_memory(double resident_before_mb) {
  std::printf("@memory %.1f %.1f\n", status_mb("VmHWM"), status_mb("VmRSS") - resident_before_mb);
  std::fflush(stdout);
}

// Runs `op`; the reason it failed, on one line (an engine error's
// headline), or nothing when it succeeded.
template <class F>
std::optional<std::string> failure_of(F&& op) {
  std::string text;
  try {
    op();
    return std::nullopt;
  } catch (const zelk::values::ExpressionError& e) {
    text = e.headline();
  } catch (const std::exception& e) {
    text = e.what();
  }
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

double ms_of(const std::function<Value()>& run, Value& result) {
  result = Value::blank();  // the last result is freed off the clock
  const auto start = std::chrono::steady_clock::now();
  result = run();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class Session {
 public:
  Session(fs::path scripts) : scripts_(std::move(scripts)), functions_(zelk::eval::default_functions()) {
    zelk::file_bridge::register_functions(functions_);
  }

  // The script's best time and check text, or the reason it is n/a. Before
  // each run `before_run` is called off the clock; `first` receives the
  // first run's result.
  void time(
      const std::string& name, bool warm_up, const std::function<void()>& before_run = [] {},
      const std::function<void(Value)>& first = {}) {
    const auto failure = failure_of([&] {
      const TimedScript script(read_file(scripts_ / (name + ".zelk")), variables_, functions_);
      Value result;
      if (warm_up) {
        before_run();
        ms_of([&] { return script.run(); }, result);
      }
      double best = 1e300;
      for (int i = 0; i < kRuns; ++i) {
        before_run();
        best = std::min(best, ms_of([&] { return script.run(); }, result));
        zelk::values::clear_warnings();
        if (i == 0 && first) first(result);
      }
      std::printf("%s %.1f %s\n", name.c_str(), best, zelk::peers::result_check(result).c_str());
    });
    if (failure) std::printf("%s n/a %s\n", name.c_str(), failure->c_str());
    std::fflush(stdout);
  }

  // The check pass over the load script with the reader's cache warm.
  void time_check(const std::string& name, const std::string& script_name) {
    const auto failure = failure_of([&] {
      const std::string text = read_file(scripts_ / (script_name + ".zelk"));
      (void)zelk::eval::check_script_with(text, variables_, functions_, nullptr);
      double best = 1e300;
      for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        (void)zelk::eval::check_script_with(text, variables_, functions_, nullptr);
        best =
            std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      }
      zelk::values::clear_warnings();
      std::printf("%s %.1f ok\n", name.c_str(), best);
    });
    if (failure) std::printf("%s n/a %s\n", name.c_str(), failure->c_str());
    std::fflush(stdout);
  }

  // Binds each SCRIPTS/inputs/NAME.zelk's value under NAME, in name order.
  // One that fails is told on stderr; the operations reading it then fail
  // their check and print n/a.
  void bind_inputs() {
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(scripts_ / "inputs"))
      if (entry.path().extension() == ".zelk") inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    for (const fs::path& path : inputs) {
      const auto failure =
          failure_of([&] { bind(path.stem().string(), TimedScript(read_file(path), variables_, functions_).run()); });
      if (failure) std::fprintf(stderr, "zelk_peers: input %s not made: %s\n", path.stem().c_str(), failure->c_str());
    }
  }

  void bind(const std::string& name, Value value) { variables_.insert_or_assign(name, std::move(value)); }
  bool has(const std::string& name) const { return variables_.find(name) != variables_.end(); }
  const Value& get(const std::string& name) const { return variables_.find(name)->second; }

 private:
  fs::path scripts_;
  zelk::eval::FunctionTable functions_;
  zelk::eval::Variables variables_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zelk_peers DATA_FOLDER SCRIPT_FOLDER\n");
    return 2;
  }
  const auto failure = failure_of([&] {
    const fs::path scripts = fs::absolute(argv[2]);
    // The load scripts name the files relative to the data folder.
    fs::current_path(argv[1]);
    Session session(scripts);
    const double before = status_mb("VmRSS");
    const auto empty_cache = [] { zelk::tabular::cache_clear(); };

    session.time("load_schema", false, empty_cache, [&](Value sales) {
      print_memory(before);
      session.bind("sales", std::move(sales));
    });
    if (!session.has("sales")) {
      session.bind("sales", Value::table(zelk::peers::read_sales("sales.csv")));
      print_memory(before);
    }
    session.time("load", false, empty_cache);
    session.time_check("check_load", "load");

    session.bind("products", Value::table(zelk::peers::read_products("products.csv")));
    session.bind("pivot_input", Value::table(zelk::peers::pivot_input(session.get("sales").as_table())));
    session.bind_inputs();
    for (const char* name : kOperations) session.time(name, true);
  });
  if (failure) {
    std::fprintf(stderr, "zelk_peers: %s\n", failure->c_str());
    return 1;
  }
  return 0;
}
