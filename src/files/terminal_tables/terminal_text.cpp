// Display widths through utf8proc's cluster breaks and character widths;
// colour pieces in the select-graphic-rendition form with 24-bit colours.
#include "files/terminal_tables/terminal_text.h"

#include <utf8proc.h>

#include <fmt/format.h>

namespace zelk::cli_style {

namespace {

constexpr char32_t kEmojiPresentation = 0xFE0F;
constexpr std::string_view kReset = "\x1b[0m";

bool is_regional_indicator(char32_t c) { return c >= 0x1F1E6 && c <= 0x1F1FF; }

// The columns of one grapheme cluster, from what the scan noted about it.
size_t cluster_width(char32_t first, bool emoji_presentation, int regional_indicators) {
  // Both cases go by the whole cluster, since the first code point alone can be narrower: U+2764
  // takes one column, but two when U+FE0F follows it.
  if (emoji_presentation || regional_indicators >= 2) return 2;
  const utf8proc_category_t category = utf8proc_category(static_cast<utf8proc_int32_t>(first));
  if (category == UTF8PROC_CATEGORY_CC) return 0;
  return static_cast<size_t>(utf8proc_charwidth(static_cast<utf8proc_int32_t>(first)));
}

void append_colour(std::string& out, std::string_view prefix, const Color& c) {
  // Alpha is not written, as the sequence has room for three channels only: kBorderColour after
  // "38;2;" gives "38;2;65;72;104".
  fmt::format_to(std::back_inserter(out), "{}{};{};{}", prefix, c.r, c.g, c.b);
}

bool is_plain_ascii(char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F; }

// Walks the text cluster by cluster: `take(start, width)` gets each
// cluster's first byte and columns, and ends the walk by answering false.
template <class Take>
void for_each_cluster(std::string_view text, Take take) {
  // Carried from call to call, because some breaks depend on more than the two neighbouring code
  // points: flags pair up their regional indicators, and joined emoji run on.
  utf8proc_int32_t state = 0;
  // Negative until a code point has been read, so an empty text never reaches `take`.
  utf8proc_int32_t previous = -1;
  size_t start = 0;
  char32_t first = 0;
  bool emoji_presentation = false;
  int regional_indicators = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  for (size_t at = 0; at < text.size();) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t length = utf8proc_iterate(bytes + at, static_cast<utf8proc_ssize_t>(text.size() - at), &cp);
    if (length <= 0) {
      // An ill-formed byte: its own cluster of one column.
      length = 1;
      // Also keeps `previous` from going negative, which would read as the start of the text.
      cp = 0xFFFD;
    }
    if (previous < 0 || utf8proc_grapheme_break_stateful(previous, cp, &state)) {
      // A cluster's width is known only once the next one begins, so it is handed over here,
      // before its notes are reset.
      if (previous >= 0 && !take(start, cluster_width(first, emoji_presentation, regional_indicators))) return;
      start = at;
      first = static_cast<char32_t>(cp);
      emoji_presentation = false;
      regional_indicators = 0;
    }
    at += static_cast<size_t>(length);
    // Noted after the break test, so that the mark counts for the cluster it belongs to.
    if (static_cast<char32_t>(cp) == kEmojiPresentation) emoji_presentation = true;
    if (is_regional_indicator(static_cast<char32_t>(cp))) ++regional_indicators;
    previous = cp;
  }
  // No break follows the last cluster, so it is handed over here.
  if (previous >= 0) take(start, cluster_width(first, emoji_presentation, regional_indicators));
}

}  // namespace

size_t display_width(std::string_view text) {
  // ASCII without controls: one column a byte.
  size_t i = 0;
  while (i < text.size() && is_plain_ascii(text[i])) ++i;
  if (i == text.size()) return i;

  // The walk starts again from the first byte, since a combining mark may belong to the ASCII
  // letter before it.
  size_t width = 0;
  for_each_cluster(text, [&](size_t, size_t w) {
    width += w;
    return true;
  });
  return width;
}

size_t start_of_width(std::string_view text, size_t columns) {
  size_t i = 0;
  while (i < text.size() && i < columns && is_plain_ascii(text[i])) ++i;
  // Stopping at the limit is right only if the next byte can't extend the last cluster. For "e"
  // with U+0301 and a limit of 1, the scan stops at byte 1 inside the cluster, and the walk below
  // gives 3.
  if (i == text.size() || (i == columns && (i == text.size() || is_plain_ascii(text[i])))) return i;

  size_t width = 0;
  size_t end = text.size();
  for_each_cluster(text, [&](size_t start, size_t w) {
    // A wide cluster that would straddle the limit is left out whole, so the result can be a
    // column short: two wide characters with a limit of 3 keep only the first. Clusters of no
    // width still fit once the limit is reached.
    if (width + w > columns) {
      end = start;
      return false;
    }
    width += w;
    return true;
  });
  return end;
}

void append_padded(std::string& out, std::string_view text, size_t text_width, size_t width, bool right_aligned) {
  // Compared first because the sizes are unsigned: a text wider than its column would otherwise
  // wrap to a huge count.
  const size_t spaces = width > text_width ? width - text_width : 0;
  if (right_aligned) out.append(spaces, ' ');
  out += text;
  if (!right_aligned) out.append(spaces, ' ');
}

std::string pad(std::string_view text, size_t width, bool right_aligned) {
  std::string out;
  append_padded(out, text, display_width(text), width, right_aligned);
  return out;
}

void append_paint(std::string& out, std::string_view text, const Color& colour, bool bold) {
  out += bold ? "\x1b[1;" : "\x1b[";
  append_colour(out, "38;2;", colour);
  out += 'm';
  out += text;
  out += kReset;
}

void append_on_fill(std::string& out, std::string_view text, const Color& background, const Color& foreground) {
  // A table cell's bar splits its text in two, and either part may be empty.
  if (text.empty()) return;
  out += "\x1b[";
  append_colour(out, "48;2;", background);
  append_colour(out, ";38;2;", foreground);
  out += 'm';
  out += text;
  out += kReset;
}

std::string paint(std::string_view text, const Color& colour) {
  std::string out;
  append_paint(out, text, colour);
  return out;
}

std::string paint_bold(std::string_view text, const Color& colour) {
  std::string out;
  append_paint(out, text, colour, true);
  return out;
}

std::string on_fill(std::string_view text, const Color& background, const Color& foreground) {
  std::string out;
  append_on_fill(out, text, background, foreground);
  return out;
}

}  // namespace zelk::cli_style
