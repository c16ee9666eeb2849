// Number formats by column type and currency, and the cache of cell formats.
#include "files/xlsx_writer/formats.h"

#include <fmt/format.h>

namespace zelk::xlsx_writer {

namespace {

using values::Type;

// Formats are named by small ids and made once for each combination. A column's type name is
// looked up in a table and a money cell's format is built from its currency; NumberFormats turns
// either text into an id, and CellFormats turns that id back into text when it first makes a
// format. The ids passed to CellFormats must therefore come from the NumberFormats it refers to.
struct TypeFormat {
  std::string_view type;
  std::string_view format;
};

constexpr TypeFormat kTypeFormats[] = {
    {"date", "yyyy-mm-dd"},
    {"time", "hh:mm:ss"},
    {"datetime", "yyyy-mm-dd hh:mm:ss"},
    {"duration", "[h]:mm:ss"},
    {"percent", "0.##%"},
    {"tonnage", "#,##0.000 \"t\""},
    {"currency", "$#,##0.00"},
};

// Minor-unit digits of a code missing from the currency table.
constexpr uint8_t kDefaultMinorUnits = 2;

// Marks an unset colour in a format key (no RGB value reaches it).
constexpr uint32_t kNoColor = 0xFFFFFFFF;

}  // namespace

std::optional<std::string_view> column_number_format(const Type& type) {
  const Type* named = &type;
  if (type.is_union()) {
    named = nullptr;
    for (const values::TypeParam& member : *type.fields()) {
      if (member.type.is_flat_blank()) continue;
      named = &member.type;
      break;
    }
    // A union of nothing but blanks has no type to go by.
    if (named == nullptr) return std::nullopt;
  }
  for (const TypeFormat& row : kTypeFormats)
    if (row.type == named->name()) return row.format;
  return std::nullopt;
}

std::string money_format(values::CurrencyCode code) {
  const std::string text = code.text();
  const auto info = values::find_currency(text);
  const uint8_t digits = info ? info->minor_units : kDefaultMinorUnits;
  // Without minor units the point goes too; three digits give ".000".
  const std::string minor = digits == 0 ? "" : fmt::format(".{}", std::string(digits, '0'));
  return fmt::format("\"{} \"#,##0{}", text, minor);
}

lxw_color_t writer_color(values::Color color) {
  const lxw_color_t rgb = (lxw_color_t{color.r} << 16) | (lxw_color_t{color.g} << 8) | color.b;
  return rgb == 0 ? lxw_color_t{LXW_COLOR_BLACK} : rgb;
}

uint32_t NumberFormats::id(std::string_view text) {
  if (text.empty()) return 0;
  // The id is the index the text is about to take in texts_, so the first one gets 1, after the
  // empty text at 0. A known text keeps its id and nothing is appended.
  auto [it, added] = ids_.try_emplace(std::string(text), static_cast<uint32_t>(texts_.size()));
  if (added) texts_.emplace_back(text);
  return it->second;
}

uint32_t NumberFormats::money(values::CurrencyCode code) {
  const uint32_t packed = (uint32_t{code.bytes[0]} << 16) | (uint32_t{code.bytes[1]} << 8) | code.bytes[2];
  auto found = money_ids_.find(packed);
  if (found != money_ids_.end()) return found->second;
  const uint32_t made = id(money_format(code));
  money_ids_.emplace(packed, made);
  return made;
}

lxw_format* CellFormats::get(uint32_t number_format, const std::optional<CellColors>& colors) {
  // Null lets write_value skip a blank cell entirely.
  if (number_format == 0 && !colors) return nullptr;
  auto rgb = [](values::Color c) { return (uint32_t{c.r} << 16) | (uint32_t{c.g} << 8) | c.b; };
  // Alpha is left out, so colours differing only in it share a format; black is 0 here, distinct
  // from kNoColor.
  const Key key{number_format, colors ? rgb(colors->fill) : kNoColor, colors ? rgb(colors->font) : kNoColor};
  auto found = formats_.find(key);
  if (found != formats_.end()) return found->second;
  lxw_format* format = workbook_add_format(workbook_);
  if (number_format != 0) format_set_num_format(format, numbers_.text(number_format).c_str());
  if (colors) {
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, writer_color(colors->fill));
    format_set_font_color(format, writer_color(colors->font));
  }
  // The workbook owns the format, so these pointers last only as long as it does.
  formats_.emplace(key, format);
  return format;
}

}  // namespace zelk::xlsx_writer
