// Type tests whose written type fills a whole script: a name of thousands of
// "::" parts and a union of thousands of members are read and refused with
// the type written out. Their time, which must stay linear in the script's
// length, is measured by bench/type_test_bench.cpp.
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/evaluator/check_pass.h"
#include "engine/evaluator/limits.h"
#include "engine/evaluator/run_pass.h"

namespace zelk::eval {
namespace {

constexpr size_t kScriptBytes = 64 * 1024;

// "1 is " followed by parts joined by `separator` up to 64 KiB.
std::string long_type_test(std::string_view separator, auto part) {
  std::string script = "1 is ";
  script += part(0);
  for (int i = 1;; ++i) {
    std::string next = fmt::format("{}{}", separator, part(i));
    if (script.size() + next.size() > kScriptBytes) break;
    script += next;
  }
  return script;
}

struct LongCase {
  const char* name;
  std::string script;
  const char* message_start;
};

TEST(LongTypeTests, AreRefusedWithTheTypeWritten) {
  const LongCase cases[] = {
      {"module path", long_type_test("::", [](int) { return std::string("a"); }),
       "A value of type int can never be a::a::a::"},
      {"union", long_type_test("|", [](int i) { return fmt::format("T{}", i); }),
       "A value of type int can never be T0 | T1 | T2 | "},
  };
  for (const LongCase& c : cases) {
    ASSERT_LE(c.script.size(), kMaxScriptBytes) << c.name;
    try {
      (void)check_script_with(c.script, {}, default_functions(), nullptr);
      ADD_FAILURE() << c.name << ": the test of an int against other types checked";
    } catch (const values::ExpressionError& e) {
      EXPECT_TRUE(e.message.starts_with(c.message_start)) << c.name << ": " << e.message.substr(0, 80);
    }
  }
}

}  // namespace
}  // namespace zelk::eval
