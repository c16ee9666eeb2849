// The grid's column filters as the page sends them.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace zelk::workspace::edit {

struct Filter {
  std::string column;  // as the grid shows it
  std::string op;      // "contains", "equals", ..., "not_blank"
  std::string value;   // as typed; empty when absent
};

// Reads a list of filters: each an object with "column", "op" and an
// optional "value" (other keys ignored), or an array of two or three
// strings. Throws std::invalid_argument with the reader's description.
std::vector<Filter> read_filters(const nlohmann::ordered_json& value);

}  // namespace zelk::workspace::edit
