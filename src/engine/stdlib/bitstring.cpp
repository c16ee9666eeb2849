// The bitstring module's members and their bodies. Bits are stored one
// element each; position 0 is the first bit, and shifts and resizing go by
// that order (shift_left moves bits towards position 0, resize adds bits in
// front).
#include "engine/stdlib/bitstring.h"

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/native_member.h"
#include "engine/values/collection.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::bitstring {

using values::Bitstring;
using values::ErrorCategory;
using values::throw_error;
using values::Type;
using values::Value;

namespace {

using Bits = std::vector<bool>;
using BitOp = bool (*)(bool, bool);

// A bit string's size in bytes, as a run budget counts it.
constexpr uint64_t kBitsPerByte = 8;

// Takes the bits by value so that a caller can move its finished buffer in; passing a named buffer
// without std::move would copy it.
Value bits_value(Bits bits) { return Value::bitstring(Bitstring{std::move(bits)}); }

// Gives a reference into the argument, not a copy. Members that change bits in place, such as set
// and not_bits, therefore copy into a local first and leave the script's value as it was.
const Bits& bits_of(const Value& value) { return value.as_bitstring().bits; }

// The elements of an array or the cells of a column (the check admits
// nothing else).
const std::vector<Value>& elements_of(const Value& value) {
  return value.is(values::Kind::Column) ? value.as_column().values : value.as_array().values;
}

// Signed, so that comparing it with a script's integer doesn't turn a negative number into a huge
// unsigned one.
int64_t length_of(const Bits& bits) { return static_cast<int64_t>(bits.size()); }

// Must run before an index is cast to size_t, as get and set do. An 8-bit value accepts 0 to 7; an
// empty one accepts no index.
void check_index(const Bits& bits, int64_t index) {
  if (index < 0 || index >= length_of(bits))
    throw_error(ErrorCategory::Index, fmt::format("Bit index {} is outside a {}-bit value.", index, bits.size()));
}

Value count(std::vector<Value>& args) {
  const Bits& bits = bits_of(args[0]);
  // Large values are counted in runs of this many bits with a poll between them, so a long count
  // still reaches poll_work().
  constexpr size_t kRun = values::kPollElements * 16;
  int64_t ones = 0;
  for (size_t at = 0; at < bits.size(); at += kRun) {
    if (at > 0) values::poll_work();
    const auto from = bits.begin() + static_cast<ptrdiff_t>(at);
    // The min shortens the last run so that the end iterator never passes the end of the bits:
    // kRun + 5 bits are counted as kRun and then 5.
    ones += std::count(from, from + static_cast<ptrdiff_t>(std::min(kRun, bits.size() - at)), true);
  }
  return Value::integer(ones);
}

Value length(std::vector<Value>& args) { return Value::integer(length_of(bits_of(args[0]))); }

// Rounds up to whole bytes, matching the number of bytes pack() gives: 0 bits make 0, 8 make 1 and
// 9 make (9 + 7) / 8 = 2.
Value octet_length(std::vector<Value>& args) { return Value::integer((length_of(bits_of(args[0])) + 7) / 8); }

// Appends bits first to last of `from` to `out`, a run at a time with a
// poll between: a copy of millions of bits goes bit by bit.
void append_bits(Bits& out, const Bits& from, size_t first, size_t last) {
  constexpr size_t kRun = values::kPollElements * 16;
  for (size_t at = first; at < last; at += kRun) {
    // Compared with first, not with 0, because shift_left starts its copy in the middle of the
    // source.
    if (at > first) values::poll_work();
    const size_t to = std::min(last, at + kRun);
    out.insert(out.end(), from.begin() + static_cast<ptrdiff_t>(at), from.begin() + static_cast<ptrdiff_t>(to));
  }
}

// The first start of `needle` in `value`, by Knuth-Morris-Pratt: linear in
// both lengths, so a search over millions of bits stays fast whatever their
// pattern.
Value position(std::vector<Value>& args) {
  const Bits& value = bits_of(args[0]);
  const Bits& needle = bits_of(args[1]);
  // An empty needle is found at 0, even in an empty value. This has to come first, since the
  // search below reads needle[0].
  if (needle.empty()) return Value::integer(0);
  if (needle.size() > value.size()) return Value::blank();
  // border[i]: the length of the longest proper border of needle[0..i].
  std::vector<size_t> border(needle.size(), 0);
  // Starts at 1 because a single bit has no proper border. For the needle 1011 the borders come
  // out as 0, 0, 1, 1.
  for (size_t i = 1, k = 0; i < needle.size(); ++i) {
    values::poll_element(i);
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }
  // k is how many needle bits match just before i. A mismatch shortens k through border and never
  // moves i back. Searching 101011 for 1011, k is 3 when i = 3 mismatches; it falls to border[2] =
  // 1, grows to 2, and the match completes at i = 5, giving 5 + 1 - 4 = 2.
  for (size_t i = 0, k = 0; i < value.size(); ++i) {
    values::poll_element(i);
    while (k > 0 && value[i] != needle[k]) k = border[k - 1];
    if (value[i] == needle[k]) ++k;
    if (k == needle.size()) return Value::integer(static_cast<int64_t>(i + 1 - needle.size()));
  }
  // Blank, not a number, because 0 is a real position; the result type in members() is a union for
  // this reason.
  return Value::blank();
}

Value get(std::vector<Value>& args) {
  const Bits& bits = bits_of(args[0]);
  const int64_t index = args[1].as_int();
  check_index(bits, index);
  return Value::integer(bits[static_cast<size_t>(index)] ? 1 : 0);
}

Value set(std::vector<Value>& args) {
  const int64_t index = args[1].as_int();
  const int64_t bit = args[2].as_int();
  // The index is tested before the bit value, so a call with both wrong reports the index. The
  // copy is made only after both tests.
  check_index(bits_of(args[0]), index);
  if (bit != 0 && bit != 1) throw_error(ErrorCategory::Value, "A bit must be 0 or 1.");
  Bits bits = bits_of(args[0]);
  bits[static_cast<size_t>(index)] = bit == 1;
  return bits_value(std::move(bits));
}

Value resize(std::vector<Value>& args) {
  const Bits& bits = bits_of(args[0]);
  const int64_t requested = args[1].as_int();
  // Also catches a negative length, since no value is shorter than 0 bits. The unsigned casts and
  // the subtraction below rely on this.
  if (requested < length_of(bits))
    throw_error(ErrorCategory::Value, fmt::format("Cannot resize a {}-bit value to {} bits without losing bits.",
                                                  bits.size(), requested));
  if (requested > kMaxBitstringBits)
    throw_error(ErrorCategory::Value, fmt::format("A bitstring is limited to {} bits.", kMaxBitstringBits));
  // Asked before the reserve, so a refusal comes before the memory is taken. The division rounds
  // down, so fewer than 8 bits count as 0 bytes.
  eval::RunBudget::refuse_oversized("bitstring::resize", static_cast<uint64_t>(requested) / kBitsPerByte);
  Bits out;
  out.reserve(static_cast<size_t>(requested));
  // The zeros go in before the old bits, which keeps those at the end: 101 resized to 5 becomes
  // 00101.
  out.resize(static_cast<size_t>(requested) - bits.size(), false);
  append_bits(out, bits, 0, bits.size());
  return bits_value(std::move(out));
}

bool and_op(bool a, bool b) { return a && b; }
bool or_op(bool a, bool b) { return a || b; }
bool xor_op(bool a, bool b) { return a != b; }

// a op b, bit by bit, into `a`; the two must be of one length.
void combine(Bits& a, const Bits& b, std::string_view label, BitOp op) {
  // Lengths are never padded to fit. Through fold_all this also means that a blank beside a
  // non-empty bit string fails, because the blank counts as 0 bits.
  if (a.size() != b.size())
    throw_error(ErrorCategory::Value, fmt::format("Bitwise {} needs bitstrings of equal length ({} and {} bits).",
                                                  label, a.size(), b.size()));
  values::for_each_polled(a.size(), [&](size_t i) { a[i] = op(a[i], b[i]); });
}

// Builds the body for and, or and xor. The closure keeps the label as a view, so it must be given
// text that outlives it, such as the literals in members().
eval::EagerFn bitwise(std::string_view label, BitOp op) {
  return [label, op](std::vector<Value>& args) {
    Bits a = bits_of(args[0]);
    combine(a, bits_of(args[1]), label, op);
    return bits_value(std::move(a));
  };
}

Value not_bits(std::vector<Value>& args) {
  Bits bits = bits_of(args[0]);
  bits.flip();
  return bits_value(std::move(bits));
}

size_t shift_amount(const Value& n, size_t length) {
  const int64_t amount = n.as_int();
  if (amount < 0) throw_error(ErrorCategory::Value, "Shift amount must not be negative.");
  // Capped at the length, so shifting 8 bits by 100 acts as a shift by 8 and clears the value.
  // Callers subtract the result from the size and depend on this cap.
  return static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(amount), length));
}

