// The text module's member table, its argument tests and the bodies of
// before, after, index_of, repeat, clean and encode_url. A body that would
// give back its argument unchanged returns that value itself, which shares
// the text instead of copying it.
#include <fmt/format.h>

#include <span>
#include <string>

#include "engine/error/error.h"
#include "engine/functions/kernels/text_kernels.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/limits.h"
#include "engine/stdlib/native_member.h"
#include "engine/stdlib/text/text.h"
#include "engine/values/text_search.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"
#include "engine/values/work_poll.h"

namespace zelk::stdlib::text {

using values::ErrorCategory;
using values::throw_error;
using values::Type;
using values::Value;
namespace unicode = values::unicode;

namespace {

bool is_text(const Type& type) { return Param::exact("text").accepts(type); }

bool one_text(const ArgTypes& args) { return is_text(args[0]); }

bool text_and_int(const ArgTypes& args) { return is_text(args[0]) && is_int(args[1]); }

// A byte position in a text.
constexpr size_t kNone = std::string_view::npos;

// The start of the first occurrence at or after `from`.
size_t next_occurrence(std::string_view value, std::string_view delimiter, size_t from) {
  if (delimiter.empty()) return from <= value.size() ? from : kNone;
  return values::find_text(value, delimiter, from);
}

// Where the search for the occurrence after one at `at` resumes: past its
// end, or for an empty delimiter past the character that follows it.
size_t resume_after(std::string_view value, std::string_view delimiter, size_t at) {
  if (!delimiter.empty()) return at + delimiter.size();
  return at < value.size() ? at + unicode::decode(value, at).length : value.size() + 1;
}

size_t occurrence_count(std::string_view value, std::string_view delimiter) {
  if (delimiter.empty()) return unicode::count_chars(value) + 1;
  size_t count = 0;
  for (size_t at = values::find_text(value, delimiter); at != kNone;
       at = values::find_text(value, delimiter, at + delimiter.size()))
    ++count;
  return count;
}

// "The instance must not be 0 (1 is the first, -1 the last)." for 0; the
// instance otherwise, 1 when the call gives none.
int64_t instance_of(std::span<const Value> args) {
  const int64_t instance = args.size() > 2 ? args[2].as_int() : 1;
  if (instance == 0) throw_error(ErrorCategory::Value, "The instance must not be 0 (1 is the first, -1 the last).");
  return instance;
}

Value before(std::span<Value> args) {
  const std::string_view value = args[0].as_text();
  const std::optional<size_t> at = nth_match(value, args[1].as_text(), instance_of(args));
  return at ? Value::text(value.substr(0, *at)) : Value::blank();
}

Value after(std::span<Value> args) {
  const std::string_view value = args[0].as_text();
  const std::string_view delimiter = args[1].as_text();
  const std::optional<size_t> at = nth_match(value, delimiter, instance_of(args));
  if (!at) return Value::blank();
  if (*at == 0 && delimiter.empty()) return std::move(args[0]);
  return Value::text(value.substr(*at + delimiter.size()));
}

Value index_of(std::span<Value> args) {
  const std::optional<int64_t> at =
      eval::kernels::index_of(args[0].as_text(), args[1].as_text(), args.size() > 2 ? args[2].as_int() : 0);
  return at ? Value::integer(*at) : Value::blank();
}

Value repeat(std::span<Value> args) {
  const std::string_view value = args[0].as_text();
  const int64_t times = args[1].as_int();
  // Both limits are tested before the result is allocated; the byte test
  // divides so that it cannot overflow.
  if (times < 0 || times > kMaxTextRepeatTimes ||
      (!value.empty() && static_cast<uint64_t>(times) > kMaxTextRepeatBytes / value.size()))
    throw_error(ErrorCategory::Value, "text::repeat would make text too long.");
  eval::RunBudget::refuse_oversized("text::repeat", eval::RunBudget::AheadBytes(value.size()) * times);
  std::string out;
  out.reserve(std::min(value.size() * static_cast<size_t>(times), values::kFirstRoomBytes));
  size_t since_poll = 0;
  for (int64_t i = 0; i < times; ++i) {
    values::append_polled(out, value, since_poll);
    // A piece counts as a byte at least, so many empty ones poll too.
    ++since_poll;
  }
  return Value::text(std::move(out));
}

// U+0000 to U+001F and U+007F to U+009F: in UTF-8 an ASCII byte or C2
// followed by 80 to 9F.
bool control_at(std::string_view value, size_t at, size_t* length) {
  const auto byte = static_cast<unsigned char>(value[at]);
  *length = 1;
  if (byte < 0x20 || byte == 0x7F) return true;
  if (byte != 0xC2 || at + 1 >= value.size()) return false;
  const auto next = static_cast<unsigned char>(value[at + 1]);
  if (next < 0x80 || next > 0x9F) return false;
  *length = 2;
  return true;
}

Value clean(std::span<Value> args) {
  const std::string_view value = args[0].as_text();
  size_t length = 0;
  size_t first = 0;
  for (; first < value.size() && !control_at(value, first, &length); ++first) values::poll_element(first);
  if (first == value.size()) return std::move(args[0]);
  std::string out(value.substr(0, first));
  size_t step = 0;
  for (size_t at = first; at < value.size(); at += length) {
    values::poll_element(step++);
    if (!control_at(value, at, &length)) out += value[at];
  }
  return Value::text(std::move(out));
}

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

Value encode_url(std::span<Value> args) {
  const std::string_view value = args[0].as_text();
  size_t kept = 0;
  for (; kept < value.size() && unreserved(value[kept]); ++kept) values::poll_element(kept);
  if (kept == value.size()) return std::move(args[0]);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out(value.substr(0, kept));
  out.reserve(kept + 3 * (value.size() - kept));
  for (size_t at = kept; at < value.size(); ++at) {
    values::poll_element(at);
    const char c = value[at];
    if (unreserved(c)) {
      out += c;
      continue;
    }
    const auto byte = static_cast<unsigned char>(c);
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return Value::text(std::move(out));
}

Value email(std::span<Value> args) { return Value::boolean(is_email(args[0].as_text())); }

Value url(std::span<Value> args) { return Value::boolean(is_url(args[0].as_text())); }

enum class Result { OptionalText, OptionalInt, Text, Boolean };

Type result_type(Result result) {
  switch (result) {
    case Result::OptionalText:
      return optional(Type::flat("text"));
    case Result::OptionalInt:
      return optional(Type::flat("int"));
    case Result::Text:
      return Type::flat("text");
    case Result::Boolean:
      return Type::flat("boolean");
  }
  return Type();
}

struct Row {
  std::string_view name;
  size_t min_args;
  size_t max_args;
  std::string_view signature;
  ArgumentTest test;
  Result result;
  eval::PureFn body;
  eval::FastKernel kernel = eval::FastKernel::None;
};

constexpr std::string_view kSplitSignature = "(value: text, delimiter: text[, instance: int])";

constexpr Row kRows[] = {
    {"before", 2, 3, kSplitSignature, split_check, Result::OptionalText, before},
    {"after", 2, 3, kSplitSignature, split_check, Result::OptionalText, after},
    {"repeat", 2, 2, "(value: text, times: int)", text_and_int, Result::Text, repeat},
    {"index_of", 2, 3, "(value: text, search: text[, start: int])", split_check, Result::OptionalInt, index_of,
     eval::FastKernel::IndexOf},
    {"clean", 1, 1, "(value: text)", one_text, Result::Text, clean},
    {"encode_url", 1, 1, "(value: text)", one_text, Result::Text, encode_url},
    {"is_email", 1, 1, "(value: text)", one_text, Result::Boolean, email},
    {"is_url", 1, 1, "(value: text)", one_text, Result::Boolean, url},
};

}  // namespace

ModuleMember member(std::string_view name, size_t min_args, size_t max_args, std::string_view signature,
                    ArgumentTest test, Type result, eval::EagerFn body) {
  MemberCheck check = [test, result = std::move(result)](const ArgTypes& args) -> std::optional<Type> {
    if (test(args)) return result;
    return std::nullopt;
  };
  return checked_member("text", name, SpecName::Qualified, min_args, max_args, signature, std::move(check),
                        std::move(body));
}

bool split_check(const ArgTypes& args) {
  return is_text(args[0]) && is_text(args[1]) && (args.size() < 3 || is_int(args[2]));
}

Type optional(Type type) { return Type::union_of({std::move(type), Type::flat("blank")}); }

std::optional<size_t> nth_match(std::string_view value, std::string_view delimiter, int64_t instance) {
  // The index of the chosen occurrence from the first, counted without
  // negating the instance (its lowest value has no positive counterpart).
  if (instance == 0) return std::nullopt;
  int64_t index = 0;
  if (instance > 0) {
    index = instance - 1;
  } else {
    const auto count = static_cast<int64_t>(occurrence_count(value, delimiter));
    if (instance < -count) return std::nullopt;
    index = count + instance;
  }
  size_t at = next_occurrence(value, delimiter, 0);
  for (; at != kNone && index > 0; --index) at = next_occurrence(value, delimiter, resume_after(value, delimiter, at));
  if (at == kNone) return std::nullopt;
  return at;
}

Members members() {
  Members list;
  for (const Row& row : kRows) {
    ModuleMember made =
        member(row.name, row.min_args, row.max_args, row.signature, row.test, result_type(row.result), row.body);
    made.spec.pure_body = row.body;
    made.spec.kernel = row.kernel;
    list.push_back(std::move(made));
  }
  return list;
}

}  // namespace zelk::stdlib::text
