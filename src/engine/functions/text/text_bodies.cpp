// The bodies of the text built-ins. Texts are measured in characters
// (Unicode scalar values) and positions count from 0; every result is a new
// value, and a result equal to the argument shares the argument's text.
#include "engine/functions/text/text_bodies.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/functions/registry/limits.h"
#include "engine/runtime/operator_cache.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/text_search.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::text {

namespace {

using values::ExpressionError;
using values::Kind;
namespace unicode = values::unicode;

bool is_whole(const Value& v) { return v.is_int(); }

const values::Type& text_type() {
  static const values::Type type = values::Type::flat("text");
  return type;
}

ExpressionError only_text(std::string_view name) {
  return ExpressionError(fmt::format("{}() only works on text.", name));
}

// The text of the first argument, or the function's "requires text" error.
std::string_view text_arg(const Value& v, std::string_view name) {
  if (!v.is_text()) throw ExpressionError(fmt::format("{}() requires text.", name));
  return v.as_text();
}

// Characters [from, to) of a text, by character index.
Value char_slice(std::string_view text, size_t from, size_t to) {
  const size_t start = unicode::byte_offset(text, from);
  const size_t end = start + unicode::byte_offset(text.substr(start), to - from);
  return Value::text(text.substr(start, end - start));
}

// left and right: the text and the character count (1 when not given).
std::pair<std::string_view, size_t> text_slice_args(const std::vector<Value>& args) {
  if (!args[0].is_text()) throw ExpressionError("Expected text.");
  if (args.size() < 2) return {args[0].as_text(), 1};
  if (!is_whole(args[1])) throw ExpressionError("Character count must be a whole number.");
  if (args[1].as_int() < 0) throw ExpressionError("Character count cannot be negative.");
  return {args[0].as_text(), static_cast<size_t>(args[1].as_int())};
}

// Copies one ill-formed sequence as it is, so mapping never loses bytes.
void copy_raw(std::string& out, std::string_view text, size_t at, size_t length) {
  out.append(text.substr(at, length));
}

// Hands `visit` concat's pieces in order, collections flattened recursively:
// each text (an empty one dropped when skipping), and each blank as an empty
// piece unless skipping. Any other value fails.
template <class Visit>
void each_piece(const Value& v, bool skip_empty, Visit&& visit) {
  if (v.is_text()) {
    const std::string_view text = v.as_text();
    if (!(skip_empty && text.empty())) visit(text);
    return;
  }
  switch (v.kind()) {
    case Kind::Blank:
      if (!skip_empty) visit(std::string_view());
      return;
    case Kind::Array:
      for (size_t i = 0; const Value& e : v.as_array().values) {
        values::poll_element(i++);
        each_piece(e, skip_empty, visit);
      }
      return;
    case Kind::Column:
      for (size_t i = 0; const Value& e : v.as_column().values) {
        values::poll_element(i++);
        each_piece(e, skip_empty, visit);
      }
      return;
    case Kind::Matrix:
      for (const auto& row : v.as_matrix().rows) {
        values::poll_work();
        for (const Value& e : row) each_piece(e, skip_empty, visit);
      }
      return;
    default:
      throw ExpressionError("concat() accepts text, blank, or collections of text.");
  }
}

bool enums_match(const values::EnumValue& a, const values::EnumValue& b) {
  return a.type_name == b.type_name && a.variant == b.variant && a.ordinal == b.ordinal &&
         a.error_set == b.error_set;
}

// Whether a collection holds the sought value under the language's "=":
// enum values by their identity, everything else by the "=" rule for the
// element's and the sought value's types, taken once per element type.
// The rule comes from the thread's operator cache, so contains called once
// per row of a loop finds it there instead of resolving it on every call.
bool collection_contains(const std::vector<Value>& values, const Value& sought) {
  static const char site = 0;  // every call of contains shares one cache entry
  std::optional<values::Type> sought_owned;
  const values::Type& sought_type = values::type_of(sought, sought_owned);
  std::optional<values::Type> resolved_for;
  ops::BinaryKernel equal;
  for (size_t i = 0; const Value& e : values) {
    values::poll_element(i++);
    if (e.is(Kind::Enum) && sought.is(Kind::Enum)) {
      if (enums_match(e.as_enum(), sought.as_enum())) return true;
      continue;
    }
    // Scalars read their cached type without touching a reference count.
    std::optional<values::Type> owned;
    const values::Type& type = values::type_of(e, owned);
    if (!resolved_for || !(type == *resolved_for)) {
      equal = cached_binary_kernel(&site, "=", type, sought_type);
      resolved_for = type;
    }
    if (!equal) continue;
    const Value same = equal(e, sought);
    if (same.is(Kind::Bool) && same.as_bool()) return true;
  }
  return false;
}

// pad_left and pad_right: the text with spaces on one side up to the width.
Value pad(std::vector<Value>& args, std::string_view name, bool before) {
  if (!args[0].is_text()) throw only_text(name);
  if (!is_whole(args[1])) throw ExpressionError(fmt::format("{}()'s width must be a whole number.", name));
  const int64_t width = args[1].as_int();
  if (width < 0) throw ExpressionError(fmt::format("{}()'s width cannot be negative.", name));
  const std::string_view text = args[0].as_text();
  const size_t chars = unicode::count_chars(text);
  if (static_cast<uint64_t>(width) <= chars) return std::move(args[0]);
  if (width > kMaxPadWidth)
    throw ExpressionError(
        fmt::format("{}()'s width can be at most {}.", name, values::format_with_commas(kMaxPadWidth)));
  const size_t fill = static_cast<size_t>(width) - chars;
  RunBudget::refuse_oversized(before ? "pad_left()" : "pad_right()", text.size() + fill);
  std::string out;
  out.reserve(text.size() + fill);
  if (!before) out.append(text);
  out.append(fill, ' ');
  if (before) out.append(text);
  return Value::text(std::move(out));
}

}  // namespace

