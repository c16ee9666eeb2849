// Tokenizing and parsing a realistic 64 KiB script: the editor's linter
// parses the whole script on every pause in typing.
#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "engine/error/error.h"
#include "engine/lexer/tokenizer.h"
#include "engine/parser/parser.h"

namespace {

using namespace zelk::syntax;

// One section of a workbook-style script; {0} makes its names distinct.
constexpr const char* kSection = R"(// Section {0}: orders and their totals
import "stats" as stats{0}
const RATE_{0} = 7.5%
let start_{0} = 2024-01-15
let fee_{0} = 12.50 EUR + $3.20
struct Order{0} {{ id: int, customer: text, qty: int = 1, price: currency }}

fn total_{0}(o: Order{0}, discount: percent = 0%) -> currency
  requires o::qty > 0 =
  o::price * o::qty * (1 - discount)

fn label_{0}(n: int) -> text = match n {{
  0 => "none",
  1..=9 => "few",
  is int k => "many: ${{k}}",
  _ => "?"
}}

let orders_{0} = load("orders_{0}.csv")
  |> filter([qty] > 2 and [customer] != "test")
  |> extend("net", [price] * [qty])
  |> extend("due", start_{0} + 30d)
  |> sort_by(|r| r::net)
let summary_{0} = summarize(orders_{0}, "customer", "total", sum([net]))
let a_{0}, b_{0} = pair(1, 2)
let check_{0} = if a_{0} >= b_{0} then "ok" else "low" catch e do let m = e; m end
)";

std::string realistic_script(size_t bytes) {
  std::string script;
  for (int section = 0; script.size() < bytes; ++section) script += fmt::format(kSection, section);
  return script;
}

const std::string& script_64k() {
  static const std::string script = [] {
    std::string s = realistic_script(64 * 1024);
    try {
      (void)Parser::make(s).parse_script();
    } catch (const zelk::values::ExpressionError& e) {
      fmt::print(stderr, "benchmark script does not parse: {} at {}\n", e.message, e.position.value_or(0));
      std::abort();
    }
    return s;
  }();
  return script;
}

void BM_Tokenize64K(benchmark::State& state) {
  const std::string& script = script_64k();
  for (auto _ : state) benchmark::DoNotOptimize(tokenize_with_comments(script));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
}
BENCHMARK(BM_Tokenize64K);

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
