// Integers in bases 2 to 36: written with capital letters, read with
// letters of either case.
#include <fmt/format.h>

#include "engine/error/error.h"
#include "engine/runtime/run_budget.h"
#include "engine/stdlib/engineering/engineering.h"
#include "engine/stdlib/limits.h"
#include "engine/values/unicode.h"
#include "engine/values/value.h"

namespace zelk::stdlib::engineering {

using values::ErrorCategory;
using values::throw_error;

namespace {

constexpr std::string_view kDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

void check_base(int64_t base) {
  if (base < 2 || base > 36) throw_error(ErrorCategory::Value, "A base must be 2 to 36.");
}

// The value of a digit character in bases up to 36, or 36 for any other
// character (no digit of any base).
int64_t digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 36;
}

// An optional sign and at least one digit below the base, within the
// signed 64-bit range; none otherwise.
std::optional<int64_t> read_signed(std::string_view text, int64_t base) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // The magnitude, up to 2^63 for a negative value.
  const uint64_t limit = negative ? uint64_t{1} << 63 : uint64_t{INT64_MAX};
  uint64_t magnitude = 0;
  for (char c : text) {
    const int64_t digit = digit_value(c);
    if (digit >= base) return std::nullopt;
    const auto d = static_cast<uint64_t>(digit);
    const auto b = static_cast<uint64_t>(base);
    if (magnitude > (limit - d) / b) return std::nullopt;
    magnitude = magnitude * b + d;
  }
  if (!negative) return static_cast<int64_t>(magnitude);
  return magnitude == uint64_t{1} << 63 ? INT64_MIN : -static_cast<int64_t>(magnitude);
}

}  // namespace

std::string to_base(int64_t n, int64_t base, int64_t width) {
  check_base(base);
  // A width the memory could not hold is refused before anything is made.
  if (width > kMaxBaseWidth)
    throw_error(ErrorCategory::Value, fmt::format("A width is limited to {} digits.", kMaxBaseWidth));
  // The magnitude as unsigned, so that the smallest integer has one too.
  uint64_t magnitude = n < 0 ? uint64_t{0} - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  char reversed[64];
  size_t count = 0;
  do {
    reversed[count++] = kDigits[magnitude % static_cast<uint64_t>(base)];
    magnitude /= static_cast<uint64_t>(base);
  } while (magnitude != 0);
  const size_t padding = width > static_cast<int64_t>(count) ? static_cast<size_t>(width) - count : 0;
  eval::RunBudget::refuse_oversized("engineering::to_base", 1 + padding + count);
  std::string out;
  out.reserve((n < 0 ? 1 : 0) + padding + count);
  if (n < 0) out += '-';
  out.append(padding, '0');
  while (count > 0) out += reversed[--count];
  return out;
}

int64_t from_base(std::string_view text, int64_t base) {
  check_base(base);
  const std::string_view trimmed = values::unicode::trim_white_space(text);
  std::string_view rest = trimmed;
  const bool minus = rest.starts_with('-');
  if (minus) rest.remove_prefix(1);
  const std::optional<int64_t> value = read_signed(rest, base);
  // "--9223372036854775808" reads the smallest integer, whose negation
  // has no integer: it is no number of the base either.
  if (!value || (minus && *value == INT64_MIN))
    throw_error(ErrorCategory::Value, fmt::format("{} isn't a base-{} number.", values::debug_quoted(trimmed), base));
  return minus ? -*value : *value;
}

}  // namespace zelk::stdlib::engineering
