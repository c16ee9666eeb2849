// Hashing and comparing debug texts a piece at a time (value.h): what the
// table functions match nested values by, without writing the texts.
#include <algorithm>
#include <array>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/values/debug_writer.h"
#include "engine/values/text_hash.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::values {

namespace {

// The text's bytes as the digits of a number in base kBase, modulo the
// prime 2^61 - 1. The hash of two texts one after the other follows from
// the hash and length of each, so the hash of a shared part, worked out
// once, stands for the part wherever it comes again. Lengths are only ever
// exponents of kBase, so they are kept modulo kPrime - 1 (kBase's powers
// repeat with that period): a text longer than 2^64 bytes is no trouble.
constexpr uint64_t kPrime = (uint64_t{1} << 61) - 1;
constexpr uint64_t kBase = 0x0B3A6C9D2E4F1857;

// x below 2^124, modulo kPrime.
constexpr uint64_t reduce(u128 x) {
  uint64_t r = static_cast<uint64_t>(x & kPrime) + static_cast<uint64_t>(x >> 61);
  r = (r & kPrime) + (r >> 61);
  return r >= kPrime ? r - kPrime : r;
}

constexpr uint64_t times(uint64_t a, uint64_t b) { return reduce(static_cast<u128>(a) * b); }

// kBase^0 .. kBase^8.
constexpr std::array<uint64_t, 9> kPowers = [] {
  std::array<uint64_t, 9> powers{1};
  for (size_t i = 1; i < powers.size(); ++i) powers[i] = times(powers[i - 1], kBase);
  return powers;
}();

constexpr std::array<uint64_t, 8> kLowPowers = [] {
  std::array<uint64_t, 8> low{};
  for (size_t i = 0; i < low.size(); ++i) low[i] = kPowers[i] & 0xffffffff;
  return low;
}();
constexpr std::array<uint64_t, 8> kHighPowers = [] {
  std::array<uint64_t, 8> high{};
  for (size_t i = 0; i < high.size(); ++i) high[i] = kPowers[i] >> 32;
  return high;
}();

uint64_t power(uint64_t exponent) {
  uint64_t result = 1;
  uint64_t base = kBase;
  for (; exponent != 0; exponent >>= 1) {
    if (exponent & 1) result = times(result, base);
    base = times(base, base);
  }
  return result;
}

// Texts up to this long are hashed whole (text_bytes_hash).
constexpr size_t kWholeTextBytes = 4096;

struct Hashed {
  uint64_t hash = 0;
  uint64_t length = 0;  // modulo kPrime - 1
};

uint64_t longer(uint64_t length, uint64_t by) { return (length + by) % (kPrime - 1); }

// The text of `head` followed by the text of `tail`.
Hashed then(Hashed head, Hashed tail) {
  return {reduce(static_cast<u128>(times(head.hash, power(tail.length))) + tail.hash),
          longer(head.length, tail.length)};
}

// The part written between `at` and `now`.
Hashed since(Hashed at, Hashed now) {
  const uint64_t length = longer(now.length, kPrime - 1 - at.length);
  const uint64_t before = times(at.hash, power(length));
  return {now.hash >= before ? now.hash - before : now.hash + kPrime - before, length};
}

// Appends bytes to the hashed text, eight at a time where it can.
void absorb(Hashed& hashed, std::string_view bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  uint64_t h = hashed.hash;
  size_t i = 0;
  // A byte times a power is below 2^69: each power is taken as its low 32
  // and high 29 bits, whose products with eight bytes sum within a word.
  for (; i + 8 <= n; i += 8) {
    uint64_t low = 0;
    uint64_t high = 0;
    for (size_t k = 0; k < 8; ++k) {
      low += b[i + k] * kLowPowers[7 - k];
      high += b[i + k] * kHighPowers[7 - k];
    }
    h = reduce(static_cast<u128>(h) * kPowers[8] + low + (static_cast<u128>(high) << 32));
  }
  for (; i < n; ++i) h = reduce(static_cast<u128>(h) * kBase + b[i]);
  hashed.hash = h;
  hashed.length = longer(hashed.length, n % (kPrime - 1));
}

// The box a nested value's payload lives in: two values with one box have
// one debug text.
const void* payload_of(const Value& v) {
  switch (v.kind()) {
    case Kind::Column: return &v.as_column();
    case Kind::Table: return &v.as_table();
    case Kind::Array: return &v.as_array();
    case Kind::Matrix: return &v.as_matrix();
    case Kind::Struct: return &v.as_struct();
    default: return nullptr;
  }
}

// The nested value the writer opens next when another value shares it.
const Value* next_shared(detail::DebugWriter& writer) {
  const Value* next = writer.next_value();
  return next && next->is_nested() && next->shares_payload() ? next : nullptr;
}

}  // namespace

