// The calculus module's answers against SciPy (quad, brentq,
// minimize_scalar) and hand-written derivatives, and the floats in its
// messages against a transcription of the methods (gen_calculus_cases.py).
// Each case is a script call, so the closure runs as scripts run it.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <variant>
#include <sstream>
#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"

namespace zelk::eval {
namespace {

using values::Decimal;

// Replays a tab-separated table of calculus calls as scripts and compares each outcome with the
// table. A line is split into fields, its member and arguments are run as a script, and its first
// field decides whether a number within a tolerance or an exact error message is expected. Cases
// are counted by kind and member, so that a table too thin for a listed kind fails too.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The member's value, or its error's message.
std::variant<Decimal, std::string> call(const std::string& member, const std::string& arguments) {
  const std::string script = "import \"calculus\" as c\nc::" + member + "(" + arguments + ")";
  try {
    const Value result = run_script_with(script, {}, default_functions(), nullptr).value;
    // A result of another type becomes text and so travels like an error message: a value case
    // then fails and shows it.
    if (!result.is_decimal()) return "not a decimal: " + result.debug_text();
    return result.as_decimal();
  } catch (const values::ExpressionError& e) {
    return e.message;
  }
}

TEST(CalculusModuleOracle, AgreesWithScipyAndTheTranscribedMethods) {
  std::ifstream file(std::string(ZELK_TEST_BUILD_DIR) + "/oracles/calculus_cases.tsv");
  ASSERT_TRUE(file) << "the oracle table is missing";
  std::map<std::string, int> cases;
  int failures = 0;
  // Reading stops after 20 failures, which keeps the log short when one fault breaks many cases.
  for (std::string line; std::getline(file, line) && failures < 20;) {
    const std::vector<std::string> f = fields_of(line);
    ASSERT_GE(f.size(), 4u) << line;
    ++cases[f[0] + " " + f[1]];
    const auto outcome = call(f[1], f[2]);
    if (f[0] == "value") {
      const Decimal expected = *Decimal::parse(f[3]);
      // The tolerance is absolute, and a difference equal to it still passes.
      const Decimal tolerance = *Decimal::parse(f[4]);
      const Decimal* got = std::get_if<Decimal>(&outcome);
      if (!got) {
        ++failures;
        ADD_FAILURE() << line << "\n  failed: " << std::get<std::string>(outcome);
      } else if (got->checked_sub(expected)->abs() > tolerance) {
        ++failures;
        ADD_FAILURE() << line << "\n  got " << got->to_string();
      }
    } else {
      const std::string* message = std::get_if<std::string>(&outcome);
      if (!message || *message != f[3]) {
        ++failures;
        ADD_FAILURE() << line << "\n  got " << (message ? *message : std::get<Decimal>(outcome).to_string());
      }
    }
  }
  // This comes before the counts because a loop stopped early leaves later lines uncounted, and
  // low counts would then mislead.
  ASSERT_EQ(failures, 0);
  for (const char* kind : {"value integral", "value derivative", "value root", "value minimize", "value maximize",
                           "error root", "error derivative"})
    EXPECT_GE(cases[kind], 10) << kind;
}

}  // namespace
}  // namespace zelk::eval
