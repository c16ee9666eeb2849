// The generator, its seeding and the draws. The state lives behind one
// mutex for the whole process; it is empty until the first draw seeds it
// and is never reset.
#include "engine/stdlib/random/generator.h"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <optional>

#include "engine/error/error.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::random {

using values::Decimal;
using values::ExpressionError;
using values::Value;

namespace {

// The largest multiple of 10^18 that fits in 64 bits; unit() discards
// outputs from it on so that every 18-digit fraction is equally likely.
constexpr uint64_t kUnitOutputs = 18'000'000'000'000'000'000ull;
constexpr uint64_t kUnitModulus = 1'000'000'000'000'000'000ull;
constexpr uint32_t kUnitScale = 18;

constexpr uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct Generator {
  std::mutex mutex;
  std::optional<Xoshiro> state;
};

Generator& generator() {
  static Generator g;
  return g;
}

// Nanoseconds since the Unix epoch, wrapping; 0 for a clock before it.
uint64_t clock_nanoseconds() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  const auto rest = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return static_cast<uint64_t>(seconds.count()) * 1'000'000'000ull + static_cast<uint64_t>(rest.count());
}

// Runs `steps` on the seeded state under the lock; the state advances by
// every step it takes.
template <class F>
auto with_state(F&& steps) {
  Generator& g = generator();
  std::lock_guard lock(g.mutex);
  if (!g.state) {
    const uint64_t pid = static_cast<uint32_t>(::getpid());
    g.state = Xoshiro::seeded(clock_nanoseconds() ^ (pid << 32));
  }
  return steps(*g.state);
}

}  // namespace

Xoshiro Xoshiro::seeded(uint64_t seed) {
  Xoshiro x;
  for (uint64_t k = 1; k <= 4; ++k) {
    uint64_t z = seed + k * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    x.s[k - 1] = z ^ (z >> 31);
  }
  return x;
}

uint64_t Xoshiro::next() {
  const uint64_t output = rotl(s[1] * 5, 7) * 9;
  const uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = rotl(s[3], 45);
  return output;
}

Decimal unit() {
  const uint64_t output = with_state([](Xoshiro& x) {
    uint64_t out = x.next();
    while (out >= kUnitOutputs) out = x.next();
    return out;
  });
  return *Decimal::from_mantissa_scale(static_cast<int64_t>(output % kUnitModulus), kUnitScale);
}

int64_t randint(int64_t lo, int64_t hi) {
  // hi − lo + 1 in 64 unsigned bits: 0 stands for the full span of 2^64.
  const uint64_t span = static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1;
  return with_state([&](Xoshiro& x) {
    if (span == 0) return static_cast<int64_t>(x.next());
    const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    uint64_t out = x.next();
    while (out >= limit) out = x.next();
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + out % span);
  });
}

DecimalRange::DecimalRange(Decimal lo, Decimal hi) : lo_(lo) {
  const std::optional<Decimal> width = hi.checked_sub(lo);
  if (!width) throw ExpressionError::overflow();
  width_ = *width;
}

Decimal DecimalRange::draw() const {
  // Both stay within [lo, hi], so neither can overflow.
  const std::optional<Decimal> offset = width_.checked_mul(unit());
  const std::optional<Decimal> sum = offset ? lo_.checked_add(*offset) : std::nullopt;
  if (!sum) throw ExpressionError::overflow();
  return sum->normalize();
}

Decimal uniform(Decimal lo, Decimal hi) { return DecimalRange(lo, hi).draw(); }

Value sampled(const std::vector<Value>& values, size_t n, const values::Type& element_type) {
  std::vector<Value> copy;
  zelk::values::append_polled(copy, values);
  const int64_t last = static_cast<int64_t>(copy.size()) - 1;
  for (size_t j = 0; j < n; ++j) {
    zelk::values::poll_element(j);
    const auto c = static_cast<size_t>(randint(static_cast<int64_t>(j), last));
    std::swap(copy[j], copy[c]);
  }
  copy.resize(n);
  return Value::array(values::Array::make(std::move(copy), n == 0 ? values::Type() : element_type));
}

void seed_for_tests(uint64_t seed) {
  Generator& g = generator();
  std::lock_guard lock(g.mutex);
  g.state = Xoshiro::seeded(seed);
}

}  // namespace zelk::stdlib::random