Value shift_left(std::vector<Value>& args) {
  const Bits& bits = bits_of(args[0]);
  const size_t d = shift_amount(args[1], bits.size());
  Bits out;
  out.reserve(bits.size());
  // Skips the first d bits, then the resize fills zeros at the end back to the old length: 1011
  // shifted by 1 becomes 0110.
  append_bits(out, bits, d, bits.size());
  out.resize(bits.size(), false);
  return bits_value(std::move(out));
}

Value shift_right(std::vector<Value>& args) {
  const Bits& bits = bits_of(args[0]);
  const size_t d = shift_amount(args[1], bits.size());
  Bits out;
  out.reserve(bits.size());
  // Zeros enter at the front and the last d bits are dropped: 1011 shifted by 1 becomes 0101.
  out.resize(d, false);
  append_bits(out, bits, 0, bits.size() - d);
  return bits_value(std::move(out));
}

// and_all, or_all, xor_all: the list folded from a copy of its first
// element. A cell that holds no bit string (a blank) counts as no bits.
eval::EagerFn fold_all(std::string_view name, std::string_view label, BitOp op) {
  return [name, label, op](std::vector<Value>& args) {
    const std::vector<Value>& list = elements_of(args[0]);
    if (list.empty()) throw_error(ErrorCategory::Value, fmt::format("{} needs at least one bitstring.", name));
    static const Bits kNoBits;
    // The written return type matters: without it the lambda would return a copy of each element's
    // bits. kNoBits is static so that the reference to it stays valid.
    const auto bits = [](const Value& v) -> const Bits& {
      return v.is(values::Kind::Bitstring) ? bits_of(v) : kNoBits;
    };
    Bits acc = bits(list.front());
    for (size_t i = 1; i < list.size(); ++i) combine(acc, bits(list[i]), label, op);
    return bits_value(std::move(acc));
  };
}

