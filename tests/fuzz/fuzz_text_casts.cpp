// Feeds arbitrary text to every cast that reads text, and arbitrary bytes to
// the UTF-8 decoding of blobs. Refusals must be engine errors; what is read
// must give back the value when written out again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/casts/text_converters.h"
#include "engine/error/error.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "fuzz_support.h"

using namespace zelk::values;
using namespace zelk::ops;

using zelk::fuzz::require;
using zelk::fuzz::refusal_is_engine_error;

namespace {

using Reader = Value (*)(const Value&);
// Each entry must have the signature Value(const Value&). A cast listed here is only run, so one
// whose result can be checked also needs its own block in the target below.
constexpr Reader kReaders[] = {text_to_int,      text_to_decimal, text_to_boolean,   text_to_date,
                               text_to_datetime, text_to_time,    text_to_char,      text_to_bitstring,
                               text_to_blob,     text_to_color,   text_to_container, text_to_currency};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::string_view raw(reinterpret_cast<const char*>(data), size);

  // Decoding may refuse, but if it returns, the bytes must have been valid UTF-8 and come back
  // unchanged; a decoder that replaced a bad byte would trap here.
  refusal_is_engine_error([&] {
    const std::string text = decode_utf8(bytes);
    require(text == raw && unicode::is_valid_utf8(raw));
  });
  // Texts of the language are valid UTF-8.
  if (!unicode::is_valid_utf8(raw)) return 0;

  const Value text = Value::text(raw);
  // The wrapper sits inside the loop so that one reader's refusal doesn't skip the readers after
  // it.
  for (Reader read : kReaders) refusal_is_engine_error([&] { (void)read(text); });

  // The values are compared, not the texts, because the input may spell the number differently
  // from std::to_string.
  refusal_is_engine_error([&] {
    const int64_t n = text_to_int(text).as_int();
    require(text_to_int(Value::text(std::to_string(n))).as_int() == n);
  });
  refusal_is_engine_error([&] {
    const Date d = text_to_date(text).as_date();
    require(text_to_date(Value::text(d.to_string())).as_date() == d);
  });
  refusal_is_engine_error([&] {
    const DateTime dt = text_to_datetime(text).as_datetime();
    require(text_to_datetime(Value::text(dt.to_string())).as_datetime() == dt);
  });
  refusal_is_engine_error([&] {
    const Time t = text_to_time(text).as_time();
    require(text_to_time(Value::text(t.to_string())).as_time() == t);
  });
  // Here the text itself must come back, byte for byte.
  refusal_is_engine_error([&] { require(bitstring_to_text(text_to_bitstring(text)).as_text() == raw); });
  // No wrapper here: every valid UTF-8 text, the empty one included, must convert both ways, and a
  // refusal would escape and end the run.
  require(blob_to_text(text_to_blob(text)).as_text() == raw);
  // An amount may not carry more decimals than its unit has: with two places, a scale of 2 passes
  // and 3 traps.
  refusal_is_engine_error([&] {
    const Quantity q = text_to_currency(text).as_quantity();
    require(q.value.scale() <= Quantity::places(q.unit));
  });
  return 0;
}
