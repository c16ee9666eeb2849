// One cell text read as a value of a column's type.
#pragma once

#include <string_view>

#include "engine/casts/cast_table.h"
#include "engine/values/value.h"

namespace zelk::table_workbench {

// How one column's cells are read, decided once for the column:
// - blob: the hexadecimal digits, inside x"…" or bare;
// - a type with a cast from text: that cast, on the cell as given; a
//   date-time the cast refuses is also read as "%Y-%m-%d %H:%M", the form
//   column inference accepts;
// - tonnage and percent cells written as inference accepts them ("12.5 t",
//   "12.5%"): the number read directly, exactly as the literal's value;
// - tonnage, percent, duration and complex cells otherwise: the literals
//   the language writes for them (cell_literals.h). No cell is ever run.
// int, decimal, date and text cells in their plain form skip the cast's
// detour through a text value.
class CellReader {
 public:
  // `type` is the value type: for an optional column, its named type.
  explicit CellReader(const values::Type& type);

  // Throws ExpressionError carrying only a message. `rounded`, when given,
  // is set to whether a decimal cell's number was rounded to fit (a nonzero
  // value read as zero, or digits past what a decimal holds dropped).
  values::Value read(std::string_view cell, bool* rounded = nullptr) const;

 private:
  enum class Route { Text, Int, Decimal, Date, DateTime, Blob, Tonnage, Percent, Duration, Complex, Cast };

  values::Value cast(std::string_view cell) const;

  values::Type type_;
  Route route_ = Route::Cast;
  const ops::CastRule* rule_ = nullptr;
};

// A single cell, read as `CellReader` reads it.
values::Value cast_editor_value_with(std::string_view cell, const values::Type& type);

}  // namespace zelk::table_workbench
