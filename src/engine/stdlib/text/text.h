// The text module: eight members beside the text built-ins. before and
// after cut at the n-th occurrence of a delimiter, index_of searches from a
// character position, repeat stays under a size limit, clean drops control
// characters, encode_url percent-encodes bytes, and is_email and is_url test
// the shape of an address. Positions are characters; encode_url works on
// the UTF-8 bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/stdlib/checked_member.h"

namespace zelk::stdlib::text {

// before, after, repeat, index_of, clean, encode_url, is_email, is_url; each
// spec named "text::" and the member.
Members members();

// Whether a call's argument types pass; the argument count is tested first.
using ArgumentTest = bool (*)(const ArgTypes& args);

// A member whose spec is named "text::{name}", taking `min_args` to
// `max_args` arguments. A call whose types `test` refuses fails with
// "text::{name} takes {signature}." (Type, at the call); otherwise its type
// is `result`.
ModuleMember member(std::string_view name, size_t min_args, size_t max_args, std::string_view signature,
                    ArgumentTest test, values::Type result, eval::EagerFn body);

// text, text and, when there is a third argument, int: the arguments of
// before, after and index_of.
bool split_check(const ArgTypes& args);

// The union of `type` and blank (text?, int?).
values::Type optional(values::Type type);

// The byte offset of the chosen occurrence of `delimiter` in `value`, or none
// when there is no such occurrence. Occurrences are found from the left,
// each search resuming after the end of the previous one, so they never
// overlap; an empty delimiter occurs at every character boundary, both ends
// included. A positive `instance` counts from the first (1), a negative one
// from the last (-1); 0 chooses none.
std::optional<size_t> nth_match(std::string_view value, std::string_view delimiter, int64_t instance);

// The shape tests of is_email and is_url; they never fail, they answer false.
bool is_email(std::string_view value);
bool is_url(std::string_view value);

}  // namespace zelk::stdlib::text
