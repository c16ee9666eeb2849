// A text written into a room: whole while it fits, cut where a whole text
// cut afterwards would be, and never made much past its room however much
// is written into it.
#include "engine/values/text_sink.h"

#include <gtest/gtest.h>

#include <string>

namespace zelk::values {
namespace {

const std::string kMark(kCutMark);

// The pieces written one after another into a room of `room` bytes.
std::string written_into(size_t room, std::initializer_list<std::string_view> pieces) {
  std::string out = "before:";
  TextSink sink(out, room);
  for (std::string_view piece : pieces) sink.append(piece);
  return out.substr(7);
}

TEST(TextSink, KeepsWhatACutOfTheWholeTextKeeps) {
  const struct {
    size_t room;
    std::initializer_list<std::string_view> pieces;
    std::string text;
  } cases[] = {
      {10, {"abc", "def", "ghij"}, "abcdefghij"},  // exactly the room
      {9, {"abc", "def", "ghij"}, "abcdef" + kMark},
      {9, {"abcdefghij"}, "abcdef" + kMark},
      {7, {"abc", "é", "fghij"}, "abc" + kMark},  // "é" would be split: it goes whole
      {8, {"abc", "é", "fghij"}, "abcé" + kMark},
      {4, {"abcdef"}, "a" + kMark},
      {3, {"abcdef"}, kMark},
      {0, {"a"}, kMark},  // a room smaller than the mark shows the mark alone
      {0, {"", ""}, ""},
      {5, {"abcdef", "more"}, "ab" + kMark},  // nothing is appended once cut
  };
  for (const auto& c : cases) EXPECT_EQ(written_into(c.room, c.pieces), c.text) << c.room;
}

TEST(TextSink, CountsTheBytesWrittenNotWhatWasOffered) {
  std::string out;
  TextSink sink(out, 100);
  const std::string long_piece(1 << 20, 'x');
  for (int i = 0; i < 1000; ++i) sink.append(long_piece);
  sink.append(size_t{1} << 30, 'y');
  sink.write([](std::string& text) { text += "never"; });
  EXPECT_TRUE(sink.full());
  EXPECT_EQ(out, std::string(97, 'x') + kMark);
  // The 101 bytes that showed the room was passed, and the mark.
  EXPECT_EQ(sink.written(), 101 + kMark.size());
}

TEST(TextSink, WritersAppendingThemselvesAreCutAlike) {
  std::string out;
  TextSink sink(out, 6);
  sink.write([](std::string& text) { text += "1,234"; });
  EXPECT_FALSE(sink.full());
  EXPECT_EQ(sink.left(), 1u);
  sink.append(3, '0');
  EXPECT_EQ(out, "1,2" + kMark);
  EXPECT_EQ(sink.written(), 7 + kMark.size());
}

}  // namespace
}  // namespace zelk::values
