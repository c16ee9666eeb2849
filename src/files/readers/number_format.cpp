// number_kind: built-in ids by table, codes by a scan that skips the parts
// of a code that never mean a date (quoted text, brackets, escapes); and a
// workbook's formats, each scanned once.
#include "files/readers/number_format.h"

#include <string>
#include <utility>

#include "engine/values/currency.h"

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

NumberStyle builtin_kind(std::uint32_t id) {
  if (id >= 14 && id <= 17) return {SheetCellKind::Date};
  if ((id >= 18 && id <= 21) || id == 45 || id == 47) return {SheetCellKind::Time};
  if (id == 22) return {SheetCellKind::DateTime};
  return {};
}

// The packed code of a currency a quoted part of a code names ("EUR ",
// spaces around it allowed), or 0.
std::uint16_t quoted_code(std::string_view quoted) {
  while (!quoted.empty() && quoted.front() == ' ') quoted.remove_prefix(1);
  while (!quoted.empty() && quoted.back() == ' ') quoted.remove_suffix(1);
  return quoted.size() == 3 && values::find_currency(quoted) ? pack_code(quoted) : 0;
}

NumberStyle code_kind(std::string_view code) {
  // The code's date and time parts in order, one letter a part: y, m, d, h,
  // s, and a for AM/PM or A/P.
  std::string parts;
  std::uint16_t currency = 0;  // the code of the currency the number is shown in
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      if (currency == 0) currency = quoted_code(code.substr(i + 1, close - i - 1));
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // the next character is shown as it is, or pads
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      if (is_elapsed(code.substr(i + 1, close - i - 1))) return {};
      i = close;
    } else if (starts_with_nocase(code.substr(i), "am/pm") || starts_with_nocase(code.substr(i), "a/p")) {
      parts.push_back('a');
      i += starts_with_nocase(code.substr(i), "am/pm") ? 4 : 2;
    } else if (const char l = lower(c); l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      parts.push_back(l);
      while (i + 1 < code.size() && lower(code[i + 1]) == l) ++i;  // yyyy, mm, ... is one part
    }
  }
  bool date = false, time = false;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    switch (parts[k]) {
      case 'y':
      case 'd': date = true; break;
      case 'm': {
        const bool minute = (k > 0 && parts[k - 1] == 'h') || (k + 1 < parts.size() && parts[k + 1] == 's');
        (minute ? time : date) = true;
        break;
      }
      default: time = true;
    }
  }
  if (date) return {time ? SheetCellKind::DateTime : SheetCellKind::Date};
  if (time) return {SheetCellKind::Time};
  return {SheetCellKind::Number, currency};
}

}  // namespace

NumberStyle number_kind(std::uint32_t id, std::string_view code) {
  return code.empty() ? builtin_kind(id) : code_kind(code);
}

void NumberFormats::define(std::uint32_t id, std::string code) { defined_[id] = Defined{std::move(code), std::nullopt}; }

NumberStyle NumberFormats::kind(std::uint32_t id) {
  const auto it = defined_.find(id);
  if (it == defined_.end()) return builtin_kind(id);
  Defined& format = it->second;
  if (!format.kind) format.kind = number_kind(id, format.code);
  return *format.kind;
}

}  // namespace zelk::tabular
