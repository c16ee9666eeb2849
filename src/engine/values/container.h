// Shipping-container numbers (ISO 6346): owner code, equipment category,
// serial number and check digit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk::values {

struct ContainerNumber {
  std::string owner_code;          // three letters A-Z
  std::string equipment_category;  // U, J or Z
  std::string serial_number;       // six digits
  uint32_t check_digit = 0;

  // Each throws an ExpressionError (no category) with the house messages.
  static ContainerNumber make(std::string_view owner, std::string_view category, std::string_view serial,
                              uint32_t check_digit);
  static ContainerNumber parse(std::string_view text);
  static uint32_t check_digit_for(std::string_view ten_characters);

  std::string to_string() const;  // "MSCU1234566"
  friend bool operator==(const ContainerNumber&, const ContainerNumber&) = default;
};

// The check digit of owner code, category and serial written together.
uint32_t container_check_digit(std::string_view code);

}  // namespace zelk::values
