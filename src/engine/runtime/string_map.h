// Maps keyed by text that can be searched with a string_view, so a lookup
// by a name taken from a syntax node never builds a temporary string.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelk::eval {

// A key with its hash computed once, for names looked up again and again.
struct HashedName {
  std::string_view text;
  size_t hash;

  explicit HashedName(std::string_view text) : text(text), hash(std::hash<std::string_view>{}(text)) {}
  HashedName(std::string_view text, size_t hash) : text(text), hash(hash) {}
};
inline bool operator==(const std::string& key, const HashedName& name) { return key == name.text; }

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  size_t operator()(const std::string& s) const noexcept { return std::hash<std::string_view>{}(s); }
  size_t operator()(const char* s) const noexcept { return std::hash<std::string_view>{}(s); }
  size_t operator()(const HashedName& n) const noexcept { return n.hash; }
};

template <class V>
using StringMap = std::unordered_map<std::string, V, StringHash, std::equal_to<>>;

}  // namespace zelk::eval