// The bits from min to max, set at each listed position.
Value from_positions(std::vector<Value>& args) {
  const std::vector<Value>& list = elements_of(args[0]);
  // A cell that is no integer counts as position 0. With derived bounds it can widen the range: 3
  // and a blank give 0 to 3, so 1001.
  const auto position = [](const Value& v) { return v.is_int() ? v.as_int() : 0; };
  // The table in members() requires only one argument, so a call with two gets this far and has to
  // be turned away here.
  if (args.size() == 2) throw_error(ErrorCategory::Value, "from_positions needs both bounds, or neither.");
  int64_t min = 0;
  int64_t max = 0;
  if (args.size() == 3) {
    min = args[1].as_int();
    max = args[2].as_int();
    if (min > max) throw_error(ErrorCategory::Value, fmt::format("The range {} to {} is empty.", min, max));
  } else {
    if (list.empty()) return bits_value({});
    // Starts from the first element rather than 0, so the range fits the list: 3 and 5 give min 3,
    // max 5 and the bits 101.
    min = max = position(list.front());
    for (const Value& v : list) {
      min = std::min(min, position(v));
      max = std::max(max, position(v));
    }
  }
  int64_t span = 0;
  // Bounds may lie at opposite ends of the integer range, so the subtraction is checked. The test
  // uses >= because the result has span + 1 bits.
  if (__builtin_sub_overflow(max, min, &span) || span >= kMaxBitstringBits)
    throw_error(ErrorCategory::Value, fmt::format("from_positions is limited to {} bits.", kMaxBitstringBits));
  eval::RunBudget::refuse_oversized("bitstring::from_positions", (static_cast<uint64_t>(span) + 1) / kBitsPerByte);
  Bits out(static_cast<size_t>(span) + 1, false);
  for (const Value& v : list) {
    // Only given bounds can fail this test; derived ones already contain each position. A repeated
    // position sets the same bit again.
    const int64_t p = position(v);
    if (p < min || p > max)
      throw_error(ErrorCategory::Value, fmt::format("Position {} is outside the range {} to {}.", p, min, max));
    // p - min cannot overflow: both lie within [min, max].
    out[static_cast<size_t>(p - min)] = true;
  }
  return bits_value(std::move(out));
}

