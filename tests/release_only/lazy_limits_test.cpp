// take() at its examined-element limit: a filter that never passes ends in
// an error after fifty million elements. Fifty million stage evaluations
// are too slow under the sanitizers, so this runs in the Release build only
// (label release-only).
#include <gtest/gtest.h>

#include "engine/error/error.h"
#include "engine/runtime/environment.h"
#include "engine/functions/higher_order/lazy.h"
#include "engine/parser/parser.h"
#include "engine/session/calculator.h"
#include "engine/values/collection.h"

namespace zelk::eval {
namespace {

TEST(LazyLimits, AFilterThatNeverPassesStopsAtTheLimit) {
  Calculator calc = Calculator::with_functions(default_functions());
  const Environment env{{}, default_functions()};
  values::LazySequence seq{0, 1, std::nullopt, Type::flat("int"), {}};
  seq.transforms.push_back(build_transform(StageKind::Filter, syntax::parse("[_] < 0"), env));
  calc.set("never", Value::lazy(std::move(seq)));
  try {
    calc.eval("take(never, 3)");
    ADD_FAILURE() << "the walk ended without an error";
  } catch (const values::ExpressionError& e) {
    EXPECT_EQ(e.message,
              "take() examined 50000000 elements without finding 3; its filters may be too restrictive for a "
              "sequence this size.");
  }
}

}  // namespace
}  // namespace zelk::eval
