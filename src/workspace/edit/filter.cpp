// Reading filters from JSON. The descriptions name what did not fit the way
// a typed JSON reader would, so the page's developer can tell which record
// was wrong.
#include "workspace/edit/filter.h"

#include "workspace/edit/json_args.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/values/value.h"

namespace zelk::workspace::edit {

namespace {

using Json = nlohmann::ordered_json;

// The words that follow "invalid type: " in the errors below. Scalars carry their value, so 5
// becomes "integer `5`", while arrays and objects give only their kind.
std::string kind_of(const Json& v) {
  switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<int64_t>());
    // The parser stores non-negative integers as unsigned, so reading them as uint64_t keeps
    // numbers above the int64_t maximum intact.
    case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<uint64_t>());
    case Json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case Json::value_t::string: return fmt::format("string {}", values::debug_quoted(v.get_ref<const std::string&>()));
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    // A discarded value, which parse_args returns for text that isn't JSON, ends up here.
    default: return "value";
  }
}

[[noreturn]] void invalid(std::string message) { throw std::invalid_argument(std::move(message)); }

std::string string_field(const Json& v) {
  if (!v.is_string()) invalid(fmt::format("invalid type: {}, expected a string", kind_of(v)));
  return v.get<std::string>();
}

Filter read_filter(const Json& v) {
  if (v.is_array()) {
    if (v.size() < 2 || v.size() > 3)
      invalid(fmt::format("invalid length {}, expected struct Filter with 2 or 3 elements", v.size()));
    // Elements are read by position: column, op, then value. With two elements the value stays
    // empty.
    Filter f{string_field(v[0]), string_field(v[1]), {}};
    if (v.size() == 3) f.value = string_field(v[2]);
    return f;
  }
  if (!v.is_object()) invalid(fmt::format("invalid type: {}, expected struct Filter", kind_of(v)));
  // This has to ask the list parse_args left in the object, since the object itself holds one
  // value per key. A repeated key outside these three is let through.
  if (const std::string* key = repeated_field(v, {"column", "op", "value"}))
    invalid(fmt::format("duplicate field `{}`", *key));
  // Optionals tell an absent key from one holding "", which is accepted.
  std::optional<std::string> column, op;
  Filter f;
  for (const auto& [key, field] : v.items()) {
    if (key == "column") column = string_field(field);
    else if (key == "op") op = string_field(field);
    else if (key == "value") f.value = string_field(field);
  }
  if (!column) invalid("missing field `column`");
  if (!op) invalid("missing field `op`");
  f.column = std::move(*column);
  f.op = std::move(*op);
  return f;
}

}  // namespace

// The first record that doesn't fit throws out of the whole read, so a caller never gets a partial
// list. An empty array gives an empty one.
std::vector<Filter> read_filters(const Json& value) {
  if (!value.is_array()) invalid(fmt::format("invalid type: {}, expected a sequence", kind_of(value)));
  std::vector<Filter> filters;
  filters.reserve(value.size());
  for (const Json& item : value) filters.push_back(read_filter(item));
  return filters;
}

}  // namespace zelk::workspace::edit
