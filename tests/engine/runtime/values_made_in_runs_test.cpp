// Values made a run at a time, so that a long one polls its run's budget
// as it grows, hold the same bytes as the value made at once: blob::repeat
// doubles what it wrote a mebibyte at a time, text::repeat, concat and
// blob::encode append in runs, and a long slice is copied in runs. Each is
// made at lengths around its run's size, where a run that ends inside a
// repetition or a piece would show.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/functions/registry/registry.h"
#include "engine/stdlib/registry.h"
#include "engine/values/work_poll.h"

namespace zelk::eval {
namespace {

using values::Value;

constexpr size_t kTextRun = values::kPollBytes;     // a text's appends
constexpr size_t kListRun = values::kPollElements;  // a list's appends
constexpr size_t kMebibyte = size_t{1} << 20;      // blob::repeat's doubling

Value member(std::string_view module, std::string_view name, std::vector<Value> args) {
  const std::optional<stdlib::Members> members = stdlib::native_members(module);
  for (const stdlib::ModuleMember& m : *members)
    if (m.name == name) return m.spec.implementation.eager_body()(args);
  ADD_FAILURE() << "no member " << module << "::" << name;
  return Value::blank();
}

Value builtin(std::string_view name, std::vector<Value> args) {
  return builtin_functions().get(std::string(name))->implementation.eager_body()(args);
}

// Letters in no short cycle, so a copy begun at the wrong byte shows.
std::string letters(size_t length, unsigned seed = 1) {
  std::minstd_rand draw(seed);
  std::string out(length, ' ');
  for (char& c : out) c = static_cast<char>('a' + draw() % 26);
  return out;
}

std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

std::string repeated(std::string_view piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Where two equally long byte strings first differ, or npos: a failure
// names the byte instead of printing megabytes.
template <class A, class B>
size_t first_difference(const A& a, const B& b) {
  if (a.size() != b.size()) return std::min(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    if (static_cast<uint8_t>(a[i]) != static_cast<uint8_t>(b[i])) return i;
  return std::string::npos;
}

struct Repeat {
  size_t length;
  size_t times;
};

TEST(ValuesMadeInRuns, BlobRepeatGivesEveryRepetitionWhole) {
  const Repeat cases[] = {
      {0, 5},           {3, 0},           {5, 1},
      // Lengths that divide a run, and lengths that do not.
      {1, 3 * kMebibyte}, {2, 2 * kMebibyte}, {4, kMebibyte}, {3, 1'000'000}, {5, 700'001}, {7, 500'000},
      {kListRun + 1, 700},
      // Around the run itself, and past it.
      {kMebibyte - 1, 4}, {kMebibyte, 4}, {kMebibyte + 1, 4}, {2 * kMebibyte + 3, 3},
  };
  for (const Repeat& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes × " << c.times);
    const std::string piece = letters(c.length);
    const Value made = member("blob", "repeat",
                              {Value::blob(values::Blob{bytes_of(piece)}), Value::integer(static_cast<int64_t>(c.times))});
    EXPECT_EQ(first_difference(made.as_blob().bytes, repeated(piece, c.times)), std::string::npos);
  }
}

TEST(ValuesMadeInRuns, TextRepeatGivesEveryRepetitionWhole) {
  const Repeat cases[] = {
      {1, 3 * kTextRun},       {3, 100'000},        {kTextRun - 1, 4}, {kTextRun, 4},
      {kTextRun + 1, 4},       {2 * kTextRun + 3, 3}, {0, 10},
  };
  for (const Repeat& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes × " << c.times);
    const std::string piece = letters(c.length);
    const Value made = member("text", "repeat", {Value::text(piece), Value::integer(static_cast<int64_t>(c.times))});
    EXPECT_EQ(first_difference(std::string(made.as_text()), repeated(piece, c.times)), std::string::npos);
  }
}

// concat of pieces whose lengths straddle a run, with and without a
// separator, and blob::encode of texts around a list's run.
TEST(ValuesMadeInRuns, ConcatAndEncodeKeepEveryPieceInPlace) {
  const std::vector<std::vector<size_t>> cases = {
      {kTextRun - 1, 2, kTextRun + 1},
      {1, kTextRun, 3},
      {kTextRun + 7, kTextRun + 7, kTextRun + 7},
      std::vector<size_t>(50'000, 3),
  };
  for (const std::vector<size_t>& lengths : cases) {
    SCOPED_TRACE(testing::Message() << lengths.size() << " pieces, the first of " << lengths.front() << " bytes");
    std::vector<Value> pieces;
    std::string joined, with_separator;
    for (size_t i = 0; i < lengths.size(); ++i) {
      const std::string piece = letters(lengths[i], static_cast<unsigned>(i + 1));
      pieces.push_back(Value::text(piece));
      joined += piece;
      with_separator += (i ? ", " : "") + piece;
    }
    EXPECT_EQ(first_difference(std::string(builtin("concat", pieces).as_text()), joined), std::string::npos);
    std::vector<Value> separated = {Value::text(", "), Value::boolean(false)};
    separated.insert(separated.end(), pieces.begin(), pieces.end());
    EXPECT_EQ(first_difference(std::string(builtin("concat", separated).as_text()), with_separator),
              std::string::npos);
  }
  for (size_t length : {kListRun - 1, kListRun, kListRun + 1, 3 * kListRun + 1, 3 * kTextRun + 5}) {
    SCOPED_TRACE(testing::Message() << "encode of " << length << " bytes");
    const std::string text = letters(length);
    EXPECT_EQ(first_difference(member("blob", "encode", {Value::text(text)}).as_blob().bytes, text), std::string::npos);
  }
}

// A slice longer than a run is copied a run at a time.
TEST(ValuesMadeInRuns, SlicesKeepTheirBytes) {
  const std::string text = letters(3 * kTextRun + 11);
  const std::string spaced = "  " + text + "   ";
  for (size_t count : {kTextRun - 1, kTextRun, kTextRun + 1, 2 * kTextRun + 1}) {
    SCOPED_TRACE(count);
    const auto n = Value::integer(static_cast<int64_t>(count));
    EXPECT_EQ(first_difference(std::string(builtin("left", {Value::text(text), n}).as_text()), text.substr(0, count)),
              std::string::npos);
    EXPECT_EQ(first_difference(std::string(builtin("right", {Value::text(text), n}).as_text()),
                               text.substr(text.size() - count)),
              std::string::npos);
    EXPECT_EQ(first_difference(std::string(builtin("mid", {Value::text(text), Value::integer(5), n}).as_text()),
                               text.substr(5, count)),
              std::string::npos);
  }
  EXPECT_EQ(first_difference(std::string(builtin("trim", {Value::text(spaced)}).as_text()), text), std::string::npos);
}

}  // namespace
}  // namespace zelk::eval
