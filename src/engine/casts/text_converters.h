// Converters of the cast table that read text (the language's parsers for
// user-typed values) and that write text (display text and the plain forms
// of bit strings, blobs and container numbers).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/error/error.h"
#include "engine/values/value.h"

namespace zelk::ops {

// "{} is not a valid integer." and its siblings: the readers' refusal of a
// text, quoting the operand as given. `what` names the type, with a hint
// where one helps ("boolean (use 'true' or 'false')").
values::ExpressionError not_valid(std::string_view operand, std::string_view what);

// Readers. Unless noted the text is trimmed of white space first; messages
// quote the operand as given.
int64_t int_of_text(std::string_view text);
values::Decimal decimal_of_text(std::string_view text);  // scientific notation as a fallback
values::Value text_to_int(const values::Value& v);
values::Value text_to_decimal(const values::Value& v);  // scientific notation as a fallback
values::Value text_to_boolean(const values::Value& v);  // "true" or "false" in any letter case
values::Value text_to_date(const values::Value& v);
values::Value text_to_datetime(const values::Value& v);
values::Value text_to_time(const values::Value& v);
values::Value text_to_char(const values::Value& v);       // not trimmed: exactly one character
values::Value text_to_bitstring(const values::Value& v);  // not trimmed
values::Value text_to_blob(const values::Value& v);       // not trimmed: the UTF-8 bytes
values::Value text_to_color(const values::Value& v);
values::Value text_to_container(const values::Value& v);
// "$12.50", "-$1,234.56", "12.50 USD", "USD 12.50", "250.00 AED".
values::Value text_to_currency(const values::Value& v);

// Writers.
values::Value display_text(const values::Value& v);  // the text results are shown with
values::Value bitstring_to_text(const values::Value& v);
values::Value blob_to_text(const values::Value& v);
values::Value container_to_text(const values::Value& v);

// The bytes as text when they are valid UTF-8; otherwise fails (Value) with
// the index of the first byte that begins no valid sequence.
std::string decode_utf8(std::span<const uint8_t> bytes);

}  // namespace zelk::ops
