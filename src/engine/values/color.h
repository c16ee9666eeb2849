// Colours: sRGB with alpha, read from CSS names or hexadecimal codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelk::values {

struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 255;

  static constexpr Color black() { return {0, 0, 0, 255}; }
  static constexpr Color white() { return {255, 255, 255, 255}; }

  static std::optional<Color> named(std::string_view name);
  static Color from_hex(std::string_view text);  // throws (Value)
  static Color parse(std::string_view text);     // name, then hex; throws (Value)
  static Color from_hsl(double hue, double saturation, double lightness);
  static double contrast(const Color& x, const Color& y);
  static Color readable_text(const Color& background);

  // "#1F77B4", with two more digits when alpha is not 255.
  std::string to_string() const;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace zelk::values
