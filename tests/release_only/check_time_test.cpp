// A check of the editor's script ends within its time, whatever its
// constants make: constants that each fill the check's bytes and then cross
// them, each spend their time inside one built-in call, or call a module
// member whose loops walk its input again and again. Making values of
// tens of megabytes for seconds is too slow for the sanitizers, so this
// runs in the Release build only (label release-only).
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "engine/evaluator/limits.h"
#include "engine/runtime/function_spec.h"
#include "engine/session/calculator.h"
#include "tools/thread_time.h"

namespace zelk::eval {
namespace {

// What a check may take past its time: a few polls' and one node's worth.
constexpr std::chrono::milliseconds kSlack{1000};

// A check's clock is the wall's: one that ends at its time has taken no
// more than its time and the slack of the processor.
using test_tools::thread_time;

std::string constants(std::string_view expression, int count) {
  std::string script;
  for (int i = 0; i < count; ++i) script += fmt::format("const c{} = {}\n", i, expression);
  return script;
}

TEST(CheckTime, ACheckEndsWithinItsTimeWhateverItsConstantsDo) {
  const std::string scripts[] = {
      // Each fills the bytes with one range, crosses them with the next and
      // is given back, while the time lasts.
      constants("len(distinct(array(range(0, 2000000), range(0, 2000000), range(0, 2000000))))", 8),
      // Each spends its time inside one call.
      constants("len(distinct(array(range(0, 1000000), range(0, 1000000))))", 8),
      constants("len(title(replace(pad_left(\"\", 65535), \" \", replace(pad_left(\"\", 120), \" \", \"é\"))))", 8),
      constants("len(upper(replace(pad_left(\"\", 65535), \" \", replace(pad_left(\"\", 120), \" \", \"é\"))))", 8),
  };
  for (const std::string& script : scripts) {
    const Calculator session = Calculator::with_functions(default_functions());
    const auto started = thread_time();
    session.check(script);
    EXPECT_LT(thread_time() - started, kCheckTime + kSlack) << script;
  }
}

// A constant that calls a module member over the largest values a check
// makes ends within the check's time and is typed from its expression: the
// member's loops are charged to the check's budget and left to the run.
TEST(CheckTime, ACostlyModuleMemberInAConstantIsLeftToTheRun) {
  const struct {
    std::string script;
    std::string type;
  } cases[] = {
      {"import \"finance\" exposing irr\nconst a = range(-10, 990000)\nconst r = irr(a, -0.9)\nr", "decimal"},
      {"import \"finance\" exposing npv\nconst a = range(-10, 990000)\nconst r = npv(0.1, a)\nr", "decimal"},
      {"import \"linalg\" exposing determinant, reshape\nconst n = 250\nconst a = range(1, n * n + 1)\n"
       "const m = reshape((a * a * 31 + a * 7) % 1000003, n, n)\nconst d = determinant(m)\nd",
       "int"},
  };
  for (const auto& c : cases) {
    const Calculator session = Calculator::with_functions(default_functions());
    const auto started = thread_time();
    EXPECT_EQ(session.check(c.script).to_string(), c.type) << c.script;
    EXPECT_LT(thread_time() - started, kCheckTime + kSlack) << c.script;
  }
}

}  // namespace
}  // namespace zelk::eval
