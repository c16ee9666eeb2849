// The colour of each column type as rows, one lookup per cell.
#include "files/terminal_tables/palette.h"

#include <array>

#include "engine/values/unicode.h"

namespace zelk::cli_style {

namespace {

constexpr Color kCalendar{224, 175, 104, 255};
// Also the colour of a boolean cell that reads TRUE, so a change here shows in text, char and
// boolean columns alike.
constexpr Color kTextual{158, 206, 106, 255};
constexpr Color kFalse{247, 118, 142, 255};
constexpr Color kTonnage{255, 158, 100, 255};
constexpr Color kPercent{187, 154, 247, 255};
constexpr Color kNumeric{125, 207, 255, 255};

struct TypeColour {
  std::string_view name;
  Color colour;
  bool right_aligned;
};

// A boolean has no row because its colour depends on the cell's text, not on the type alone. Names
// must match whole: "int?" finds no row, so it gets neither a colour nor right alignment.
constexpr std::array kTypeColours = {
    TypeColour{"date", kCalendar, false},    TypeColour{"time", kCalendar, false},
    TypeColour{"datetime", kCalendar, false}, TypeColour{"duration", kCalendar, false},
    TypeColour{"text", kTextual, false},     TypeColour{"char", kTextual, false},
    TypeColour{"tonnage", kTonnage, true},   TypeColour{"percent", kPercent, true},
    TypeColour{"currency", kNumeric, true},  TypeColour{"int", kNumeric, true},
    TypeColour{"number", kNumeric, true},    TypeColour{"decimal", kNumeric, true},
    TypeColour{"complex", kNumeric, true},   TypeColour{"container", kNumeric, true},
};

// The pointer leads into the constant table, so callers may keep it; null means the name has no
// row.
const TypeColour* find(std::string_view type_name) {
  for (const TypeColour& row : kTypeColours)
    if (row.name == type_name) return &row;
  return nullptr;
}

}  // namespace

bool is_numeric(std::string_view type_name) {
  const TypeColour* row = find(type_name);
  return row && row->right_aligned;
}

std::optional<Color> value_color(std::string_view type_name, std::string_view cell_text) {
  // Tested before the table, which would give no colour for this name. The comparison is exact
  // after trimming: " TRUE " gives kTextual, while "true" or a blank cell gives kFalse.
  if (type_name == "boolean") return values::unicode::trim_white_space(cell_text) == "TRUE" ? kTextual : kFalse;
  if (const TypeColour* row = find(type_name)) return row->colour;
  return std::nullopt;
}

}  // namespace zelk::cli_style
