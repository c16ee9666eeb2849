// Which parameters are worth handing over to their one read.
#include "engine/runtime/handed_variables.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace zelk::eval {

bool worth_handing_over(const values::Type& type) {
  static constexpr std::string_view kScalars[] = {
      "int",  "decimal", "boolean", "blank",     "date",     "datetime", "time",    "duration",
      "char", "complex", "color",   "container", "fraction", "currency", "tonnage", "percent",
  };
  return type.fields() || std::find(std::begin(kScalars), std::end(kScalars), type.name()) == std::end(kScalars);
}

}  // namespace zelk::eval
