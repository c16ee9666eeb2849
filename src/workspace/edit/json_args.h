// Reading a command's arguments from the JSON text the page sent.
#pragma once

#include <nlohmann/json.hpp>

#include <string_view>

namespace zelk::workspace::edit {

// The JSON reader keeps the last of two equal keys in an object, so the typed
// readers could not tell that a record named a field twice. `parse_args`
// lists such keys (in the order of their second appearance) under this key
// of the object that repeated them; no JSON key starts with U+0001 in
// practice, and a record that did would be refused, not misread.
inline constexpr std::string_view kRepeatedKeys = "\x01repeated keys";

// The arguments, or a discarded value when the text is not JSON.
nlohmann::ordered_json parse_args(std::string_view text);

// The first key of `fields` the object named twice, if any.
const std::string* repeated_field(const nlohmann::ordered_json& object,
                                  std::initializer_list<std::string_view> fields);

}  // namespace zelk::workspace::edit
