// What a text written into a room should hold, for the tests that write
// values and types into one: the whole text cut as the writer cuts it, and
// the start of the doubled array's text without making all of it.
#pragma once

#include <cstddef>
#include <string>

#include "engine/values/text_sink.h"

namespace zelk::test_tools {

// `whole` as a writer with `room` bytes keeps it: whole if it fits, else
// its start on a character boundary and the cut mark, `room` bytes at most.
inline std::string cut_to(const std::string& whole, size_t room) {
  if (whole.size() <= room) return whole;
  const size_t kept = room > values::kCutMark.size() ? room - values::kCutMark.size() : 0;
  return std::string(values::text_start(whole, kept)) + std::string(values::kCutMark);
}

// The start of the text of array(1, 2) doubled `level` times (each level an
// array of the level below twice), a little past `bytes` of it.
inline void doubled_start(std::string& out, int level, size_t bytes) {
  if (out.size() > bytes) return;
  if (level == 0) {
    out += "[1, 2]";
    return;
  }
  out += '[';
  doubled_start(out, level - 1, bytes);
  out += ", ";
  doubled_start(out, level - 1, bytes);
  out += ']';
}

}  // namespace zelk::test_tools