uint64_t debug_text_hash(const Value& value) {
  detail::DebugWriter writer(value);
  std::string text;  // written and not yet hashed
  // A text of up to kWholeTextBytes (the key of a small array or struct)
  // is written whole and hashed as any text is; a longer one goes on
  // through the hash that takes shared parts once. Which of the two is a
  // matter of the text alone, so equal texts hash alike.
  while (!writer.done() && text.size() <= kWholeTextBytes) writer.step(text);
  if (text.size() <= kWholeTextBytes) return text_bytes_hash(text);

  Hashed hashed;
  std::unordered_map<const void*, Hashed> parts;  // the shared parts hashed so far
  // Where each shared part being written began, by the mark that ends it.
  std::vector<std::pair<const void*, Hashed>> begun;
  const auto take = [&] {
    absorb(hashed, text);
    text.clear();
  };
  while (!writer.done()) {
    if (const size_t* mark = writer.next_mark()) {
      take();
      parts.emplace(begun[*mark].first, since(begun[*mark].second, hashed));
      writer.drop_next();
      continue;
    }
    if (const Value* shared = next_shared(writer)) {
      take();
      const void* payload = payload_of(*shared);
      writer.drop_next();
      if (const auto known = parts.find(payload); known != parts.end()) {
        hashed = then(hashed, known->second);
        continue;
      }
      writer.push_mark(begun.size());
      begun.emplace_back(payload, hashed);
      writer.open(*shared, text);
      continue;
    }
    writer.step(text);
    if (text.size() >= kPollBytes) take();
  }
  take();
  return hashed.hash ^ (hashed.length * 0x9e3779b97f4a7c15ULL);
}

namespace {

// One of two debug texts being compared: what its writer wrote and how much
// of that was compared already.
struct Side {
  explicit Side(const Value& value) : writer(value) {}

  std::string_view unread() const { return std::string_view(text).substr(read); }
  bool all_read() const { return read == text.size(); }
  // Whether it has nothing unread and more to write.
  bool writes_on() const { return all_read() && !writer.done(); }
  void step() {
    forget_read();
    writer.step(text);
  }
  void open(const Value& value) {
    forget_read();
    writer.open(value, text);
  }
  void forget_read() {
    if (!all_read()) return;
    text.clear();
    read = 0;
  }

  detail::DebugWriter writer;
  std::string text;
  size_t read = 0;
};

}  // namespace

bool same_debug_text(const Value& a, const Value& b) {
  if (a.is_nested() && b.is_nested() && payload_of(a) == payload_of(b)) return true;
  Side x(a);
  Side y(b);
  // Texts of up to kWholeTextBytes are written whole and compared so.
  while (!x.writer.done() && x.text.size() <= kWholeTextBytes) x.writer.step(x.text);
  while (!y.writer.done() && y.text.size() <= kWholeTextBytes) y.writer.step(y.text);
  if (x.writer.done() && y.writer.done()) return x.text == y.text;
  if (x.writer.done() != y.writer.done()) return false;  // one is no longer than that, the other is
  using Pair = std::pair<const void*, const void*>;
  // Pairs of shared parts, one of each value, found to write the same text;
  // and the pair each mark stands for while the two are being compared.
  std::set<Pair> same;
  std::vector<Pair> marked;
  for (;;) {
    const size_t n = std::min(x.unread().size(), y.unread().size());
    if (x.unread().substr(0, n) != y.unread().substr(0, n)) return false;
    x.read += n;
    y.read += n;
    if (x.all_read() && y.all_read()) {
      if (x.writer.done() && y.writer.done()) return true;
      // Both reached the end of a pair of parts at once: the two wrote the
      // same text.
      const size_t* mark_x = x.writer.next_mark();
      const size_t* mark_y = y.writer.next_mark();
      if (mark_x && mark_y && *mark_x == *mark_y) {
        same.insert(marked[*mark_x]);
        x.writer.drop_next();
        y.writer.drop_next();
        continue;
      }
      const Value* next_x = x.writer.next_value();
      const Value* next_y = y.writer.next_value();
      if (next_x && next_y && next_x->is_nested() && next_y->is_nested()) {
        const Pair pair{payload_of(*next_x), payload_of(*next_y)};
        if (pair.first == pair.second || same.contains(pair)) {
          x.writer.drop_next();
          y.writer.drop_next();
          continue;
        }
        if (next_x->shares_payload() && next_y->shares_payload()) {
          const Value& part_x = *next_x;
          const Value& part_y = *next_y;
          x.writer.drop_next();
          y.writer.drop_next();
          x.writer.push_mark(marked.size());
          y.writer.push_mark(marked.size());
          marked.push_back(pair);
          x.open(part_x);
          y.open(part_y);
          continue;
        }
      }
    }
    // A side with nothing unread writes on; one at the end of a part waits
    // for the other to get there while it can (a mark met out of step is
    // dropped). When neither can, one text ended before the other.
    Side* side = nullptr;
    if (x.writes_on() && !(x.writer.next_mark() && y.writes_on())) side = &x;
    else if (y.writes_on()) side = &y;
    else if (x.writes_on()) side = &x;
    if (!side) return false;
    side->step();
  }
}

}  // namespace zelk::values
