// Shipping-container numbers: the check digit (ISO 6346), the checked
// constructor and the parser of texts such as "MSCU1234566".
#include "engine/values/container.h"

#include <fmt/format.h>

#include <array>

#include "engine/error/error.h"
#include "engine/values/value.h"
#include "engine/values/unicode.h"

namespace zelk::values {

namespace {

constexpr size_t kOwnerLength = 3;
constexpr size_t kSerialLength = 6;
// Owner code, category and serial: what the check digit is computed from.
constexpr size_t kCodeLength = kOwnerLength + 1 + kSerialLength;
// The code followed by its check digit.
constexpr size_t kNumberLength = kCodeLength + 1;
constexpr uint32_t kModulus = 11;

// Letter values A..Z: counting up from 10 but skipping the multiples of 11.
constexpr std::array<uint8_t, 26> kLetterValues = {10, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 23, 24,
                                                   25, 26, 27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 38};

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_of(std::string_view text, bool (*pred)(char)) {
  for (char c : text)
    if (!pred(c)) return false;
  return true;
}

}  // namespace

uint32_t container_check_digit(std::string_view code) {
  // The weights are 2^i; the sum is kept modulo 11 as it grows (the same
  // remainder as the plain sum for any real code, and no overflow for long
  // texts).
  uint32_t sum = 0;
  uint32_t weight = 1;
  for (size_t i = 0; i < code.size();) {
    auto d = unicode::decode(code, i);
    i += d.length;
    char32_t c = d.code_point;
    uint32_t value;
    if (c >= U'0' && c <= U'9') {
      value = c - U'0';
    } else if (c >= U'a' && c <= U'z') {
      value = kLetterValues[c - U'a'];
    } else if (c >= U'A' && c <= U'Z') {
      value = kLetterValues[c - U'A'];
    } else {
      throw_error(fmt::format("Invalid character in container code: {}", code.substr(i - d.length, d.length)));
    }
    sum = (sum + value * weight) % kModulus;
    weight = weight * 2 % kModulus;
  }
  return sum == 10 ? 0 : sum;
}

uint32_t ContainerNumber::check_digit_for(std::string_view ten_characters) {
  if (ten_characters.size() != kCodeLength)
    throw_error("A check digit is computed from 10 characters: owner code, category, and serial.");
  return container_check_digit(unicode::to_upper(ten_characters));
}

ContainerNumber ContainerNumber::make(std::string_view owner, std::string_view category, std::string_view serial,
                                      uint32_t check_digit) {
  std::string owner_upper = unicode::to_upper(owner);
  std::string category_upper = unicode::to_upper(category);
  if (owner_upper.size() != kOwnerLength || !all_of(owner_upper, is_upper_letter))
    throw_error("A container owner code must contain exactly three letters.");
  if (category_upper != "U" && category_upper != "J" && category_upper != "Z")
    throw_error("A container equipment category must be U, J, or Z.");
  if (serial.size() != kSerialLength || !all_of(serial, is_digit))
    throw_error("A container serial number must contain exactly six digits.");
  std::string code = owner_upper + category_upper;
  code += serial;
  uint32_t expected = container_check_digit(code);
  if (expected != check_digit)
    throw_error(fmt::format("Invalid container check digit: expected {}, got {}.", expected, check_digit));
  return ContainerNumber{std::move(owner_upper), std::move(category_upper), std::string(serial), check_digit};
}

ContainerNumber ContainerNumber::parse(std::string_view text) {
  std::string upper = unicode::to_upper(unicode::trim_white_space(text));
  if (upper.size() != kNumberLength || !all_of(upper, [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
    throw_error(fmt::format("{} isn't a container number: expected 11 characters, like MSCU1234566.",
                            debug_quoted(upper)));
  std::string_view s = upper;
  char digit = s[kCodeLength];
  if (!is_digit(digit)) throw_error("Invalid container check digit.");
  return make(s.substr(0, kOwnerLength), s.substr(kOwnerLength, 1), s.substr(kOwnerLength + 1, kSerialLength),
              static_cast<uint32_t>(digit - '0'));
}

std::string ContainerNumber::to_string() const {
  return fmt::format("{}{}{}{}", owner_code, equipment_category, serial_number, check_digit);
}

}  // namespace zelk::values
