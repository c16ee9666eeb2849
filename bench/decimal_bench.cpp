// Decimal arithmetic, parsing and printing on everyday operands: 2 to 6
// places, magnitudes below 10^12, as found in tables of prices and amounts.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/values/decimal.h"

namespace {

using zelk::values::Decimal;

constexpr size_t kOperands = 1024;  // a power of two, for cheap wrapping

// The same seed gives the same operands on every run, so timings of different builds compare like
// with like.
std::vector<Decimal> typical_operands(uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::vector<Decimal> out;
  for (size_t i = 0; i < kOperands; ++i) {
    const uint32_t scale = 2 + uint32_t(rng() % 5);
    // The limit grows with the scale so that the value stays below 10^12 at any number of places.
    // At 6 places it is 10^18, which still fits int64_t; a scale of 7 would give 10^19 and
    // overflow the signed mantissa below.
    uint64_t limit = 1'000'000'000'000ull;  // 10^12 at `scale` places
    for (uint32_t k = 0; k < scale; ++k) limit *= 10;
    const int64_t mantissa = int64_t(rng() % limit);
    // About one operand in four is negative.
    out.push_back(*Decimal::from_mantissa_scale(rng() % 4 ? mantissa : -mantissa, scale));
  }
  return out;
}

// Built on the first call and then shared by the benchmarks. They fetch it before their timed
// loop, so the building isn't measured. right() uses another seed, so the pairs differ in value
// and usually in scale.
const std::vector<Decimal>& left() {
  static const std::vector<Decimal> v = typical_operands(1);
  return v;
}
const std::vector<Decimal>& right() {
  static const std::vector<Decimal> v = typical_operands(2);
  return v;
}

// Runs one operation per iteration, so the reported time is that of a single call plus the index
// step. The index wraps by masking, 1023 + 1 giving 0, which works only while kOperands is a power
// of two.
template <class Op>
void binary(benchmark::State& state, Op op) {
  const auto& a = left();
  const auto& b = right();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(op(a[i], b[i]));
    i = (i + 1) & (kOperands - 1);
  }
}

void BM_DecimalAddSameScale(benchmark::State& state) {
  std::vector<Decimal> b = right();
  // Brings each right operand to its partner's scale beforehand, so the timed addition has no
  // scales to align. It works on a copy because right() is shared with the other benchmarks.
  for (size_t i = 0; i < kOperands; ++i) b[i] = *b[i].rescale(left()[i].scale());
  const auto& a = left();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a[i].checked_add(b[i]));
    i = (i + 1) & (kOperands - 1);
  }
}
BENCHMARK(BM_DecimalAddSameScale);

// Scales are drawn independently from five values, so only about one pair in five matches; the
// rest need aligning, unlike in BM_DecimalAddSameScale.
void BM_DecimalAdd(benchmark::State& state) {
  binary(state, [](const Decimal& x, const Decimal& y) { return x.checked_add(y); });
}
BENCHMARK(BM_DecimalAdd);

void BM_DecimalSub(benchmark::State& state) {
  binary(state, [](const Decimal& x, const Decimal& y) { return x.checked_sub(y); });
}
BENCHMARK(BM_DecimalSub);

// Mantissas here reach 18 digits, so a full product can need 36, far more than in
// BM_DecimalMulExact.
void BM_DecimalMul(benchmark::State& state) {
  binary(state, [](const Decimal& x, const Decimal& y) { return x.checked_mul(y); });
}
BENCHMARK(BM_DecimalMul);

// Prices times rates: the product fits without rounding.
void BM_DecimalMulExact(benchmark::State& state) {
  std::mt19937_64 rng(3);
  std::vector<Decimal> prices, rates;
  for (size_t i = 0; i < kOperands; ++i) {
    // Prices stay below 1,000,000.00 and rates below 10.0000, so a product's mantissa is under
    // 10^13 with 6 places.
    prices.push_back(*Decimal::from_mantissa_scale(int64_t(rng() % 100'000'000), 2));
    rates.push_back(*Decimal::from_mantissa_scale(int64_t(rng() % 100'000), 4));
  }
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(prices[i].checked_mul(rates[i]));
    i = (i + 1) & (kOperands - 1);
  }
}
BENCHMARK(BM_DecimalMulExact);

void BM_DecimalDiv(benchmark::State& state) {
  binary(state, [](const Decimal& x, const Decimal& y) { return x.checked_div(y); });
}
BENCHMARK(BM_DecimalDiv);

// Operands of different scales can't be ordered by mantissa alone: 1.50 and 1.5000 are equal.
void BM_DecimalCompare(benchmark::State& state) {
  binary(state, [](const Decimal& x, const Decimal& y) { return x < y; });
}
BENCHMARK(BM_DecimalCompare);

void BM_DecimalParse(benchmark::State& state) {
  std::vector<std::string> texts;
  // Texts come from to_string, so parsing sees plain signed numbers with 2 to 6 places.
  for (const Decimal& d : left()) texts.push_back(d.to_string());
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Decimal::parse(texts[i]));
    i = (i + 1) & (kOperands - 1);
  }
}
BENCHMARK(BM_DecimalParse);

void BM_DecimalToString(benchmark::State& state) {
  const auto& a = left();
  size_t i = 0;
  for (auto _ : state) {
    // The cost of creating the returned string, up to 20 characters, is part of the figure.
    benchmark::DoNotOptimize(a[i].to_string());
    i = (i + 1) & (kOperands - 1);
  }
}
BENCHMARK(BM_DecimalToString);

void BM_DecimalRoundDp(benchmark::State& state) {
  const auto& a = left();
  size_t i = 0;
  for (auto _ : state) {
    // About one operand in five already has 2 places and loses no digits.
    benchmark::DoNotOptimize(a[i].round_dp(2));
    i = (i + 1) & (kOperands - 1);
  }
}
BENCHMARK(BM_DecimalRoundDp);

void BM_DecimalToF64(benchmark::State& state) {
  const auto& a = left();
  size_t i = 0;
  for (auto _ : state) {
    // Mantissas can exceed 2^53, so not every operand has an exact double.
    benchmark::DoNotOptimize(a[i].to_f64());
    i = (i + 1) & (kOperands - 1);
  }
}
BENCHMARK(BM_DecimalToF64);

// The functions, on one operand each: their cost is per call, not per row.
void BM_DecimalSqrt(benchmark::State& state) {
  const Decimal x = *Decimal::parse("2.5");
  for (auto _ : state) benchmark::DoNotOptimize(x.sqrt());
}
BENCHMARK(BM_DecimalSqrt);

void BM_DecimalExp(benchmark::State& state) {
  const Decimal x = *Decimal::parse("2.5");
  for (auto _ : state) benchmark::DoNotOptimize(x.exp());
}
BENCHMARK(BM_DecimalExp);

void BM_DecimalLn(benchmark::State& state) {
  const Decimal x = *Decimal::parse("2.5");
  for (auto _ : state) benchmark::DoNotOptimize(x.ln());
}
BENCHMARK(BM_DecimalLn);

void BM_DecimalSin(benchmark::State& state) {
  const Decimal x = *Decimal::parse("2.5");
  for (auto _ : state) benchmark::DoNotOptimize(x.sin());
}
BENCHMARK(BM_DecimalSin);

void BM_DecimalPowd(benchmark::State& state) {
  // The fractional exponent means the power can't be had by repeated multiplication alone.
  const Decimal x = *Decimal::parse("2.5"), y = *Decimal::parse("1.5");
  for (auto _ : state) benchmark::DoNotOptimize(x.powd(y));
}
BENCHMARK(BM_DecimalPowd);

}  // namespace
