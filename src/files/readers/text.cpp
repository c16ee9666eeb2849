// Small text helpers shared by the readers: ASCII trimming, UTF-8 checking
// and repair.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "files/readers/readers.h"

namespace zelk::tabular {

namespace {
// Trims ASCII whitespace, decodes "_xHHHH_" escapes and checks or repairs UTF-8. Trimming narrows
// the caller's view and copies nothing, so the result lives no longer than the text behind it.
// Escape decoding reads code units with escaped_unit and writes them through append_utf8. The
// check and the repair both rest on sequence_length, so they agree on what is well formed.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string_view trim_ascii(std::string_view text) {
  while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
  return text;
}

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit "_xHHHH_" at `at` spells, or -1.
long escaped_unit(std::string_view text, std::size_t at) {
  // Callers pass `at` within the text, so the subtraction can't wrap. The length test comes first
  // because it guards the indexing after it.
  if (text.size() - at < 7 || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') return -1;
  long unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int digit = hex_value(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// Surrogates are not checked here: the caller must have paired or refused them. U+20AC, for
// example, takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// Text without "_x" is left as it is, with no second string built. Otherwise one pass builds the
// result and never rescans what it has decoded, so "_x005F_x000D_" becomes the literal "_x000D_".
void decode_xml_escapes(std::string& text) {
  std::size_t at = text.find("_x");
  if (at == std::string::npos) return;
  std::string out(text, 0, at);
  while (at < text.size()) {
    long unit = text[at] == '_' ? escaped_unit(text, at) : -1;
    std::size_t used = 7;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      const long low = at + 7 < text.size() ? escaped_unit(text, at + 7) : -1;
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and uses up both
        // escapes, 14 characters.
        unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        used = 14;
      } else {
        unit = -1;
      }
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      unit = -1;
    }
    // A malformed escape or a lone surrogate stays as written. One character is copied and the
    // search goes on from the next, so an escape that begins a little later is still found.
    if (unit < 0) {
      out += text[at++];
      continue;
    }
    append_utf8(out, static_cast<std::uint32_t>(unit));
    at += used;
  }
  text = std::move(out);
}

namespace {

// The length of the well-formed sequence at `p` (no overlong forms, no
// surrogates, nothing above U+10FFFF), or 0 when the bytes there are none.
std::size_t sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  if (c < 0x80) return 1;
  int extra;
  std::uint32_t low = 0x80, high = 0xBF;  // range of the first continuation byte
  // C0 and C1 could begin nothing but overlong forms, so they end in the 0 below, like stray
  // continuation bytes and F5 upward.
  if (c >= 0xC2 && c <= 0xDF) {
    extra = 1;
  } else if (c >= 0xE0 && c <= 0xEF) {
    extra = 2;
    if (c == 0xE0) low = 0xA0;
    if (c == 0xED) high = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    extra = 3;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads of p[1] and beyond. A sequence cut off by the end of the text
  // counts as ill-formed.
  if (end - p <= extra) return 0;
  if (p[1] < low || p[1] > high) return 0;
  for (int i = 2; i <= extra; ++i)
    if ((p[i] & 0xC0) != 0x80) return 0;
  return static_cast<std::size_t>(extra) + 1;
}

}  // namespace

bool is_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    // Runs of ASCII, the usual content, are passed over eight bytes at a time.
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      // The mask tests the top bit of all eight bytes at once, whatever the byte order. On a hit
      // `p` stays at the word's start, and sequence_length steps through it a character at a time.
      if (word & 0x8080808080808080ull) break;
      p += 8;
    }
    // sequence_length reads *p unconditionally, so it must not be called at the end.
    if (p == end) break;
    const std::size_t length = sequence_length(p, end);
    if (length == 0) return false;
    p += length;
  }
  return true;
}

std::string valid_utf8(std::string_view text) {
  if (is_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size() + 8);
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const std::size_t length = sequence_length(p, end);
    // Each byte that begins no well-formed sequence gets a replacement of its own: a text ending
    // in the cut-off pair E2 82 ends in two U+FFFD.
    if (length == 0) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      ++p;
    } else {
      out.append(reinterpret_cast<const char*>(p), length);
      p += length;
    }
  }
  return out;
}

}  // namespace zelk::tabular
