// Small Unicode services for the payload parsers, on ICU.
#include "engine/values/local_unicode.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>
#include <unicode/utf8.h>

namespace zelk::values::local_unicode {

namespace {
// Walks UTF-8 text one code point at a time for trimming and debug quoting, with decode as the
// shared step: each caller advances by the length it returns. Upper-casing instead converts the
// whole text through ICU, unless it is pure ASCII. No state is kept between calls.
constexpr char32_t kReplacement = 0xFFFD;

bool is_ascii(std::string_view text) {
  // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
  // the test.
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

void append_utf8(std::string& out, char32_t c) {
  char buf[4];
  int32_t n = 0;
  UBool error = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buf), n, 4, static_cast<UChar32>(c), error);
  // A surrogate or a value above U+10FFFF has no UTF-8 form, so nothing is appended.
  if (error) return;
  out.append(buf, static_cast<size_t>(n));
}

// Characters a debug text writes as \u{...}: controls, formats, separators
// other than the plain space, surrogates, private use, unassigned code points
// and marks that extend a grapheme.
bool needs_unicode_escape(char32_t c) {
  auto cp = static_cast<UChar32>(c);
  switch (u_charType(cp)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
      return true;
    case U_SPACE_SEPARATOR:
      return c != U' ';
    default:
      return u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND);
  }
}
}  // namespace

Decoded decode(std::string_view text, size_t at) {
  auto s = reinterpret_cast<const uint8_t*>(text.data());
  auto i = static_cast<int32_t>(at);
  auto length = static_cast<int32_t>(text.size());
  UChar32 c;
  // Reads a byte before any bounds check, so `at` must be below the text's size.
  U8_NEXT(s, i, length, c);
  // The length is 1 however far ICU moved i, so a cut-off E2 82 gives two replacements.
  if (c < 0) return {kReplacement, 1};
  return {static_cast<char32_t>(c), static_cast<size_t>(i) - at};
}

bool is_white_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    auto d = decode(text, begin);
    if (!is_white_space(d.code_point)) break;
    begin += d.length;
  }
  // Scans forward, as decode can't step back; end stays after the last non-white character, so
  // inner spaces survive and all-white text gives an empty view.
  size_t end = begin;
  for (size_t i = begin; i < text.size();) {
    auto d = decode(text, i);
    i += d.length;
    if (!is_white_space(d.code_point)) end = i;
  }
  return text.substr(begin, end - begin);
}

std::string to_upper(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  std::string out;
  // The root locale keeps the result independent of the machine's language settings, such as
  // Turkish dotted i.
  u.toUpper(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

std::string debug_quoted(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto d = decode(text, i);
    i += d.length;
    switch (d.code_point) {
      case U'"': out += "\\\""; break;
      case U'\\': out += "\\\\"; break;
      case U'\t': out += "\\t"; break;
      case U'\r': out += "\\r"; break;
      case U'\n': out += "\\n"; break;
      case U'\0': out += "\\0"; break;
      default:
        if (needs_unicode_escape(d.code_point))
          out += fmt::format("\\u{{{:x}}}", static_cast<uint32_t>(d.code_point));
        else
          append_utf8(out, d.code_point);
    }
  }
  out += '"';
  return out;
}

}  // namespace zelk::values::local_unicode
