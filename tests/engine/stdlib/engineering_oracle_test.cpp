// The engineering module against NumPy's base_repr, Python's int(text,
// base) and a transcription of the unit table computed with Python's
// decimal module (gen_engineering_cases.py).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/error/error.h"
#include "engine/stdlib/engineering/engineering.h"

namespace zelk::stdlib::engineering {
namespace {

using values::Decimal;
using values::ErrorCategory;
using values::ExpressionError;

std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The outcome as the oracle writes it; a refusal of another category than
// expected shows as such.
std::string outcome(const std::vector<std::string>& f) {
  try {
    if (f[0] == "to_base") return to_base(std::stoll(f[1]), std::stoll(f[2]), std::stoll(f[3]));
    if (f[0] == "from_base") return std::to_string(from_base(f[1], std::stoll(f[2])));
    return convert(*Decimal::parse(f[1]), f[2], f[3]).to_string();
  } catch (const ExpressionError& e) {
    if (f[0] == "from_base" && e.category == ErrorCategory::Value) return "refused";
    if (f[0] == "convert" && e.category == ErrorCategory::Overflow) return "overflow";
    return "error: " + e.message;
  }
}

TEST(EngineeringModuleOracle, AgreesWithNumpyPythonIntAndDecimal) {
  std::ifstream file(std::string(ZELK_TEST_BUILD_DIR) + "/oracles/engineering_cases.tsv");
  ASSERT_TRUE(file) << "the oracle table is missing";
  std::map<std::string, int> cases;
  int failures = 0;
  for (std::string line; std::getline(file, line) && failures < 20;) {
    const std::vector<std::string> f = fields_of(line);
    ASSERT_GE(f.size(), 4u) << line;
    ++cases[f[0] + (f.back() == "refused" || f.back() == "overflow" ? " refused" : "")];
    const std::string got = outcome(f);
    if (got != f.back()) {
      ++failures;
      ADD_FAILURE() << line << "\n  got " << got;
    }
  }
  ASSERT_EQ(failures, 0);
  for (const char* kind : {"to_base", "from_base", "from_base refused", "convert", "convert refused"})
    EXPECT_GE(cases[kind], 50) << kind;
}

}  // namespace
}  // namespace zelk::stdlib::engineering
