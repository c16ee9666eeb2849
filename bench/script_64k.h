// A realistic 64 KiB script: sections of a workbook-style script with
// imports, declarations, table pipelines and interpolated texts, as the
// editor's linter and completion read it on every pause in typing.
#pragma once

#include <fmt/format.h>

#include <cstdlib>
#include <string>

#include "engine/error/error.h"
#include "engine/parser/parser.h"

namespace zelk::bench {

// One section of a workbook-style script; {0} makes its names distinct.
inline constexpr const char* kSection = R"(// Section {0}: orders and their totals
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

inline std::string realistic_script(size_t bytes) {
  std::string script;
  for (int section = 0; script.size() < bytes; ++section) script += fmt::format(kSection, section);
  return script;
}

inline const std::string& script_64k() {
  static const std::string script = [] {
    std::string s = realistic_script(64 * 1024);
    try {
      (void)syntax::Parser::make(s).parse_script();
    } catch (const values::ExpressionError& e) {
      fmt::print(stderr, "benchmark script does not parse: {} at {}\n", e.message, e.position.value_or(0));
      std::abort();
    }
    return s;
  }();
  return script;
}

}  // namespace zelk::bench