// --- Case ----------------------------------------------------------------------

Value upper_impl(std::vector<Value>& args) { return Value::text(unicode::to_upper(text_arg(args[0], "upper"))); }

Value lower_impl(std::vector<Value>& args) { return Value::text(unicode::to_lower(text_arg(args[0], "lower"))); }

// Each alphabetic character opens or continues a word: the first of a word
// is upper-cased and the rest lower-cased, one character at a time; any
// other character ends the word.
Value title_impl(std::vector<Value>& args) {
  const std::string_view text = text_arg(args[0], "title");
  std::string out;
  out.reserve(text.size());
  bool in_word = false;
  for (size_t at = 0, piece = values::kPollBytes; at < text.size();) {
    if (at >= piece) {
      values::poll_work();
      piece = at + values::kPollBytes;
    }
    const unicode::Decoded d = unicode::decode(text, at);
    if (d.valid && unicode::is_alphabetic(d.code_point)) {
      if (in_word)
        unicode::append_lower(out, d.code_point);
      else
        unicode::append_upper(out, d.code_point);
      in_word = true;
    } else {
      copy_raw(out, text, at, d.length);
      in_word = false;
    }
    at += d.length;
  }
  return Value::text(std::move(out));
}

Value capitalize_impl(std::vector<Value>& args) {
  const std::string_view text = text_arg(args[0], "capitalize");
  if (text.empty()) return std::move(args[0]);
  const unicode::Decoded first = unicode::decode(text, 0);
  std::string out;
  if (first.valid)
    unicode::append_upper(out, first.code_point);
  else
    copy_raw(out, text, 0, first.length);
  out += unicode::to_lower(text.substr(first.length));
  return Value::text(std::move(out));
}

// --- Slicing and length ------------------------------------------------------------

Value left_impl(std::vector<Value>& args) {
  const auto [text, count] = text_slice_args(args);
  const size_t end = unicode::byte_offset(text, count);
  if (end == text.size()) return std::move(args[0]);
  return Value::text(text.substr(0, end));
}

Value right_impl(std::vector<Value>& args) {
  const auto [text, count] = text_slice_args(args);
  const size_t chars = unicode::count_chars(text);
  if (count >= chars) return std::move(args[0]);
  return Value::text(text.substr(unicode::byte_offset(text, chars - count)));
}

Value mid_impl(std::vector<Value>& args) {
  if (!args[0].is_text()) throw ExpressionError("mid() requires text.");
  if (!is_whole(args[1])) throw ExpressionError("mid()'s start index must be a whole number.");
  if (!is_whole(args[2])) throw ExpressionError("mid()'s character count must be a whole number.");
  const int64_t start = args[1].as_int();
  const int64_t count = args[2].as_int();
  if (start < 0) throw ExpressionError("mid()'s start index cannot be negative.");
  if (count < 0) throw ExpressionError("mid()'s character count cannot be negative.");
  const std::string_view text = args[0].as_text();
  const size_t chars = unicode::count_chars(text);
  const auto from = static_cast<uint64_t>(start);
  if (from >= chars) return Value::text("");
  // start + count may pass the 64-bit range; the end never passes the text.
  const size_t to = static_cast<uint64_t>(count) >= chars - from ? chars : static_cast<size_t>(from + count);
  return char_slice(text, from, to);
}

Value len_impl(std::vector<Value>& args) {
  if (args[0].is_text()) return Value::integer(static_cast<int64_t>(unicode::count_chars(args[0].as_text())));
  if (args[0].is(Kind::Array)) return Value::integer(static_cast<int64_t>(args[0].as_array().values.size()));
  throw ExpressionError("len() requires an array or text.");
}

// --- Joining and splitting ----------------------------------------------------------

