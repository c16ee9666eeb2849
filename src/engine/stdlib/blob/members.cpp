// The blob module's member table and the bodies too small for a file of
// their own.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/bitstring.h"
#include "engine/stdlib/blob/blob.h"
#include "engine/stdlib/blob/digests.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/native_member.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::blob {

using values::Blob;
using values::ErrorCategory;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& bytes_of(const Value& value) { return value.as_blob().bytes; }

Value blob_value(Bytes bytes) { return Value::blob(Blob{std::move(bytes)}); }

std::span<const uint8_t> text_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

Value encode_body(std::vector<Value>& args) {
  const auto bytes = text_bytes(args[0].as_text());
  Bytes out;
  values::append_polled(out, bytes);
  return blob_value(std::move(out));
}

Value decode_body(std::vector<Value>& args) {
  return Value::text(decode(bytes_of(args[0]), args.size() > 1 ? args[1].as_text() : "strict"));
}

Value from_hex_body(std::vector<Value>& args) { return Value::blob(Blob::from_hex(args[0].as_text())); }

Value to_hex_body(std::vector<Value>& args) { return Value::text(hex_text(bytes_of(args[0]))); }

Value from_base64_body(std::vector<Value>& args) {
  std::optional<Bytes> bytes = from_base64(args[0].as_text());
  if (!bytes) throw_error(ErrorCategory::Value, "Invalid Base64 input.");
  return blob_value(std::move(*bytes));
}

Value to_base64_body(std::vector<Value>& args) { return Value::text(to_base64(bytes_of(args[0]))); }

Value from_binary_body(std::vector<Value>& args) { return blob_value(from_binary(args[0].as_text())); }

Value length_body(std::vector<Value>& args) {
  return Value::integer(static_cast<int64_t>(bytes_of(args[0]).size()));
}

Value repeat_body(std::vector<Value>& args) {
  const Bytes& bytes = bytes_of(args[0]);
  const int64_t count = args[1].as_int();
  if (count < 0) throw_error(ErrorCategory::Value, "Repeat count must not be negative.");
  // length × count ≤ limit, tested by division so that no product overflows.
  const uint64_t times = static_cast<uint64_t>(count);
  if (times > 0 && bytes.size() > kMaxBlobBytes / times)
    throw_error(ErrorCategory::Value, "A blob is limited to 1 GiB.");
  eval::RunBudget::refuse_oversized("blob::repeat", eval::RunBudget::AheadBytes(bytes.size()) * times);
  const size_t total = bytes.size() * times;
  Bytes out;
  values::make_room(out, bytes.size(), total);
  if (total > 0) out.insert(out.end(), bytes.begin(), bytes.end());
  // Copy the bytes once, then double what is written, a run of bytes at a
  // time with a poll between, the room made as it fills: a gigabyte is
  // written in a second or more. Each run copies the start of what is
  // written to its end, so it must hold whole repetitions: what is written
  // then always ends where a repetition ends, and the next run's first
  // byte is the value's first. (A blob longer than a run is a run itself.)
  constexpr size_t kRunBytes = values::kPollBytes * 16;
  const size_t run = bytes.empty() ? 0 : std::max(bytes.size(), kRunBytes - kRunBytes % bytes.size());
  while (!out.empty() && out.size() < total) {
    values::poll_work();
    const size_t filled = out.size();
    const size_t more = std::min({filled, total - filled, run});
    values::make_room(out, filled + more, total);
    out.resize(filled + more);
    std::memcpy(out.data() + filled, out.data(), more);
  }
  return blob_value(std::move(out));
}

Value concat_body(std::vector<Value>& args) {
  size_t total = 0;
  for (const Value& arg : args) total += bytes_of(arg).size();
  // One blob handed many times makes as many copies.
  eval::RunBudget::refuse_oversized("blob::concat", total);
  Bytes out;
  out.reserve(total);
  for (const Value& arg : args) out.insert(out.end(), bytes_of(arg).begin(), bytes_of(arg).end());
  return blob_value(std::move(out));
}

Value empty_body(std::vector<Value>&) { return blob_value({}); }

eval::EagerFn digest_body(Digest digest) {
  return [digest](std::vector<Value>& args) { return Value::text(digest_hex(digest, bytes_of(args[0]))); };
}

Value to_bitstring_body(std::vector<Value>& args) {
  const Bytes& bytes = bytes_of(args[0]);
  std::vector<bool> bits;
  bits.reserve(bytes.size() * 8);
  for (size_t i = 0; i < bytes.size(); ++i) {
    values::poll_element(i);
    for (int shift = 7; shift >= 0; --shift) bits.push_back(((bytes[i] >> shift) & 1) != 0);
  }
  return Value::bitstring(values::Bitstring{std::move(bits)});
}

struct Row {
  std::string_view name;
  std::string_view signature;
  std::vector<Param> params;
  size_t min_args;
  bool last_repeats;
  std::string_view result;
  eval::EagerFn body;
};

}  // namespace

std::vector<uint8_t> from_binary(std::string_view text) {
  // The digits straight into bytes, the first byte taking the zeros that
  // make the count a multiple of 8; a text of millions of digits polls as
  // it goes.
  std::vector<uint8_t> bytes;
  bytes.reserve((text.size() + 7) / 8);
  unsigned byte = 0;
  size_t in_byte = (8 - text.size() % 8) % 8;
  for (size_t i = 0; i < text.size(); ++i) {
    values::poll_element(i);
    const char c = text[i];
    if (c != '0' && c != '1') throw_error(ErrorCategory::Value, "Binary input may contain only 0 and 1.");
    byte = byte * 2 + (c == '1' ? 1 : 0);
    if (++in_byte == 8) {
      bytes.push_back(static_cast<uint8_t>(byte));
      byte = 0;
      in_byte = 0;
    }
  }
  return bytes;
}

Members members() {
  const Param blob = Param::exact("blob");
  const Param text = Param::exact("text");
  constexpr std::string_view kOne = "(value: blob)";
  constexpr std::string_view kText = "(text: text)";
  const std::vector<Row> rows = {
      {"encode", kText, {text}, 1, false, "blob", encode_body},
      {"decode", "(value: blob[, on_error: text])", {blob, text}, 1, false, "text", decode_body},
      {"from_hex", kText, {text}, 1, false, "blob", from_hex_body},
      {"to_hex", kOne, {blob}, 1, false, "text", to_hex_body},
      {"from_base64", kText, {text}, 1, false, "blob", from_base64_body},
      {"to_base64", kOne, {blob}, 1, false, "text", to_base64_body},
      {"from_binary", kText, {text}, 1, false, "blob", from_binary_body},
      {"length", kOne, {blob}, 1, false, "int", length_body},
      {"repeat", "(value: blob, count: int)", {blob, Param::exact("int")}, 2, false, "blob", repeat_body},
      {"concat", "(values: many blob)", {blob}, 0, true, "blob", concat_body},
      {"empty", "()", {}, 0, false, "blob", empty_body},
      {"md5", kOne, {blob}, 1, false, "text", digest_body(Digest::Md5)},
      {"sha1", kOne, {blob}, 1, false, "text", digest_body(Digest::Sha1)},
      {"sha256", kOne, {blob}, 1, false, "text", digest_body(Digest::Sha256)},
      {"to_bitstring", kOne, {blob}, 1, false, "bitstring", to_bitstring_body},
  };
  Members list;
  list.reserve(rows.size());
  for (const Row& row : rows)
    list.push_back(native_member("blob", row.name, row.signature, row.params, row.min_args, row.last_repeats,
                                 Type::flat(row.result), row.body));
  return list;
}

}  // namespace zelk::stdlib::blob
