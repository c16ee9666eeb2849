// is_date_format: built-in ids by table, codes by a scan that skips the parts
// of a code that never mean a date (quoted text, brackets, escapes).
#include "files/readers/number_format.h"

namespace zelk::tabular {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (lower(text[i]) != prefix[i]) return false;
  return true;
}

// [h], [hh], [m], [mm], [s], [ss]: a count of hours, minutes or seconds.
bool is_elapsed(std::string_view inside) {
  if (inside.empty()) return false;
  const char first = lower(inside.front());
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inside)
    if (lower(c) != first) return false;
  return true;
}

bool is_builtin_date(std::uint32_t id) { return (id >= 14 && id <= 22) || id == 45 || id == 47; }

bool is_date_code(std::string_view code) {
  bool date = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown as it is, or pads
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      if (is_elapsed(code.substr(i + 1, close - i - 1))) return false;
      i = close;
    } else if (starts_with_nocase(code.substr(i), "am/pm") || starts_with_nocase(code.substr(i), "a/p")) {
      date = true;
    } else {
      const char l = lower(c);
      if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') date = true;
    }
  }
  return date;
}

}  // namespace

bool is_date_format(std::uint32_t id, std::string_view code) {
  return code.empty() ? is_builtin_date(id) : is_date_code(code);
}

}  // namespace zelk::tabular