Value concat_impl(std::vector<Value>& args) {
  std::string_view separator;
  bool skip_empty = false;
  size_t first_value = 0;
  if (args.size() >= 3 && args[0].is_text() && args[1].is(Kind::Bool)) {
    separator = args[0].as_text();
    skip_empty = args[1].as_bool();
    first_value = 2;
  }
  // The pieces are measured before they are joined: one text handed many
  // times, or a long separator between many pieces, makes far more than
  // its arguments hold.
  RunBudget::AheadBytes size = 0;
  RunBudget::AheadBytes pieces = 0;
  for (size_t i = first_value; i < args.size(); ++i) {
    each_piece(args[i], skip_empty, [&](std::string_view text) {
      size += text.size();
      ++pieces;
    });
  }
  if (pieces > 1) size += (pieces - 1) * separator.size();
  RunBudget::refuse_oversized("concat()", size);
  const auto append_pieces = [&](std::string& out, size_t from, bool first) {
    for (size_t i = from; i < args.size(); ++i) {
      each_piece(args[i], skip_empty, [&](std::string_view text) {
        if (!first) out.append(separator);
        out.append(text);
        first = false;
      });
    }
  };
  if (first_value < args.size()) {
    if (std::string* held = args[first_value].growable_text()) {
      // A first piece held alone (an accumulator a fold handed over) grows
      // in place, its room doubling as it fills: a text built one piece at
      // a time then costs linear time. (Held in a box, it is never empty.)
      if (size > held->capacity()) held->reserve(std::max(static_cast<size_t>(size), 2 * held->capacity()));
      append_pieces(*held, first_value + 1, false);
      return std::move(args[first_value]);
    }
  }
  std::string out;
  out.reserve(static_cast<size_t>(size));
  append_pieces(out, first_value, true);
  return Value::text(std::move(out));
}

Value split_impl(std::vector<Value>& args) {
  if (!args[0].is_text() || !args[1].is_text()) throw only_text("split");
  const std::string_view text = args[0].as_text();
  const std::string_view separator = args[1].as_text();
  if (separator.empty()) throw ExpressionError("split()'s separator cannot be empty.");
  // Each piece is a value of its own, many times the bytes of a short one:
  // the pieces are counted and their size refused before any is made.
  size_t count = 1;
  for (size_t at = values::find_text(text, separator); at != std::string_view::npos;
       at = values::find_text(text, separator, at + separator.size()))
    values::poll_element(count++);
  RunBudget::refuse_oversized("split()", RunBudget::cell_bytes(count) + (text.size() - (count - 1) * separator.size()));
  std::vector<Value> pieces;
  pieces.reserve(count);
  size_t from = 0;
  for (size_t found; (found = values::find_text(text, separator, from)) != std::string_view::npos;
       from = found + separator.size()) {
    values::poll_element(pieces.size());
    pieces.push_back(Value::text(text.substr(from, found - from)));
  }
  pieces.push_back(Value::text(text.substr(from)));
  return Value::array(values::Array{std::move(pieces), text_type()});
}

// --- Tests ---------------------------------------------------------------------------

Value contains_impl(std::vector<Value>& args) {
  if (args[0].is(Kind::Column)) return Value::boolean(collection_contains(args[0].as_column().values, args[1]));
  if (args[0].is(Kind::Array)) return Value::boolean(collection_contains(args[0].as_array().values, args[1]));
  if (args[0].is_text() && args[1].is_text())
    return Value::boolean(values::find_text(args[0].as_text(), args[1].as_text()) != std::string_view::npos);
  throw only_text("contains");
}

Value starts_with_impl(std::vector<Value>& args) {
  if (!args[0].is_text() || !args[1].is_text()) throw only_text("starts_with");
  return Value::boolean(args[0].as_text().starts_with(args[1].as_text()));
}

Value ends_with_impl(std::vector<Value>& args) {
  if (!args[0].is_text() || !args[1].is_text()) throw only_text("ends_with");
  return Value::boolean(args[0].as_text().ends_with(args[1].as_text()));
}

// --- Editing ---------------------------------------------------------------------------

// Occurrences are found left to right without overlap: "aa" in "aaa" is
// replaced once and the last "a" stays.
Value replace_impl(std::vector<Value>& args) {
  if (!args[0].is_text() || !args[1].is_text() || !args[2].is_text()) throw only_text("replace");
  const std::string_view text = args[0].as_text();
  const std::string_view from = args[1].as_text();
  const std::string_view to = args[2].as_text();
  if (from.empty()) throw ExpressionError("replace()'s search text cannot be empty.");
  size_t found = values::find_text(text, from);
  if (found == std::string_view::npos) return std::move(args[0]);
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
  std::string out;
  out.reserve(static_cast<size_t>(size));
  size_t done = 0;
  for (size_t made = 0; found != std::string_view::npos; found = values::find_text(text, from, done)) {
    values::poll_element(made++);
    out.append(text.substr(done, found - done));
    out.append(to);
    done = found + from.size();
  }
  out.append(text.substr(done));
  return Value::text(std::move(out));
}

Value trim_impl(std::vector<Value>& args) {
  if (!args[0].is_text()) throw only_text("trim");
  const std::string_view text = args[0].as_text();
  const std::string_view trimmed = unicode::trim_white_space(text);
  if (trimmed.size() == text.size()) return std::move(args[0]);
  return Value::text(trimmed);
}

Value pad_left_impl(std::vector<Value>& args) { return pad(args, "pad_left", true); }

Value pad_right_impl(std::vector<Value>& args) { return pad(args, "pad_right", false); }

}  // namespace zelk::eval::text
