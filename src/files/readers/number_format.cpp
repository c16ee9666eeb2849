// number_kind: built-in ids by table, codes by a scan that skips the parts
// of a code that never mean a date (quoted text, brackets, escapes); and a
// workbook's formats, each scanned once.
#include "files/readers/number_format.h"

#include <charconv>
#include <string>
#include <utility>

#include "files/readers/shown_currency.h"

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

// The bytes of the UTF-8 character whose first byte is `lead` (1 for a
// byte that begins none).
std::size_t char_bytes(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  return b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
}

// "[$X-L]": X the currency symbol shown, L the locale's id in hex (either
// may be missing).
void bracketed_currency(std::string_view inside, ShownCurrency& shown) {
  const std::size_t dash = inside.find('-');
  shown.marker(inside.substr(0, dash));
  if (dash == std::string_view::npos) return;
  const std::string_view id = inside.substr(dash + 1);
  std::uint32_t lcid = 0;
  const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), lcid, 16);
  if (error == std::errc() && end == id.data() + id.size()) shown.locale_id(lcid);
}

NumberStyle code_kind(std::string_view code) {
  // The code's date and time parts in order, one letter a part: y, m, d, h,
  // s, and a for AM/PM or A/P.
  std::string parts;
  // The currency shown: by bracketed symbols and locales, and by runs of
  // text shown as it is (quoted, escaped, a bare "$" or non-ASCII
  // character), each run ended by a character of the number's own layout.
  ShownCurrency shown;
  std::string run;
  const auto end_run = [&] {
    if (run.empty()) return;
    shown.literal(run);
    run.clear();
  };
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      run.append(code.substr(i + 1, close - i - 1));
      i = close;
      continue;
    }
    if (c == '\\') {
      // The next character is shown as it is.
      if (i + 1 < code.size()) run.append(code.substr(i + 1, char_bytes(code[i + 1])));
      i += i + 1 < code.size() ? char_bytes(code[i + 1]) : 0;
      continue;
    }
    if (c == '$' || static_cast<unsigned char>(c) >= 0x80) {
      run.append(code.substr(i, char_bytes(c)));
      i += char_bytes(c) - 1;
      continue;
    }
    end_run();
    if (c == '_' || c == '*') {
      // The next character pads, or fills the cell.
      if (i + 1 < code.size()) i += char_bytes(code[i + 1]);
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      if (inside.starts_with('$'))
        bracketed_currency(inside.substr(1), shown);
      else if (is_elapsed(inside))
        return {};
      i = close;
    } else if (starts_with_nocase(code.substr(i), "am/pm") || starts_with_nocase(code.substr(i), "a/p")) {
      parts.push_back('a');
      i += starts_with_nocase(code.substr(i), "am/pm") ? 4 : 2;
    } else if (const char l = lower(c); l == 'y' || l == 'm' || l == 'd' || l == 'h' || l == 's') {
      parts.push_back(l);
      while (i + 1 < code.size() && lower(code[i + 1]) == l) ++i;  // yyyy, mm, ... is one part
    }
  }
  end_run();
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
  return {SheetCellKind::Number, shown.code()};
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
