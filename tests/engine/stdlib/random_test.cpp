// The random generator against an independent transcription of SplitMix64
// and xoshiro256** (the expected draws were computed by a separate Python
// implementation of the same steps), and the members' promise that a
// refused call draws nothing.
#include "engine/stdlib/random/generator.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/error/error.h"
#include "engine/stdlib/random/random.h"
#include "engine/values/collection.h"

namespace zelk::stdlib::random {
namespace {

using values::Decimal;
using values::ExpressionError;
using values::Type;
using values::Value;

// Runs the member's eager body directly on the arguments given, with no call check in between. An
// unknown name records a failure without stopping the test and hands back a blank value.
Value call(std::string_view name, std::vector<Value> args) {
  for (const ModuleMember& member : members())
    if (member.name == name) return member.spec.implementation.eager_body()(args);
  ADD_FAILURE() << "no member " << name;
  return Value();
}

// The element type is passed in, not worked out from the values, so `ints({})` is still an array
// of int and a list holding a blank can be declared optional.
Value ints(std::vector<Value> values, Type element = Type::flat("int")) {
  return Value::array(values::Array::make(std::move(values), std::move(element)));
}

TEST(RandomGenerator, StepsFollowSplitMixAndXoshiro) {
  // Each next() advances the state, so the three expectations hold only in this order. The first
  // output is 1546998764402558742 in decimal; its last 18 digits are the first unit for seed 42 in
  // the tests below.
  Xoshiro x = Xoshiro::seeded(42);
  EXPECT_EQ(x.next(), 0x15780b2e0c2ec716ull);
  EXPECT_EQ(x.next(), 0x6104d9866d113a7eull);
  EXPECT_EQ(x.next(), 0xae17533239e499a1ull);
}

// A unit is the remainder of one output by 10^18, read with 18 places. 2^64 is about 18.4 × 10^18,
// so outputs from 18 × 10^18 up would make the low remainders likelier and are drawn again.
TEST(RandomGenerator, UnitHasEighteenPlacesAndRejectsTheTail) {
  seed_for_tests(42);
  for (int64_t expected : {546998764402558742, 990951692964543102, 544586762248559009}) {
    const Decimal u = unit();
    EXPECT_EQ(u.scale(), 18u);
    EXPECT_EQ(u, *Decimal::from_mantissa_scale(expected, 18));
  }
  // Seed 22's first output lies in the discarded tail, so its first unit
  // comes from the second step.
  seed_for_tests(22);
  EXPECT_EQ(unit(), *Decimal::from_mantissa_scale(364852010210719122, 18));
}

// A draw is lo plus the output's remainder by the span. With seed 42 and 1 to 6, the first output
// divides by 6 exactly and gives 1; the third, 12544586762248559009, leaves 5 and gives 6. The
// full int64 range has a span of 2^64, which no uint64_t holds, so there the output's bits are the
// result.
TEST(RandomGenerator, RandintBySpanWithRejection) {
  struct Row {
    uint64_t seed;
    int64_t lo, hi;
    std::vector<int64_t> draws;
  };
  const Row rows[] = {
      {42, 1, 6, {1, 1, 6, 6, 5, 1, 5, 4}},
      {7, INT64_MIN, INT64_MAX, {-5523389002881075622, 5142052590334782674, -2958351167216911978}},
      // A span of 2^63 + 1 rejects about half of the outputs.
      {3, -1, INT64_MAX, {4026230140863905104, 7832406882003490825, 7369622365672145026, 3876908467532493397}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seed);
    seed_for_tests(row.seed);
    for (int64_t expected : row.draws) EXPECT_EQ(randint(row.lo, row.hi), expected);
  }
  // A span of one still takes a step.
  seed_for_tests(7);
  EXPECT_EQ(randint(5, 5), 5);
  // This is seed 7's second output, 5142052590334782674 in the full-range row above, cut to its
  // last 18 digits. Had randint(5, 5) returned early, the unit would come from the first output
  // instead.
  EXPECT_EQ(unit(), *Decimal::from_mantissa_scale(142052590334782674, 18));
}

TEST(RandomGenerator, UniformIsNormalisedWithinItsBounds) {
  seed_for_tests(1);
  const Decimal five = Decimal::from_i64(5);
  // Equal bounds leave 5 plus zero times a unit; normalising strips the places the unit would
  // otherwise leave behind.
  EXPECT_EQ(uniform(five, five).scale(), 0u);
  for (int i = 0; i < 100; ++i) {
    const Decimal x = uniform(Decimal::from_i64(-3), *Decimal::parse("2.5"));
    EXPECT_GE(x, Decimal::from_i64(-3));
    EXPECT_LE(x, *Decimal::parse("2.5"));
    EXPECT_EQ(x.normalize().scale(), x.scale());
  }
}

TEST(RandomMembers, ARefusedCallDrawsNothing) {
  const Value max = Value::decimal(Decimal::max());
  // From here to the largest decimal is twice that maximum, a width no Decimal can hold, so rand
  // has to refuse bounds that are in the right order.
  const Value min = Value::decimal(Decimal::max().negated());
  const std::vector<std::pair<std::string_view, std::vector<Value>>> refused = {
      {"rand", {Value::integer(2), Value::integer(1)}},
      {"rand", {min, max}},
      {"randint", {Value::integer(2), Value::integer(1)}},
      {"choose", {ints({})}},
      {"sample", {ints({Value::integer(1), Value::integer(2)}), Value::integer(3)}},
      {"sample", {ints({Value::integer(1)}), Value::integer(-1)}},
      {"rand_array", {Value::integer(10'000'001)}},
      {"rand_array", {Value::integer(3), Value::integer(2), Value::integer(1)}},
      {"randint_array", {Value::integer(3), Value::integer(2), Value::integer(1)}},
      {"rand_matrix", {Value::integer(10'000), Value::integer(1'001)}},
      {"rand_matrix", {Value::integer(2), Value::integer(-1)}},
      {"randint_matrix", {Value::integer(2), Value::integer(2), Value::integer(2), Value::integer(1)}},
  };
  for (const auto& [name, args] : refused) {
    SCOPED_TRACE(name);
    // Seeding again for each row keeps the rows independent. If a refused call had taken one step
    // before throwing, the unit below would be 0.990951692964543102, the second draw, so a member
    // must check its arguments before it touches the generator.
    seed_for_tests(42);
    EXPECT_THROW(call(name, args), ExpressionError);
    EXPECT_EQ(unit(), *Decimal::from_mantissa_scale(546998764402558742, 18));
  }
}

TEST(RandomMembers, ShuffleAndSampleKeepTheInputsElementType) {
  const Type optional_int = Type::union_of({Type::flat("int"), Type()});
  const Value xs = ints({Value::integer(1), Value(), Value::integer(3)}, optional_int);
  // Many seeds put the blank in different places and make the sample of one sometimes a number,
  // sometimes the blank. A type inferred from the drawn values would then differ from the declared
  // optional int.
  for (uint64_t seed = 0; seed < 200; ++seed) {
    SCOPED_TRACE(seed);
    seed_for_tests(seed);
    const Value shuffled = call("shuffle", {xs});
    EXPECT_EQ(shuffled.as_array().element_type, optional_int);
    const auto& values = shuffled.as_array().values;
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(std::count_if(values.begin(), values.end(), [](const Value& v) { return v.is_blank(); }), 1);
    EXPECT_EQ(call("sample", {xs, Value::integer(1)}).as_array().element_type, optional_int);
  }
  // An empty sample is the exception: it carries the default type, not the input's.
  EXPECT_EQ(call("sample", {xs, Value::integer(0)}).as_array().element_type, Type());
}

TEST(RandomMembers, RandWithoutBoundsKeepsItsEighteenPlaces) {
  // The seed of the unit test above, so a call without bounds must give exactly the first unit.
  seed_for_tests(42);
  const Value u = call("rand", {});
  EXPECT_EQ(u.as_decimal().scale(), 18u);
  EXPECT_EQ(u.as_decimal(), *Decimal::from_mantissa_scale(546998764402558742, 18));
  // rand_array's draws are normalised: 0 + 1 × u drops trailing zeros.
  seed_for_tests(42);
  const Value xs = call("rand_array", {Value::integer(1)});
  EXPECT_EQ(xs.as_array().values.front().as_decimal(), *Decimal::parse("0.546998764402558742"));
}

}  // namespace
}  // namespace zelk::stdlib::random
