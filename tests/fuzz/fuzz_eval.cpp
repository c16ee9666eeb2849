// Fuzzes the session: arbitrary bytes checked and run, one session per
// input, then the same text run again in that session (the session rules
// apply to what the first run bound). Engine errors are expected; crashes,
// hangs, internal errors and sanitizer reports are not.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/error/error.h"
#include "engine/evaluator/run_pass.h"
#include "engine/session/calculator.h"

namespace {

void expect_no_internal_error(const zelk::values::ExpressionError& e) {
  if (e.category == zelk::values::ErrorCategory::Internal) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto calculator = zelk::eval::Calculator::with_functions(zelk::eval::default_functions());
  try {
    (void)calculator.check(text);
  } catch (const zelk::values::ExpressionError& e) {
    expect_no_internal_error(e);
  }
  for (int round = 0; round < 2; ++round) {
    try {
      (void)calculator.eval(text);
    } catch (const zelk::values::ExpressionError& e) {
      expect_no_internal_error(e);
    }
  }
  return 0;
}
