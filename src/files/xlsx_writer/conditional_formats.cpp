// Style rules as conditional formats: highlights as formula rules, colour
// scales of two or three stops, data bars; the rest is kept for fixed
// colours.
#include "files/xlsx_writer/conditional_formats.h"

#include <vector>

#include "files/xlsx_writer/formats.h"
#include "files/xlsx_writer/translator.h"

namespace zelk::xlsx_writer {

namespace {

using values::Rule;
using values::Table;

// The column range of a rule, first and last column; none when its column
// is not in the schema.
std::optional<std::pair<lxw_col_t, lxw_col_t>> target_columns(const Rule& rule, const Table& table) {
  if (!rule.column) return std::make_pair(lxw_col_t{0}, static_cast<lxw_col_t>(table.schema.size() - 1));
  for (size_t c = 0; c < table.schema.size(); ++c)
    if (names_match(table.schema[c].first, *rule.column)) return std::make_pair(lxw_col_t(c), lxw_col_t(c));
  return std::nullopt;
}

// The formula of a highlight, or nothing when it can't be written as one.
std::optional<std::string> highlight_formula(const values::Highlight& h, const Table& table) {
  if (!h.source || !h.source->node) return std::nullopt;
  const Translator translator(table.schema, h.source->captured);
  auto excel = translator.translate(*h.source->node);
  if (!excel) return std::nullopt;
  return "=" + excel->text;
}

}  // namespace

KeptRules add_conditional_formats(lxw_workbook* workbook, lxw_worksheet* sheet, const Table& table, uint32_t rows) {
  // Kept rules are found back to front; they go to the painter front to back.
  std::vector<const Rule*> kept;
  for (auto it = table.rules.items.rbegin(); it != table.rules.items.rend(); ++it) {
    const Rule& rule = *it;
    const auto columns = target_columns(rule, table);
    if (!columns) continue;
    lxw_conditional_format format{};
    std::string formula;
    if (const auto* h = std::get_if<values::Highlight>(&rule.kind)) {
      auto made = highlight_formula(*h, table);
      if (!made) {
        kept.push_back(&rule);
        continue;
      }
      formula = std::move(*made);
      lxw_format* look = workbook_add_format(workbook);
      format_set_bg_color(look, writer_color(h->fill));
      format_set_font_color(look, writer_color(h->text ? *h->text : values::Color::readable_text(h->fill)));
      format.type = LXW_CONDITIONAL_TYPE_FORMULA;
      format.value_string = formula.data();
      format.format = look;
    } else if (const auto* scale = std::get_if<values::Scale>(&rule.kind)) {
      const auto& stops = scale->stops;
      if (stops.size() == 2) {
        format.type = LXW_CONDITIONAL_2_COLOR_SCALE;
        format.min_color = writer_color(stops[0]);
        format.max_color = writer_color(stops[1]);
      } else if (stops.size() == 3) {
        format.type = LXW_CONDITIONAL_3_COLOR_SCALE;
        format.min_color = writer_color(stops[0]);
        format.mid_color = writer_color(stops[1]);
        format.max_color = writer_color(stops[2]);
      } else {
        kept.push_back(&rule);
        continue;
      }
    } else {
      const auto& bars = std::get<values::Bars>(rule.kind);
      format.type = LXW_CONDITIONAL_DATA_BAR;
      format.bar_color = writer_color(bars.color);
      format.bar_border_color = writer_color(bars.color);
      format.bar_solid = LXW_TRUE;
    }
    const lxw_error error =
        worksheet_conditional_format_range(sheet, 1, columns->first, rows, columns->second, &format);
    if (error != LXW_NO_ERROR) return std::string(lxw_strerror(error));
  }
  values::Rules out;
  out.items.reserve(kept.size());
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) out.items.push_back((*it)->clone());
  return out;
}

}  // namespace zelk::xlsx_writer
