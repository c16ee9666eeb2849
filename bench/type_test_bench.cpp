// Checking a type test whose written type fills a 64 KiB script: a name of
// thousands of "::" parts, and a union of thousands of members. Both must
// stay linear in the script's length (each well under 100 ms).
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/run_pass.h"

namespace {

using namespace zelk::eval;

constexpr size_t kScriptBytes = 64 * 1024;

template <class Part>
std::string long_type_test(std::string_view separator, Part part) {
  std::string script = "1 is ";
  script += part(0);
  for (int i = 1;; ++i) {
    std::string next = fmt::format("{}{}", separator, part(i));
    if (script.size() + next.size() > kScriptBytes) break;
    script += next;
  }
  return script;
}

// The check refuses the test (an int is never one of those types); the
// time to reach that refusal is what is measured.
void check_refused(benchmark::State& state, const std::string& script) {
  const FunctionTable functions = default_functions();
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(check_script_with(script, {}, functions, nullptr));
      state.SkipWithError("the type test checked");
      return;
    } catch (const zelk::values::ExpressionError& e) {
      benchmark::DoNotOptimize(e.message.size());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}

void BM_CheckTypeTestLongPath64K(benchmark::State& state) {
  static const std::string script = long_type_test("::", [](int) { return std::string("a"); });
  check_refused(state, script);
}
BENCHMARK(BM_CheckTypeTestLongPath64K)->Unit(benchmark::kMillisecond);

void BM_CheckTypeTestLongUnion64K(benchmark::State& state) {
  static const std::string script = long_type_test("|", [](int i) { return fmt::format("T{}", i); });
  check_refused(state, script);
}
BENCHMARK(BM_CheckTypeTestLongUnion64K)->Unit(benchmark::kMillisecond);

}  // namespace
