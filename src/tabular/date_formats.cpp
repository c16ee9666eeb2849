// Date-time detection of number formats; see date_formats.h.
#include "tabular/date_formats.h"

namespace zelk::tabular {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must already be in lower case, as only `text` is lowered.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != prefix[i]) return false;
  }
  return true;
}

// [h], [hh], [m], [mm], [s], [ss]: one letter repeated.
bool is_elapsed_part(std::string_view inside) {
  // Empty brackets are no elapsed part, and front() below needs a character.
  if (inside.empty()) return false;
  const char first = lower(inside.front());
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char c : inside) {
    if (lower(c) != first) return false;
  }
  return true;
}

}  // namespace

bool is_builtin_date_format(std::uint32_t id) {
  return (id >= 14 && id <= 22) || id == 45 || id == 47;
}

bool is_date_format_code(std::string_view code) {
  bool date = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      // Skips the quoted part, so the d, y and s in 0" days" don't count. An unclosed quote ends
      // the scan with what was found before it.
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown (or used as padding) literally
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      // Returns at once, even after a date letter was seen. Other brackets are only skipped:
      // [Red]0 has a d in it but shows a number.
      if (is_elapsed_part(code.substr(i + 1, close - i - 1))) return false;
      i = close;
    } else if (starts_with_ignoring_case(code.substr(i), "am/pm")) {
      date = true;
      // Together with the loop's own step this passes all five characters of the marker.
      i += 4;
    } else {
      const char l = lower(c);
      if (l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') date = true;
    }
  }
  return date;
}

bool is_date_format(std::uint32_t id, std::string_view code) {
  return code.empty() ? is_builtin_date_format(id) : is_date_format_code(code);
}

}  // namespace zelk::tabular
