// Times the peer-run operations in Zelk, in-process. Each operation is a
// script, SCRIPTS/NAME.zelk, made ready (parsed, declared, checked) outside
// the clock; its last expression is then evaluated once to warm up and three
// times on the clock, and the best time printed as `name ms check` (check:
// the result's row count, or for a value other than a table or an array its
// display text). An operation whose first run takes over kSlowRunMs is timed
// by that run alone (an `@note` line says so). An operation whose script
// cannot be made ready, fails, crashes or passes kLimitSeconds (or what is
// left of kBudgetSeconds for them all; both times the optional SCALE, for
// larger data) prints `name n/a reason` instead: a
// function not built yet, or a slow one, leaves the rest of the run alone. Every operation but the first load runs in a child process
// started from the session as built.
//
// The session holds `sales` (SCRIPTS/load_schema.zelk's first result when
// `load` works, else the table read straight from the file), `products`,
// `pivot_input`, and each SCRIPTS/inputs/NAME.zelk's value under NAME. The
// load scripts run with the reader's cache emptied before each run, three
// times without warm-up. `@memory peak_mb table_mb` follows the sales table's
// making: the peak resident memory then and what the table added.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_run.h"
#include "csv_tables.h"
#include "engine/error/error.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/run_pass.h"
#include "engine/values/cell_buffer.h"
#include "files/functions/file_functions.h"
#include "files/functions/loading.h"
#include "process_memory.h"
#include "files/readers/cache.h"
#include "timed_script.h"

