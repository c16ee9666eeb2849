// The element type of a collection built from values: shared by the
// collection constructors (array, column, matrix) and by the table verbs
// that type the columns they compute.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "engine/values/collection.h"
#include "engine/values/value.h"

namespace zelk::eval {

// The one type a list of types shares: the first when all are equal, their
// union when it holds one ordinary type beside blank and errors (int with
// blank shares int?, int with error int | error), structs of one shape
// joined field by field (Reading{value: int} with Reading{value: blank}
// share Reading{value: int?}), otherwise none (int with decimal has none).
// The list must not be empty.
std::optional<values::Type> shared_element_type(std::span<const values::Type> types);

// The element type of a collection of these values: their shared type;
// when they share none, the type they all settle into (values::settled_as:
// an empty array from a map or filter over nothing takes its siblings'
// type at any depth), else the first value's type. The list must not be
// empty.
values::Type runtime_element_type(std::span<const values::Value> values);

// The table without rows a schema text describes (name:type items), built
// by the table builder. A refused schema text fails with its own message,
// a problem building the table with "table(): " and the first problem's
// text; both at `position`, without category.
values::Table empty_table_from_schema(std::string_view schema, std::optional<uint64_t> position);

}  // namespace zelk::eval
