// The linear text search: the same answers as a plain scan, on both sides of
// the length where it changes method, and no quadratic time on the texts
// that make a plain scan compare the whole needle at every place.
#include "engine/values/text_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

namespace zelk::values {
namespace {

constexpr size_t npos = std::string_view::npos;

// The first occurrence at or after `from`, by comparing at every place.
size_t scanned(std::string_view text, std::string_view needle, size_t from) {
  if (from > text.size()) return npos;
  for (size_t at = from; at + needle.size() <= text.size(); ++at)
    if (text.substr(at, needle.size()) == needle) return at;
  return npos;
}

// A long text is searched a window of a megabyte at a time: an occurrence
// across the edge of two windows is found whole, and found first.
TEST(TextSearch, AnOccurrenceAcrossTwoWindowsIsFound) {
  constexpr size_t kWindow = size_t{1} << 20;
  for (const std::string& needle : {std::string("needle"), std::string(kScannedNeedleBytes + 7, 'n') + "x"}) {
    for (const size_t before_edge : {size_t{1}, needle.size() / 2, needle.size() - 1, needle.size()}) {
      std::string text(3 * kWindow, 'a');
      const size_t at = kWindow - before_edge;
      text.replace(at, needle.size(), needle);
      text.replace(2 * kWindow + 5, needle.size(), needle);
      EXPECT_EQ(find_text(text, needle), at) << before_edge;
      EXPECT_EQ(find_text(text, needle, at + 1), 2 * kWindow + 5) << before_edge;
    }
  }
}

TEST(TextSearch, EdgesOfTheTextAndTheNeedle) {
  EXPECT_EQ(find_text("abc", "", 0), 0U);
  EXPECT_EQ(find_text("abc", "", 3), 3U);
  EXPECT_EQ(find_text("abc", "", 4), npos);
  EXPECT_EQ(find_text("", "a"), npos);
  EXPECT_EQ(find_text("abc", "abcd"), npos);
  EXPECT_EQ(find_text("aaa", "aa", 1), 1U);
  EXPECT_EQ(find_text("aaa", "aa", 2), npos);
  EXPECT_EQ(find_text(std::string_view("x\0yz", 4), std::string_view("\0y", 2)), 1U);
  // A long needle: found at the very end, not found one place short, and
  // not found from past where it could start.
  const std::string needle(kScannedNeedleBytes + 1, 'n');
  const std::string text = "ab" + needle;
  EXPECT_EQ(find_text(text, needle), 2U);
  EXPECT_EQ(find_text(text.substr(0, text.size() - 1), needle), npos);
  EXPECT_EQ(find_text(text, needle, 3), npos);
  EXPECT_EQ(find_text(text, needle, text.size() + 1), npos);
}

// Texts over two letters hold many near misses: every length of needle up
// to past the switch of method, from every kind of start.
TEST(TextSearch, AgreesWithAPlainScan) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> letter(0, 1);
  const auto text_of = [&](size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += letter(random) ? 'a' : 'b';
    return s;
  };
  for (const size_t length : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, kScannedNeedleBytes - 1, kScannedNeedleBytes,
                              kScannedNeedleBytes + 1, kScannedNeedleBytes + 2, size_t{600}}) {
    for (int round = 0; round < 40; ++round) {
      // A needle cut from the text is found; a random one mostly is not.
      const std::string text = text_of(3 * length + 50);
      const std::string cut = text.substr(static_cast<size_t>(round) % (text.size() - length + 1), length);
      const std::string other = text_of(length);
      for (const std::string& needle : {cut, other}) {
        for (const size_t from : {size_t{0}, size_t{1}, length, text.size() - length, text.size()}) {
          ASSERT_EQ(find_text(text, needle, from), scanned(text, needle, from))
              << "needle of " << length << " bytes from " << from;
        }
      }
    }
  }
}

// A needle of many equal bytes and one other, in a text of that one byte:
// the worst case of comparing the needle at every place, a quarter of a
// million compares at each of two million places, and no more than a pass
// over the text here.
TEST(TextSearch, TheWorstCaseOfAPlainScanTakesLinearTime) {
  const std::string text(std::size_t{2} << 20, 'a');
  const std::string needle = std::string(std::size_t{1} << 18, 'a') + "b";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(find_text(text, needle), npos);
  EXPECT_EQ(find_text(text + "b", needle), text.size() - needle.size() + 1);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  EXPECT_LT(elapsed, std::chrono::seconds(2));
}

}  // namespace
}  // namespace zelk::values
