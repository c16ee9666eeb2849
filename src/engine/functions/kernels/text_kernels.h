// The text built-ins' work on unboxed texts: what each computes once its
// arguments are known to be texts and ints. The built-ins' bodies, the
// fast path and the column path all call these, so every path gives the
// same text and raises the same error.
//
// Texts are UTF-8 and counted in characters (code points) from 0. A kernel
// that gives a text either gives a view into its argument (a slice) or
// appends the text to `out`; one that refuses its operands throws its
// built-in's ExpressionError without a position.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/runtime/run_budget.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::kernels {

using values::Value;

// len of a text.
int64_t length(std::string_view text);

// contains, starts_with and ends_with of two texts.
bool contains(std::string_view text, std::string_view part);
inline bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }
inline bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// upper and lower: the whole text's case mapped, appended.
void append_upper(std::string& out, std::string_view text);
void append_lower(std::string& out, std::string_view text);

// trim: the text without white space at either end.
std::string_view trim(std::string_view text);

// left and right: the first or last `count` characters (all of them when
// the text is shorter); mid: `count` characters from `start`, fewer at the
// end, none from past it.
std::string_view left(std::string_view text, int64_t count);
std::string_view right(std::string_view text, int64_t count);
std::string_view mid(std::string_view text, int64_t start, int64_t count);

// replace: false when `from` does not occur in the text (the result is the
// text itself); else the text with each occurrence replaced, left to right
// and without overlap, appended.
bool replace(std::string& out, std::string_view text, std::string_view from, std::string_view to);

// The text module's index_of: the character position of the first
// occurrence of `search` at or after character `start` (a start before 0
// begins at 0, one at or past the end at the end), or none.
std::optional<int64_t> index_of(std::string_view text, std::string_view search, int64_t start);

// split: the pieces between the separators, as an array of texts;
// split_into puts them in place of what `pieces` held, in its room.
values::Value split(std::string_view text, std::string_view separator);
void split_into(std::vector<values::Value>& pieces, std::string_view text, std::string_view separator);

// concat: the pieces `each_piece(visit)` hands `visit` in order, with the
// separator between each two, appended. The pieces are measured before
// any is copied, so a result past the size a value may have is refused
// first; `each_piece` is called twice.
template <class EachPiece>
void append_concat(std::string& out, std::string_view separator, EachPiece&& each_piece) {
  RunBudget::AheadBytes size = 0;
  RunBudget::AheadBytes pieces = 0;
  each_piece([&](std::string_view text) {
    size += text.size();
    ++pieces;
  });
  if (pieces > 1) size += (pieces - 1) * separator.size();
  RunBudget::refuse_oversized("concat()", size);
  bool first = true;
  // A piece counts as a byte at least, so many empty ones poll too.
  if (size + pieces < values::kPollBytes) {
    // The usual concat, of a few short pieces: no poll is due within it,
    // and it costs what the appends cost.
    out.reserve(out.size() + static_cast<size_t>(size));
    each_piece([&](std::string_view text) {
      if (!first) out.append(separator);
      out.append(text);
      first = false;
    });
    return;
  }
  // Room for a long text is made as it is written (values/work_poll.h), and
  // the writing polls, so a stop asked meanwhile ends it.
  out.reserve(out.size() + std::min(static_cast<size_t>(size), values::kFirstRoomBytes));
  size_t since_poll = 0;
  each_piece([&](std::string_view text) {
    if (!first) values::append_polled(out, separator, since_poll);
    values::append_polled(out, text, since_poll);
    ++since_poll;
    first = false;
  });
}

}  // namespace zelk::eval::kernels
