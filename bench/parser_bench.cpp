// Tokenizing and parsing a realistic 64 KiB script: the editor's linter
// parses the whole script on every pause in typing, and completion places
// the cursor in it on every keystroke.
#include <benchmark/benchmark.h>

#include <string>

#include "allocation_counter.h"
#include "engine/error/error.h"
#include "engine/lexer/places.h"
#include "engine/lexer/tokenizer.h"
#include "engine/parser/parser.h"
#include "script_64k.h"

namespace {

using namespace zelk::syntax;

using zelk::bench::script_64k;

void BM_Tokenize64K(benchmark::State& state) {
  const std::string& script = script_64k();
  for (auto _ : state) benchmark::DoNotOptimize(tokenize_with_comments(script));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_Tokenize64K);

// Where the cursor lies at the end of the script: completion asks on every
// keystroke, so the walk is linear and allocates nothing.
void BM_PlaceAtEndOf64K(benchmark::State& state) {
  const std::string& script = script_64k();
  const zelk::bench::AllocationMeter meter;
  for (auto _ : state) benchmark::DoNotOptimize(place_at(script, script.size()));
  meter.report(state, "allocations", static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_PlaceAtEndOf64K);

void BM_ParseScript64K(benchmark::State& state) {
  const std::string& script = script_64k();
  for (auto _ : state) {
    auto statements = Parser::make(script).parse_script();
    benchmark::DoNotOptimize(statements);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
  zelk::values::clear_warnings();
}
BENCHMARK(BM_ParseScript64K);

// A pathological one: 64 KiB of `1+1+...`, one long left-nested chain.
void BM_ParseLongChain64K(benchmark::State& state) {
  std::string chain = "1";
  while (chain.size() < 64 * 1024) chain += "+1";
  for (auto _ : state) benchmark::DoNotOptimize(Parser::make(chain).parse());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chain.size()));
}
BENCHMARK(BM_ParseLongChain64K);

}  // namespace
