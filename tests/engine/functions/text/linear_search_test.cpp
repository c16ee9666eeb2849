// Every built-in that looks for a text the script gives: on the texts that
// make a plain scan compare the whole needle at every place (two megabytes
// of "a", sought a quarter megabyte of "a" and a "b"), each answers in about
// a pass over the text rather than minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "engine/evaluator/run_pass.h"
#include "engine/formatting/format.h"

namespace zelk::eval {
namespace {

TEST(TextSearches, TheWorstCaseOfAPlainScanTakesLinearTime) {
  const Variables texts = {{"h", Value::text(std::string(std::size_t{2} << 20, 'a'))},
                           {"n", Value::text(std::string(std::size_t{1} << 18, 'a') + "b")}};
  const struct {
    const char* script;
    const char* shown;
  } cases[] = {
      {"contains(h, n)", "FALSE"},
      {"len(split(h, n))", "1"},
      {"replace(h, n, \"x\") == h", "TRUE"},
      {"import \"text\" as tx\ntx::index_of(h, n)", "blank"},
      {"import \"text\" as tx\ntx::before(h, n, -1)", "blank"},
      {"import \"text\" as tx\ntx::after(h, n)", "blank"},
      {"rowcount(split_column(table(column(\"c\", h)), \"c\", n, array(\"x\", \"y\")))", "1"},
  };
  for (const auto& c : cases) {
    const auto started = std::chrono::steady_clock::now();
    const Evaluated run = run_script_with(c.script, texts, default_functions(), nullptr);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(values::format_result(run.value), c.shown) << c.script;
    EXPECT_LT(elapsed, std::chrono::seconds(2)) << c.script;
  }
}

}  // namespace
}  // namespace zelk::eval
