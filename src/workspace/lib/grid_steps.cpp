// The checks of a grid step's run: the script's own functions of the names
// the step calls, and the table it gives against the one the grid meant.
#include "workspace/lib/grid_steps.h"

#include <fmt/format.h>

#include <algorithm>

#include "engine/values/cell_styles.h"
#include "engine/values/value.h"

namespace zelk::workspace {

namespace {

using values::ColumnStore;
using values::TypedCells;
using values::Value;

// The type text of a function value: "(text) -> text", or "function upper"
// for a built-in bound under another name.
bool is_function_type(std::string_view type) { return type.starts_with('(') || type.starts_with("function "); }

// Equal, and shown alike: 1.50 is not 1.5 here.
bool identical(const Value& a, const Value& b) {
  if (!a.eq(b)) return false;
  return !a.is_decimal() || a.as_decimal().identical(b.as_decimal());
}

// The first row where two compact columns of one form differ.
std::optional<size_t> first_difference(const TypedCells& a, const TypedCells& b) {
  const size_t rows = a.size();
  if (a.form() == TypedCells::Form::Text) {
    // Columns picked from one table share its texts: their codes compare.
    const std::vector<Value>& da = a.dictionary();
    const std::vector<Value>& db = b.dictionary();
    const bool same_codes = std::equal(da.begin(), da.end(), db.begin(), db.end(), identical);
    for (size_t r = 0; r < rows; ++r) {
      const bool blank = a.is_blank(r);
      if (blank != b.is_blank(r)) return r;
      if (blank) continue;
      const uint32_t ca = a.codes()[r], cb = b.codes()[r];
      if (same_codes ? ca != cb : !identical(da[ca], db[cb])) return r;
    }
    return std::nullopt;
  }
  const bool decimal = a.form() == TypedCells::Form::Decimal;
  for (size_t r = 0; r < rows; ++r) {
    const bool blank = a.is_blank(r);
    if (blank != b.is_blank(r)) return r;
    if (blank) continue;
    if (a.words()[r] != b.words()[r] || (decimal && a.scale_at(r) != b.scale_at(r))) return r;
  }
  return std::nullopt;
}

// The first row where two columns of one length differ.
std::optional<size_t> first_difference(const ColumnStore& a, const ColumnStore& b) {
  if (a.shares_cells_with(b)) return std::nullopt;
  const TypedCells* ta = a.typed();
  const TypedCells* tb = b.typed();
  if (ta && tb && ta->form() == tb->form()) return first_difference(*ta, *tb);
  const size_t rows = a.size();
  if (!ta && !tb) {
    const ColumnStore::Cells& ca = a.cells();
    const ColumnStore::Cells& cb = b.cells();
    for (size_t r = 0; r < rows; ++r)
      if (!identical(ca[r], cb[r])) return r;
    return std::nullopt;
  }
  // A compact column is read a row at a time: its cells are not made.
  const auto at = [](const ColumnStore& s, const TypedCells* typed, size_t r) { return typed ? typed->at(r) : s[r]; };
  for (size_t r = 0; r < rows; ++r)
    if (!identical(at(a, ta, r), at(b, tb, r))) return r;
  return std::nullopt;
}

// The column names, cut as a message shows a name: a table may have
// thousands of columns with names of any length.
std::string names_of(const std::vector<values::SchemaEntry>& schema) {
  std::string names;
  for (const auto& [name, type] : schema) names += (names.empty() ? "" : ", ") + name;
  return values::message_text(names);
}

// The parameters of the member of `proven` that is a `kind` type with
// parameters (a table's columns, a column's or array's element); none when
// there is no such member or more than one.
const std::vector<values::TypeParam>* proven_fields(const values::Type& proven, std::string_view kind) {
  const std::vector<values::TypeParam>* found = nullptr;
  for (const values::Type& member : proven.members()) {
    if (member.name() != kind || !member.fields()) continue;
    if (found) return nullptr;
    found = &*member.fields();
  }
  return found;
}

// Whether a column of the run's type `own` may be shown as `proven`: the
// same type, or a union that has it among its members and no type variable.
bool proves(const values::Type& proven, const values::Type& own) {
  if (proven == own || !proven.is_union()) return false;
  bool has_own = false;
  for (const values::Type& member : proven.members()) {
    if (member.name() == values::Type::kTypeVar) return false;
    has_own = has_own || member == own;
  }
  return has_own;
}

}  // namespace

std::optional<std::string> no_table_for_steps(values::Kind kind) {
  if (kind == values::Kind::Table) return std::nullopt;
  return fmt::format("The script gives {}, not a table, and a step works on a table; end the script with a table "
                     "to add one.",
                     kind == values::Kind::Column ? "a column" : kind == values::Kind::Array ? "an array" : "no table");
}

values::Table with_proven_types(values::Table table, const values::Type& proven) {
  // A one-column table stands for a column or an array (its one field).
  const bool one = table.schema.size() == 1;
  const std::vector<values::TypeParam>* fields = proven_fields(proven, values::Type::kTable);
  if (!fields && one) fields = proven_fields(proven, "column");
  if (!fields && one) fields = proven_fields(proven, "array");
  if (!fields) return table;
  const bool labelled = proven_fields(proven, values::Type::kTable) != nullptr;
  for (size_t c = 0; c < table.schema.size() && c < fields->size(); ++c) {
    const values::TypeParam& field = (*fields)[c];
    auto& [name, type] = table.schema[c];
    if (labelled && field.label != name) continue;
    if (proves(field.type, type)) type = field.type;
  }
  return table;
}

std::optional<std::string> bound_function(const RunResult& run, std::span<const std::string> names) {
  for (const std::string& name : names) {
    const auto own = std::find_if(run.bindings.begin(), run.bindings.end(), [&](const Binding& b) {
      // A function, a constant or a module's namespace takes every call of
      // its name; a let only when it holds a function.
      return b.name == name && (b.kind == "fn" || b.kind == "module" || b.kind == "const" ||
                                (b.kind == "let" && is_function_type(b.type)));
    });
    if (own != run.bindings.end()) return name;
  }
  return std::nullopt;
}

std::optional<std::string> table_difference(const values::Table& got, const values::Table& want,
                                            std::string_view want_is) {
  const bool same_names = std::equal(got.schema.begin(), got.schema.end(), want.schema.begin(), want.schema.end(),
                                     [](const auto& a, const auto& b) { return a.first == b.first; });
  if (!same_names)
    return fmt::format("the columns {}, not the {} {}", names_of(got.schema), names_of(want.schema), want_is);
  for (size_t c = 0; c < got.schema.size(); ++c)
    if (got.schema[c].second != want.schema[c].second)
      return fmt::format("{} as {}, not the {} {}", values::message_text(got.schema[c].first), got.schema[c].second.to_string(),
                         want.schema[c].second.to_string(), want_is);
  if (got.row_count() != want.row_count())
    return fmt::format("{} rows, not the {} {}", got.row_count(), want.row_count(), want_is);
  for (size_t c = 0; c < got.columns.size(); ++c)
    if (const auto row = first_difference(got.columns[c], want.columns[c]))
      return fmt::format("other cells than {} (the first in row {} of {})", want_is, *row + 1,
                         values::message_text(got.schema[c].first));
  return std::nullopt;
}

bool painted_alike(const values::Table& got, const values::Table& want) {
  if (got.rules.empty() && want.rules.empty()) return true;
  const size_t rows = got.row_count();
  const size_t width = got.columns.size();
  if (want.row_count() != rows || want.columns.size() != width) return false;
  const values::StyleSpans got_spans = values::style_spans(got);
  const values::StyleSpans want_spans = values::style_spans(want);
  // A window of rows at a time, so the styles held stay few however long
  // the table.
  constexpr size_t kRowsAtATime = 1024;
  for (size_t first = 0; first < rows; first += kRowsAtATime) {
    const values::CellWindow window{first, std::min(rows, first + kRowsAtATime), 0, width};
    const auto a = values::cell_styles(got, got_spans, window);
    const auto b = values::cell_styles(want, want_spans, window);
    for (size_t c = 0; c < width; ++c)
      for (size_t r = 0; r < a[c].size(); ++r)
        if (CellPaint::from_style(a[c][r]) != CellPaint::from_style(b[c][r])) return false;
  }
  return true;
}

}  // namespace zelk::workspace
