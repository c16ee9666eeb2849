// The quoted debug form of a text, for messages that show a text as {:?}.
// Stands in until the value model's own text escaping is available.
#pragma once

#include <string>
#include <string_view>

namespace zelk::values {

// The text in double quotes with backslash escapes.
std::string debug_quoted(std::string_view text);

}  // namespace zelk::values
