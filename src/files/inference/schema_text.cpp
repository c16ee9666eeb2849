// Between reports and the rest of the system: the schema text loading reads,
// and the type a report's type text stands for.
#include "files/inference/inference.h"

namespace zelk::csv_inference {

values::Type column_type(std::string_view type_text) {
  using values::Type;
  if (type_text.ends_with('?'))
    return Type::union_of({Type::flat(type_text.substr(0, type_text.size() - 1)), Type::flat(Type::kBlank)});
  return Type::flat(type_text);
}

std::string schema_string(std::span<const ColumnReport> reports) {
  std::string out;
  for (const ColumnReport& r : reports) {
    if (&r != reports.data()) out += ", ";
    out += r.name;
    out += ':';
    out += r.type;
  }
  return out;
}

}  // namespace zelk::csv_inference
