// Which parameters, and which fields of struct parameters, are worth
// handing over to their one read.
#include "engine/runtime/handed_variables.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/unicode.h"

namespace zelk::eval {

bool worth_handing_over(const values::Type& type) {
  static constexpr std::string_view kScalars[] = {
      "int",  "decimal", "boolean", "blank",     "date",     "datetime", "time",    "duration",
      "char", "complex", "color",   "container", "fraction", "currency", "tonnage", "percent",
  };
  // A type that has fields qualifies whatever its name. Otherwise a name missing from the list
  // qualifies, so a scalar type added elsewhere counts as worth handing over until it is listed
  // here.
  return type.fields() || std::find(std::begin(kScalars), std::end(kScalars), type.name()) == std::end(kScalars);
}

std::vector<std::string> fields_worth_handing_over(const values::Type& type) {
  std::vector<std::string> fields;
  if (!values::is_struct_type(type)) return fields;
  // Lower-cased because a handed field is matched to its read by exact text. The struct test above
  // must come first, as this dereferences both the field list and each label.
  for (const values::TypeParam& field : *type.fields())
    if (worth_handing_over(field.type)) fields.push_back(values::unicode::to_lower(*field.label));
  return fields;
}

}  // namespace zelk::eval
