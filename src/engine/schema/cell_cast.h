// One cell text read as a value of a column's type.
#pragma once

#include <string_view>

#include "engine/casts/cast_table.h"
#include "engine/runtime/function_table.h"
#include "engine/values/value.h"

namespace zelk::table_workbench {

// How one column's cells are read, decided once for the column:
// - blob: the hexadecimal digits, inside x"…" or bare;
// - a type with a cast from text: that cast, on the cell as given; a
//   date-time the cast refuses is also read as "%Y-%m-%d %H:%M", the form
//   column inference accepts;
// - tonnage and percent cells written as inference accepts them ("12.5 t",
//   "12.5%"): the number read directly, exactly as the literal's value;
// - every other cell: run as a script with the function table given (the
//   built-ins only) and no modules; its value must have the column's type.
// int, decimal, date and text cells in their plain form skip the cast's
// detour through a text value.
class CellReader {
 public:
  // `type` is the value type: for an optional column, its named type.
  CellReader(const values::Type& type, const eval::FunctionTable& functions);

  // Throws ExpressionError carrying only a message.
  values::Value read(std::string_view cell) const;

 private:
  enum class Route { Text, Int, Decimal, Date, DateTime, Blob, Tonnage, Percent, Cast, Script };

  values::Value cast(std::string_view cell) const;
  values::Value script(std::string_view cell) const;

  values::Type type_;
  const eval::FunctionTable& functions_;
  Route route_ = Route::Script;
  const ops::CastRule* rule_ = nullptr;
};

// A single cell, read as `CellReader` reads it.
values::Value cast_editor_value_with(std::string_view cell, const values::Type& type,
                                     const eval::FunctionTable& functions);

}  // namespace zelk::table_workbench
