// The bodies of the text built-ins. Texts are measured in characters
// (Unicode scalar values) and positions count from 0; every result is a new
// value, and a result equal to the argument shares the argument's text.
#include "engine/functions/text/text_bodies.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/formatting/format.h"
#include "engine/functions/kernels/text_kernels.h"
#include "engine/functions/registry/limits.h"
#include "engine/runtime/limits.h"
#include "engine/runtime/operator_cache.h"
#include "engine/runtime/run_budget.h"
#include "engine/values/unicode.h"
#include "engine/values/work_poll.h"

namespace zelk::eval::text {

namespace {

using values::ExpressionError;
using values::Kind;
namespace unicode = values::unicode;

bool is_whole(const Value& v) { return v.is_int(); }

ExpressionError only_text(std::string_view name) {
  return ExpressionError(fmt::format("{}() only works on text.", name));
}

// The text of the first argument, or the function's "requires text" error.
std::string_view text_arg(const Value& v, std::string_view name) {
  if (!v.is_text()) throw ExpressionError(fmt::format("{}() requires text.", name));
  return v.as_text();
}

// left and right: the character count (1 when not given); the first
// argument must be text.
int64_t character_count(std::span<Value> args) {
  if (!args[0].is_text()) throw ExpressionError("Expected text.");
  if (args.size() < 2) return 1;
  if (!is_whole(args[1])) throw ExpressionError("Character count must be a whole number.");
  return args[1].as_int();
}

// A slice of the first argument's text: that value itself when it is the
// whole text, so a long text is shared rather than copied.
Value slice_of(std::span<Value> args, std::string_view slice) {
  if (slice.size() == args[0].as_text().size()) return std::move(args[0]);
  if (slice.size() > values::kPollBytes) return Value::text(values::copy_polled(slice));
  return Value::text(slice);
}

// The text a kernel appends, made in a string this thread keeps: a result
// short enough to live inside its value then costs no allocation, and a
// longer one takes the string's room with it.
template <class Append>
Value made_text(Append&& append) {
  thread_local std::string scratch;
  scratch.clear();
  append(scratch);
  if (scratch.size() <= Value::kInlineTextBytes) return Value::text(std::string_view(scratch));
  return Value::text(std::move(scratch));
}

// Copies one ill-formed sequence as it is, so mapping never loses bytes.
void copy_raw(std::string& out, std::string_view text, size_t at, size_t length) {
  out.append(text.substr(at, length));
}

template <class Visit>
void each_element_piece(const Value& v, bool skip_empty, Visit&& visit);

// Hands `visit` concat's pieces in order, collections flattened recursively:
// each text (an empty one dropped when skipping), and each blank as an empty
// piece unless skipping. Any other value fails. A text or blank is handed
// over inline; a collection goes out of line.
template <class Visit>
[[gnu::always_inline]] inline void each_piece(const Value& v, bool skip_empty, Visit&& visit) {
  if (v.is_text()) {
    const std::string_view text = v.as_text();
    if (!(skip_empty && text.empty())) visit(text);
    return;
  }
  if (v.is_blank()) {
    if (!skip_empty) visit(std::string_view());
    return;
  }
  each_element_piece(v, skip_empty, visit);
}

template <class Visit>
[[gnu::noinline]] void each_element_piece(const Value& v, bool skip_empty, Visit&& visit) {
  switch (v.kind()) {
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
Value pad(std::span<Value> args, std::string_view name, bool before) {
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

Value upper_impl(std::span<Value> args) {
  const std::string_view text = text_arg(args[0], "upper");
  return made_text([&](std::string& out) { kernels::append_upper(out, text); });
}

Value lower_impl(std::span<Value> args) {
  const std::string_view text = text_arg(args[0], "lower");
  return made_text([&](std::string& out) { kernels::append_lower(out, text); });
}

// Each alphabetic character opens or continues a word: the first of a word
// is upper-cased and the rest lower-cased, one character at a time; any
// other character ends the word.
Value title_impl(std::span<Value> args) {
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

Value capitalize_impl(std::span<Value> args) {
  const std::string_view text = text_arg(args[0], "capitalize");
  if (text.empty()) return std::move(args[0]);
  const unicode::Decoded first = unicode::decode(text, 0);
  std::string out;
  if (first.valid)
    unicode::append_upper(out, first.code_point);
  else
    copy_raw(out, text, 0, first.length);
  unicode::append_lower(out, text.substr(first.length));
  return Value::text(std::move(out));
}

// --- Slicing and length ------------------------------------------------------------

Value left_impl(std::span<Value> args) {
  const int64_t count = character_count(args);
  return slice_of(args, kernels::left(args[0].as_text(), count));
}

Value right_impl(std::span<Value> args) {
  const int64_t count = character_count(args);
  return slice_of(args, kernels::right(args[0].as_text(), count));
}

Value mid_impl(std::span<Value> args) {
  if (!args[0].is_text()) throw ExpressionError("mid() requires text.");
  if (!is_whole(args[1])) throw ExpressionError("mid()'s start index must be a whole number.");
  if (!is_whole(args[2])) throw ExpressionError("mid()'s character count must be a whole number.");
  return Value::text(kernels::mid(args[0].as_text(), args[1].as_int(), args[2].as_int()));
}

Value len_impl(std::span<Value> args) {
  if (args[0].is_text()) return Value::integer(kernels::length(args[0].as_text()));
  if (args[0].is(Kind::Array)) return Value::integer(static_cast<int64_t>(args[0].as_array().values.size()));
  throw ExpressionError("len() requires an array or text.");
}

// --- Joining and splitting ----------------------------------------------------------

Value concat_impl(std::span<Value> args) {
  std::string_view separator;
  bool skip_empty = false;
  size_t first_value = 0;
  if (args.size() >= 3 && args[0].is_text() && args[1].is(Kind::Bool)) {
    separator = args[0].as_text();
    skip_empty = args[1].as_bool();
    first_value = 2;
  }
  if (first_value < args.size()) {
    if (std::string* grown = args[first_value].growable_text()) {
      // A first piece held alone (an accumulator a fold handed over) grows
      // in place, its room doubling as it fills: a text built one piece at
      // a time then costs linear time. (Held in a box, it is never empty.)
      RunBudget::AheadBytes size = grown->size();
      size_t pieces = 0;
      for (size_t i = first_value + 1; i < args.size(); ++i)
        each_piece(args[i], skip_empty, [&](std::string_view text) {
          size += separator.size() + text.size();
          ++pieces;
        });
      RunBudget::refuse_oversized("concat()", size);
      const size_t added = static_cast<size_t>(size) - grown->size();
      RunBudget::grow_room(*grown, static_cast<size_t>(size), kMaxValueBytes);
      // A piece counts as a byte at least, so many empty ones poll too.
      if (added + pieces < values::kPollBytes) {
        // A step of a fold adds a few short pieces: no poll is due within it.
        for (size_t i = first_value + 1; i < args.size(); ++i)
          each_piece(args[i], skip_empty, [&](std::string_view text) {
            grown->append(separator);
            grown->append(text);
          });
        return std::move(args[first_value]);
      }
      size_t since_poll = 0;
      for (size_t i = first_value + 1; i < args.size(); ++i)
        each_piece(args[i], skip_empty, [&](std::string_view text) {
          values::append_polled(*grown, separator, since_poll);
          values::append_polled(*grown, text, since_poll);
          ++since_poll;
        });
      return std::move(args[first_value]);
    }
  }
  const auto each = [&](auto&& visit) {
    for (size_t i = first_value; i < args.size(); ++i) each_piece(args[i], skip_empty, visit);
  };
  // A few pieces, the common call, are found once and kept here; many (a
  // long collection) are found again for each pass.
  constexpr size_t kHeldPieces = 8;
  std::string_view held[kHeldPieces];
  size_t pieces = 0;
  each([&](std::string_view text) {
    if (pieces < kHeldPieces) held[pieces] = text;
    ++pieces;
  });
  return made_text([&](std::string& out) {
    if (pieces > kHeldPieces) return kernels::append_concat(out, separator, each);
    kernels::append_concat(out, separator, [&](auto&& visit) {
      for (size_t k = 0; k < pieces; ++k) visit(held[k]);
    });
  });
}

Value split_impl(std::span<Value> args) {
  if (!args[0].is_text() || !args[1].is_text()) throw only_text("split");
  return kernels::split(args[0].as_text(), args[1].as_text());
}

// --- Tests ---------------------------------------------------------------------------

Value contains_impl(std::span<Value> args) {
  if (args[0].is(Kind::Column)) return Value::boolean(collection_contains(args[0].as_column().values, args[1]));
  if (args[0].is(Kind::Array)) return Value::boolean(collection_contains(args[0].as_array().values, args[1]));
  if (args[0].is_text() && args[1].is_text()) return Value::boolean(kernels::contains(args[0].as_text(), args[1].as_text()));
  throw only_text("contains");
}

Value starts_with_impl(std::span<Value> args) {
  if (!args[0].is_text() || !args[1].is_text()) throw only_text("starts_with");
  return Value::boolean(kernels::starts_with(args[0].as_text(), args[1].as_text()));
}

Value ends_with_impl(std::span<Value> args) {
  if (!args[0].is_text() || !args[1].is_text()) throw only_text("ends_with");
  return Value::boolean(kernels::ends_with(args[0].as_text(), args[1].as_text()));
}

// --- Editing ---------------------------------------------------------------------------

Value replace_impl(std::span<Value> args) {
  if (!args[0].is_text() || !args[1].is_text() || !args[2].is_text()) throw only_text("replace");
  bool replaced = false;
  Value made = made_text(
      [&](std::string& out) { replaced = kernels::replace(out, args[0].as_text(), args[1].as_text(), args[2].as_text()); });
  return replaced ? made : std::move(args[0]);
}

Value trim_impl(std::span<Value> args) {
  if (!args[0].is_text()) throw only_text("trim");
  return slice_of(args, kernels::trim(args[0].as_text()));
}

Value pad_left_impl(std::span<Value> args) { return pad(args, "pad_left", true); }

Value pad_right_impl(std::span<Value> args) { return pad(args, "pad_right", false); }

}  // namespace zelk::eval::text
