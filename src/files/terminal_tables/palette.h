// The fixed colours of terminal tables and the alignment of their columns,
// both decided by a column type's name.
#pragma once

#include <optional>
#include <string_view>

#include "engine/values/color.h"

namespace zelk::cli_style {

using values::Color;

inline constexpr Color kBorderColour{65, 72, 104, 255};
inline constexpr Color kHeaderColour{122, 162, 247, 255};

// Whether a column of this type name is right-aligned: the numeric names
// only ("int?" is named union and stays left).
bool is_numeric(std::string_view type_name);

// The colour of a plain cell of that column type, or none. A boolean cell
// is green when its trimmed text is "TRUE", red otherwise.
std::optional<Color> value_color(std::string_view type_name, std::string_view cell_text);

}  // namespace zelk::cli_style
