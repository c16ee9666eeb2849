// The plain number type test and the int array.
#include "engine/values/numbers.h"

#include <vector>

#include "engine/values/collection.h"

namespace zelk::values {

bool is_number(const Type& type) {
  if (type.error_set() || type.fields()) return false;
  return type.name() == "int" || type.name() == "decimal";
}

Value int_array(std::span<const int64_t> numbers) {
  std::vector<Value> values;
  values.reserve(numbers.size());
  for (int64_t n : numbers) values.push_back(Value::integer(n));
  return Value::array(Array::make(std::move(values), Type::flat("int")));
}

}  // namespace zelk::values