Value to_blob(std::vector<Value>& args) {
  const Bits& bits = bits_of(args[0]);
  // pack() would accept a short last group, but its byte couldn't be told from a full one with
  // leading zeros. An empty value passes and gives an empty blob.
  if (bits.size() % 8 != 0)
    throw_error(ErrorCategory::Value,
                fmt::format("A {}-bit value isn't whole bytes; bitstring::resize it to a multiple of 8 first.",
                            bits.size()));
  return Value::blob(values::Blob{pack(bits)});
}

// One line of the table in members(). The signature text is written by hand beside params, so the
// two must be changed together; min_args below the number of params makes the rest optional.
struct Row {
  std::string_view name;
  std::string_view signature;
  std::vector<Param> params;
  size_t min_args;
  Type result;
  eval::EagerFn body;
};

}  // namespace

std::vector<uint8_t> pack(const std::vector<bool>& bits) {
  std::vector<uint8_t> bytes;
  bytes.reserve((bits.size() + 7) / 8);
  for (size_t start = 0; start < bits.size(); start += 8) {
    values::poll_element(start / 8);
    uint8_t byte = 0;
    const size_t end = std::min(start + 8, bits.size());
    // Eight doublings at most, so the value stays within 255. The group 10100000 gives 160, while
    // a short last group 101 gives 5, not moved up to the high bits.
    for (size_t i = start; i < end; ++i) byte = static_cast<uint8_t>(byte * 2 + (bits[i] ? 1 : 0));
    bytes.push_back(byte);
  }
  return bytes;
}

Members members() {
  const Param bits = Param::exact("bitstring");
  const Param integer = Param::exact("int");
  const Type bitstring = Type::flat("bitstring");
  const Type int_type = Type::flat("int");
  constexpr std::string_view kOne = "(value: bitstring)";
  constexpr std::string_view kTwo = "(a: bitstring, b: bitstring)";
  constexpr std::string_view kShift = "(value: bitstring, n: int)";
  constexpr std::string_view kList = "(values: array or column of bitstring)";
  // Bodies read their arguments by index, so the order of params in a row must match the indexes
  // its body uses. The order of the rows is the order of the returned list.
  const std::vector<Row> rows = {
      {"count", kOne, {bits}, 1, int_type, count},
      {"length", kOne, {bits}, 1, int_type, length},
      {"octet_length", kOne, {bits}, 1, int_type, octet_length},
      {"position", "(value: bitstring, needle: bitstring)", {bits, bits}, 2,
       Type::union_of({int_type, Type::flat("blank")}), position},
      {"get", "(value: bitstring, index: int)", {bits, integer}, 2, int_type, get},
      {"set", "(value: bitstring, index: int, bit: int)", {bits, integer, integer}, 3, bitstring, set},
      {"resize", "(value: bitstring, length: int)", {bits, integer}, 2, bitstring, resize},
      {"and", kTwo, {bits, bits}, 2, bitstring, bitwise("AND", and_op)},
      {"or", kTwo, {bits, bits}, 2, bitstring, bitwise("OR", or_op)},
      {"xor", kTwo, {bits, bits}, 2, bitstring, bitwise("XOR", xor_op)},
      {"not", kOne, {bits}, 1, bitstring, not_bits},
      {"shift_left", kShift, {bits, integer}, 2, bitstring, shift_left},
      {"shift_right", kShift, {bits, integer}, 2, bitstring, shift_right},
      {"and_all", kList, {Param::elements("bitstring")}, 1, bitstring, fold_all("and_all", "AND", and_op)},
      {"or_all", kList, {Param::elements("bitstring")}, 1, bitstring, fold_all("or_all", "OR", or_op)},
      {"xor_all", kList, {Param::elements("bitstring")}, 1, bitstring, fold_all("xor_all", "XOR", xor_op)},
      {"from_positions", "(values: array or column of int[, min: int, max: int])",
       {Param::elements("int"), integer, integer}, 1, bitstring, from_positions},
      {"to_blob", kOne, {bits}, 1, Type::flat("blob"), to_blob},
  };
  Members list;
  list.reserve(rows.size());
  for (const Row& row : rows)
    list.push_back(native_member("bitstring", row.name, row.signature, row.params, row.min_args, false, row.result,
                                 row.body));
  return list;
}

}  // namespace zelk::stdlib::bitstring
