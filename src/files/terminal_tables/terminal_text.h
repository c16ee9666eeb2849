// Text on a terminal: how many columns a text takes, padding to a width, and
// self-contained colour pieces (each ends with the reset, so pieces can be
// joined side by side).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/values/color.h"

namespace zelk::cli_style {

using values::Color;

// Terminal columns, grapheme cluster by grapheme cluster: the width of the
// cluster's first code point (wide East Asian characters and emoji 2,
// combining and other zero-width characters 0, controls 0, others 1); a
// cluster holding U+FE0F (emoji presentation) or a regional-indicator pair
// (a flag) takes 2. An ill-formed byte counts as one column.
size_t display_width(std::string_view text);
// The bytes of the longest start of the text, whole clusters, that takes at
// most `columns` terminal columns.
size_t start_of_width(std::string_view text, size_t columns);

// The text with spaces added to reach `width` columns: on the left when
// right-aligned, else on the right; none when it is already that wide.
std::string pad(std::string_view text, size_t width, bool right_aligned);
// The same for a text whose width is already known.
void append_padded(std::string& out, std::string_view text, size_t text_width, size_t width, bool right_aligned);

// Foreground only; bold and foreground; background and foreground. on_fill
// of an empty text is empty (no escape sequence at all).
std::string paint(std::string_view text, const Color& colour);
std::string paint_bold(std::string_view text, const Color& colour);
std::string on_fill(std::string_view text, const Color& background, const Color& foreground);

// The same pieces appended to `out`.
void append_paint(std::string& out, std::string_view text, const Color& colour, bool bold = false);
void append_on_fill(std::string& out, std::string_view text, const Color& background, const Color& foreground);

}  // namespace zelk::cli_style