namespace {

namespace fs = std::filesystem;
using zelk::peers::TimedScript;
using zelk::values::Value;

constexpr int kRuns = 3;
constexpr double kSlowRunMs = 10'000;
constexpr int kLimitSeconds = 60;
// All the operations in children together, so the whole peer run stays well
// under a quarter of an hour whatever the engine does.
constexpr int kBudgetSeconds = 360;

// The operations in the order they print, after the loads.
constexpr const char* kOperations[] = {
    "select",       "rename",           "sort_price",       "filter",         "add_column",   "summarize",
    "group_by",     "sort",             "groupby",          "lookup",         "inner_join",   "left_join",
    "distinct",     "running_sum",      "window",           "pivot",          "unpivot",      "save_csv",
    "profile",
    "sum_squares",  "fib",              "decimal_loop",     "map_reduce",     "decimal_add_loop",
    "decimal_mul_loop", "int_index_loop", "closure_loop",   "struct_loop",      "text_loop",      "text_map",
    "mod_loop",     "giveup_recursion", "giveup_recursion_evaluator",
};

// The built-in call loops and the text row expressions of the table verbs,
// after the operations above.
constexpr const char* kCallOperations[] = {
    "call_len",          "call_contains",        "call_starts_with", "call_ends_with",  "call_upper",
    "call_lower",        "call_trim",            "call_left",        "call_right",      "call_mid",
    "call_replace",      "call_concat",          "call_split",       "call_index_of",   "call_text_compare",
    "call_int_to_text",  "call_decimal_to_text", "call_text_to_int", "call_abs",        "call_round",
    "call_min",          "call_max",             "call_block",       "call_upper_mixed", "call_lower_mixed",
    "call_upper_long",   "call_lower_long",      "text_filter_contains", "text_filter_prefix",
    "text_filter_equal", "text_extend_lower",    "text_extend_concat",
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using zelk::bench::status_mb;

void print_memory(double resident_before_mb) {
  // The window hands freed memory back after every command; the load's
  // scratch is not part of the table.
  zelk::values::hand_back_freed_memory();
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

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// How one operation is timed.
struct Timing {
  bool warm_up = true;
  std::function<void()> before_run = [] {};       // off the clock, before every run
  std::function<void(const Value&)> after_first;  // given the first timed run's result
};

class Session {
 public:
  Session(fs::path scripts, int scale)
      : scripts_(std::move(scripts)), scale_(scale), functions_(zelk::eval::default_functions()) {
    zelk::file_bridge::register_functions(functions_);
  }

  // Times the script NAME.zelk in this process and prints its line.
  void time(const std::string& name, const Timing& timing) {
    const auto failure = failure_of([&] {
      const TimedScript script(read_file(scripts_ / (name + ".zelk")), variables_, functions_);
      Value result;
      const auto run = [&] {
        result = Value::blank();  // the last result is freed off the clock
        timing.before_run();
        const auto start = std::chrono::steady_clock::now();
        result = script.run();
        const double ms = elapsed_ms(start);
        zelk::values::clear_warnings();
        return ms;
      };
      double best = timing.warm_up ? run() : 1e300;
      if (timing.warm_up && best > kSlowRunMs) {
        std::printf("@note %s timed by one run: it takes over %.0f s\n", name.c_str(), kSlowRunMs / 1000);
      } else {
        for (int i = 0; i < kRuns; ++i) {
          best = std::min(best, run());
          if (i == 0 && timing.after_first) timing.after_first(result);
        }
      }
      std::printf("%s %.1f %s\n", name.c_str(), best, zelk::peers::result_check(result).c_str());
    });
    if (failure) std::printf("%s n/a %s\n", name.c_str(), failure->c_str());
    std::fflush(stdout);
  }

  // Times the script in a child process, within the time limit.
  void time_apart(const std::string& name, const Timing& timing) {
    const int budget = kBudgetSeconds * scale_;
    const int left = budget - static_cast<int>(elapsed_ms(started_) / 1000);
    if (left <= 0) {
      std::printf("%s n/a the run's %d s budget is spent\n", name.c_str(), budget);
      return;
    }
    const int limit = std::min(left, kLimitSeconds * scale_);
    if (const auto failure = zelk::peers::run_in_child([&] { time(name, timing); }, limit))
      std::printf("%s n/a %s\n", name.c_str(), failure->c_str());
  }

  // The check pass over a script, best of three after one warm-up (for the
  // load script: with the reader's cache warm).
  void time_check(const std::string& name, const std::string& script_name) {
    const auto failure = failure_of([&] {
      const std::string text = read_file(scripts_ / (script_name + ".zelk"));
      double best = 1e300;
      for (int i = 0; i <= kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        (void)zelk::eval::check_script_with(text, variables_, functions_, nullptr);
        if (i > 0) best = std::min(best, elapsed_ms(start));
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
  const Value* find(const std::string& name) const {
    const auto it = variables_.find(name);
    return it == variables_.end() ? nullptr : &it->second;
  }

 private:
  fs::path scripts_;
  int scale_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  zelk::eval::FunctionTable functions_;
  zelk::eval::Variables variables_;
};

// The values built one piece at a time, SCRIPTS/grow_*.zelk (a text, an
// array and a table at doubling sizes), in name order.
std::vector<std::string> growth_scripts(const fs::path& scripts) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scripts)) {
    const std::string stem = entry.path().stem().string();
    if (entry.path().extension() == ".zelk" && stem.starts_with("grow_")) names.push_back(stem);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void run(const char* data_folder, const char* script_folder, int scale) {
  const fs::path scripts = fs::absolute(script_folder);
  // The load scripts name the files relative to the data folder.
  fs::current_path(data_folder);
  Session session(scripts, scale);
  const double before = status_mb("VmRSS");
  Timing load;
  load.warm_up = false;
  // Each run reads and infers afresh: the load its check kept is dropped.
  load.before_run = [] {
    zelk::tabular::cache_clear();
    zelk::file_bridge::forget_kept_loads();
  };

  // The first load stays in this process: its table is the session's.
  Timing first_load = load;
  first_load.after_first = [&](const Value& sales) {
    print_memory(before);
    session.bind("sales", sales);
  };
  session.time("load_schema", first_load);
  if (!session.find("sales")) {
    session.bind("sales", Value::table(zelk::peers::read_sales("sales.csv")));
    print_memory(before);
  }
  session.time_apart("load", load);
  session.time_apart("load_partial", load);
  session.time_check("check_load", "load");

  session.bind("products", Value::table(zelk::peers::read_products("products.csv")));
  session.bind("pivot_input", Value::table(zelk::peers::pivot_input(session.find("sales")->as_table())));
  session.bind_inputs();
  for (const char* name : kOperations) session.time_apart(name, Timing{});
  for (const char* name : kCallOperations) session.time_apart(name, Timing{});
  for (const std::string& name : growth_scripts(scripts)) session.time_apart(name, Timing{});
}

}  // namespace

int main(int argc, char** argv) {
  zelk::values::keep_freed_memory();
  const int scale = argc == 4 ? std::atoi(argv[3]) : 1;
  if ((argc != 3 && argc != 4) || scale < 1) {
    std::fprintf(stderr, "usage: zelk_peers DATA_FOLDER SCRIPT_FOLDER [SCALE]\n");
    return 2;
  }
  if (const auto failure = failure_of([&] { run(argv[1], argv[2], scale); })) {
    std::fprintf(stderr, "zelk_peers: %s\n", failure->c_str());
    return 1;
  }
  return 0;
}
