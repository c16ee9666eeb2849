// The text kernels: positions and counts in characters, searches by bytes
// (a UTF-8 text found in another starts and ends on character
// boundaries), sizes refused before anything long is made.
#include "engine/functions/kernels/text_kernels.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/error/error.h"
#include "engine/values/collection.h"
#include "engine/values/text_search.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::kernels {

namespace {

using values::ExpressionError;
using values::Value;
namespace unicode = values::unicode;

// Characters [from, to) of a text, by character index.
std::string_view char_slice(std::string_view text, size_t from, size_t to) {
  const size_t start = unicode::byte_offset(text, from);
  const size_t end = start + unicode::byte_offset(text.substr(start), to - from);
  return text.substr(start, end - start);
}

size_t character_count(int64_t count) {
  if (count < 0) throw ExpressionError("Character count cannot be negative.");
  return static_cast<size_t>(count);
}

}  // namespace

int64_t length(std::string_view text) { return static_cast<int64_t>(unicode::count_chars(text)); }

bool contains(std::string_view text, std::string_view part) {
  return values::find_text(text, part) != std::string_view::npos;
}

void append_upper(std::string& out, std::string_view text) { unicode::append_upper(out, text); }

void append_lower(std::string& out, std::string_view text) { unicode::append_lower(out, text); }

std::string_view trim(std::string_view text) { return unicode::trim_white_space(text); }

std::string_view left(std::string_view text, int64_t count) {
  return text.substr(0, unicode::byte_offset(text, character_count(count)));
}

std::string_view right(std::string_view text, int64_t count) {
  const size_t wanted = character_count(count);
  const size_t chars = unicode::count_chars(text);
  if (wanted >= chars) return text;
  return text.substr(unicode::byte_offset(text, chars - wanted));
}

std::string_view mid(std::string_view text, int64_t start, int64_t count) {
  if (start < 0) throw ExpressionError("mid()'s start index cannot be negative.");
  if (count < 0) throw ExpressionError("mid()'s character count cannot be negative.");
  const size_t chars = unicode::count_chars(text);
  const auto from = static_cast<uint64_t>(start);
  if (from >= chars) return {};
  // start + count may pass the 64-bit range; the end never passes the text.
  const size_t to = static_cast<uint64_t>(count) >= chars - from ? chars : static_cast<size_t>(from + count);
  return char_slice(text, from, to);
}

bool replace(std::string& out, std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) throw ExpressionError("replace()'s search text cannot be empty.");
  size_t found = values::find_text(text, from);
  if (found == std::string_view::npos) return false;
  // A replacement longer than what it replaces grows the text at every
  // occurrence, thousands of times its arguments' size when both are long:
  // the occurrences are counted and the size refused before anything is made.
  RunBudget::AheadBytes size = text.size();
  if (to.size() > from.size()) {
    RunBudget::AheadBytes occurrences = 0;
    for (size_t at = found; at != std::string_view::npos; at = values::find_text(text, from, at + from.size()))
      values::poll_element(static_cast<size_t>(occurrences++));
    size += occurrences * (to.size() - from.size());
    RunBudget::refuse_oversized("replace()", size);
  }
  out.reserve(out.size() + static_cast<size_t>(size));
  size_t done = 0;
  for (size_t made = 0; found != std::string_view::npos; found = values::find_text(text, from, done)) {
    values::poll_element(made++);
    out.append(text.substr(done, found - done));
    out.append(to);
    done = found + from.size();
  }
  out.append(text.substr(done));
  return true;
}

std::optional<int64_t> index_of(std::string_view text, std::string_view search, int64_t start) {
  const size_t from_char = start > 0 ? static_cast<size_t>(start) : 0;
  const size_t from = unicode::byte_offset(text, from_char);
  const size_t begun = from == text.size() ? unicode::count_chars(text) : from_char;
  const size_t found = values::find_text(text, search, from);
  if (found == std::string_view::npos) return std::nullopt;
  return static_cast<int64_t>(begun + unicode::count_chars(text.substr(from, found - from)));
}

namespace {

// split_into's work, written into each caller: a list that is the caller's
// own stays in registers while it fills.
[[gnu::always_inline]] inline void split_pieces(std::vector<Value>& pieces, std::string_view text,
                                                std::string_view separator) {
  if (separator.empty()) throw ExpressionError("split()'s separator cannot be empty.");
  pieces.clear();
  // Each piece is a value of its own, many times the bytes of a short one:
  // the pieces are counted and their size refused before any is made. The
  // places of the first few separators are kept as they are counted, so a
  // short text is searched once; past those the pieces are found again.
  constexpr size_t kKeptPlaces = 16;
  size_t places[kKeptPlaces];
  const auto next = [&](size_t at) { return values::find_text(text, separator, at + separator.size()); };
  size_t count = 1;
  size_t at = values::find_text(text, separator);
  for (; at != std::string_view::npos && count <= kKeptPlaces; at = next(at)) places[count++ - 1] = at;
  for (; at != std::string_view::npos; at = next(at)) values::poll_element(count++);
  RunBudget::refuse_oversized("split()", RunBudget::cell_bytes(count) + (text.size() - (count - 1) * separator.size()));
  pieces.reserve(count);
  size_t from = 0;
  const auto add = [&](size_t end) {
    pieces.push_back(Value::text(text.substr(from, end - from)));
    from = end + separator.size();
  };
  const size_t kept = std::min(count - 1, kKeptPlaces);
  for (size_t k = 0; k < kept; ++k) add(places[k]);
  for (size_t k = kept; k + 1 < count; ++k) {
    values::poll_element(k);
    add(values::find_text(text, separator, from));
  }
  pieces.push_back(Value::text(text.substr(from)));
}

}  // namespace

void split_into(std::vector<Value>& pieces, std::string_view text, std::string_view separator) {
  split_pieces(pieces, text, separator);
}

Value split(std::string_view text, std::string_view separator) {
  static const values::Type text_type = values::Type::flat("text");
  std::vector<Value> pieces;
  split_pieces(pieces, text, separator);
  return Value::array(values::Array{std::move(pieces), text_type});
}

}  // namespace zelk::eval::kernels
