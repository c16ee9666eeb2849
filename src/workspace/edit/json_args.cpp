/*
 * Parses JSON text while noting keys that an object names more than once, and later answers
 * whether given fields were among them. The parser callback gathers repeats per open object and
 * stores them inside the object as it closes, so the lookup needs only the parsed value.
 */
#include "workspace/edit/json_args.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zelk::workspace::edit {

using Json = nlohmann::ordered_json;

Json parse_args(std::string_view text) {
  // One list of keys per open object; objects nest as deep as the text does.
  std::vector<std::vector<std::string>> seen;
  std::vector<std::vector<std::string>> repeated;
  // The two stacks move together: their tops belong to the innermost open object, so equal keys in
  // a parent and its child don't count as repeats.
  auto callback = [&](int /*depth*/, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start:
        seen.emplace_back();
        repeated.emplace_back();
        break;
      case Json::parse_event_t::key: {
        const std::string& key = parsed.get_ref<const std::string&>();
        auto& keys = seen.back();
        if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
        else repeated.back().push_back(key);
        break;
      }
      case Json::parse_event_t::object_end:
        if (!repeated.back().empty() && parsed.is_object()) parsed[std::string(kRepeatedKeys)] = repeated.back();
        seen.pop_back();
        repeated.pop_back();
        break;
      default:
        break;
    }
    return true;
  };
  // The final false turns off exceptions, so malformed text yields a discarded value.
  return Json::parse(text.begin(), text.end(), callback, false);
}

const std::string* repeated_field(const Json& object, std::initializer_list<std::string_view> fields) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(kRepeatedKeys);
  if (it == object.end() || !it->is_array()) return nullptr;
  for (const Json& key : *it) {
    if (!key.is_string()) continue;
    const std::string& name = key.get_ref<const std::string&>();
    // The pointer refers to a string inside the object and is valid only while that stays
    // unchanged.
    if (std::find(fields.begin(), fields.end(), name) != fields.end()) return &name;
  }
  return nullptr;
}

}  // namespace zelk::workspace::edit
